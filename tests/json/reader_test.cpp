/*
 * Exercises Reader, which fills C++ values from either JSON text or an already parsed Json value.
 * Point, Sample and Color show how a type is made readable: a read_value overload holds a static
 * field table and passes it to read_record, while an enum goes through read_variant. The read_both
 * and check_integer_kind helpers run both sources on the same input and expect the same outcome
 * and wording, apart from the position that only text errors carry. Cases where the sources word
 * an error differently have tests of their own.
 */
#include "json/reader.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quillet::json {
namespace {

// A small record of every member kind, with a nested record and an enum.
struct Point {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

Status read_value(Reader& r, Point& out) {
  // The table is static, so it is built once, on the first call. The order of the fields is also
  // the order of the array form: [5, 6] gives x = 5 and y = 6. The name appears in errors as
  // "expected struct Point".
  static const Record<Point> kRecord{"Point", {field("x", &Point::x), field("y", &Point::y)}};
  return r.read_record(kRecord, out);
}

// The order must match the name list in read_color, which casts the index to this enum.
enum class Color { Red, Green, Blue };

Status read_color(Reader& r, Color& out) {
  std::size_t i = 0;
  // Stores the position of the matched name in i, so "blue" gives 2, which is Color::Blue. On
  // failure the error is returned here and out is left alone.
  QUILLET_TRY(r.read_variant({"red", "green", "blue"}, i));
  out = static_cast<Color>(i);
  return {};
}

struct Sample {
  std::string name;
  std::optional<std::string> note;
  std::uint32_t count = 0;
  std::vector<std::string> tags;
  Point at;
  Color color = Color::Red;
  // The initial value matters: it is what a record without "scale" ends up with.
  double scale = 1.0;
};

Status read_value(Reader& r, Sample& out) {
  // Only note, being std::optional, and the two fields marked or_default may be missing from an
  // object. Color gets its reader passed in. Reordering the entries changes both the array form
  // and the positions in "invalid length" errors.
  static const Record<Sample> kRecord{"Sample",
                                      {
                                          field("name", &Sample::name),
                                          field("note", &Sample::note),
                                          field("count", &Sample::count),
                                          field("tags", &Sample::tags).or_default(),
                                          field("at", &Sample::at),
                                          field("color", &Sample::color, &read_color),
                                          field("scale", &Sample::scale).or_default(),
                                      }};
  return r.read_record(kRecord, out);
}

// Reads `text` both as text and as a parsed value; answers the text result and
// checks that the value source agrees, without the position suffix.
// `text_only`: a parsed value cannot hold a repeated key, so only text is read.
template <class T>
Result<T> read_both(const std::string& text, bool text_only = false) {
  T from_text{};
  Reader tr(text);
  Status ts = tr.read_whole(from_text);
  auto parsed = parse(text);
  // Text that does not parse has no value to compare, so malformed input is checked through the
  // text source alone.
  if (parsed.ok() && !text_only) {
    T from_value{};
    Reader vr(*parsed);
    Status vs = read_value(vr, from_value);
    // EXPECT is used because gtest's ASSERT macros return void and cannot be used in a function
    // that returns a Result.
    EXPECT_EQ(vs.ok(), ts.ok()) << text;
    if (!vs.ok() && !ts.ok()) {
      const std::string& full = ts.error().message;
      // The last " at line " is cut at, since the message may quote input that contains the same
      // words.
      EXPECT_EQ(full.substr(0, full.rfind(" at line ")), vs.error().message) << text;
    }
  }
  if (!ts.ok()) return ts.error();
  return from_text;
}

TEST(RecordReader, ReadsObjectAndArrayForms) {
  // Keys come in a different order from the table, and the unknown "zzz" is skipped together with
  // its nested content. The integer 2 is accepted for the double scale.
  auto r = read_both<Sample>(
      R"({"zzz": {"deep": [1, {"x": null}]}, "at": {"y": -2, "x": 1}, "color": "blue",
          "count": 3, "name": "n", "note": null, "tags": ["a", "b"], "scale": 2})");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->name, "n");
  EXPECT_FALSE(r->note.has_value());
  EXPECT_EQ(r->count, 3u);
  EXPECT_EQ(r->tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(r->at.x, 1);
  EXPECT_EQ(r->at.y, -2);
  EXPECT_EQ(r->color, Color::Blue);
  EXPECT_EQ(r->scale, 2.0);

  // The array form is positional and needs no names: "memo" lands in note, [] in tags, and the
  // nested Point may itself be an array. {"green": null} is the object spelling of a variant.
  r = read_both<Sample>(R"(["n", "memo", 4, [], [5, 6], {"green": null}, 0.5])");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->note, "memo");
  EXPECT_EQ(r->at.y, 6);
  EXPECT_EQ(r->color, Color::Green);
  EXPECT_EQ(r->scale, 0.5);

