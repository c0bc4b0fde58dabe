/*
 * Runs the cookie and local-storage tools against the spy engine and checks both the answers and
 * the state they leave behind. Cookies are written with one tool, then read back with another or
 * compared with the cookie in the engine's log. Storage is followed through set, get, list and
 * clear, and across two tabs, where the optional tab parameter overrides the active one. The error
 * tests also fix the order in which parameters are read, since the first bad one decides the
 * message.
 */
#include "tools/cookies.h"

#include <string>

#include <gtest/gtest.h>

#include "json/json.h"
#include "tools/spy_fixture.h"
#include "tools/tool_fixture.h"

namespace quillet {
namespace {

using testing::expect_error;
using testing::expect_written;
using testing::SpyTest;

using testing::kLogin;

// Given only the three required members, the cookie gets path "/", both flags false, and null for
// expires and same_site.
TEST_F(SpyTest, CookieSetFillsTheDefaultsAndCookieGetListsTheCookie) {
  const TabId tab = open(kLogin);
  expect_written(
      call_text("cookie_set", R"({"name": "session", "value": "abc", "domain": "example.com"})"),
      R"({"ok":true,"set":"session"})");
  const auto set = calls_of("set_cookie");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0]["tab"], tab);
  expect_written(
      call("cookie_get"),
      R"({"cookies":[{"domain":"example.com","expires":null,"http_only":false,"name":"session",)"
      R"("path":"/","same_site":null,"secure":false,"value":"abc"}]})");
}

