/*
 * Reads typed values from either JSON text or a built Json value through the same calls. In text
 * mode pos_ moves over the bytes while first_ and depth_ track open containers; in value mode
 * value_ points at the current value and open_ keeps one cursor per open container. Containers
 * need a fixed order: begin, then next_element or next_member until more is false, reading or
 * skipping each announced value, then the matching end call. Between a key and its value comes
 * member_value. Error messages carry a line and column in text mode only.
 */
#include "json/reader.h"

#include <charconv>
#include <limits>
#include <type_traits>

#include "json/debug.h"
#include "json/utf8.h"

namespace quillet::json {
namespace {

// Deeper nesting than this is refused, so hostile input cannot exhaust the stack.
constexpr std::size_t kMaxDepth = 128;

constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

EngineError invalid(std::string message) {
  return EngineError(ErrorKind::InvalidArgument, std::move(message));
}

// Used when the kind of value is wrong, for example "invalid type: null, expected a string".
// invalid_value_text below is for a value of an acceptable kind whose content does not fit.
std::string invalid_type_text(std::string_view found, std::string_view expected) {
  std::string m = "invalid type: ";
  m += found;
  m += ", expected ";
  m += expected;
  return m;
}

std::string invalid_value_text(std::string_view found, std::string_view expected) {
  std::string m = "invalid value: ";
  m += found;
  m += ", expected ";
  m += expected;
  return m;
}

// The wording depends on how many names there are: one gives "expected `a`", two give "expected
// `a` or `b`", and three or more give "expected one of `a`, `b`, `c`".
std::string unknown_variant_text(std::string_view name,
                                 std::initializer_list<std::string_view> names) {
  std::string m = "unknown variant `";
  m += debug::clipped(name);
  m += "`, expected ";
  const std::size_t n = names.size();
  if (n == 0) {
    // Replaces the message begun above, because that one already ends in "expected ".
    m = "unknown variant `" + debug::clipped(name) + "`, there are no variants";
    return m;
  }
  if (n == 1) {
    m += "`" + std::string(*names.begin()) + "`";
  } else if (n == 2) {
    m += "`" + std::string(*names.begin()) + "` or `" + std::string(*(names.begin() + 1)) + "`";
  } else {
    m += "one of ";
    bool first = true;
    for (auto v : names) {
      if (!first) m += ", ";
      first = false;
      m += "`" + std::string(v) + "`";
    }
  }
  return m;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Returns -1 for a character that is not a hex digit, which parse_hex4 relies on to tell a bad
// digit from the digit 0.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// A number as the tokenizer read it: the three kinds stay distinct.
struct Reader::Number {
  // Tells which one of u, i and f holds the number; the other two keep their defaults. Negative is
  // used only for values below zero, so a non-negative integer is Unsigned whatever its source,
  // and read_integer depends on that.
  enum class Kind : std::uint8_t { Unsigned, Negative, Float } kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;

  std::string describe() const {
    switch (kind) {
      case Kind::Unsigned:
        return "integer `" + std::to_string(u) + "`";
      case Kind::Negative:
        return "integer `" + std::to_string(i) + "`";
      case Kind::Float:
        return "floating point `" + number_text(f) + "`";
    }
    return {};
  }
};

Reader::Reader(std::string_view text, ParseOptions options)
    : text_mode_(true), text_(text), options_(options) {}

// Keeps the address of the value, not a copy, so the value must outlive the reader and stay
// unchanged while it is being read.
Reader::Reader(const Json& value) : text_mode_(false), value_(&value) {}

// ---------------------------------------------------------------------------
// Text: positions and errors

int Reader::peek() const {
  // The cast to unsigned char keeps every byte in 0 to 255, so a byte 0xFF cannot be mistaken for
  // the -1 that marks the end of the text.
  return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
}

void Reader::skip_ws() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++pos_;
  }
}

EngineError Reader::error_at(std::string description, std::size_t index) const {
  if (!text_mode_) return invalid(std::move(description));
  // error_peek passes pos_ + 1, which at the end of the text is one too many; clamping makes an
  // empty text report column 0.
  if (index > text_.size()) index = text_.size();
  std::size_t line = 1;
  std::size_t column = 0;
  for (std::size_t k = 0; k < index; ++k) {
    if (text_[k] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  description += " at line ";
  description += std::to_string(line);
  description += " column ";
  description += std::to_string(column);
  return invalid(std::move(description));
}

// Reports the position after what has been consumed. Its counterpart error_peek also counts the
// next, still unread byte, so for the text "]" the message "expected value" names column 1 rather
// than 0. Which of the two is called decides the column users see.
EngineError Reader::error_here(std::string description) const {
  return error_at(std::move(description), pos_);
}

EngineError Reader::error_peek(std::string description) const {
  return error_at(std::move(description), pos_ + 1);
}

EngineError Reader::fail(std::string description) const {
  return error_here(std::move(description));
}

Status Reader::enter() {
  // Tested before counting the new container, so depth_ gets no higher than 127 and a container
  // that would be the 128th is refused. Each successful call must be paired with a --depth_ when
  // the container closes.
  if (depth_ + 1 >= kMaxDepth) return error_here("recursion limit exceeded");
  ++depth_;
  return {};
}

// ---------------------------------------------------------------------------
// Text: tokens

Status Reader::parse_ident(std::string_view word) {
  // Matches the rest of a literal whose first letter the caller has consumed. A wrong character is
  // consumed before the error, so "nux" reports column 3, the x itself. Whatever follows the word
  // is left for the next call to judge.
  for (char expected : word) {
    if (pos_ >= text_.size()) return error_here("EOF while parsing a value");
    char c = text_[pos_++];
    if (c != expected) return error_here("expected ident");
  }
  return {};
}

Status Reader::parse_hex4(std::uint16_t& out) {
  // Too few characters left counts as a cut-off string, and moving to the end makes the error
  // point there. The subtraction is unsigned and needs pos_ to be no greater than the text size.
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return error_here("EOF while parsing a string");
  }
  std::uint16_t v = 0;
  bool ok = true;
  // All four characters are read and consumed even after a bad one, so the "invalid escape"
  // position is always behind the whole group. A bad digit adds 0 to v, which is then discarded.
  for (int k = 0; k < 4; ++k) {
    int h = hex_value(text_[pos_ + static_cast<std::size_t>(k)]);
    if (h < 0) ok = false;
    v = static_cast<std::uint16_t>((v << 4) | (h < 0 ? 0 : h));
  }
  pos_ += 4;
  if (!ok) return error_here("invalid escape");
  out = v;
  return {};
}

// Called after the opening quote. Decodes escapes; raw bytes must be UTF-8.
Status Reader::parse_string(std::string& out) {
  out.clear();
  // Start of the raw bytes not yet copied to out. They are checked and appended in one piece when
  // a quote or a backslash ends the run. Neither byte can occur inside a multi-byte UTF-8
  // sequence, so ending a run there does not split a valid character.
  std::size_t run = pos_;
  auto flush = [&]() -> bool {
    std::string_view raw = text_.substr(run, pos_ - run);
    if (!is_valid_utf8(raw)) return false;
    out.append(raw);
    return true;
  };
  while (true) {
    if (pos_ >= text_.size()) return error_here("EOF while parsing a string");
    unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      // flush must run before pos_ moves, or the quote would become part of the string. Its result
      // is examined only after the move so that the error position includes the quote. The
      // backslash case below keeps the same order.
      bool ok = flush();
      ++pos_;
      if (!ok) return error_here("invalid unicode code point");
      return {};
    }
    if (c < 0x20) {
      ++pos_;
      return error_here("control character (\\u0000-\\u001F) found while parsing a string");
    }
    if (c != '\\') {
      ++pos_;
      continue;
    }
    bool ok = flush();
    ++pos_;
    if (!ok) return error_here("invalid unicode code point");
    if (pos_ >= text_.size()) return error_here("EOF while parsing a string");
    char e = text_[pos_++];
    switch (e) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        std::uint16_t n1 = 0;
        QUILLET_TRY(parse_hex4(n1));
        // A lead surrogate may be followed by further escapes; loop so that a
        // lenient read of "\ud800\ud800\udc00" keeps the valid pair.
        while (true) {
          // A trail surrogate without a lead before it, whether it came first or was carried over
          // from the previous round. The breaks in this inner loop leave only the loop, not the
          // switch.
          if (n1 >= 0xDC00 && n1 <= 0xDFFF) {
            if (!options_.lenient_surrogates)
              return error_here("lone leading surrogate in hex escape");
            append_utf8(out, 0xFFFD);
            break;
          }
          if (n1 < 0xD800 || n1 > 0xDBFF) {
            append_utf8(out, n1);
            break;
          }
          // n1 is a lead surrogate: a trail escape must follow.
          const bool escape_follows =
              pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u';
          if (escape_follows) {
            pos_ += 2;
            std::uint16_t n2 = 0;
            QUILLET_TRY(parse_hex4(n2));
            if (n2 >= 0xDC00 && n2 <= 0xDFFF) {
              std::uint32_t cp = 0x10000 + ((static_cast<std::uint32_t>(n1) - 0xD800) << 10) +
                                 (static_cast<std::uint32_t>(n2) - 0xDC00);
              append_utf8(out, cp);
              break;
            }
            if (!options_.lenient_surrogates)
              return error_here("lone leading surrogate in hex escape");
            append_utf8(out, 0xFFFD);
            // The second escape is already consumed, so it is examined again as n1 instead of
            // being lost. It may be an ordinary character, or a new lead whose trail is still to
            // come.
            n1 = n2;  // the second escape stands on its own
            continue;
          }
          if (!options_.lenient_surrogates) {
            // The characters that should have been "\u" are consumed first.
            if (pos_ >= text_.size()) return error_here("EOF while parsing a string");
            if (text_[pos_++] == '\\') {
              if (pos_ >= text_.size()) return error_here("EOF while parsing a string");
              ++pos_;
            }
            return error_here("unexpected end of hex escape");
          }
          // Only a lenient read gets here. Nothing after the lead escape has been consumed, so the
          // next ordinary character or other escape is read as usual.
          append_utf8(out, 0xFFFD);
          break;
        }
        break;
      }
      default:
        return error_here("invalid escape");
    }
    // The next raw run begins after the escape; without this the undecoded escape would be copied
    // as well.
    run = pos_;
  }
}