  // Optional members may be absent in the object form; `.or_default()` ones keep their value.
  r = read_both<Sample>(R"({"name": "n", "count": 1, "at": [0, 0], "color": "red"})");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_FALSE(r->note.has_value());
  EXPECT_TRUE(r->tags.empty());
  EXPECT_EQ(r->scale, 1.0);
}

// An integer outside the range is an "invalid value", while a wrong kind, even 1.0 for an integer,
// is an "invalid type". Members are checked as they are read, so {"name": 5} reports the type and
// not the missing count. For ["n", null, 1], index 3 is tags, which has a default, so the first
// required gap is at, index 4, and the message says 4.
TEST(RecordReader, Messages) {
  struct Case {
    const char* text;
    const char* message;
    bool text_only = false;
  } cases[] = {
      {R"({"name": "n", "count": 1, "color": "red"})", "missing field `at`"},
      {R"({"note": null, "count": 1, "color": "red", "at": [1, 2]})", "missing field `name`"},
      {R"({"name": "a", "note": null, "name": "b"})", "duplicate field `name`", true},
      {R"({"note": null, "note": "x"})", "duplicate field `note`", true},
      // The count is the position of the first required member missing.
      {R"(["n", null, 1])", "invalid length 4, expected struct Sample with 7 elements"},
      {R"(["n", null])", "invalid length 2, expected struct Sample with 7 elements"},
      {R"(["n", null, 1, [], [1]])", "invalid length 1, expected struct Point with 2 elements"},
      {R"({"name": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"name": null})", "invalid type: null, expected a string"},
      {R"({"name": true})", "invalid type: boolean `true`, expected a string"},
      {R"({"name": ["x"]})", "invalid type: sequence, expected a string"},
      {R"({"name": {}})", "invalid type: map, expected a string"},
      {R"({"note": 1.5})", "invalid type: floating point `1.5`, expected a string"},
      {R"({"count": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"count": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"count": 2.5})", "invalid type: floating point `2.5`, expected u32"},
      {R"({"count": 1.0})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"count": "2"})", "invalid type: string \"2\", expected u32"},
      {R"({"tags": "a"})", "invalid type: string \"a\", expected a sequence"},
      {R"({"tags": ["a", 1]})", "invalid type: integer `1`, expected a string"},
      {R"({"at": "here"})", "invalid type: string \"here\", expected struct Point"},
      {R"({"at": {"x": 9223372036854775808}})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"scale": "1"})", "invalid type: string \"1\", expected f64"},
      {R"({"color": "Red"})", "unknown variant `Red`, expected one of `red`, `green`, `blue`"},
      {R"({"color": {"red": 1}})", "invalid type: integer `1`, expected unit"},
      {R"("s")", "invalid type: string \"s\", expected struct Sample"},
      {"7", "invalid type: integer `7`, expected struct Sample"},
  };
  for (const auto& c : cases) {
    auto r = read_both<Sample>(c.text, c.text_only);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().kind, ErrorKind::InvalidArgument);
    const std::string& m = r.error().message;
    EXPECT_EQ(m.substr(0, m.rfind(" at line ")), c.message) << c.text;
    EXPECT_NE(m.find(" at line 1 column "), std::string::npos) << m;
  }
}

TEST(RecordReader, MessagesQuoteAtMostAKilobyteOfTheInput) {
  const std::string big(5000, 'R');
  // Quoted input stops after 1024 characters and an ellipsis marks the cut. The limit holds for
  // variant names and for strings of the wrong type, and read_both expects the same cut from the
  // value source.
  const std::string cut = std::string(1024, 'R') + "\u2026";
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {R"({"color": ")" + big + "\"}",
       "unknown variant `" + cut + "`, expected one of `red`, `green`, `blue`"},
      {R"({"count": ")" + big + "\"}", "invalid type: string \"" + cut + "\", expected u32"},
  };
  for (const auto& c : cases) {
    auto r = read_both<Sample>(c.text);
    ASSERT_FALSE(r.ok());
    const std::string& m = r.error().message;
    EXPECT_EQ(m.substr(0, m.rfind(" at line ")), c.message);
  }
}

