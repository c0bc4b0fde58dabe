/*
 * Tests the profile registry and the JSON form of a profile. The registry test creates two
 * profiles and then looks at them through active, find and set_context, so each step relies on the
 * ids given before it. The JSON tests write one profile in both key orders and read others back
 * through read_profile, from objects and from arrays.
 */
#include "profiles/profile.h"

#include <gtest/gtest.h>

#include "json/reader.h"

namespace quillet {
namespace {

// Turns the reader's status and filled-in object into one result. On failure the half-read profile
// is dropped and just the error is returned.
Result<Profile> read_profile(std::string_view text) {
  json::Reader reader(text);
  Profile p;
  Status s = reader.read_whole(p);
  if (!s.ok()) return s.error();
  return p;
}

TEST(ProfileRegistry, NumbersFromOneAndStoresContexts) {
  ProfileRegistry registry;
  EXPECT_EQ(registry.active(), nullptr);
  const ProfileId first =
      registry.create("default", "mock", false, std::nullopt, std::nullopt, std::nullopt);
  const ProfileId second = registry.create("work", "chromium", true, "/tmp/p", "UA", 4u);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  registry.set_active_profile(first);
  ASSERT_NE(registry.active(), nullptr);
  EXPECT_EQ(registry.active()->name, "default");
  EXPECT_EQ(registry.find(second)->context, 4u);

  // Addressed by id and then seen through active(), so both must reach the same stored profile.
  EXPECT_TRUE(registry.set_context(first, 9u).ok());
  EXPECT_EQ(registry.active()->context, 9u);

  // Ids 1 and 2 were given out, so 7 belongs to no profile.
  const Status missing = registry.set_context(7, 1u);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ErrorKind::InvalidArgument);
  EXPECT_EQ(missing.error().message, "profile ProfileId(7) not found");
}

// serialize_value sorts the keys by name, while serialize keeps an order that starts with the id.
// Anything comparing the text has to know which one it gets.
TEST(ProfileJson, StatusFormSortsKeysAndWritesAbsentFieldsAsNull) {
  Profile p;
  p.id = 1;
  p.name = "default";
  p.engine = "mock";
  EXPECT_EQ(json::write(p.serialize_value()),
            R"({"context":null,"created_ms":0,"engine":"mock","id":1,"incognito":false,)"
            R"("name":"default","storage_path":null,"user_agent":null})");
  p.context = 3;
  p.user_agent = "UA";
  EXPECT_EQ(json::write(p.serialize()),
            R"({"id":1,"name":"default","engine":"mock","incognito":false,)"
            R"("storage_path":null,"user_agent":"UA","created_ms":0,"context":3})");
}

TEST(ProfileJson, ReadsObjectsAndArraysByTheRecordRules) {
  struct Case {
    const char* text;
    const char* error;  // null: reads
  };
  // Storage path, user agent and context may be missing, but created_ms may not. An unknown key
  // such as `extra` is skipped, and a repeated one is an error.
  const Case cases[] = {
      {R"({"id":2,"name":"n","engine":"mock","incognito":true,"created_ms":5,"extra":[1]})",
       nullptr},
      {R"({"id":2,"name":"n","engine":"mock","incognito":true,"created_ms":5,"context":null})",
       nullptr},
      {R"([2,"n","mock",true,null,null,5,7])", nullptr},
      {R"({"id":2,"name":"n","engine":"mock","incognito":true})", "missing field `created_ms`"},
      {R"({"id":2,"id":3,"name":"n","engine":"mock","incognito":true,"created_ms":5})",
       "duplicate field `id`"},
      {R"([2,"n","mock"])", "invalid length 3, expected struct Profile with 8 elements"},
      {R"({"id":-1,"name":"n","engine":"mock","incognito":true,"created_ms":5})",
       "invalid value: integer `-1`, expected u32"},
  };
  for (const Case& c : cases) {
    auto p = read_profile(c.text);
    if (c.error == nullptr) {
      ASSERT_TRUE(p.ok()) << c.text << ": " << p.error().message;
      // The rows that read all carry id 2 and created_ms 5, whatever their form.
      EXPECT_EQ(p->id, 2u);
      EXPECT_EQ(p->created_ms, 5u);
    } else {
      ASSERT_FALSE(p.ok()) << c.text;
      // rfind limited to position 0 tests for a prefix, so text that the reader adds after the
      // message doesn't matter.
      EXPECT_EQ(p.error().message.rfind(c.error, 0), 0u) << p.error().message;
    }
  }
  // Arrays are read by position: index 4 is the storage path, 5 the user agent and 7 the context.
  auto from_array = read_profile(R"([2,"n","mock",true,"/s",null,5,7])");
  ASSERT_TRUE(from_array.ok());
  EXPECT_EQ(from_array->storage_path, "/s");
  EXPECT_EQ(from_array->user_agent, std::nullopt);
  EXPECT_EQ(from_array->context, 7u);
}

}  // namespace
}  // namespace quillet
