/*
 * Turns text, JSON values and durations into the readable forms used in messages. quoted clips its
 * input and hands it to append_escaped, which decodes one character at a time and lets printable
 * decide between the character itself and an escape. value walks the JSON tree with append_value,
 * which calls quoted for strings and keys, and then clips the finished text as well. duration
 * picks a unit and leaves the digits to append_decimal.
 */
#include "json/debug.h"

#include <unicode/uchar.h>

#include "json/json.h"
#include "json/utf8.h"

namespace quillet::debug {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Decodes one UTF-8 character at s[i]; a malformed sequence reads as U+FFFD
// of one byte.
char32_t next_char(std::string_view s, std::size_t& i) {
  const Utf8Char ch = decode_utf8(s, i);
  // Stepping one byte over a malformed sequence keeps the loop in append_escaped moving and lets
  // the next byte start a fresh character.
  i += ch.valid ? ch.len : 1;
  return ch.cp;
}

}  // namespace

bool printable(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return true;
  if (c < 0x80) return false;
  auto cat = u_charType(static_cast<UChar32>(c));
  switch (cat) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      break;
  }
  // Combining marks pass the category switch and are caught here; written raw, U+0301 would attach
  // to the character before it.
  return !u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND);
}

std::string quoted(std::string_view s);

namespace {

template <class J>
void append_value(std::string& out, const J& v) {
  switch (v.type()) {
    case J::value_t::null:
    case J::value_t::discarded:
      out += "Null";
      return;
    case J::value_t::boolean:
      out += v.template get<bool>() ? "Bool(true)" : "Bool(false)";
      return;
    case J::value_t::number_unsigned:
    case J::value_t::number_integer:
    case J::value_t::number_float:
      out += "Number(";
      // The unsigned test must come first: is_number_integer is true for unsigned values too, and
      // one above the signed 64-bit maximum would print as negative.
      if (v.is_number_unsigned()) {
        out += std::to_string(v.template get<std::uint64_t>());
      } else if (v.is_number_integer()) {
        out += std::to_string(v.template get<std::int64_t>());
      } else {
        json::append_number(out, v.template get<double>());
      }
      out += ')';
      return;
    case J::value_t::string:
      out += "String(";
      out += debug::quoted(v.template get_ref<const std::string&>());
      out += ')';
      return;
    case J::value_t::binary:
    case J::value_t::array: {
      out += "Array [";
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ", ";
        first = false;
        append_value(out, item);
      }
      out += ']';
      return;
    }
    case J::value_t::object: {
      out += "Object {";
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        out += debug::quoted(it.key());
        out += ": ";
        append_value(out, it.value());
      }
      out += '}';
      return;
    }
  }
}

// Integer part, then the fraction's significant digits (trailing zeros removed).
void append_decimal(std::string& out, std::uint64_t whole, std::uint64_t frac,
                    std::uint64_t frac_unit) {
  out += std::to_string(whole);
  if (frac == 0) return;
  out += '.';
  // Writes one digit per unit and stops when nothing is left, which drops trailing zeros but keeps
  // leading ones. With frac_unit 1000000000, a frac of 500000000 writes 5, and a frac of 1000
  // writes 000001. frac must be below frac_unit.
  for (std::uint64_t unit = frac_unit / 10; frac != 0 && unit != 0; unit /= 10) {
    out += static_cast<char>('0' + frac / unit);
    frac %= unit;
  }
}

}  // namespace

void append_escaped(std::string& out, std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t c = next_char(s, i);
    switch (c) {
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\0':
        out += "\\0";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      default:
        break;
    }
    if (printable(c)) {
      append_utf8(out, c);
      continue;
    }
    out += "\\u{";
    std::string hex;
    // Digits come out lowest first and so go in front: U+200B gives b, 0, 0, 2 and ends as 200b.
    // NUL was handled above, so at least one digit is written.
    for (char32_t v = c; v != 0; v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
    out += hex;
    out += '}';
  }
}

namespace {

constexpr std::string_view kEllipsis = "\u2026";

// The length of the longest prefix of `s` of at most `limit` bytes that does
// not end inside a UTF-8 sequence.
std::size_t clip_length(std::string_view s, std::size_t limit) {
  if (s.size() <= limit) return s.size();
  // s[end] is the first byte dropped, and it exists because s is longer than limit. If a
  // three-byte character starts at 1022 and limit is 1024, end steps back to 1022 and the whole
  // character goes.
  std::size_t end = limit;
  // Continuation bytes belong to the character that starts before them.
  for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80;
       ++back) {
    --end;
  }
  return end;
}

}  // namespace

std::string clipped(std::string_view s, std::size_t limit) {
  if (s.size() <= limit) return std::string(s);
  std::string out(s.substr(0, clip_length(s, limit)));
  out += kEllipsis;
  return out;
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  // The limit counts input bytes before escaping, so the result can be longer than kQuoteLimit.
  append_escaped(out, s.substr(0, clip_length(s, kQuoteLimit)));
  if (s.size() > kQuoteLimit) out += kEllipsis;
  out += '"';
  return out;
}

std::string value(const Json& v) {
  std::string out;
  append_value(out, v);
  return out.size() > kQuoteLimit ? clipped(out) : out;
}

std::string value(const OrderedJson& v) {
  std::string out;
  append_value(out, v);
  return out.size() > kQuoteLimit ? clipped(out) : out;
}

std::string duration(std::chrono::nanoseconds d) {
  std::uint64_t ns = d.count() < 0 ? 0 : static_cast<std::uint64_t>(d.count());
  std::string out;
  if (ns >= 1'000'000'000) {
    append_decimal(out, ns / 1'000'000'000, ns % 1'000'000'000, 1'000'000'000);
    out += 's';
  } else if (ns >= 1'000'000) {
    append_decimal(out, ns / 1'000'000, ns % 1'000'000, 1'000'000);
    out += "ms";
  } else if (ns >= 1'000) {
    append_decimal(out, ns / 1'000, ns % 1'000, 1'000);
    out += "µs";
  } else {
    out += std::to_string(ns);
    out += "ns";
  }
  return out;
}

}  // namespace quillet::debug
