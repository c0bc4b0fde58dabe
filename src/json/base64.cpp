/*
 * Converts between bytes and base64 text, three bytes to four characters at a time through a
 * 24-bit value. Both encode overloads end in encode_append, which sizes the output first and then
 * writes through a pointer. decode maps characters back with sextet and returns an error at the
 * first bad character, misplaced padding or stray bit.
 */
#include "json/base64.h"

namespace quillet::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

EngineError bad(std::string what) {
  return EngineError(ErrorKind::InvalidArgument, "invalid base64: " + std::move(what));
}

}  // namespace

void encode_append(std::string& out, const std::uint8_t* data, std::size_t size) {
  const std::size_t at = out.size();
  // Each started group of three bytes takes four characters, so 4 bytes need 8. data must not
  // point into out, since resize can move its buffer.
  out.resize(at + (size + 2) / 3 * 4);
  char* o = out.data() + at;
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    std::uint32_t v =
        (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = kAlphabet[v & 63];
  }
  // Leftover bytes fill the high end of v with zeros below: the two bytes 4D 61 give 19, 22, 4 and
  // so TWE=.
  if (size - i == 1) {
    std::uint32_t v = std::uint32_t{data[i]} << 16;
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = '=';
    *o++ = '=';
  } else if (size - i == 2) {
    std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = '=';
  }
}

std::string encode(const std::uint8_t* data, std::size_t size) {
  std::string out;
  encode_append(out, data, size);
  return out;
}

std::string encode(std::string_view bytes) {
  return encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

int sextet(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

Result<std::vector<std::uint8_t>> decode(std::string_view text) {
  if (text.size() % 4 != 0)
    return bad("length " + std::to_string(text.size()) + " is not a multiple of 4");
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int s[4];
    std::size_t pad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      char c = text[i + k];
      // '=' counts as padding just in the last two places of the last group; elsewhere sextet
      // rejects it.
      if (c == '=' && last && k >= 2) {
        s[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return bad("padding before the end at offset " + std::to_string(i + k));
      s[k] = sextet(static_cast<unsigned char>(c));
      if (s[k] < 0) return bad("invalid character at offset " + std::to_string(i + k));
    }
    std::uint32_t v = (static_cast<std::uint32_t>(s[0]) << 18) |
                      (static_cast<std::uint32_t>(s[1]) << 12) |
                      (static_cast<std::uint32_t>(s[2]) << 6) | static_cast<std::uint32_t>(s[3]);
    // Bits below the kept bytes must be zero, so two texts cannot decode to the same bytes: TWE=
    // gives 4D 61, while TWF= leaves 40 in the low byte and fails.
    if (pad == 2 && (v & 0xFFFF) != 0) return bad("non-zero trailing bits");
    if (pad == 1 && (v & 0xFF) != 0) return bad("non-zero trailing bits");
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  }
  return out;
}

}  // namespace quillet::base64
