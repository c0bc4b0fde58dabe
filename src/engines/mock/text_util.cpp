/*
 * Trims Unicode white space from both ends of a UTF-8 view without copying; the result points into
 * the caller's bytes.
 */
#include "engines/mock/text_util.h"

#include <cstddef>
#include <cstdint>

namespace quillet::mock {

namespace {

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the white-space character that starts at `i`, or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t b0 = byte(i);
  if (b0 < 0x80) return is_space(b0) ? 1 : 0;
  std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  // A stray continuation byte, or a character cut off by the end, counts as no space; the length
  // test also prevents reads past s.
  if (len == 0 || i + len > s.size()) return 0;
  char32_t c = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  return is_space(c) ? len : 0;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size()) {
    std::size_t len = space_at(s, n);
    if (len == 0) break;
    n += len;
  }
  s.remove_prefix(n);
  // From the end: a white-space character is at most 3 bytes long here.
  for (;;) {
    bool trimmed = false;
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
      // The match must reach exactly to the end. For U+3000, bytes E3 80 80, lengths 1 and 2 start
      // on continuation bytes and give 0, and length 3 matches.
      if (space_at(s, s.size() - len) == len) {
        s.remove_suffix(len);
        trimmed = true;
        break;
      }
    }
    if (!trimmed) break;
  }
  return s;
}

}  // namespace quillet::mock
