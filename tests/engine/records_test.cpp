/*
 * Checks how small records such as cookies, tabs, dialogs, links and images become JSON, and how
 * cookies and frame stream options are read back. Writing has two forms: a value form with sorted
 * keys, and for cookies a session form that keeps field order. Reading accepts an object or a
 * positional array, and a failure carries a description followed by its position in the input.
 * Several tests share full_cookie as the reference record, so changing it changes their expected
 * texts.
 */
#include "engine/records.h"

#include <gtest/gtest.h>

#include "json/json.h"

namespace quillet {
namespace {

// Fields are given by position: name, value, domain, path, expires, secure, http_only, same_site.
// The value holds a quote so that escaping is exercised, and secure and http_only differ so that
// swapping them would show.
Cookie full_cookie() { return Cookie{"sid", "v\"1", "a.test", "/", -1, true, false, "Lax"}; }

TEST(Cookie, ValueFormWritesSortedKeysAndNullForAbsent) {
  EXPECT_EQ(json::write(full_cookie().serialize_value()),
            R"({"domain":"a.test","expires":-1,"http_only":false,"name":"sid","path":"/",)"
            R"("same_site":"Lax","secure":true,"value":"v\"1"})");
  // Both optional fields are absent here; they are written as null instead of being dropped, so
  // the object has the same keys for every cookie.
  Cookie bare{"n", "v", "d", "/p", std::nullopt, false, true, std::nullopt};
  EXPECT_EQ(json::write(bare.serialize_value()),
            R"({"domain":"d","expires":null,"http_only":true,"name":"n","path":"/p",)"
            R"("same_site":null,"secure":false,"value":"v"})");
  // The expiry must be an integer in the Json value itself, not merely look like one once written.
  EXPECT_TRUE(full_cookie().serialize_value()["expires"].is_number_integer());
}

TEST(Cookie, SessionFormKeepsFieldOrderAndWritesEveryKey) {
  // An ordered object keeps keys as inserted, so "url" stays ahead of the cookie list added after
  // it; in the sorted form "cookies" would come first.
  OrderedJson object = OrderedJson::object();
  object["url"] = "u";
  Cookie bare{"n", "v", "d", "/", std::nullopt, false, false, std::nullopt};
  Cookie::serialize_list_pretty("cookies", {full_cookie(), bare}, object);
  EXPECT_EQ(
      json::write(object),
      R"({"url":"u","cookies":[)"
      R"({"name":"sid","value":"v\"1","domain":"a.test","path":"/","expires":-1,"secure":true,)"
      R"("http_only":false,"same_site":"Lax"},)"
      R"({"name":"n","value":"v","domain":"d","path":"/","expires":null,"secure":false,)"
      R"("http_only":false,"same_site":null}]})");
  // The indented writer must keep the null entries as well. Its colon is followed by a space,
  // which is why the searched texts differ from the compact ones above.
  const std::string pretty = json::write_pretty(object);
  EXPECT_NE(pretty.find("\"expires\": null"), std::string::npos) << pretty;
  EXPECT_NE(pretty.find("\"same_site\": null"), std::string::npos) << pretty;

  // An empty list still writes its key with [], so a reader finds the key in either case.
  OrderedJson empty = OrderedJson::object();
  Cookie::serialize_list_pretty("cookies", {}, empty);
  EXPECT_EQ(json::write(empty), R"({"cookies":[]})");
}

TEST(Cookie, ReadsObjectsAndArrays) {
  struct Case {
    const char* text;
    Cookie cookie;
  };
  // The second text leaves same_site out and gives expires as null; both read as an empty
  // optional. It also holds httpOnly with the opposite value, which would show if that spelling
  // were taken for http_only. INT64_MAX covers the top of the range for expires, and the array
  // case relies on the elements standing in field order.
  const Case cases[] = {
      {R"({"name":"sid","value":"v\"1","domain":"a.test","path":"/","expires":-1,"secure":true,)"
       R"("http_only":false,"same_site":"Lax"})",
       full_cookie()},
      // Any order; unknown keys (camel-case forms too) skipped; optionals absent or null.
      {R"( {"http_only":true,"secure":false,"httpOnly":false,"extra":{"x":[1]},"path":"/p","domain":"d",)"
       R"("value":"","name":"n","expires":null} )",
       Cookie{"n", "", "d", "/p", std::nullopt, false, true, std::nullopt}},
      {R"({"name":"n","value":"v","domain":"d","path":"/","secure":false,"http_only":false,)"
       R"("expires":9223372036854775807,"same_site":null})",
       Cookie{"n", "v", "d", "/", INT64_MAX, false, false, std::nullopt}},
      {R"(["sid","v\"1","a.test","/",-1,true,false,"Lax"])", full_cookie()},
  };
  for (const auto& c : cases) {
    auto r = Cookie::deserialize(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message;
    EXPECT_EQ(*r, c.cookie) << c.text;
  }
}