// At the first character of a number ('-' or a digit).
Status Reader::parse_number(Number& out) {
  const std::size_t start = pos_;
  bool negative = false;
  if (peek() == '-') {
    negative = true;
    ++pos_;
  }
  // Integer part.
  int c = peek();
  if (c == '0') {
    ++pos_;
    // A leading zero must stand alone: "01" fails at column 2, while "0", "0.5" and "0e1" go on.
    if (is_digit(peek())) return error_peek("invalid number");
  } else if (c >= '1' && c <= '9') {
    while (is_digit(peek())) ++pos_;
  } else {
    // Consumes the offending character, if there is one, so that the position includes it: "-x"
    // reports column 2 and a lone "-" column 1.
    if (c >= 0) ++pos_;
    return error_here("invalid number");
  }
  const std::size_t int_end = pos_;
  bool is_float = false;
  if (peek() == '.') {
    is_float = true;
    ++pos_;
    if (!is_digit(peek())) {
      if (peek() < 0) return error_peek("EOF while parsing a value");
      return error_peek("invalid number");
    }
    while (is_digit(peek())) ++pos_;
  }
  if (peek() == 'e' || peek() == 'E') {
    is_float = true;
    ++pos_;
    if (peek() == '+' || peek() == '-') ++pos_;
    if (pos_ >= text_.size()) return error_here("EOF while parsing a value");
    if (!is_digit(peek())) {
      ++pos_;
      return error_here("invalid number");
    }
    while (is_digit(peek())) ++pos_;
  }
  const char* first = text_.data() + start;
  const char* last = text_.data() + pos_;
  if (!is_float) {
    // The magnitude is parsed without its sign because from_chars accepts no minus for an unsigned
    // type. If it does not fit in 64 bits, ec is set and the number is read as a double below:
    // 18446744073709551616 becomes a Float.
    const char* digits = text_.data() + (negative ? start + 1 : start);
    std::uint64_t mag = 0;
    auto [p, ec] = std::from_chars(digits, text_.data() + int_end, mag);
    (void)p;
    if (ec == std::errc()) {
      if (!negative) {
        out.kind = Number::Kind::Unsigned;
        out.u = mag;
        return {};
      }
      // A negative range reaches one further than the positive one, so a magnitude of 2^63 is
      // allowed but mapped to kI64Min directly; casting it to int64 and negating would overflow.
      // Zero is excluded so that "-0" keeps its sign as the double -0.0.
      if (mag != 0 && mag <= static_cast<std::uint64_t>(kI64Max) + 1) {
        out.kind = Number::Kind::Negative;
        out.i = mag == static_cast<std::uint64_t>(kI64Max) + 1 ? kI64Min
                                                               : -static_cast<std::int64_t>(mag);
        return {};
      }
      // "-0" and integers below the signed range are read as floating.
    }
  }
  double d = 0;
  auto [p, ec] = std::from_chars(first, last, d);
  (void)p;
  // from_chars reports overflow and underflow with the same code and leaves d unchanged, hence the
  // scan that follows.
  if (ec == std::errc::result_out_of_range) {
    // Out of range either way: too large fails, too small is zero.
    // The mantissa's first non-zero digit and the exponent tell which.
    std::int64_t exp10 = 0;
    std::size_t k = negative ? start + 1 : start;
    std::int64_t lead = 0;  // digits before the point, from the first non-zero one
    bool seen_nonzero = false;
    std::int64_t zeros_after_point = 0;
    bool after_point = false;
    for (; k < pos_ && text_[k] != 'e' && text_[k] != 'E'; ++k) {
      char ch = text_[k];
      if (ch == '.') {
        after_point = true;
        continue;
      }
      // Leading zeros say nothing about size before the point, but after it each one lowers the
      // magnitude by a power of ten.
      if (!seen_nonzero && ch == '0') {
        if (after_point) ++zeros_after_point;
        continue;
      }
      seen_nonzero = true;
      if (!after_point) ++lead;
    }
    if (k < pos_) {
      ++k;
      bool eneg = false;
      if (text_[k] == '+' || text_[k] == '-') eneg = text_[k++] == '-';
      for (; k < pos_; ++k) {
        // Stops adding digits once the exponent is huge, so a very long exponent cannot overflow
        // exp10. It stays below 10^9, which is still far outside the range of a double.
        if (exp10 < 100000000) exp10 = exp10 * 10 + (text_[k] - '0');
      }
      if (eneg) exp10 = -exp10;
    }
    // Approximate power of ten of the number. "1e400" gives 400 + 1 = 401 and fails; "0.001e-400"
    // has no digits before the point and two zeros after it, giving -400 - 2 = -402, and becomes
    // zero. Only the sign matters, as numbers that are out of range lie far to either side.
    std::int64_t magnitude = lead > 0 ? exp10 + lead : exp10 - zeros_after_point;
    if (seen_nonzero && magnitude > 0) return error_here("number out of range");
    d = negative ? -0.0 : 0.0;
  } else if (ec != std::errc()) {
    return error_here("invalid number");
  }
  out.kind = Number::Kind::Float;
  out.f = d;
  return {};
}

