/*
 * Checks the JSON writer, parser and value descriptions against exact expected text. Writer tests
 * build Json or OrderedJson values and compare the output of write, write_pretty, number_text and
 * append_string with literals. Parser tests go the other way: they feed text to parse, test the
 * result with ok(), and then look at the value or at the error's kind and message. Many parsed
 * values are checked by writing them out again, so a change in the writer's number or key format
 * also breaks parser tests.
 */
#include "json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quillet::json {
namespace {

// Whole doubles keep a ".0" so they read back as floating point. Plain digits are used up to 1e20
// and down to 0.000001; 1e21 and 1e-7 switch to an exponent, written without a plus sign. JSON has
// no NaN or infinity, so those become null.
TEST(JsonWriter, NumberForms) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {10.0, "10.0"},
      {100.0, "100.0"},
      {-3.0, "-3.0"},
      {0.1, "0.1"},
      {2.5, "2.5"},
      {30.5, "30.5"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e20, "100000000000000000000.0"},
      {1e21, "1e21"},
      {1.5e21, "1.5e21"},
      {-1e21, "-1e21"},
      {1e300, "1e300"},
      {1e-6, "0.000001"},
      {1.5e-5, "0.000015"},
      {1e-7, "1e-7"},
      {1.25e-7, "1.25e-7"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(number_text(c.value), c.text) << c.value;
  }
}

TEST(JsonWriter, IntegerKindsStayIntegers) {
  Json v = Json::array();
  v.push_back(std::uint64_t{18446744073709551615u});
  // The minimum is spelled as a subtraction because 9223372036854775808 does not fit a signed
  // 64-bit literal before the minus sign is applied.
  v.push_back(std::int64_t{-9223372036854775807 - 1});
  v.push_back(42);
  v.push_back(2.0);
  EXPECT_EQ(write(v), "[18446744073709551615,-9223372036854775808,42,2.0]");
}

