/*
 * Checks the debug text made from strings, JSON values and durations. Strings are escaped and
 * quoted, JSON values are written with their type names, and long content is cut at `kQuoteLimit`
 * bytes. The expected texts are exact, so any change in spelling, key order or clipping shows up
 * here.
 */
#include "json/debug.h"

#include <gtest/gtest.h>

namespace quillet::debug {
namespace {

TEST(DebugForm, StringEscapes) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"q", "\"q\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\t\r\n", "\"\\t\\r\\n\""},
      {std::string("\0", 1), "\"\\0\""},
      {"\x01\x1b\x7f", "\"\\u{1}\\u{1b}\\u{7f}\""},
      {"it's /", "\"it's /\""},
      {"h\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"h\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      // Format characters, separators and combining marks are not shown raw.
      {"\xe2\x80\x8b", "\"\\u{200b}\""},
      {"\xc2\xa0", "\"\\u{a0}\""},
      {"\xe2\x80\xa8", "\"\\u{2028}\""},
      {"e\xcc\x81", "\"e\\u{301}\""},
      {"\xc2\x85", "\"\\u{85}\""},
      {"\xff", "\"\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(debug::quoted(c.in), c.out);
}

TEST(DebugForm, OutsideInputIsClippedOnACharacterBoundary) {
  const std::string ellipsis = "\xe2\x80\xa6";
  const std::string e_acute = "\xc3\xa9";
  std::string accents;
  for (int i = 0; i < 600; ++i) accents += e_acute;  // 1200 bytes, 1024 falls between pairs
  std::string euros;
  for (int i = 0; i < 400; ++i) euros += "\xe2\x82\xac";  // 1200 bytes, cut inside a character
  std::string euro_prefix;
  for (int i = 0; i < 341; ++i) euro_prefix += "\xe2\x82\xac";  // 1023 bytes
  // The limit counts bytes of content, and the ellipsis comes on top. With "x" in front, 511
  // two-byte accents reach byte 1023 and another would end at 1025, so the cut falls back to 1023.
  // The euros stop there too, at 341 times 3.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {std::string(kQuoteLimit, 'a'), std::string(kQuoteLimit, 'a')},
      {std::string(kQuoteLimit + 1, 'a'), std::string(kQuoteLimit, 'a') + ellipsis},
      {std::string(10 * 1024 * 1024, 'a'), std::string(kQuoteLimit, 'a') + ellipsis},
      {accents, accents.substr(0, kQuoteLimit) + ellipsis},
      {"x" + accents, "x" + accents.substr(0, kQuoteLimit - 2) + ellipsis},
      {euros, euro_prefix + ellipsis},
  };
  for (const auto& c : cases) EXPECT_EQ(debug::clipped(c.in), c.out) << c.in.size();

  // The debug forms clip what they quote.
  EXPECT_EQ(debug::quoted(std::string(5000, 'q')),
            "\"" + std::string(kQuoteLimit, 'q') + ellipsis + "\"");
  // Here the limit covers the whole rendering, type names included: the 15-byte opening leaves
  // 1009 bytes for the string, and the closing marks are cut off.
  const std::string big = debug::value(Json::array({std::string(5000, 'q')}));
  EXPECT_EQ(big.size(), kQuoteLimit + ellipsis.size());
  EXPECT_EQ(big.substr(0, 15), "Array [String(\"");
}

TEST(DebugForm, JsonValues) {
  struct Case {
    Json v;
    const char* out;
  } cases[] = {
      {Json(), "Null"},
      {Json(true), "Bool(true)"},
      {Json(false), "Bool(false)"},
      {Json(42), "Number(42)"},
      {Json(-3), "Number(-3)"},
      {Json(2.0), "Number(2.0)"},
      {Json(1.5), "Number(1.5)"},
      {Json("x"), "String(\"x\")"},
      {Json::array(), "Array []"},
      {Json::object(), "Object {}"},
      {Json::array({1, nullptr}), "Array [Number(1), Null]"},
      {Json::object({{"k", 5}}), "Object {\"k\": Number(5)}"},
      {Json::object({{"b", Json::array({"q\""})}, {"B", Json::object()}, {"a", 1}}),
       "Object {\"B\": Object {}, \"a\": Number(1), \"b\": Array [String(\"q\\\"\")]}"},
  };
  for (const auto& c : cases) EXPECT_EQ(value(c.v), c.out);
}

TEST(DebugForm, Durations) {
  using namespace std::chrono;
  struct Case {
    nanoseconds d;
    const char* out;
  } cases[] = {
      {nanoseconds(0), "0ns"},
      {nanoseconds(999), "999ns"},
      {microseconds(12), "12µs"},
      {nanoseconds(1500), "1.5µs"},
      {milliseconds(1), "1ms"},
      {milliseconds(250), "250ms"},
      {microseconds(250500), "250.5ms"},
      {seconds(5), "5s"},
      {seconds(10), "10s"},
      {milliseconds(1500), "1.5s"},
      {milliseconds(1250), "1.25s"},
      {milliseconds(1001), "1.001s"},
      {nanoseconds(1000001000), "1.000001s"},
      {nanoseconds(1000000001), "1.000000001s"},
      {nanoseconds(-5), "0ns"},
  };
  for (const auto& c : cases) EXPECT_EQ(duration(c.d), c.out) << c.d.count();
}

}  // namespace
}  // namespace quillet::debug