// One value of any kind; `out` may be null to only check and drop it.
Status Reader::parse_value(Json* out) {
  skip_ws();
  int c = peek();
  switch (c) {
    case -1:
      return error_peek("EOF while parsing a value");
    case 'n':
      ++pos_;
      QUILLET_TRY(parse_ident("ull"));
      if (out) *out = nullptr;
      return {};
    case 't':
      ++pos_;
      QUILLET_TRY(parse_ident("rue"));
      if (out) *out = true;
      return {};
    case 'f':
      ++pos_;
      QUILLET_TRY(parse_ident("alse"));
      if (out) *out = false;
      return {};
    case '"': {
      ++pos_;
      std::string s;
      QUILLET_TRY(parse_string(s));
      if (out) *out = std::move(s);
      return {};
    }
    case '[': {
      QUILLET_TRY(enter());
      ++pos_;
      Json arr = Json::array();
      // Array and object cases consume the bracket and push the flag themselves, as begin_list and
      // begin_record do, because next_element, next_member and the end calls expect that state.
      first_.push_back(true);
      while (true) {
        bool more = false;
        QUILLET_TRY(next_element(more));
        if (!more) break;
        if (out) {
          Json item;
          QUILLET_TRY(parse_value(&item));
          arr.push_back(std::move(item));
        } else {
          QUILLET_TRY(parse_value(nullptr));
        }
      }
      QUILLET_TRY(end_list());
      if (out) *out = std::move(arr);
      return {};
    }
    case '{': {
      QUILLET_TRY(enter());
      ++pos_;
      Json obj = Json::object();
      first_.push_back(true);
      std::string key;
      while (true) {
        bool more = false;
        QUILLET_TRY(next_member(key, more));
        if (!more) break;
        QUILLET_TRY(member_value());
        if (out) {
          Json item;
          QUILLET_TRY(parse_value(&item));
          // With a repeated key the last value wins: {"a":1,"a":2} gives a the value 2. Record
          // readers that want to refuse this have duplicate_field.
          obj[key] = std::move(item);
        } else {
          QUILLET_TRY(parse_value(nullptr));
        }
      }
      QUILLET_TRY(end_object());
      if (out) *out = std::move(obj);
      return {};
    }
    default:
      if (c == '-' || is_digit(c)) {
        Number n;
        QUILLET_TRY(parse_number(n));
        if (out) {
          // Assigning the matching member keeps the number kinds apart in the Json value, so 1 is
          // stored as unsigned, -1 as signed and 1.0 as floating.
          switch (n.kind) {
            case Number::Kind::Unsigned:
              *out = n.u;
              break;
            case Number::Kind::Negative:
              *out = n.i;
              break;
            case Number::Kind::Float:
              *out = n.f;
              break;
          }
        }
        return {};
      }
      return error_peek("expected value");
  }
}