TEST(Cookie, RoundTripsThroughBothWrittenForms) {
  // One cookie has both optionals set and one has neither, so both a present value and null pass
  // through each written form.
  for (const Cookie& c :
       {full_cookie(), Cookie{"a", "b", "c", "d", std::nullopt, false, true, std::nullopt}}) {
    // The first trip uses compact text with sorted keys, the second indented text in field order;
    // the reader has to accept either order and the extra whitespace.
    auto from_value = Cookie::deserialize(json::write(c.serialize_value()));
    ASSERT_TRUE(from_value.ok()) << from_value.error().message;
    EXPECT_EQ(*from_value, c);
    auto from_session = Cookie::deserialize(json::write_pretty(c.serialize()));
    ASSERT_TRUE(from_session.ok()) << from_session.error().message;
    EXPECT_EQ(*from_session, c);
  }
}

// The reader's message starts with the description and ends with its position.
void expect_read_error(const Status& s, const std::string& description, const std::string& input) {
  // A failed ASSERT leaves only this helper, so a caller's loop goes on with its next case. It
  // also keeps the error from being read off a successful status.
  ASSERT_FALSE(s.ok()) << input;
  EXPECT_EQ(s.error().kind, ErrorKind::InvalidArgument) << input;
  // Calling rfind with position 0 is a starts-with test. Adding " at line " makes the description
  // match in full: a message that went on with more words before its position would fail.
  EXPECT_EQ(s.error().message.rfind(description + " at line ", 0), 0u)
      << input << " gave: " << s.error().message;
}

template <class T>
Status status_of(const Result<T>& r) {
  // Drops the value and keeps only success or the error, so expect_read_error can serve results of
  // different record types.
  return r.ok() ? Status() : Status(r.error());
}

TEST(Cookie, ReadErrors) {
  // The order of checks shows here. An empty object names the first field, name, and a repeated
  // name is reported although later fields are missing too. A number with a fraction is not
  // rounded to fit expires, and a short array is described by the count it had: four elements give
  // "invalid length 4".
  const std::pair<const char*, std::string> cases[] = {
      {R"({"name":"n","value":"v","domain":"d","path":"/","http_only":true})",
       "missing field `secure`"},
      {R"({"name":"n","value":"v","domain":"d","path":"/","secure":true,"httpOnly":true})",
       "missing field `http_only`"},
      {R"({})", "missing field `name`"},
      {R"({"name":"n","name":"m"})", "duplicate field `name`"},
      {R"({"name":"n","value":"v","domain":"d","path":"/","secure":true,"http_only":true,"expires":1.5})",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"name":"n","value":"v","domain":"d","path":"/","secure":"yes","http_only":true})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"({"name":1})", "invalid type: integer `1`, expected a string"},
      {R"(["n","v","d","/"])", "invalid length 4, expected struct Cookie with 8 elements"},
      {R"("cookie")", "invalid type: string \"cookie\", expected struct Cookie"},
      {R"(null)", "invalid type: null, expected struct Cookie"},
  };
  for (const auto& [text, description] : cases)
    expect_read_error(status_of(Cookie::deserialize(text)), description, text);

  // The array is a complete cookie, so the error can only come from the x after it. Only the start
  // of the message is checked.
  auto trailing = Cookie::deserialize(R"(["n","v","d","/",null,true,true,null] x)");
  ASSERT_FALSE(trailing.ok());
  EXPECT_EQ(trailing.error().message.rfind("trailing characters", 0), 0u)
      << trailing.error().message;
}

TEST(Cookie, ReadsListsThroughTheRecordReader) {
  // One list may mix both forms: the first cookie is an object, the second an array with its eight
  // values in field order.
  json::Reader r(std::string_view(
      R"([{"name":"a","value":"1","domain":"d","path":"/","secure":false,"http_only":false},)"
      R"(["b","2","d","/",5,true,true,"Strict"]])"));
  std::vector<Cookie> cookies;
  Status s = r.read_whole(cookies);
  ASSERT_TRUE(s.ok()) << s.error().message;
  ASSERT_EQ(cookies.size(), 2u);
  EXPECT_EQ(cookies[0].name, "a");
  EXPECT_EQ(cookies[1], (Cookie{"b", "2", "d", "/", 5, true, true, "Strict"}));

  json::Reader bad(std::string_view(
      R"([{"name":"a","value":"1","domain":"d","path":"/","secure":false,"http_only":false},{}])"));
  std::vector<Cookie> none;
  expect_read_error(bad.read_whole(none), "missing field `name`", "second cookie empty");
  // The first cookie in the bad list is valid, yet the output stays empty: a failed read does not
  // hand over the records it had already parsed.
  EXPECT_TRUE(none.empty());
}

