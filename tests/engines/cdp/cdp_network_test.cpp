// The pure rules of request interception on the DevTools engine: the URL
// wildcard match the engine applies while authentication pauses every
// request, the paused-request record with its character-safe post-data cut,
// and the record list helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/cdp/cdp_network.h"

namespace quillet::cdp_network {
namespace {

TEST(UrlPattern, MatchesAsTheBrowserReadsWildcards) {
  struct Case {
    const char* pattern;
    const char* url;
    bool matches;
  };
  const Case cases[] = {
      {"*", "", true},
      {"*", "http://127.0.0.1:80/a.js", true},
      {"", "", true},
      {"", "x", false},
      {"*.js", "http://h/a.js", true},
      {"*.js", "http://h/a.json", false},
      {"*b.js", "http://h/ab.js", true},
      {"*/api/*", "http://h/api/items?x=1", true},
      {"*/api/*", "http://h/apiary", false},
      // A star may have to give back characters it took first.
      {"*a*a*b", "ab", false},
      {"*a*a*b", "aaaaaab", true},
      {"*a*a*b", "aaaaaa", false},
      {"http://h/*/x", "http://h/a/b/x", true},
      // Exact texts only: no case folding, no implicit wildcard at either end.
      {"http://h/a.js", "http://h/a.js", true},
      {"http://h/a.js", "HTTP://h/a.js", false},
      {"h/a.js", "http://h/a.js", false},
      {"http://h/a", "http://h/a.js", false},
      // "?" is one character, a multi-byte one included, or none.
      {"http://h/?.js", "http://h/a.js", true},
      {"http://h/?.js", "http://h/.js", true},
      {"http://h/?.js", "http://h/ab.js", false},
      {"http://h/?.js", "http://h/\xc3\xa9.js", true},
      {"http://h/?.js",
       "http://h/\xc3\xa9"
       "e.js",
       false},
      {"http://h/??.js", "http://h/\xc3\xa9.js", true},
      {"*/api?", "http://h/api", true},
      {"*/api?", "http://h/api12", false},
      {"*\xe2\x82\xac?", "x\xe2\x82\xac\xf0\x9f\x98\x80", true},
      // A backslash makes the next character literal.
      {"http://h/a\\*", "http://h/a*", true},
      {"http://h/a\\*", "http://h/ab", false},
      {"http://h/a\\?", "http://h/a?", true},
      {"http://h/a\\?", "http://h/ab", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(url_pattern_matches(c.pattern, c.url), c.matches) << c.pattern << " vs " << c.url;
  }
  EXPECT_TRUE(any_pattern_matches({"*.png", "*.js"}, "http://h/a.js"));
  EXPECT_FALSE(any_pattern_matches({"*.png", "*.css"}, "http://h/a.js"));
  EXPECT_FALSE(any_pattern_matches({}, "http://h/a.js"));
}

TEST(FirstScalars, CutsBetweenCharactersNeverInsideOne) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string expected;
  };
  const std::string e_acute = "\xc3\xa9";        // two bytes
  const std::string euro = "\xe2\x82\xac";       // three bytes
  const std::string smile = "\xf0\x9f\x98\x80";  // four bytes
  const Case cases[] = {
      {"abc", 2, "ab"},
      {"abc", 3, "abc"},
      {"abc", 10, "abc"},
      {"", 5, ""},
      {"abc", 0, ""},
      {e_acute + e_acute + e_acute, 2, e_acute + e_acute},
      {"a" + euro + smile + "b", 2, "a" + euro},
      {"a" + euro + smile + "b", 3, "a" + euro + smile},
      {smile, 1, smile},
  };
  for (const Case& c : cases) EXPECT_EQ(first_scalars(c.text, c.limit), c.expected) << c.text;
}

TEST(PausedRequestRecord, TakesTheEventsMembersAndCutsPostData) {
  const Json plain =
      paused_request_record(Json::parse(R"({"requestId": "r1", "resourceType": "Fetch",
      "request": {"url": "http://h/api", "method": "GET"}})"));
  EXPECT_EQ(plain, Json::parse(R"({"method": "GET", "request_id": "r1", "resource_type": "Fetch",
      "url": "http://h/api"})"));

  // Missing or mistyped members are empty texts; no "post_data" without a text body.
  const Json odd =
      paused_request_record(Json::parse(R"({"requestId": 7, "request": {"postData": 5}})"));
  EXPECT_EQ(odd,
            Json::parse(R"({"method": "", "request_id": "", "resource_type": "", "url": ""})"));
  EXPECT_EQ(paused_request_record(Json::parse("null")),
            Json::parse(R"({"method": "", "request_id": "", "resource_type": "", "url": ""})"));

  // 2047 ASCII characters then three-byte ones: the cut falls after the
  // 2048th character, which is a whole three-byte sequence.
  std::string body(2047, 'x');
  for (int i = 0; i < 10; ++i) body += "\xe2\x82\xac";
  const Json cut =
      paused_request_record(Json{{"requestId", "r2"}, {"request", {{"postData", body}}}});
  EXPECT_EQ(cut["post_data"].get<std::string>(), std::string(2047, 'x') + "\xe2\x82\xac");

  const Json long_ascii = paused_request_record(
      Json{{"requestId", "r3"}, {"request", {{"postData", std::string(5000, 'y')}}}});
  EXPECT_EQ(long_ascii["post_data"].get<std::string>(), std::string(2048, 'y'));
  const Json empty_body =
      paused_request_record(Json{{"requestId", "r4"}, {"request", {{"postData", ""}}}});
  EXPECT_EQ(empty_body["post_data"], "");
}

TEST(FetchPatterns, OneObjectPerPatternInOrder) {
  EXPECT_EQ(fetch_patterns({"*b.js", "*.png"}),
            Json::parse(R"([{"urlPattern": "*b.js"}, {"urlPattern": "*.png"}])"));
  EXPECT_EQ(fetch_patterns({}), Json::array());
}

TEST(RemovePausedRequest, DropsEveryRecordOfTheIdOnly) {
  std::vector<Json> records = {Json{{"request_id", "a"}}, Json{{"request_id", "b"}},
                               Json{{"request_id", "a"}}, Json{{"request_id", 1}},
                               Json{{"url", "x"}},        Json("a")};
  EXPECT_TRUE(remove_paused_request(records, "a"));
  EXPECT_EQ(records, (std::vector<Json>{Json{{"request_id", "b"}}, Json{{"request_id", 1}},
                                        Json{{"url", "x"}}, Json("a")}));
  EXPECT_FALSE(remove_paused_request(records, "zz"));
  EXPECT_EQ(records.size(), 4u);
}

}  // namespace
}  // namespace quillet::cdp_network