// The error for a value that is not of the expected type, read far enough to
// describe it; a malformed value gives its syntax error instead.
EngineError Reader::peek_invalid_type(std::string_view expected) {
  skip_ws();
  int c = peek();
  std::string found;
  switch (c) {
    case 'n': {
      ++pos_;
      Status s = parse_ident("ull");
      // A malformed literal is a syntax error, and that takes precedence over the type mismatch.
      if (!s.ok()) return s.error();
      found = "null";
      break;
    }
    case 't': {
      ++pos_;
      Status s = parse_ident("rue");
      if (!s.ok()) return s.error();
      found = "boolean `true`";
      break;
    }
    case 'f': {
      ++pos_;
      Status s = parse_ident("alse");
      if (!s.ok()) return s.error();
      found = "boolean `false`";
      break;
    }
    case '"': {
      ++pos_;
      std::string str;
      Status s = parse_string(str);
      if (!s.ok()) return s.error();
      found = "string " + debug::quoted(str);
      break;
    }
    case '[':
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default:
      if (c == '-' || is_digit(c)) {
        Number n;
        Status s = parse_number(n);
        if (!s.ok()) return s.error();
        found = n.describe();
        break;
      }
      if (c < 0) return error_peek("EOF while parsing a value");
      return error_peek("expected value");
  }
  return error_here(invalid_type_text(found, expected));
}