// A scalar is consumed before its type is refused: in {"x": "a"} the string ends at column 9. An
// array is refused before its bracket is consumed, so {"x": [1]} reports column 6, the space in
// front of it. Extra elements and bad separators are reported at the offending character.
TEST(RecordReader, TextPositionsFollowTheReadingPoint) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      // After the value that failed.
      {"{\"x\": \"a\"}", "invalid type: string \"a\", expected i64 at line 1 column 9"},
      {"{\"x\": [1]}", "invalid type: sequence, expected i64 at line 1 column 6"},
      // After the closing brace of the incomplete record.
      {"{\"x\": 1}", "missing field `y` at line 1 column 8"},
      // After the repeated key.
      {"{\"x\": 1,\n \"x\": 2}", "duplicate field `x` at line 2 column 4"},
      // After the closing bracket of the short array.
      {"[1]", "invalid length 1, expected struct Point with 2 elements at line 1 column 3"},
      {"[1, 2, 3]", "trailing characters at line 1 column 8"},
      {"[1, 2,]", "trailing comma at line 1 column 7"},
      {"{\"x\": 1, \"y\": 2} x", "trailing characters at line 1 column 18"},
      {"{\"x\": 1 \"y\": 2}", "expected `,` or `}` at line 1 column 9"},
      {"{\"x\": 1, \"q\": [1,}", "expected value at line 1 column 18"},
      {"{\"x\": 1, \"q\": tru}", "expected ident at line 1 column 18"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) {
    Reader r(c.text);
    Point p;
    Status s = r.read_whole(p);
    ASSERT_FALSE(s.ok()) << c.text;
    EXPECT_EQ(s.error().message, c.message) << c.text;
  }
}

TEST(RecordReader, UnknownMembersAreSkippedButMustBeWellFormed) {
  Point p;
  // Names are case-sensitive: "X" is an unknown member and does not touch x.
  Reader ok(R"({"x": 1, "X": [{"a": [[], {}]}, "\u00e9"], "y": 2, "z": null})");
  ASSERT_TRUE(ok.read_whole(p).ok());
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 2);

  // Both required members have already been read when the skipped value turns out malformed, and
  // the read still fails. Column 28 is the 1 that stands where the colon belongs.
  Reader bad(R"({"x": 1, "y": 2, "z": {"a" 1}})");
  Status s = bad.read_whole(p);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "expected `:` at line 1 column 28");
}

TEST(RecordReader, FailedReadLeavesTargetUnchanged) {
  // Values other than the defaults tell an untouched target from one that was reset. In the text x
  // is read successfully before y fails, so a reader that wrote each member straight into the
  // target would leave x at 1.
  Point p{7, 8};
  Reader r(R"({"x": 1, "y": "no"})");
  ASSERT_FALSE(r.read_whole(p).ok());
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, 8);
}

// This case cannot go through read_both: for the same elements the text source reports "trailing
// characters" at the third one, while the value source knows the whole length and reports 3.
TEST(RecordReader, ValueSourceExtraArrayElements) {
  Json v = Json::array({1, 2, 3});
  Reader r(v);
  Point p;
  Status s = read_value(r, p);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "invalid length 3, expected fewer elements in array");
}

