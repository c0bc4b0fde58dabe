/*
 * Pins the written forms of Viewport and the exact errors of its reader. Viewport::deserialize
 * reads text as an object or as a three-item array, and deserialize_optional also takes null. The
 * same reading can start from an already parsed Json through json::Reader and read_value. Errors
 * from text end with a line and column, so the tests check where reading stopped as well as why.
 */
#include "engine/viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillet {
namespace {

TEST(ViewportForms, TextAndValue) {
  Viewport v{800, 600, 2.0};
  std::string out;
  v.serialize(out);
  EXPECT_EQ(out, "{\"width\":800,\"height\":600,\"device_scale_factor\":2.0}");
  EXPECT_EQ(json::write(v.serialize_value()),
            "{\"device_scale_factor\":2.0,\"height\":600,\"width\":800}");

  // Takes the largest 32-bit unsigned height, which must not turn negative, and a NaN factor,
  // which JSON can only show as null.
  Viewport odd{0, 4294967295u, std::numeric_limits<double>::quiet_NaN()};
  // The string is reused, so the first record has to go before the second is written.
  out.clear();
  odd.serialize(out);
  EXPECT_EQ(out, "{\"width\":0,\"height\":4294967295,\"device_scale_factor\":null}");
  EXPECT_EQ(json::write(odd.serialize_value()),
            "{\"device_scale_factor\":null,\"height\":4294967295,\"width\":0}");
}

TEST(ViewportReader, Accepts) {
  struct Case {
    const char* text;
    Viewport expected;
  } cases[] = {
      {"{\"height\": 600, \"width\": 800, \"device_scale_factor\": 2, \"extra\": {\"a\": []}}",
       {800, 600, 2.0}},
      {"[800, 600, 1.5]", {800, 600, 1.5}},
      {" {\"width\":0,\"height\":4294967295,\"device_scale_factor\":-0.5} ",
       {0, 4294967295u, -0.5}},
  };
  for (const auto& c : cases) {
    auto r = Viewport::deserialize(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message;
    EXPECT_EQ(*r, c.expected) << c.text;
  }
}

TEST(ViewportReader, Rejects) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"{\"width\": 800, \"height\": 600}",
       "missing field `device_scale_factor` at line 1 column 29"},
      {"{\"height\": 600, \"device_scale_factor\": 1}",
       "missing field `width` at line 1 column 41"},
      {"{\"width\": 1, \"width\": 2}", "duplicate field `width` at line 1 column 20"},
      {"[800, 600]",
       "invalid length 2, expected struct Viewport with 3 elements at line 1 column 10"},
      {"[]", "invalid length 0, expected struct Viewport with 3 elements at line 1 column 2"},
      {"[800, 600, 1, 4]", "trailing characters at line 1 column 15"},
      {"{\"width\": -1}", "invalid value: integer `-1`, expected u32 at line 1 column 12"},
      {"{\"width\": 800.5}",
       "invalid type: floating point `800.5`, expected u32 at line 1 column 15"},
      {"{\"width\": 4294967296}",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 20"},
      {"{\"device_scale_factor\": \"2\"}",
       "invalid type: string \"2\", expected f64 at line 1 column 27"},
      {"true", "invalid type: boolean `true`, expected struct Viewport at line 1 column 4"},
      {"null", "invalid type: null, expected struct Viewport at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto r = Viewport::deserialize(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().kind, ErrorKind::InvalidArgument);
    EXPECT_EQ(r.error().message, c.message) << c.text;
  }
}

TEST(ViewportReader, OptionalFormReadsNullAsAbsent) {
  auto none = Viewport::deserialize_optional(" null ");
  ASSERT_TRUE(none.ok()) << none.error().message;
  EXPECT_FALSE(none->has_value());
  auto some = Viewport::deserialize_optional("[1, 2, 3]");
  ASSERT_TRUE(some.ok()) << some.error().message;
  // The first star opens the result and the second the optional inside it.
  EXPECT_EQ(**some, (Viewport{1, 2, 3.0}));
  EXPECT_FALSE(Viewport::deserialize_optional("nul").ok());
}

TEST(ViewportReader, FromParsedValueWithoutPosition) {
  // A parsed value has no text positions, so the same error comes without its line and column
  // ending.
  Json v = Json::object({{"width", 800}, {"height", 600}});
  json::Reader r(v);
  Viewport out;
  Status s = read_value(r, out);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "missing field `device_scale_factor`");
}

}  // namespace
}  // namespace quillet
