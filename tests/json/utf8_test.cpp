/*
 * Checks UTF-8 decoding, validation and encoding at the edges of the format. A failed decode gives
 * U+FFFD and the number of bytes it covers, so the valid flag alone separates it from a real
 * U+FFFD. The last test encodes code points and decodes them again.
 */
#include "json/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillet {
namespace {

struct DecodeCase {
  std::string_view bytes;
  char32_t cp;
  std::size_t len;
  bool valid;
};

// A broken sequence covers the bytes that could still have begun a valid character: E2 82 gives 2,
// but E0 80 gives 1, since no valid character starts that way.
TEST(Utf8, DecodesOneCharacterStrictly) {
  const DecodeCase cases[] = {
      {"A", U'A', 1, true},
      {"\xC3\xA9", 0xE9, 2, true},
      {"\xE2\x82\xAC", 0x20AC, 3, true},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      {"\xEF\xBF\xBD", 0xFFFD, 3, true},       // a real U+FFFD is valid
      {"\x80", 0xFFFD, 1, false},              // lone continuation byte
      {"\xC0\xAF", 0xFFFD, 1, false},          // overlong lead
      {"\xE0\x80\xAF", 0xFFFD, 1, false},      // overlong three-byte form
      {"\xED\xA0\x80", 0xFFFD, 1, false},      // surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1, false},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0xFFFD, 1, false},  // no such lead
      {"\xE2\x82", 0xFFFD, 2, false},          // cut short: the subpart spans both
      {"\xE2\x82"
       "A",
       0xFFFD, 2, false},  // broken by an ASCII byte
      {"\xF0\x9F\x98", 0xFFFD, 3, false},
  };
  for (const DecodeCase& c : cases) {
    const Utf8Char ch = decode_utf8(c.bytes, 0);
    EXPECT_EQ(ch.cp, c.cp) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(ch.len, c.len) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(ch.valid, c.valid) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(Utf8, WholeTextValidity) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("plain \xC3\xA9\xF0\x9F\x98\x80 end"));
  EXPECT_FALSE(is_valid_utf8("ok then \xE2\x82"));
  // These bytes would encode U+DFFF, a surrogate.
  EXPECT_FALSE(is_valid_utf8("\xED\xBF\xBF"));
}

TEST(Utf8, EncodesWhatItDecodes) {
  // The values sit where the encoded length changes: 0x7FF takes two bytes, 0x800 three, 0x10000
  // four.
  for (char32_t cp : {char32_t{0x41}, char32_t{0x7FF}, char32_t{0x800}, char32_t{0xFFFF},
                      char32_t{0x10000}, char32_t{0x10FFFF}}) {
    std::string text;
    append_utf8(text, cp);
    const Utf8Char ch = decode_utf8(text, 0);
    EXPECT_TRUE(ch.valid);
    EXPECT_EQ(ch.cp, cp);
    EXPECT_EQ(ch.len, text.size());
  }
}

}  // namespace
}  // namespace quillet