TEST(Cookie, CloneIsDeep) {
  const Cookie original = full_cookie();
  Cookie copy = original.clone();
  // Changes a string and an optional in the copy, then compares the original with a freshly built
  // cookie, which would differ if the two shared any of it.
  copy.value = "changed";
  copy.same_site.reset();
  EXPECT_EQ(original, full_cookie());
}

TEST(SmallRecords, ValueForms) {
  struct Case {
    Json value;
    std::string text;
  };
  // Absent values are not treated alike. TabInfo leaves target_id out altogether, while
  // PendingDialog writes default_prompt as null, and Image does the same with width and height. A
  // height of 0 is a real value and is written as 0, distinct from null.
  const Case cases[] = {
      {TabInfo{7, "https://a.test/", "A", true, false, 1700000000000, std::nullopt}
           .serialize_value(),
       R"({"created_ms":1700000000000,"id":7,"loading":true,"pinned":false,"title":"A","url":"https://a.test/"})"},
      {TabInfo{1, "u", "t", false, true, 0, "TARGET1"}.serialize_value(),
       R"({"created_ms":0,"id":1,"loading":false,"pinned":true,"target_id":"TARGET1","title":"t","url":"u"})"},
      {HistoryEntry{"u", "t", "link"}.serialize_value(),
       R"({"title":"t","transition":"link","url":"u"})"},
      {PendingDialog{"Name?", "prompt", "Ann"}.serialize_value(),
       R"({"default_prompt":"Ann","kind":"prompt","message":"Name?"})"},
      {PendingDialog{"Hi", "alert", std::nullopt}.serialize_value(),
       R"({"default_prompt":null,"kind":"alert","message":"Hi"})"},
      {Link{"https://b.test/", "B\n"}.serialize_value(),
       R"({"text":"B\n","url":"https://b.test/"})"},
      {Image{"/i.png", "", std::nullopt, std::nullopt}.serialize_value(),
       R"({"alt":"","height":null,"src":"/i.png","width":null})"},
      {Image{"/i.png", "logo", 4294967295u, 0}.serialize_value(),
       R"({"alt":"logo","height":0,"src":"/i.png","width":4294967295})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::write(c.value), c.text);
}

TEST(FrameStreamOptions, Reads) {
  struct Case {
    const char* text;
    FrameStreamOptions options;
  };
  // Keys may come in any order and an unknown key is skipped. 4294967295 is the largest width that
  // fits the 32-bit field, and the array form is read as fps, max_width, max_height, format.
  const Case cases[] = {
      {R"({"fps":10,"max_width":0,"max_height":0,"format":"png"})", {10, 0, 0, "png"}},
      {R"( {"format":"jpeg","max_height":720,"other":null,"fps":30,"max_width":4294967295} )",
       {30, 4294967295u, 720, "jpeg"}},
      {R"([5,640,480,"png"])", {5, 640, 480, "png"}},
  };
  for (const auto& c : cases) {
    auto r = FrameStreamOptions::deserialize(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message;
    EXPECT_EQ(*r, c.options) << c.text;
  }
}

TEST(FrameStreamOptions, ReadErrors) {
  // A whole number outside the u32 range, such as -1 or 4294967296, is an invalid value, while 2.5
  // is an invalid type. With several fields absent, the first in field order is named: an object
  // with only format reports fps. Null is refused for format, since that field is not optional.
  const std::pair<const char*, std::string> cases[] = {
      {R"({"fps":10,"max_width":0,"max_height":0})", "missing field `format`"},
      {R"({"format":"png"})", "missing field `fps`"},
      {R"({"fps":1,"fps":2})", "duplicate field `fps`"},
      {R"({"fps":-1,"max_width":0,"max_height":0,"format":"png"})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"fps":4294967296,"max_width":0,"max_height":0,"format":"png"})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"fps":2.5,"max_width":0,"max_height":0,"format":"png"})",
       "invalid type: floating point `2.5`, expected u32"},
      {R"({"fps":1,"max_width":0,"max_height":0,"format":null})",
       "invalid type: null, expected a string"},
      {R"([10,0,0])", "invalid length 3, expected struct FrameStreamOptions with 4 elements"},
      {R"(true)", "invalid type: boolean `true`, expected struct FrameStreamOptions"},
  };
  for (const auto& [text, description] : cases) {
    expect_read_error(status_of(FrameStreamOptions::deserialize(text)), description, text);
  }
}

}  // namespace
}  // namespace quillet
