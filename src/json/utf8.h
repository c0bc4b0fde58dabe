// UTF-8 encoding of one code point and strict decoding of one character,
// shared by every module that builds or checks text (the JSON reader, debug
// forms, the expression evaluator, the DevTools transport, the host texts).
// Pure and thread-safe. The encoder's caller passes a valid scalar value
// (surrogates and values above U+10FFFF are the caller's to replace, usually
// by U+FFFD). The decoder accepts no overlong form, no surrogate and nothing
// above U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet {

inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One character read from the front of a text.
struct Utf8Char {
  char32_t cp = 0xFFFD;  // the scalar value; U+FFFD when the sequence is invalid
  // The character's bytes; for an invalid sequence, those of its maximal
  // invalid subpart (the lead byte and the continuation bytes that still fit
  // it), at least 1.
  std::size_t len = 1;
  bool valid = false;
};

// Decodes the character at `s[i]` (i < s.size()).
inline Utf8Char decode_utf8(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {c, 1, true};
  std::size_t len = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  char32_t cp = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    return {};
  }
  std::size_t k = 1;
  for (; k < len && i + k < s.size(); ++k) {
    const auto ck = static_cast<unsigned char>(s[i + k]);
    if (ck < (k == 1 ? lo : 0x80) || ck > (k == 1 ? hi : 0xBF)) break;
    cp = (cp << 6) | (ck & 0x3F);
  }
  if (k < len) return {0xFFFD, k, false};
  return {cp, len, true};
}

// Whether the whole text is strict UTF-8.
inline bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char ch = decode_utf8(s, i);
    if (!ch.valid) return false;
    i += ch.len;
  }
  return true;
}

// The text with each maximal invalid subpart replaced by U+FFFD.
inline std::string utf8_lossy(std::string_view s) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char ch = decode_utf8(s, i);
    if (ch.valid) {
      out.append(s.substr(i, ch.len));
    } else {
      out += kReplacement;
    }
    i += ch.len;
  }
  return out;
}

}  // namespace quillet