// ---------------------------------------------------------------------------
// Value source helpers

EngineError Reader::value_invalid_type(std::string_view expected) const {
  // Works without a position, since a built value has no text to point into.
  return invalid(invalid_type_text(describe_value(*value_), expected));
}

// ---------------------------------------------------------------------------
// Primitives

bool Reader::take_null() {
  if (!text_mode_) return value_->is_null();
  skip_ws();
  if (text_.substr(pos_, 4) == "null") {
    pos_ += 4;
    return true;
  }
  return false;
}

// Value mode copies the string out of the source; text mode decodes it into out, which may hold a
// partial string after an error. The other primitive readers share this shape: a type check on
// value_, or a look at the first byte after white space.
Status Reader::read_string(std::string& out) {
  if (!text_mode_) {
    if (!value_->is_string()) return value_invalid_type("a string");
    out = value_->get_ref<const std::string&>();
    return {};
  }
  skip_ws();
  if (peek() == '"') {
    ++pos_;
    return parse_string(out);
  }
  if (peek() < 0) return error_peek("EOF while parsing a value");
  return peek_invalid_type("a string");
}

Status Reader::read_bool(bool& out) {
  if (!text_mode_) {
    if (!value_->is_boolean()) return value_invalid_type("a boolean");
    out = value_->get<bool>();
    return {};
  }
  skip_ws();
  if (peek() == 't') {
    ++pos_;
    QUILLET_TRY(parse_ident("rue"));
    out = true;
    return {};
  }
  if (peek() == 'f') {
    ++pos_;
    QUILLET_TRY(parse_ident("alse"));
    out = false;
    return {};
  }
  if (peek() < 0) return error_peek("EOF while parsing a value");
  return peek_invalid_type("a boolean");
}

// A floating number is the wrong type for an integer target, while an integer is merely out of
// range: for u16, 1.5 gives "invalid type: floating point `1.5`, expected u16" and 70000 gives
// "invalid value: integer `70000`, expected u16".
EngineError Reader::number_error(const Number& n, std::string_view expected) const {
  if (n.kind == Number::Kind::Float) return error_here(invalid_type_text(n.describe(), expected));
  return error_here(invalid_value_text(n.describe(), expected));
}

// Reads a number of any kind into `n` (text or value source); other types fail
// with the invalid-type message for `expected`.
Status Reader::read_number(Number& n, std::string_view expected) {
  if (!text_mode_) {
    // Must be tested before is_number_integer, which is also true for unsigned values; the other
    // order would fetch large ones through int64.
    if (value_->is_number_unsigned()) {
      n.kind = Number::Kind::Unsigned;
      n.u = value_->get<std::uint64_t>();
    } else if (value_->is_number_integer()) {
      const std::int64_t v = value_->get<std::int64_t>();
      // A Json value built from a signed C++ integer can hold a non-negative number as signed.
      // Turning it into Unsigned gives the same result as reading its text form.
      if (v >= 0) {
        n.kind = Number::Kind::Unsigned;
        n.u = static_cast<std::uint64_t>(v);
      } else {
        n.kind = Number::Kind::Negative;
        n.i = v;
      }
    } else if (value_->is_number_float()) {
      n.kind = Number::Kind::Float;
      n.f = value_->get<double>();
    } else {
      return value_invalid_type(expected);
    }
    return {};
  }
  skip_ws();
  const int c = peek();
  if (c == '-' || is_digit(c)) return parse_number(n);
  if (c < 0) return error_peek("EOF while parsing a value");
  return peek_invalid_type(expected);
}

