/*
 * Turns JSON values into text and hands incoming text to the strict Reader. One recursive
 * template, write_value, serves both value types; it passes strings to append_string and doubles
 * to append_number, which callers can also use on their own, and every piece is appended to one
 * output string. Compact and pretty text differ only in the indent passed down, 0 or 2. parse
 * accepts a text only when a single value is followed by nothing but white space.
 */
#include "json/json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "json/debug.h"
#include "json/reader.h"

namespace quillet::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Shortest round-trip digits of a finite, non-zero |d| and its decimal
// exponent, so that |d| = 0.D * 10^(exp + 1) with D the digits (D[0] != '0').
void shortest_digits(double d, std::string& digits, int& exp) {
  // The longest shortest-form double takes 24 characters, such as -2.2250738585072014e-308, so the
  // conversion cannot run out of room.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  // Form: [-]d[.ddd]e(+|-)XX
  std::size_t i = 0;
  if (s[i] == '-') ++i;
  std::size_t e = s.find('e');
  digits.clear();
  for (std::size_t k = i; k < e; ++k) {
    if (s[k] != '.') digits += s[k];
  }
  // atoi accepts the sign and the leading zero of the exponent: 1.5e-07 gives digits "15" and exp
  // -7.
  exp = std::atoi(std::string(s.substr(e + 1)).c_str());
}

template <class J>
void write_value(std::string& out, const J& v, int indent, int level);

void newline(std::string& out, int indent, int level) {
  out += '\n';
  out.append(static_cast<std::size_t>(indent * level), ' ');
}

// Recurses once per nesting level. An indent of 0 means compact text and suppresses line breaks as
// well as the space after a colon; level counts the containers already open and only matters when
// indent is positive.
template <class J>
void write_value(std::string& out, const J& v, int indent, int level) {
  switch (v.type()) {
    case J::value_t::null:
    case J::value_t::discarded:
      out += "null";
      return;
    case J::value_t::boolean:
      out += v.template get<bool>() ? "true" : "false";
      return;
    // Unsigned and signed integers are fetched through their own types, since a value above the
    // int64 maximum would not survive the signed one.
    case J::value_t::number_unsigned:
      out += std::to_string(v.template get<std::uint64_t>());
      return;
    case J::value_t::number_integer:
      out += std::to_string(v.template get<std::int64_t>());
      return;
    case J::value_t::number_float:
      append_number(out, v.template get<double>());
      return;
    case J::value_t::string:
      append_string(out, v.template get_ref<const std::string&>());
      return;
    case J::value_t::binary: {
      // Not produced by the system; written as the array of its bytes.
      out += '[';
      bool first = true;
      for (auto b : v.get_binary()) {
        if (!first) out += ',';
        first = false;
        out += std::to_string(static_cast<unsigned>(b));
      }
      out += ']';
      return;
    }
    case J::value_t::array: {
      // Handled apart so that indented output shows [] on one line instead of a line break between
      // the brackets.
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        if (indent > 0) newline(out, indent, level + 1);
        write_value(out, item, indent, level + 1);
      }
      // The closing bracket goes back to the level of the line that opened the array, one step
      // left of its items.
      if (indent > 0) newline(out, indent, level);
      out += ']';
      return;
    }
    case J::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        if (indent > 0) newline(out, indent, level + 1);
        append_string(out, it.key());
        out += indent > 0 ? ": " : ":";
        write_value(out, it.value(), indent, level + 1);
      }
      if (indent > 0) newline(out, indent, level);
      out += '}';
      return;
    }
  }
}

}  // namespace

std::string write(const Json& value) {
  std::string out;
  write_value(out, value, 0, 0);
  return out;
}

std::string write(const OrderedJson& value) {
  std::string out;
  write_value(out, value, 0, 0);
  return out;
}

std::string write_pretty(const Json& value) {
  std::string out;
  write_value(out, value, 2, 0);
  return out;
}

std::string write_pretty(const OrderedJson& value) {
  std::string out;
  write_value(out, value, 2, 0);
  return out;
}

std::string quoted(std::string_view s) {
  std::string out;
  append_string(out, s);
  return out;
}

void append_string(std::string& out, std::string_view s) {
  out += '"';
  std::size_t run = 0;  // start of the pending run of bytes copied unchanged
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    const char* esc = nullptr;
    switch (c) {
      case '"':
        esc = "\\\"";
        break;
      case '\\':
        esc = "\\\\";
        break;
      case '\b':
        esc = "\\b";
        break;
      case '\t':
        esc = "\\t";
        break;
      case '\n':
        esc = "\\n";
        break;
      case '\f':
        esc = "\\f";
        break;
      case '\r':
        esc = "\\r";
        break;
      default:
        // This continue belongs to the for loop: an ordinary byte skips the flush below and simply
        // lengthens the pending run. Control characters without a short escape fall out of the
        // switch with esc still null.
        if (c >= 0x20) continue;
    }
    out.append(s.data() + run, i - run);
    run = i + 1;
    if (esc != nullptr) {
      out += esc;
    } else {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void append_number(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  // The sign is written first so the rest can work on the absolute value; signbit also catches
  // negative zero, which comes out as -0.0.
  if (std::signbit(d)) out += '-';
  if (d == 0) {
    out += "0.0";
    return;
  }
  std::string digits;
  int exp = 0;
  shortest_digits(std::fabs(d), digits, exp);
  const int n = static_cast<int>(digits.size());
  // Plain notation covers exponents -6 to 20, so 1e20 is written out in full with .0 and 0.000001
  // stays plain, while 1e-7 takes the exponent form.
  if (exp >= 21 || exp < -6) {
    // Exponent form: 1e21, 1.5e-7.
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits, 1, std::string::npos);
    }
    out += 'e';
    out += std::to_string(exp);
    return;
  }
  const int point = exp + 1;  // digits before the decimal point
  // Three layouts by where the point falls: 100.0 has digits "1" and point 3, giving 1, 00, .0;
  // 123.45 has point 3 inside its five digits; 0.00125 has digits "125" and point -2, giving 0.,
  // 00, 125.
  if (point >= n) {
    out += digits;
    out.append(static_cast<std::size_t>(point - n), '0');
    out += ".0";
  } else if (point > 0) {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point), std::string::npos);
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  }
}

std::string number_text(double d) {
  std::string out;
  append_number(out, d);
  return out;
}

Result<Json> parse(std::string_view text, ParseOptions options) {
  Reader r(text, options);
  Json out;
  QUILLET_TRY(r.read_any(out));
  // Without this call a text such as "1 2" would be accepted as 1.
  QUILLET_TRY(r.finish());
  return out;
}

// Reader uses this for type errors on built values, so the wording has to match what
// Reader::peek_invalid_type and Number::describe produce for text.
std::string describe_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + number_text(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + debug::quoted(value.get_ref<const std::string&>());
    case Json::value_t::array:
    case Json::value_t::binary:
      return "sequence";
    case Json::value_t::object:
      return "map";
  }
  return "null";
}

}  // namespace quillet::json