TEST(PrimitiveReader, NumbersFromValues) {
  struct Case {
    Json value;
    // The expected error for each kind of read; an empty string means that the read succeeds.
    const char* u32;
    const char* i64;
    // Integers are accepted as f64, even the largest unsigned one, but strings and null are not.
    const char* f64;
  } cases[] = {
      {Json(2.5), "invalid type: floating point `2.5`, expected u32",
       "invalid type: floating point `2.5`, expected i64", ""},
      {Json(-5), "invalid value: integer `-5`, expected u32", "", ""},
      {Json(std::uint64_t{5000000000u}), "invalid value: integer `5000000000`, expected u32", "",
       ""},
      {Json(std::uint64_t{18446744073709551615u}),
       "invalid value: integer `18446744073709551615`, expected u32",
       "invalid value: integer `18446744073709551615`, expected i64", ""},
      {Json("2"), "invalid type: string \"2\", expected u32",
       "invalid type: string \"2\", expected i64", "invalid type: string \"2\", expected f64"},
      {Json(), "invalid type: null, expected u32", "invalid type: null, expected i64",
       "invalid type: null, expected f64"},
      {Json(3), "", "", ""},
  };
  for (const auto& c : cases) {
    std::uint32_t u = 0;
    std::int64_t i = 0;
    double d = 0;
    // A separate reader for each call keeps one read from affecting the next.
    Reader r1(c.value), r2(c.value), r3(c.value);
    Status s1 = r1.read_u32(u), s2 = r2.read_i64(i), s3 = r3.read_f64(d);
    EXPECT_EQ(s1.ok() ? "" : s1.error().message, c.u32) << c.value;
    EXPECT_EQ(s2.ok() ? "" : s2.error().message, c.i64) << c.value;
    EXPECT_EQ(s3.ok() ? "" : s3.error().message, c.f64) << c.value;
  }
  std::uint16_t w = 0;
  Json big(70000);
  Reader r(big);
  EXPECT_EQ(r.read_u16(w).error().message, "invalid value: integer `70000`, expected u16");
  std::size_t z = 0;
  Json neg(-1);
  Reader rz(neg);
  // The message names the kind that was asked for, usize, even where it is as wide as u64.
  EXPECT_EQ(rz.read_usize(z).error().message, "invalid value: integer `-1`, expected usize");
}

// One integer read, from text and from the same text parsed into a value:
// either the value it gives or the message it fails with (the text source
// adds its position, which is not compared here).
template <class T>
struct IntCase {
  const char* text;
  // Empty when the read must fail; message is then the text to expect.
  std::optional<T> value;
  std::string message;
};

template <class T>
void check_integer_kind(Status (Reader::*read)(T&), const std::vector<IntCase<T>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse(c.text);
    // Each text must be valid JSON on its own, as the value source is built from it.
    ASSERT_TRUE(parsed.ok());
    Reader text_source{std::string_view(c.text)};
    Reader value_source(*parsed);
    for (Reader* r : {&text_source, &value_source}) {
      T got{};
      Status s = (r->*read)(got);
      if (c.value) {
        ASSERT_TRUE(s.ok()) << s.error().message;
        EXPECT_EQ(got, *c.value);
      } else {
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().kind, ErrorKind::InvalidArgument);
        const std::string& m = s.error().message;
        // The value source adds no position, so rfind returns npos and substr keeps the whole
        // message. The same line therefore serves both sources.
        EXPECT_EQ(m.substr(0, m.rfind(" at line ")), c.message);
      }
    }
  }
}

// Each kind is tried at its limit and just past it. What happens past the limit depends on whether
// the number still fits 64 bits: 4294967296 stays an integer and is an "invalid value" for u32,
// while 18446744073709551616 has already become a double and is an "invalid type" for u64.
TEST(PrimitiveReader, IntegerKindsTakeTheirWholeRangeAndNothingElse) {
  const std::string u64 = ", expected u64";
  check_integer_kind<std::uint64_t>(
      &Reader::read_u64,
      {{"0", 0u, ""},
       {"18446744073709551615", 18446744073709551615u, ""},
       {"18446744073709551616", {}, "invalid type: floating point `18446744073709552000.0`" + u64},
       {"-1", {}, "invalid value: integer `-1`" + u64},
       {"1.0", {}, "invalid type: floating point `1.0`" + u64},
       {"true", {}, "invalid type: boolean `true`" + u64}});
  const std::string u32 = ", expected u32";
  check_integer_kind<std::uint32_t>(
      &Reader::read_u32, {{"4294967295", 4294967295u, ""},
                          {"4294967296", {}, "invalid value: integer `4294967296`" + u32},
                          {"-1", {}, "invalid value: integer `-1`" + u32},
                          {"1.0", {}, "invalid type: floating point `1.0`" + u32}});
  const std::string u16 = ", expected u16";
  check_integer_kind<std::uint16_t>(&Reader::read_u16,
                                    {{"65535", std::uint16_t{65535}, ""},
                                     {"65536", {}, "invalid value: integer `65536`" + u16},
                                     {"-1", {}, "invalid value: integer `-1`" + u16},
                                     {"1.0", {}, "invalid type: floating point `1.0`" + u16}});
  const std::string usize = ", expected usize";
  // The braced size_t maximum compiles only where size_t has 64 bits.
  check_integer_kind<std::size_t>(
      &Reader::read_usize, {{"18446744073709551615", std::size_t{18446744073709551615u}, ""},
                            {"18446744073709551616",
                             {},
                             "invalid type: floating point `18446744073709552000.0`" + usize},
                            {"-1", {}, "invalid value: integer `-1`" + usize},
                            {"1.0", {}, "invalid type: floating point `1.0`" + usize}});
  const std::string i64 = ", expected i64";
  // The two ends fail differently. 9223372036854775808 still fits an unsigned 64-bit integer, so
  // it is an integer out of range; -9223372036854775809 fits neither integer type and arrives as a
  // double.
  check_integer_kind<std::int64_t>(
      &Reader::read_i64,
      {{"9223372036854775807", std::int64_t{9223372036854775807}, ""},
       {"9223372036854775808", {}, "invalid value: integer `9223372036854775808`" + i64},
       {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), ""},
       {"-9223372036854775809", {}, "invalid type: floating point `-9223372036854776000.0`" + i64},
       {"-1", std::int64_t{-1}, ""},
       {"1.0", {}, "invalid type: floating point `1.0`" + i64}});
}