// Every integer kind: an integer inside T's range is taken; one outside it is
// an invalid value and a floating number an invalid type, both naming
// `expected`.
template <typename T>
Status Reader::read_integer(T& out, std::string_view expected) {
  static_assert(std::is_integral_v<T> && sizeof(T) <= sizeof(std::uint64_t));
  Number n;
  QUILLET_TRY(read_number(n, expected));
  // The limit is widened to uint64 so that the comparison is unsigned for any T. Floating numbers
  // match neither branch, so 1.0 is refused, and so is -0, which parse_number returns as a Float.
  if (n.kind == Number::Kind::Unsigned &&
      n.u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
    out = static_cast<T>(n.u);
    return {};
  }
  // Left out for unsigned targets, so that a negative number goes straight to number_error.
  if constexpr (std::is_signed_v<T>) {
    if (n.kind == Number::Kind::Negative &&
        n.i >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
      out = static_cast<T>(n.i);
      return {};
    }
  }
  return number_error(n, expected);
}

Status Reader::read_u64(std::uint64_t& out) { return read_integer(out, "u64"); }
Status Reader::read_u32(std::uint32_t& out) { return read_integer(out, "u32"); }
Status Reader::read_u16(std::uint16_t& out) { return read_integer(out, "u16"); }
Status Reader::read_usize(std::size_t& out) { return read_integer(out, "usize"); }
Status Reader::read_i64(std::int64_t& out) { return read_integer(out, "i64"); }

Status Reader::read_f64(double& out) {
  Number n;
  QUILLET_TRY(read_number(n, "f64"));
  // Integers are accepted as doubles; those above 2^53 in magnitude may be rounded to the nearest
  // representable value.
  switch (n.kind) {
    case Number::Kind::Unsigned:
      out = static_cast<double>(n.u);
      break;
    case Number::Kind::Negative:
      out = static_cast<double>(n.i);
      break;
    case Number::Kind::Float:
      out = n.f;
      break;
  }
  return {};
}

Status Reader::read_any(Json& out) {
  if (!text_mode_) {
    out = *value_;
    return {};
  }
  return parse_value(&out);
}

Status Reader::skip() {
  // Nothing has to be consumed in value mode: next_element and next_member advance the container's
  // cursor when they announce a value, not when it is read.
  if (!text_mode_) return {};
  return parse_value(nullptr);
}

Status Reader::finish() {
  if (!text_mode_) return {};
  skip_ws();
  if (pos_ < text_.size()) return error_peek("trailing characters");
  return {};
}

// ---------------------------------------------------------------------------
// Enumerations

Status Reader::read_variant(std::initializer_list<std::string_view> names, std::size_t& index) {
  auto find = [&](std::string_view name) -> bool {
    std::size_t k = 0;
    for (auto n : names) {
      if (n == name) {
        index = k;
        return true;
      }
      ++k;
    }
    return false;
  };
  if (!text_mode_) {
    if (value_->is_string()) {
      const auto& s = value_->get_ref<const std::string&>();
      if (!find(s)) return invalid(unknown_variant_text(s, names));
      return {};
    }
    if (value_->is_object()) {
      // An empty object is refused here too, which makes the begin() below valid to dereference.
      if (value_->size() != 1) return invalid(invalid_value_text("map", "map with a single key"));
      auto it = value_->begin();
      if (!find(it.key())) return invalid(unknown_variant_text(it.key(), names));
      if (!it.value().is_null()) {
        return invalid(invalid_type_text(describe_value(it.value()), "unit"));
      }
      return {};
    }
    return value_invalid_type("string or map");
  }
  skip_ws();
  int c = peek();
  if (c == '"') {
    ++pos_;
    std::string s;
    QUILLET_TRY(parse_string(s));
    if (!find(s)) return error_here(unknown_variant_text(s, names));
    return {};
  }
  if (c == '{') {
    // Raises depth_ but pushes nothing on first_, since exactly one member is read and no comma
    // needs tracking. That is why the closing brace below undoes only depth_ and end_object is not
    // used.
    QUILLET_TRY(enter());
    ++pos_;
    skip_ws();
    if (peek() != '"') {
      if (peek() < 0) return error_peek("EOF while parsing a value");
      return peek_invalid_type("variant identifier");
    }
    ++pos_;
    std::string s;
    QUILLET_TRY(parse_string(s));
    if (!find(s)) return error_here(unknown_variant_text(s, names));
    QUILLET_TRY(member_value());
    skip_ws();
    // A failed take_null leaves the value unread, so peek_invalid_type can still parse and name
    // it.
    if (!take_null()) {
      if (peek() < 0) return error_peek("EOF while parsing a value");
      return peek_invalid_type("unit");
    }
    skip_ws();
    if (peek() == '}') {
      ++pos_;
      --depth_;
      return {};
    }
    if (peek() < 0) return error_here("EOF while parsing an object");
    return error_here("expected value");
  }
  if (c < 0) return error_peek("EOF while parsing a value");
  return error_peek("expected value");
}

// ---------------------------------------------------------------------------
// Lists and records