TEST(JsonWriter, StringEscapes) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"a/b", "\"a/b\""},
      {"\x7f", "\"\x7f\""},
      {"h\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"h\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) {
    std::string out;
    // append_string adds the surrounding quotes itself.
    append_string(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

// Json orders keys by byte value, so "B" (0x42) comes before "a" (0x61) although it was inserted
// last. OrderedJson leaves "z" ahead of "a".
TEST(JsonWriter, CompactSortsKeysOrderedKeepsInsertion) {
  Json v = Json::object();
  v["b"] = 1;
  v["a"] = Json::array({true, nullptr, "x"});
  v["B"] = Json::object();
  EXPECT_EQ(write(v), "{\"B\":{},\"a\":[true,null,\"x\"],\"b\":1}");

  OrderedJson o = OrderedJson::object();
  o["z"] = 1;
  o["a"] = 2.5;
  EXPECT_EQ(write(o), "{\"z\":1,\"a\":2.5}");
}

// Empty arrays and objects stay on one line as [] and {}, and no newline follows the last brace.
TEST(JsonWriter, PrettyUsesTwoSpaces) {
  OrderedJson o = OrderedJson::object();
  o["version"] = 1;
  o["tabs"] = OrderedJson::array({OrderedJson::object({{"url", "u"}})});
  o["empty"] = OrderedJson::array();
  o["none"] = OrderedJson::object();
  EXPECT_EQ(write_pretty(o),
            "{\n"
            "  \"version\": 1,\n"
            "  \"tabs\": [\n"
            "    {\n"
            "      \"url\": \"u\"\n"
            "    }\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"none\": {}\n"
            "}");
  EXPECT_EQ(write_pretty(Json(3)), "3");
}

TEST(JsonParser, ValuesAndNumberKinds) {
  auto r = parse(" {\"a\": [1, -2, 1.5, 2.0, 1e2, true, false, null, \"s\"], \"a\": 7} \n");
  ASSERT_TRUE(r.ok()) << r.error().message;
  // A repeated key in a plain value: the last one stands.
  EXPECT_EQ(write(*r), "{\"a\":7}");

  // The two adjacent literals join, so the last element is the single number -9223372036854775809.
  // Spelling picks the kind: a fraction or exponent gives a float, as 1e2 does. Integers beyond
  // the 64-bit range also become floats: 18446744073709551616 is one past the unsigned maximum and
  // is written back as 18446744073709552000.0.
  r = parse(
      "[1,-2,1.5,2.0,1e2,-0,18446744073709551615,18446744073709551616,-9223372036854775808,-"
      "9223372036854775809]");
  ASSERT_TRUE(r.ok()) << r.error().message;
  const Json& a = *r;
  EXPECT_TRUE(a[0].is_number_unsigned());
  EXPECT_TRUE(a[1].is_number_integer() && !a[1].is_number_unsigned());
  EXPECT_TRUE(a[2].is_number_float());
  EXPECT_TRUE(a[3].is_number_float());
  EXPECT_TRUE(a[4].is_number_float());
  EXPECT_TRUE(a[5].is_number_float());  // -0 has no integer form of its own
  // The sign bit is tested because -0.0 compares equal to 0.0.
  EXPECT_TRUE(std::signbit(a[5].get<double>()));
  EXPECT_EQ(a[6].get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_TRUE(a[7].is_number_float());
  EXPECT_EQ(a[8].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(a[9].is_number_float());
  EXPECT_EQ(write(a),
            "[1,-2,1.5,2.0,100.0,-0.0,18446744073709551615,18446744073709552000.0,"
            "-9223372036854775808,-9223372036854776000.0]");
}

TEST(JsonParser, StringsDecodeEscapes) {
  auto r = parse(R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20ac", "\ud83d\ude00", "h\u00E9"])");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ((*r)[0], "\"\\/\b\f\n\r\t");
  EXPECT_EQ((*r)[1], "\xc3\xa9\xe2\x82\xac");
  EXPECT_EQ((*r)[2], "\xf0\x9f\x98\x80");
  EXPECT_EQ((*r)[3], "h\xc3\xa9");
}

// A text added here must already be in the writer's own form, with sorted keys, no spaces and its
// number spelling, or the comparison fails although the value is right.
TEST(JsonParser, RoundTripsWrittenText) {
  const char* texts[] = {
      "{\"a\":[1,-2,1.5,{\"b\":null}],\"c\":\"\\u0001\\n\\\"\",\"d\":1e-7,\"e\":1e21}",
      "[]",
      "{}",
      "\"\"",
      "0.30000000000000004",
  };
  for (const char* t : texts) {
    auto r = parse(t);
    ASSERT_TRUE(r.ok()) << t << ": " << r.error().message;
    EXPECT_EQ(write(*r), t);
  }
}

TEST(JsonParser, SyntaxErrorsWithPositions) {
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"{}x", "trailing characters at line 1 column 3"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"[1,2,]", "trailing comma at line 1 column 6"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[,]", "expected value at line 1 column 2"},
      {"x", "expected value at line 1 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {std::string("\"a\x01\""),
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "invalid number at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1e400]", "number out of range at line 1 column 7"},
  };
  for (const auto& c : cases) {
    auto r = parse(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().kind, ErrorKind::InvalidArgument);
    EXPECT_EQ(r.error().message, c.message) << c.text;
  }
}

TEST(JsonParser, TinyMagnitudesReadAsZero) {
  auto r = parse("[1e-400, -1e-400, 0e999999999999, 0.000e400]");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(write(*r), "[0.0,-0.0,0.0,0.0]");
}

TEST(JsonParser, DeepNestingIsAnErrorNotACrash) {
  // One hundred levels must parse and 100000 must not, so the limit may lie anywhere between.
  std::string ok(100, '[');
  ok += std::string(100, ']');
  EXPECT_TRUE(parse(ok).ok());

  for (char open : {'[', '{'}) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += open == '[' ? "[" : "{\"a\":";
    auto r = parse(deep);
    ASSERT_FALSE(r.ok());
    // rfind with start 0 is a prefix test. The column is left out because it differs between the
    // array and object forms.
    EXPECT_EQ(r.error().message.rfind("recursion limit exceeded at line 1 column ", 0), 0u)
        << r.error().message;
  }
}

TEST(JsonParser, LenientSurrogatesBecomeReplacementCharacters) {
  ParseOptions lenient;
  lenient.lenient_surrogates = true;
  struct Case {
    const char* text;
    const char* decoded;
    // Whether the same text parses with default options, which reject unpaired surrogates.
    bool strict_ok;
  } cases[] = {
      {"\"\\ud83d\"", "\xef\xbf\xbd", false},
      {"\"a\\udc00b\"",
       "a\xef\xbf\xbd"
       "b",
       false},
      {"\"\\ud83dx\"", "\xef\xbf\xbdx", false},
      {"\"\\ud800\\ud83d\\ude00\"", "\xef\xbf\xbd\xf0\x9f\x98\x80", false},
      {"\"\\ud800\\n\"", "\xef\xbf\xbd\n", false},
      {"\"\\ud83d\\ude00\"", "\xf0\x9f\x98\x80", true},
  };
  for (const auto& c : cases) {
    auto r = parse(c.text, lenient);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message;
    EXPECT_EQ(r->get<std::string>(), c.decoded) << c.text;
    EXPECT_EQ(parse(c.text).ok(), c.strict_ok) << c.text;
  }
}

// These phrases are the middle part of the reader's "invalid type" messages. Strings are escaped
// as JSON, a whole double keeps its ".0", signed and unsigned integers read alike, and containers
// give only their kind.
TEST(JsonDescribe, ValueDescriptions) {
  EXPECT_EQ(describe_value(Json()), "null");
  EXPECT_EQ(describe_value(Json(true)), "boolean `true`");
  EXPECT_EQ(describe_value(Json(false)), "boolean `false`");
  EXPECT_EQ(describe_value(Json(42)), "integer `42`");
  EXPECT_EQ(describe_value(Json(-5)), "integer `-5`");
  EXPECT_EQ(describe_value(Json(std::uint64_t{7})), "integer `7`");
  EXPECT_EQ(describe_value(Json(1.5)), "floating point `1.5`");
  EXPECT_EQ(describe_value(Json(1.0)), "floating point `1.0`");
  EXPECT_EQ(describe_value(Json("a\"b\n")), "string \"a\\\"b\\n\"");
  EXPECT_EQ(describe_value(Json::array()), "sequence");
  EXPECT_EQ(describe_value(Json::object()), "map");
}

}  // namespace
}  // namespace quillet::json