// A variant is either a string or an object with exactly one known key whose value is null. Other
// shapes fail with "expected value"; a second key fails at column 12, just after the first null.
TEST(PrimitiveReader, VariantForms) {
  struct Case {
    const char* text;
    const char* result;  // the variant name, or the message
  } cases[] = {
      {"\"green\"", "green"},
      {"{\"blue\": null}", "blue"},
      {" { \"red\" : null } ", "red"},
      {"\"Green\"",
       "unknown variant `Green`, expected one of `red`, `green`, `blue` at line 1 column 7"},
      {"{\"pink\": null}",
       "unknown variant `pink`, expected one of `red`, `green`, `blue` at line 1 column 7"},
      {"null", "expected value at line 1 column 1"},
      {"1", "expected value at line 1 column 1"},
      {"[\"red\"]", "expected value at line 1 column 1"},
      {"{}", "expected value at line 1 column 2"},
      {"{\"red\": null, \"blue\": null}", "expected value at line 1 column 12"},
      {"{\"red\": 0}", "invalid type: integer `0`, expected unit at line 1 column 9"},
  };
  // Indexed by the Color value, so the order must follow the enum.
  const char* names[] = {"red", "green", "blue"};
  for (const auto& c : cases) {
    Reader r(c.text);
    Color color = Color::Red;
    Status s = read_color(r, color);
    // read_color reads one value only; finish then checks what is left of the text, which
    // read_whole would otherwise do.
    if (s.ok()) s = r.finish();
    EXPECT_EQ(s.ok() ? names[static_cast<int>(color)] : s.error().message, std::string(c.result))
        << c.text;
  }
  // Two names are joined with "or".
  Reader r("\"x\"");
  std::size_t i = 0;
  // With three names the message says "expected one of" and lists them with commas.
  EXPECT_EQ(r.read_variant({"hosted", "headless"}, i).error().message,
            "unknown variant `x`, expected `hosted` or `headless` at line 1 column 3");
}

// Kept apart from the text cases because the wording differs: the number 1 gives "expected string
// or map" here, but "expected value" with a position when read from text.
TEST(PrimitiveReader, VariantFromValues) {
  struct Case {
    Json value;
    const char* result;
  } cases[] = {
      {Json("blue"), "blue"},
      {Json::object({{"green", nullptr}}), "green"},
      {Json("x"), "unknown variant `x`, expected one of `red`, `green`, `blue`"},
      {Json::object(), "invalid value: map, expected map with a single key"},
      {Json(1), "invalid type: integer `1`, expected string or map"},
  };
  const char* names[] = {"red", "green", "blue"};
  for (const auto& c : cases) {
    Reader r(c.value);
    Color color = Color::Red;
    Status s = read_color(r, color);
    EXPECT_EQ(s.ok() ? names[static_cast<int>(color)] : s.error().message, std::string(c.result))
        << c.value;
  }
}

TEST(PrimitiveReader, AnyValueKeepsKindsAndNesting) {
  // Spaces around the value are accepted, and 1.0 must come back as 1.0, not 1, which shows that
  // reading into Json keeps the number kind.
  Reader r(" [1, -1, 1.0, {\"b\": [null]}] ");
  Json v;
  ASSERT_TRUE(r.read_whole(v).ok());
  EXPECT_EQ(write(v), "[1,-1,1.0,{\"b\":[null]}]");
}

}  // namespace
}  // namespace quillet::json