Status Reader::begin_list(std::string_view expected) {
  if (!text_mode_) {
    if (!value_->is_array()) return value_invalid_type(expected);
    // Starts a cursor at element 0 of the current value. value_ will move on to the elements, and
    // the container stored here is what end_list restores it to.
    open_.push_back(Open{value_, 0, {}});
    return {};
  }
  skip_ws();
  if (peek() == '[') {
    QUILLET_TRY(enter());
    ++pos_;
    first_.push_back(true);
    return {};
  }
  if (peek() < 0) return error_peek("EOF while parsing a value");
  return peek_invalid_type(expected);
}

// Announces whether another element follows and positions the reader on it. When more is true the
// caller must read or skip exactly one value before calling again. When more is false the closing
// bracket is still unread and end_list has to take it.
Status Reader::next_element(bool& more) {
  if (!text_mode_) {
    Open& o = open_.back();
    if (o.index < o.container->size()) {
      // The cursor moves on as the element is handed out, so end_list can compare index with the
      // size to find elements that were never requested.
      value_ = &(*o.container)[o.index++];
      more = true;
    } else {
      more = false;
    }
    return {};
  }
  skip_ws();
  int c = peek();
  if (c == ']') {
    more = false;
    return {};
  }
  if (c < 0) return error_peek("EOF while parsing a list");
  // The first element needs no comma, each later one does. In [,1] the comma is left for the value
  // reader, which fails with "expected value".
  if (first_.back()) {
    first_.back() = false;
  } else if (c == ',') {
    ++pos_;
    skip_ws();
    c = peek();
    // A comma promises another element, so [1,] is an error rather than an end.
    if (c == ']') return error_peek("trailing comma");
    if (c < 0) return error_peek("EOF while parsing a value");
  } else {
    return error_peek("expected `,` or `]`");
  }
  more = true;
  return {};
}

Status Reader::end_list() {
  if (!text_mode_) {
    // Copied because pop_back destroys the entry. The reader is back on the container before the
    // length check, so its state is consistent even when the check fails.
    Open o = open_.back();
    open_.pop_back();
    value_ = o.container;
    if (o.index < o.container->size()) {
      return invalid("invalid length " + std::to_string(o.container->size()) +
                     ", expected fewer elements in array");
    }
    return {};
  }
  skip_ws();
  int c = peek();
  if (c == ']') {
    ++pos_;
    first_.pop_back();
    --depth_;
    return {};
  }
  // Reached when the caller stopped before the end of the list, as a fixed-size reader does. The
  // extra elements are an error, like the length check in value mode.
  if (c == ',') {
    ++pos_;
    skip_ws();
    if (peek() == ']') return error_peek("trailing comma");
    return error_peek("trailing characters");
  }
  if (c < 0) return error_peek("EOF while parsing a list");
  return error_peek("trailing characters");
}

// Passes the error through after dropping the list's cursor, so that value_ and open_ fit the
// enclosing container again. Call it only after a successful begin_list; otherwise it would remove
// the cursor of the container outside. Text mode has nothing restored.
Status Reader::abandon_list(Status s) {
  if (!text_mode_ && !open_.empty()) {
    value_ = open_.back().container;
    open_.pop_back();
  }
  return s;
}

// A record may be written as an object or as an array of its fields in order. form tells the
// caller how to continue: next_member, member_value and end_object for Object, next_element and
// end_list for Array.
Status Reader::begin_record(std::string_view record_name, Form& form) {
  std::string expected = "struct " + std::string(record_name);
  if (!text_mode_) {
    if (value_->is_object()) {
      form = Form::Object;
      // Objects are walked by iterator, arrays by index; each form leaves the other cursor field
      // unused.
      open_.push_back(Open{value_, 0, value_->begin()});
      return {};
    }
    if (value_->is_array()) {
      form = Form::Array;
      open_.push_back(Open{value_, 0, {}});
      return {};
    }
    return value_invalid_type(expected);
  }
  skip_ws();
  int c = peek();
  if (c == '{' || c == '[') {
    QUILLET_TRY(enter());
    ++pos_;
    first_.push_back(true);
    form = c == '{' ? Form::Object : Form::Array;
    return {};
  }
  if (c < 0) return error_peek("EOF while parsing a value");
  return peek_invalid_type(expected);
}