// An empty path is kept as given, while null counts as absent and becomes "/". Nothing is
// range-checked or matched against known names: -1, the largest 64-bit integer and the same_site
// value "Bogus" all reach the engine unchanged.
TEST_F(SpyTest, CookieSetTakesItsOptionalMembersAsGiven) {
  open(kLogin);
  struct Row {
    const char* extra;   // members added to name, value and domain
    const char* cookie;  // the cookie the engine receives
  };
  const Row rows[] = {
      {R"("path": "")",
       R"({"domain":"d.test","expires":null,"http_only":false,"name":"n","path":"",)"
       R"("same_site":null,"secure":false,"value":"v"})"},
      {R"("path": null, "secure": null, "http_only": null, "expires": null, "same_site": null)",
       R"({"domain":"d.test","expires":null,"http_only":false,"name":"n","path":"/",)"
       R"("same_site":null,"secure":false,"value":"v"})"},
      {R"("path": "/app", "expires": -1, "secure": true, "http_only": true, "same_site": "Bogus")",
       R"({"domain":"d.test","expires":-1,"http_only":true,"name":"n","path":"/app",)"
       R"("same_site":"Bogus","secure":true,"value":"v"})"},
      {R"("expires": 9223372036854775807)",
       R"({"domain":"d.test","expires":9223372036854775807,)"
       R"("http_only":false,"name":"n","path":"/","same_site":null,)"
       R"("secure":false,"value":"v"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.extra);
    // The members are spliced in as text, so the tool parses the numbers exactly as written in the
    // row.
    const std::string params =
        std::string(R"({"name": "n", "value": "v", "domain": "d.test", )") + row.extra + "}";
    expect_written(call_text("cookie_set", params), R"({"ok":true,"set":"n"})");
    EXPECT_EQ(json::write(calls_of("set_cookie").back()["cookie"]), row.cookie);
  }
}

// Name is read before value, value before domain, and path before secure: the last row has two bad
// members and only path is reported. A float is refused for expires even when whole, as with 1.0.
// The integer 9223372036854775808 is one above the signed 64-bit maximum, so it is an invalid
// value, not an invalid type.
TEST_F(SpyTest, CookieSetParameterErrorsComeInReadingOrder) {
  open(kLogin);
  struct Row {
    const char* params;
    const char* message;
  };
  const Row rows[] = {
      {R"({})", "missing required param 'name'"},
      {R"({"domain": "d", "value": "v"})", "missing required param 'name'"},
      {R"({"name": "n", "domain": "d"})", "missing required param 'value'"},
      {R"({"name": "n", "value": "v"})", "missing required param 'domain'"},
      {R"({"name": "n", "value": "v", "domain": null})",
       "param 'domain': invalid type: null, expected a string"},
      {R"({"name": "n", "value": "v", "domain": "d", "expires": 1.0})",
       "param 'expires': invalid type: floating point `1.0`, expected i64"},
      {R"({"name": "n", "value": "v", "domain": "d", "expires": 1.5})",
       "param 'expires': invalid type: floating point `1.5`, expected i64"},
      {R"({"name": "n", "value": "v", "domain": "d", "expires": "60"})",
       "param 'expires': invalid type: string \"60\", expected i64"},
      {R"({"name": "n", "value": "v", "domain": "d", "expires": 9223372036854775808})",
       "param 'expires': invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"name": "n", "value": "v", "domain": "d", "secure": "yes"})",
       "param 'secure': invalid type: string \"yes\", expected a boolean"},
      {R"({"name": "n", "value": "v", "domain": "d", "path": 5, "secure": "yes"})",
       "param 'path': invalid type: integer `5`, expected a string"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.params);
    expect_error(call_text("cookie_set", row.params), ErrorKind::InvalidArgument, row.message);
  }
  EXPECT_TRUE(calls_of("set_cookie").empty());
}

TEST_F(SpyTest, CookieClearFiltersByDomainAndName) {
  open(kLogin);
  // A failed assertion in here leaves only the lambda; the test itself goes on.
  const auto set = [&](const char* name, const char* domain) {
    ASSERT_TRUE(call("cookie_set", {{"name", name}, {"value", "v"}, {"domain", domain}}).ok());
  };
  // Gives the cookies as "name@domain " in listed order, with a blank after each one, so the
  // expected texts end in a blank and an empty jar gives an empty string.
  const auto names = [&]() {
    std::string out;
    Result<Json> got = call("cookie_get");
    EXPECT_TRUE(got.ok());
    for (const Json& c : got.value()["cookies"]) {
      out += c["name"].get<std::string>() + "@" + c["domain"].get<std::string>() + " ";
    }
    return out;
  };
  set("a", "x.test");
  set("a", "y.test");
  set("b", "x.test");
  set("c", "y.test");
  expect_written(
      call("cookie_get", {{"domain", "x.test"}}),
      R"({"cookies":[{"domain":"x.test","expires":null,"http_only":false,"name":"a","path":"/",)"
      R"("same_site":null,"secure":false,"value":"v"},{"domain":"x.test","expires":null,)"
      R"("http_only":false,"name":"b","path":"/","same_site":null,"secure":false,"value":"v"}]})");
  // An empty domain is a filter that matches nothing here, not the same as leaving the filter out.
  expect_written(call("cookie_get", {{"domain", ""}}), R"({"cookies":[]})");

  // Only a name: that name on every domain.
  expect_written(call("cookie_clear", {{"name", "a"}}), R"({"cleared":true})");
  EXPECT_EQ(names(), "b@x.test c@y.test ");
  // Both filters: only cookies that match both.
  ASSERT_TRUE(call("cookie_clear", {{"domain", "x.test"}, {"name", "c"}}).ok());
  // No cookie is both named c and on x.test, so nothing goes. If either filter alone were enough,
  // both cookies would be gone.
  EXPECT_EQ(names(), "b@x.test c@y.test ");
  ASSERT_TRUE(call("cookie_clear", {{"domain", "y.test"}}).ok());
  EXPECT_EQ(names(), "b@x.test ");
  // Neither filter: everything, like clear_cookies.
  ASSERT_TRUE(call("cookie_clear").ok());
  EXPECT_EQ(names(), "");
  set("d", "x.test");
  // The domain matches no cookie, yet the one on x.test is removed, so this tool ignores the
  // filter.
  expect_written(call("clear_cookies", {{"domain", "ignored.test"}}), R"({"cleared":true})");
  EXPECT_EQ(names(), "");

  const auto deletes = calls_of("delete_cookies");
  // Four cookie_clear calls and one clear_cookies make five, all through the same engine
  // operation. Index 1 is the call with both filters; index 4 is clear_cookies, whose filters
  // arrive as null despite the domain it was given.
  ASSERT_EQ(deletes.size(), 5u);
  EXPECT_EQ(json::write(deletes[1]["domain"]), R"("x.test")");
  EXPECT_EQ(json::write(deletes[1]["name"]), R"("c")");
  EXPECT_TRUE(deletes[4]["domain"].is_null());
  EXPECT_TRUE(deletes[4]["name"].is_null());

  expect_error(call("cookie_clear", {{"domain", 3}}), ErrorKind::InvalidArgument,
               "param 'domain': invalid type: integer `3`, expected a string");
  expect_error(call("cookie_get", {{"domain", true}}), ErrorKind::InvalidArgument,
               "param 'domain': invalid type: boolean `true`, expected a string");
}

TEST_F(SpyTest, LocalStorageToolsReadAndWriteTheTabsStorage) {
  const TabId tab = open(kLogin);
  // A key that was never set reads as null, which keeps it distinct from the empty value stored
  // under Zed below.
  expect_written(call("storage_get", {{"key", "token"}}), R"({"key":"token","value":null})");
  expect_written(call("storage_get_all"), R"({"storage":{}})");
  expect_written(call("storage_set", {{"key", "token"}, {"value", "abc"}}),
                 R"({"key":"token","ok":true})");
  // The keys are written in an order unlike the sorted one. The first bytes are 0x22 for the
  // quote, 0x5A for Z and 0x74 for t, so the list must run quote, Zed, token.
  ASSERT_TRUE(call("storage_set", {{"key", "Zed"}, {"value", ""}}).ok());
  ASSERT_TRUE(call("storage_set", {{"key", "\"q\""}, {"value", "ü\n"}}).ok());
  expect_written(call("storage_get", {{"key", "token"}}), R"({"key":"token","value":"abc"})");
  expect_written(call("storage_get", {{"key", "Zed"}}), R"({"key":"Zed","value":""})");
  // Ascending byte order, whatever order the engine keeps.
  expect_written(call("storage_get_all"),
                 "{\"storage\":{\"\\\"q\\\"\":\"ü\\n\",\"Zed\":\"\",\"token\":\"abc\"}}");
  expect_written(call("clear_storage"), R"({"cleared":true})");
  expect_written(call("storage_get_all"), R"({"storage":{}})");

  // Another tab keeps its own storage; "tab" picks it.
  const TabId other = open("https://example.com/about");
  ASSERT_TRUE(call("storage_set", {{"key", "k"}, {"value", "first"}, {"tab", tab}}).ok());
  // The tab just opened is now the active one, so a call without tab reads its storage and finds
  // nothing.
  expect_written(call("storage_get", {{"key", "k"}}), R"({"key":"k","value":null})");
  expect_written(call("storage_get", {{"key", "k"}, {"tab", tab}}),
                 R"({"key":"k","value":"first"})");
  (void)other;
}

TEST_F(SpyTest, StorageErrors) {
  // No tab yet: the tab is opened before the missing key is reported.
  expect_error(call("storage_get"), ErrorKind::InvalidArgument, "missing required param 'key'");
  // The failed call leaves its blank tab open.
  ASSERT_EQ(engine().list_tabs().size(), 1u);
  EXPECT_EQ(engine().list_tabs()[0].url, "about:blank");

  expect_error(call("storage_set", {{"value", "v"}}), ErrorKind::InvalidArgument,
               "missing required param 'key'");
  expect_error(call("storage_set", {{"key", "k"}}), ErrorKind::InvalidArgument,
               "missing required param 'value'");
  expect_error(call("storage_set", {{"key", "k"}, {"value", 1}}), ErrorKind::InvalidArgument,
               "param 'value': invalid type: integer `1`, expected a string");
  // A malformed "tab" is reported before the other parameters.
  expect_error(call("storage_set", {{"tab", "1"}}), ErrorKind::InvalidArgument,
               "param 'tab': invalid type: string \"1\", expected u32");
  // The spare key is there for no error of its own: the unknown tab must be what fails, also in
  // tools that take only a tab.
  for (const char* tool : {"cookie_get", "clear_cookies", "storage_get_all", "clear_storage"}) {
    SCOPED_TRACE(tool);
    expect_error(call(tool, {{"tab", 99}, {"key", "k"}}), ErrorKind::TabNotFound,
                 "tab TabId(99) not found");
  }
}

}  // namespace
}  // namespace quillet