// Delivers the next key. In text mode the reader then stands before the colon, and member_value
// must be called before the value is read; in value mode value_ already points at the member's
// value. Members come in text order from text and in the Json object's own key order from a value.
Status Reader::next_member(std::string& key, bool& more) {
  if (!text_mode_) {
    Open& o = open_.back();
    if (o.it != o.container->end()) {
      key = o.it.key();
      value_ = &o.it.value();
      ++o.it;
      more = true;
    } else {
      more = false;
    }
    return {};
  }
  skip_ws();
  int c = peek();
  if (c == '}') {
    more = false;
    return {};
  }
  if (c < 0) return error_peek("EOF while parsing an object");
  // After a comma c is read again, so the checks below judge what follows it: a quote starts a
  // key, a closing brace is a trailing comma. A comma before the first key falls through to "key
  // must be a string".
  if (first_.back()) {
    first_.back() = false;
  } else if (c == ',') {
    ++pos_;
    skip_ws();
    c = peek();
  } else {
    return error_peek("expected `,` or `}`");
  }
  if (c == '"') {
    ++pos_;
    QUILLET_TRY(parse_string(key));
    more = true;
    return {};
  }
  if (c == '}') return error_peek("trailing comma");
  if (c < 0) return error_peek("EOF while parsing a value");
  return error_peek("key must be a string");
}

Status Reader::member_value() {
  // The key and value are already separated in a built value, so callers can make this call in
  // both modes.
  if (!text_mode_) return {};
  skip_ws();
  int c = peek();
  if (c == ':') {
    ++pos_;
    return {};
  }
  if (c < 0) return error_peek("EOF while parsing an object");
  return error_peek("expected `:`");
}

Status Reader::end_object() {
  if (!text_mode_) {
    // Returns to the object itself. Unlike end_list, value mode makes no check for members that
    // were not visited.
    value_ = open_.back().container;
    open_.pop_back();
    return {};
  }
  skip_ws();
  int c = peek();
  if (c == '}') {
    ++pos_;
    first_.pop_back();
    --depth_;
    return {};
  }
  if (c == ',') return error_peek("trailing comma");
  if (c < 0) return error_peek("EOF while parsing an object");
  return error_peek("trailing characters");
}

// Meant to be called right after next_member has returned the repeated key. For {"a":1,"a" :2} the
// second key ends at byte 10 and one space follows, so the error names column 11. The scan uses a
// local index and leaves pos_ alone.
EngineError Reader::duplicate_field(std::string_view name) const {
  std::string m = "duplicate field `";
  m += name;
  m += '`';
  if (!text_mode_) return invalid(std::move(m));
  // Positioned after the key and the white space that follows it.
  std::size_t at = pos_;
  while (at < text_.size() &&
         (text_[at] == ' ' || text_[at] == '\t' || text_[at] == '\n' || text_[at] == '\r'))
    ++at;
  return error_at(std::move(m), at);
}

// Uses the reader's current position, so the column depends on whether the caller has already
// consumed the closing bracket. In value mode error_here drops the position.
EngineError Reader::missing_field(std::string_view name) const {
  std::string m = "missing field `";
  m += name;
  m += '`';
  return error_here(std::move(m));
}

// For lists with too few or too many elements; found is the count the caller arrived at.
EngineError Reader::invalid_length(std::size_t found, std::string_view expected) const {
  std::string m = "invalid length " + std::to_string(found) + ", expected ";
  m += expected;
  if (!text_mode_) return invalid(std::move(m));
  // Positioned after the closing bracket when the list ends there.
  std::size_t at = pos_;
  while (at < text_.size() &&
         (text_[at] == ' ' || text_[at] == '\t' || text_[at] == '\n' || text_[at] == '\r'))
    ++at;
  // For [1 ] with the reader standing after the 1, the space and the bracket are both counted,
  // giving column 4. If another element follows instead, the position stays before it.
  if (at < text_.size() && text_[at] == ']') ++at;
  return error_at(std::move(m), at);
}

// Counterpart of abandon_list for records: removes the cursor pushed by begin_record, in either
// form, and returns the error unchanged. It must follow a successful begin_record and must not be
// combined with end_object or end_list for the same record, or a second cursor would be removed.
Status Reader::end_record_after_error(Status s) {
  if (!text_mode_ && !open_.empty()) {
    value_ = open_.back().container;
    open_.pop_back();
  }
  return s;
}

// ---------------------------------------------------------------------------
// read_value overloads

Status read_value(Reader& r, std::string& out) { return r.read_string(out); }
// One name for all field types lets record readers treat their fields alike. The type of out alone
// decides what is accepted, so narrowing a field from uint32_t to uint16_t also makes input such
// as 70000 fail.
Status read_value(Reader& r, bool& out) { return r.read_bool(out); }
Status read_value(Reader& r, std::uint64_t& out) { return r.read_u64(out); }
Status read_value(Reader& r, std::uint32_t& out) { return r.read_u32(out); }
Status read_value(Reader& r, std::uint16_t& out) { return r.read_u16(out); }
Status read_value(Reader& r, std::int64_t& out) { return r.read_i64(out); }
Status read_value(Reader& r, double& out) { return r.read_f64(out); }
Status read_value(Reader& r, Json& out) { return r.read_any(out); }

}  // namespace quillet::json
