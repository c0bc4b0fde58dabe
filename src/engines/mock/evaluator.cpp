/*
 * Evaluates a small JavaScript-like expression against a description of a page and answers the
 * result as JSON. The script is first cut into a complete token list, then a recursive-descent
 * parser walks that list once and computes values as it goes, without building a tree. Names such
 * as window and document become plain JSON objects made from the page data, and member access,
 * indexing and method calls work on those copies. Because evaluation happens during parsing, both
 * sides of an operator are computed before it is applied. Failures travel back as Evaluate errors
 * through Result, and the first one ends the run.
 */
#include "engines/mock/evaluator.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include <unicode/uchar.h>

#include "json/debug.h"
#include "json/utf8.h"

namespace quillet::mock {
namespace {

EngineError js_error(std::string inner) {
  return EngineError(ErrorKind::Evaluate, "js error: " + inner);
}

// ---------------------------------------------------------------- UTF-8

struct Decoded {
  char32_t cp;
  // Bytes to advance past this code point. A bad sequence counts as 1, so the scanning loops still
  // move forward on it.
  std::size_t len;
};

// Decodes the code point at `i`. An invalid or truncated sequence reads as
// U+FFFD spanning one byte, so any byte string can be scanned safely.
Decoded decode_at(std::string_view s, std::size_t i) {
  const Utf8Char ch = decode_utf8(s, i);
  return ch.valid ? Decoded{ch.cp, ch.len} : Decoded{0xFFFD, 1};
}

bool is_white_space(char32_t cp) {
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE) != 0;
}

// Removes leading and trailing Unicode white space.
std::string_view trim_ws(std::string_view s) {
  // Scans forward only, since code points are decoded from their first byte. Text made only of
  // white space leaves begin at the end and gives an empty view. The view points into the caller's
  // text.
  std::size_t begin = 0;
  while (begin < s.size()) {
    const Decoded d = decode_at(s, begin);
    if (!is_white_space(d.cp)) break;
    begin += d.len;
  }
  // Ends up just past the last code point that is not white space, so inner spaces are kept: for "
  // a b " it stops after b.
  std::size_t end = begin;
  for (std::size_t i = begin; i < s.size();) {
    const Decoded d = decode_at(s, i);
    i += d.len;
    if (!is_white_space(d.cp)) end = i;
  }
  return s.substr(begin, end - begin);
}

// ---------------------------------------------------------------- numbers

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds only A to Z; bytes outside ASCII must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The value of an unsigned decimal: integer digits, fraction digits and a
// decimal exponent, at least one digit in all. Out-of-range magnitudes read
// as infinity or zero, as the nearest floating value would.
double decimal_value(std::string_view int_digits, std::string_view frac_digits,
                     std::string_view exp_text) {
  std::string normal;
  // The 3 spare bytes cover a "0" for missing integer digits, the point and the 'e'. Empty integer
  // digits, fraction "5" and exponent "-3" give "0.5e-3".
  normal.reserve(int_digits.size() + frac_digits.size() + exp_text.size() + 3);
  normal += int_digits.empty() ? std::string_view("0") : int_digits;
  if (!frac_digits.empty()) {
    normal += '.';
    normal += frac_digits;
  }
  if (!exp_text.empty()) {
    normal += 'e';
    normal += exp_text;
  }
  double value = 0.0;
  const auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value,
                                         std::chars_format::general);
  if (ec == std::errc() && end == normal.data() + normal.size()) return value;
  if (ec != std::errc::result_out_of_range) return 0.0;

  // Out of range: the position of the first significant digit decides
  // between overflow and underflow.
  long long exponent = 0;
  {
    std::size_t k = 0;
    bool negative = false;
    if (k < exp_text.size() && (exp_text[k] == '+' || exp_text[k] == '-'))
      negative = exp_text[k++] == '-';
    for (; k < exp_text.size(); ++k) {
      // Stops taking digits once the value reaches a billion, so it stays below ten billion and
      // cannot overflow however long the exponent text is.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (exp_text[k] - '0');
    }
    if (negative) exponent = -exponent;
  }
  const std::size_t lead = int_digits.find_first_not_of('0');
  long long magnitude = 0;
  if (lead != std::string_view::npos) {
    // Power of ten of the first significant digit: "123" with exponent 400 gives 3 - 0 - 1 + 400 =
    // 402, an overflow.
    magnitude = static_cast<long long>(int_digits.size() - lead) - 1 + exponent;
  } else {
    const std::size_t first = frac_digits.find_first_not_of('0');
    if (first == std::string_view::npos) return 0.0;
    // Here the integer part is all zeros. Fraction "001" with exponent -400 gives -2 - 1 - 400 =
    // -403, an underflow.
    magnitude = -static_cast<long long>(first) - 1 + exponent;
  }
  // The sign alone is enough, because this point is reached only for values already known not to
  // fit a double.
  return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// ---------------------------------------------------------------- token forms

std::string_view kind_name(TokenKind kind) {
  // Indexed by the numeric value of the kind, so the order here must follow the enumerators of
  // TokenKind. A new kind needs an entry at the same position and a larger array size.
  static constexpr std::array<std::string_view, 13> kNames = {
      "Num",      "Str",   "Ident", "Op",     "LParen", "RParen", "LBracket",
      "RBracket", "Comma", "Dot",   "LBrace", "RBrace", "Colon"};
  return kNames[static_cast<std::size_t>(kind)];
}

// Sets only the kind. Callers fill in text or num for the kinds that carry content.
Token simple(TokenKind kind) {
  Token t;
  t.kind = kind;
  return t;
}

// ---------------------------------------------------------------- values

Json float_value(double d) { return std::isfinite(d) ? Json(d) : Json(nullptr); }

// Built anew for each mention of the name. The sizes are stored as unsigned integers, while number
// literals in a script are floats, a difference that js_equal and index_of take into account.
Json window_object(const EvalPage& page) {
  Json o = Json::object();
  o["innerHeight"] = static_cast<std::uint64_t>(page.viewport_height);
  o["innerWidth"] = static_cast<std::uint64_t>(page.viewport_width);
  o["scrollX"] = std::uint64_t{0};
  o["scrollY"] = std::uint64_t{0};
  return o;
}

// Only the title comes from the page; the rest is fixed, as for a finished page with nothing
// focused.
Json document_object(const EvalPage& page) {
  Json active = Json::object();
  active["id"] = nullptr;
  active["tagName"] = "BODY";
  active["text"] = "";
  Json o = Json::object();
  o["activeElement"] = std::move(active);
  // An empty object rather than null, because call_method accepts calls only on objects:
  // document.body.scrollTo() works, and document.body.foo reads as null.
  o["body"] = Json::object();
  o["readyState"] = "complete";
  o["title"] = std::string(page.title);
  return o;
}

Json location_object(const EvalPage& page) {
  Json o = Json::object();
  o["href"] = std::string(page.url);
  return o;
}

// Unknown members, and members of null, read as null instead of failing, so a chain such as
// window.a.b gives null. The length of a string is its count of UTF-8 bytes. An object has no
// built-in length, so the name is looked up as an ordinary key.
Json member_of(const Json& value, const std::string& name) {
  if (name == "length") {
    if (value.is_string())
      return static_cast<std::uint64_t>(value.get_ref<const std::string&>().size());
    if (value.is_array()) return static_cast<std::uint64_t>(value.size());
  }
  if (value.is_object()) {
    const auto it = value.find(name);
    return it == value.end() ? Json(nullptr) : *it;
  }
  return nullptr;
}

// Objects take string keys and arrays take numbers; other pairings, such as an index into a
// string, give null, as does a missing key or a position past the end.
Json index_of(const Json& value, const Json& index) {
  if (value.is_object() && index.is_string()) {
    const auto it = value.find(index.get_ref<const std::string&>());
    return it == value.end() ? Json(nullptr) : *it;
  }
  if (value.is_array() && index.is_number()) {
    std::uint64_t position = 0;
    // Unsigned values come from sources such as .length and are used exactly. Literals and
    // arithmetic results are floats and take the other branch, where 1.9 selects position 1.
    if (index.is_number_unsigned()) {
      position = index.get<std::uint64_t>();
    } else {
      // Truncated toward zero; negative numbers select position 0.
      const double d = index.get<double>();
      // The limit is 2 to the 64th. Converting a double that large to a 64-bit integer is
      // undefined behaviour, so it must be caught before the cast.
      if (d >= 18446744073709551616.0) return nullptr;
      position = d > 0 ? static_cast<std::uint64_t>(d) : 0;
    }
    return position < value.size() ? value[static_cast<std::size_t>(position)] : Json(nullptr);
  }
  return nullptr;
}

// The tag and attribute filter of a querySelectorAll selector.
std::pair<std::string_view, std::string_view> split_selector(std::string_view selector) {
  // Both results are views into the selector text, which must outlive them. For "a:visible" the
  // tag is "a" and the filter "visible".
  const std::string_view s = trim_ws(selector);
  std::string_view tag = s;
  std::string_view rest;
  bool tagged = false;
  for (std::string_view word : {"a", "img", "button", "input", "li"}) {
    if (s.starts_with(word)) {
      tag = word;
      rest = trim_ws(s.substr(word.size()));
      tagged = true;
      break;
    }
  }
  if (!tagged) {
    // For other tags the bracket separates the parts: "div[role=x]" gives "div" and "role=x".
    // Without a bracket the whole trimmed selector is the tag and the filter is empty.
    const std::size_t bracket = s.find('[');
    if (bracket != std::string_view::npos) {
      tag = s.substr(0, bracket);
      rest = s.substr(bracket + 1);
      while (!rest.empty() && rest.back() == ']') rest.remove_suffix(1);
      rest = trim_ws(rest);
    }
  }
  while (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
  return {tag, trim_ws(rest)};
}

Result<Json> call_method(const Json& target, const std::string& name, const std::vector<Json>& args,
                         const EvalPage& page) {
  // Methods are chosen by name alone: which object they are called on makes no difference as long
  // as it is an object. Calls on strings, arrays, numbers or null fall through to the error.
  if (target.is_object()) {
    if (name == "querySelectorAll") {
      const std::string_view selector =
          !args.empty() && args[0].is_string()
              ? std::string_view(args[0].get_ref<const std::string&>())
              : std::string_view();
      const auto [tag, filter] = split_selector(selector);
      Json found = Json::array();
      // The callback may be unset; the answer is then an empty array, not an error.
      if (page.element_json) {
        for (Json& element : page.element_json(tag, filter)) found.push_back(std::move(element));
      }
      return found;
    }
    if (name == "getSelection") {
      Json o = Json::object();
      // A plain marker value. The call getSelection().toString() does not read it; it is answered
      // by name in the next step and gives an empty string.
      o["toString"] = true;
      return o;
    }
    if (name == "toString") return Json("");
    if (name == "scrollTo") return Json(nullptr);
    if (name == "textContent") return Json(std::string(page.text));
  }
  return js_error("unsupported call ." + name + "()");
}

// ---------------------------------------------------------------- operators

// The level of an infix operator, or 0 when the text is none.
std::uint8_t operator_level(std::string_view op) {
  // A higher level binds tighter. Zero is kept for "not infix", which is why the real levels start
  // at 1 and parse_binary can be entered with 0 to accept all of them.
  if (op == "||") return 1;
  if (op == "&&") return 2;
  if (op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=") return 3;
  if (op == "+" || op == "-") return 4;
  if (op == "*" || op == "/" || op == "%") return 5;
  return 0;
}

Result<Json> apply_binary(const std::string& op, Json left, Json right) {
  if (op == "==") return Json(js_equal(left, right));
  if (op == "!=") return Json(!js_equal(left, right));
  if (op == "<" || op == "<=" || op == ">" || op == ">=") {
    int order = 0;
    // Two strings compare byte by byte, so "10" < "9" is true. With any other pair both sides
    // become numbers through js_number, so "10" < 9 is false.
    if (left.is_string() && right.is_string()) {
      const int c = left.get_ref<const std::string&>().compare(right.get_ref<const std::string&>());
      order = c < 0 ? -1 : (c > 0 ? 1 : 0);
    } else {
      const double a = js_number(left);
      const double b = js_number(right);
      // Strings such as "nan" convert to NaN, which has no order; all four comparisons then answer
      // false.
      if (std::isnan(a) || std::isnan(b)) return Json(false);
      order = a < b ? -1 : (a > b ? 1 : 0);
    }
    if (op == "<") return Json(order < 0);
    if (op == "<=") return Json(order <= 0);
    if (op == ">") return Json(order > 0);
    return Json(order >= 0);
  }
  // Answers one of the operands, not a boolean: 0 || "x" gives "x". The right side has already
  // been evaluated, so an error in it surfaces even when the left side decides.
  if (op == "&&") return js_truthy(left) ? std::move(right) : std::move(left);
  if (op == "||") return js_truthy(left) ? std::move(left) : std::move(right);
  if (op == "+") {
    if (left.is_number() && right.is_number())
      return float_value(left.get<double>() + right.get<double>());
    if (left.is_string() && right.is_string()) {
      left.get_ref<std::string&>() += right.get_ref<const std::string&>();
    }
    return left;
  }
  if (op == "-") return float_value(js_number(left) - js_number(right));
  if (op == "*") return float_value(js_number(left) * js_number(right));
  if (op == "/") {
    const double divisor = js_number(right);
    // js_number reads null, booleans and unreadable text as 0, so dividing by those is this error
    // too.
    if (divisor == 0.0) return js_error("division by zero");
    return float_value(js_number(left) / divisor);
  }
  // The sign follows the left operand: -7 % 3 gives -1. A zero divisor yields NaN, which
  // float_value turns into null, unlike the error that division gives.
  if (op == "%") return float_value(std::fmod(js_number(left), js_number(right)));
  return js_error("unsupported operator '" + op + "'");
}

// Any operator other than "!" is taken as negation, which holds because parse_unary passes only
// those two. Text that is no number gives null here, whereas binary minus would count it as 0.
Json apply_unary(const std::string& op, const Json& operand) {
  if (op == "!") return !js_truthy(operand);
  if (operand.is_number()) return float_value(-operand.get<double>());
  if (operand.is_string()) {
    if (const auto n = parse_number_text(operand.get_ref<const std::string&>()))
      return float_value(-*n);
  }
  return nullptr;
}

// ---------------------------------------------------------------- parser

// Evaluates while it parses: each rule answers the value of what it read.
class Parser {
 public:
  Parser(const std::vector<Token>& tokens, const EvalPage& page) : tokens_(tokens), page_(page) {}

  // Precedence climbing: reads one operand, then takes infix operators of at least min_level. In 1
  // + 2 * 3 the + (level 4) reads its right side with minimum 5, which takes 2 * 3 = 6 first, and
  // the sum is 7.
  Result<Json> parse_binary(std::uint8_t min_level) {
    DepthGuard guard(depth_);
    if (depth_ > kMaxDepth) return too_deep();
    QUILLET_ASSIGN_OR_RETURN(Json value, parse_unary());
    for (;;) {
      const Token* t = peek();
      if (t == nullptr || t->kind != TokenKind::Op) break;
      const std::uint8_t level = operator_level(t->text);
      if (level == 0 || level < min_level) break;
      const std::string op = t->text;
      ++pos_;
      // One level higher makes equal operators group to the left: in 8 - 2 - 1 the inner call
      // stops at the second minus, so the result is 6 - 1 = 5.
      QUILLET_ASSIGN_OR_RETURN(Json right, parse_binary(static_cast<std::uint8_t>(level + 1)));
      QUILLET_ASSIGN_OR_RETURN(value, apply_binary(op, std::move(value), std::move(right)));
    }
    return value;
  }

 private:
  // Every recursion of the parser passes through parse_binary or parse_unary,
  // so counting their live calls bounds the stack the whole parse uses. The
  // other rules stay out of line, so that a chain of unary operators or
  // parentheses costs only the frames on its own path.
  class DepthGuard {
   public:
    explicit DepthGuard(std::size_t& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    // A copy would lower the counter a second time when destroyed.
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

   private:
    std::size_t& depth_;
  };

  static EngineError too_deep() { return js_error("expression nested too deeply"); }

  // Looks without advancing; null means the tokens are used up. The pointer stays valid for the
  // whole parse because the token list does not change.
  const Token* peek() const { return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr; }

  const Token* next() {
    if (pos_ >= tokens_.size()) return nullptr;
    return &tokens_[pos_++];
  }

  // Consumes the token even when it does not match, which does no harm since the error ends the
  // parse.
  Status expect(TokenKind kind) {
    const Token* t = next();
    if (t != nullptr && t->kind == kind) return ok_status();
    return js_error("expected " + token_text(simple(kind)) + ", got " + optional_token_text(t));
  }

  // Prefix operators bind tighter than any infix one but looser than postfix access: -a * b
  // negates a first, while -x.length negates the length.
  Result<Json> parse_unary() {
    DepthGuard guard(depth_);
    if (depth_ > kMaxDepth) return too_deep();
    const Token* t = peek();
    if (t != nullptr && t->kind == TokenKind::Op && (t->text == "-" || t->text == "!")) {
      const std::string op = t->text;
      ++pos_;
      QUILLET_ASSIGN_OR_RETURN(Json operand, parse_unary());
      return apply_unary(op, operand);
    }
    return parse_primary();
  }

  // Reads one literal, name, bracketed group, array or object, then hands it to parse_postfix, so
  // that literals take members too: "abc".length gives 3.
  [[gnu::noinline]] Result<Json> parse_primary() {
    const Token* t = next();
    Json value;
    // At the end of the tokens t is null, and RParen stands in because it has no case of its own.
    // The default branch then reports "unexpected token None" without reading through t.
    switch (t == nullptr ? TokenKind::RParen : t->kind) {
      case TokenKind::Num:
        // A literal too large for a double arrives as infinity and becomes null, since JSON has no
        // infinity.
        value = float_value(t->num);
        break;
      case TokenKind::Str:
        value = t->text;
        break;
      case TokenKind::Ident:
        if (t->text == "true") {
          value = true;
        } else if (t->text == "false") {
          value = false;
        } else if (t->text == "null") {
          value = nullptr;
        } else if (t->text == "window") {
          value = window_object(page_);
        } else if (t->text == "document") {
          value = document_object(page_);
        } else if (t->text == "location") {
          value = location_object(page_);
        } else {
          return js_error("unknown identifier '" + debug::clipped(t->text) + "'");
        }
        break;
      case TokenKind::LParen: {
        // Starts again at level 0, so that any operator is accepted inside the parentheses
        // whatever surrounds them.
        QUILLET_ASSIGN_OR_RETURN(value, parse_binary(0));
        QUILLET_TRY(expect(TokenKind::RParen));
        break;
      }
      case TokenKind::LBracket: {
        QUILLET_ASSIGN_OR_RETURN(value, parse_array());
        break;
      }
      case TokenKind::LBrace: {
        QUILLET_ASSIGN_OR_RETURN(value, parse_object());
        break;
      }
      default:
        return js_error("unexpected token " + optional_token_text(t));
    }
    return parse_postfix(std::move(value));
  }

  // The caller has consumed the opening bracket; this consumes the closing one. After a comma an
  // element must follow, so [1,] is an error.
  [[gnu::noinline]] Result<Json> parse_array() {
    Json array = Json::array();
    const Token* t = peek();
    if (t != nullptr && t->kind == TokenKind::RBracket) {
      ++pos_;
      return array;
    }
    for (;;) {
      QUILLET_ASSIGN_OR_RETURN(Json element, parse_binary(0));
      array.push_back(std::move(element));
      const Token* sep = next();
      if (sep != nullptr && sep->kind == TokenKind::Comma) continue;
      if (sep != nullptr && sep->kind == TokenKind::RBracket) return array;
      return js_error("expected ',' or ']', got " + optional_token_text(sep));
    }
  }

  [[gnu::noinline]] Result<Json> parse_object() {
    Json object = Json::object();
    for (;;) {
      const Token* key = next();
      // Accepts a closing brace wherever a key could start, which covers both {} and a trailing
      // comma as in {a: 1,}.
      if (key != nullptr && key->kind == TokenKind::RBrace) return object;
      if (key == nullptr || (key->kind != TokenKind::Str && key->kind != TokenKind::Ident)) {
        return js_error("bad object key " + optional_token_text(key));
      }
      QUILLET_TRY(expect(TokenKind::Colon));
      QUILLET_ASSIGN_OR_RETURN(Json value, parse_binary(0));
      // A repeated key overwrites the earlier value: {a: 1, a: 2} keeps 2.
      object[key->text] = std::move(value);
      const Token* sep = next();
      if (sep != nullptr && sep->kind == TokenKind::Comma) continue;
      if (sep != nullptr && sep->kind == TokenKind::RBrace) return object;
      return js_error("expected ',' or '}', got " + optional_token_text(sep));
    }
  }

  // Applies indexes, members and calls from left to right, each step replacing value. For
  // document.querySelectorAll("a").length the call turns the document object into an array, and
  // .length then gives its size.
  [[gnu::noinline]] Result<Json> parse_postfix(Json value) {
    for (const Token* t = peek(); t != nullptr; t = peek()) {
      if (t->kind == TokenKind::LBracket) {
        ++pos_;
        QUILLET_ASSIGN_OR_RETURN(Json index, parse_binary(0));
        QUILLET_TRY(expect(TokenKind::RBracket));
        value = index_of(value, index);
      } else if (t->kind == TokenKind::Dot) {
        ++pos_;
        const Token* member = next();
        if (member == nullptr || member->kind != TokenKind::Ident) {
          return js_error("expected member, got " + optional_token_text(member));
        }
        const Token* call = peek();
        // A following parenthesis decides between call and member. For a call the member is not
        // looked up; its name goes to call_method together with the object.
        if (call != nullptr && call->kind == TokenKind::LParen) {
          ++pos_;
          QUILLET_ASSIGN_OR_RETURN(std::vector<Json> args, parse_arguments());
          QUILLET_ASSIGN_OR_RETURN(value, call_method(value, member->text, args, page_));
        } else {
          value = member_of(value, member->text);
        }
      } else {
        break;
      }
    }
    return value;
  }

  // Entered after the opening parenthesis and returns past the closing one. As in arrays, a
  // trailing comma is an error.
  [[gnu::noinline]] Result<std::vector<Json>> parse_arguments() {
    std::vector<Json> args;
    const Token* t = peek();
    if (t != nullptr && t->kind == TokenKind::RParen) {
      ++pos_;
      return args;
    }
    for (;;) {
      QUILLET_ASSIGN_OR_RETURN(Json arg, parse_binary(0));
      args.push_back(std::move(arg));
      const Token* sep = next();
      if (sep != nullptr && sep->kind == TokenKind::Comma) continue;
      if (sep != nullptr && sep->kind == TokenKind::RParen) return args;
      return js_error("expected ',' or ')', got " + optional_token_text(sep));
    }
  }

  // The parser holds references only, so the token list and the page must outlive it.
  const std::vector<Token>& tokens_;
  const EvalPage& page_;
  // Index of the next unread token; next() leaves it unchanged at the end, so it does not pass the
  // size of the list.
  std::size_t pos_ = 0;
  // Live calls of parse_binary and parse_unary together. A pair of parentheses enters both and so
  // costs 2, while a prefix operator costs 1; kMaxDepth must be read in those units.
  std::size_t depth_ = 0;
};

}  // namespace

// ---------------------------------------------------------------- public

bool js_truthy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return false;
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_unsigned:
      return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_integer:
      return value.get<std::int64_t>() != 0;
    case Json::value_t::number_float:
      return value.get<double>() != 0.0;
    case Json::value_t::string:
      // Only the empty string is false; "0" and "false" count as true.
      return !value.get_ref<const std::string&>().empty();
    default:
      // Arrays and objects are true even when empty.
      return true;
  }
}

// Conversion for arithmetic and ordering; it cannot fail. "12" gives 12, while "abc", null,
// booleans, arrays and objects give 0.
double js_number(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string())
    return parse_number_text(value.get_ref<const std::string&>()).value_or(0.0);
  return 0.0;
}

std::optional<double> parse_number_text(std::string_view text) {
  // The whole text must be a number: empty text, surrounding spaces and trailing characters give
  // nullopt. For "-1.5e3" the parts are sign -1, digits "1", fraction "5" and exponent "3", giving
  // -1500.
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (equals_ignoring_ascii_case(text, "inf") || equals_ignoring_ascii_case(text, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_ascii_case(text, "nan")) return std::numeric_limits<double>::quiet_NaN();

  std::size_t i = 0;
  while (i < text.size() && is_digit(text[i])) ++i;
  const std::string_view int_digits = text.substr(0, i);
  std::string_view frac_digits;
  if (i < text.size() && text[i] == '.') {
    const std::size_t start = ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
    frac_digits = text.substr(start, i - start);
  }
  // One side of the point may be empty, so ".5" and "5." are accepted, but "." alone is not.
  if (int_digits.empty() && frac_digits.empty()) return std::nullopt;
  std::string_view exp_text;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    const std::size_t start = ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t digits = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    // An exponent mark needs at least one digit, so "1e" and "1e+" are refused.
    if (i == digits) return std::nullopt;
    exp_text = text.substr(start, i - start);
  }
  if (i != text.size()) return std::nullopt;
  return sign * decimal_value(int_digits, frac_digits, exp_text);
}

bool js_equal(const Json& a, const Json& b) {
  // There is no coercion: values of different stored types are unequal, so "1" and 1 differ, and
  // so do an unsigned integer and a float of the same amount.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::null:
      return true;
    case Json::value_t::boolean:
      return a.get<bool>() == b.get<bool>();
    case Json::value_t::number_unsigned:
      return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    case Json::value_t::number_integer:
      return a.get<std::int64_t>() == b.get<std::int64_t>();
    case Json::value_t::number_float:
      return a.get<double>() == b.get<double>();
    case Json::value_t::string:
      return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    case Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!js_equal(a[i], b[i])) return false;
      }
      return true;
    }
    case Json::value_t::object: {
      if (a.size() != b.size()) return false;
      // Walks both objects in step, which relies on equal objects listing their keys in the same
      // order. The size check above keeps ib from running past its end.
      for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia.key() != ib.key() || !js_equal(*ia, *ib)) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

// Each branch either moves i past what it read or returns an error, so the loop ends. Empty input
// gives an empty list, which the parser then reports as a missing operand.
Result<std::vector<Token>> tokenize(std::string_view script) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < script.size()) {
    const Decoded d = decode_at(script, i);
    const char32_t c = d.cp;
    // Only these four characters separate tokens; other Unicode spaces end in the "unexpected
    // char" error.
    if (c == U'\t' || c == U'\n' || c == U'\r' || c == U' ') {
      i += d.len;
      continue;
    }
    // The range check must come before the cast: U+0121 cut down to one byte would read as '!'.
    if (c < 0x80 &&
        std::string_view("!%&*+-/<=>|").find(static_cast<char>(c)) != std::string_view::npos) {
      const std::size_t start = i;
      // Takes the longest run of operator characters, so "<=" and "&&" come out whole. The run is
      // not checked here; operator_level answers 0 for one it does not know.
      while (i < script.size() &&
             std::string_view("!%&*+-/<=>|").find(script[i]) != std::string_view::npos)
        ++i;
      Token t = simple(TokenKind::Op);
      t.text = std::string(script.substr(start, i - start));
      tokens.push_back(std::move(t));
      continue;
    }
    if (c == U'\'' || c == U'"') {
      const char quote = static_cast<char>(c);
      // There are no escapes: a backslash is an ordinary character and the next matching quote
      // ends the string. Searching by byte works because an ASCII quote cannot occur inside a
      // longer UTF-8 sequence.
      const std::size_t close = script.find(quote, i + 1);
      if (close == std::string_view::npos) return js_error("unterminated string");
      // Re-encoding replaces invalid bytes, so string values are valid UTF-8.
      Token t = simple(TokenKind::Str);
      const std::string_view body = script.substr(i + 1, close - i - 1);
      for (std::size_t k = 0; k < body.size();) {
        const Decoded b = decode_at(body, k);
        append_utf8(t.text, b.cp);
        k += b.len;
      }
      tokens.push_back(std::move(t));
      i = close + 1;
      continue;
    }
    switch (c) {
      case U'(':
        // In this switch continue acts on the surrounding while loop, so the checks below run only
        // for characters without a case.
        tokens.push_back(simple(TokenKind::LParen)), ++i;
        continue;
      case U')':
        tokens.push_back(simple(TokenKind::RParen)), ++i;
        continue;
      case U'[':
        tokens.push_back(simple(TokenKind::LBracket)), ++i;
        continue;
      case U']':
        tokens.push_back(simple(TokenKind::RBracket)), ++i;
        continue;
      case U'{':
        tokens.push_back(simple(TokenKind::LBrace)), ++i;
        continue;
      case U'}':
        tokens.push_back(simple(TokenKind::RBrace)), ++i;
        continue;
      case U',':
        tokens.push_back(simple(TokenKind::Comma)), ++i;
        continue;
      // A leading point is a token of its own, so ".5" in a script is a Dot and the number 5; only
      // a point after a digit joins a number.
      case U'.':
        tokens.push_back(simple(TokenKind::Dot)), ++i;
        continue;
      case U':':
        tokens.push_back(simple(TokenKind::Colon)), ++i;
        continue;
      default:
        break;
    }
    // The first character must be an ASCII letter or underscore, while later ones may be Unicode
    // letters and digits. '$' is not accepted at all.
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_') {
      const std::size_t start = i;
      i += d.len;
      while (i < script.size()) {
        const Decoded n = decode_at(script, i);
        const auto cp = static_cast<UChar32>(n.cp);
        const int type = u_charType(cp);
        const bool numeric =
            type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
        // An invalid byte decodes as U+FFFD, which is not alphabetic, so it ends the name and is
        // reported on the next round.
        if (n.cp != U'_' && !numeric && !u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) break;
        i += n.len;
      }
      Token t = simple(TokenKind::Ident);
      t.text = std::string(script.substr(start, i - start));
      tokens.push_back(std::move(t));
      continue;
    }
    if (c >= U'0' && c <= U'9') {
      const std::size_t start = i;
      while (i < script.size() && (is_digit(script[i]) || script[i] == '.')) ++i;
      const std::string_view run = script.substr(start, i - start);
      // At most one point is allowed: with "1.2.3" the first and last positions differ, and the
      // error shows the whole run. With no point both searches answer npos and match.
      const std::optional<double> value =
          run.find('.') == run.rfind('.') ? parse_number_text(run) : std::nullopt;
      if (!value) return js_error("bad number " + std::string(run));
      Token t = simple(TokenKind::Num);
      t.num = *value;
      tokens.push_back(std::move(t));
      continue;
    }
    // Shows the decoded character rather than the raw byte, which keeps the message valid UTF-8.
    std::string shown;
    append_utf8(shown, c);
    return js_error("unexpected char '" + shown + "'");
  }
  return tokens;
}

std::string num_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const double magnitude = std::fabs(value);
  // Large enough for the shortest form of any double in either branch, because fixed notation is
  // used only for zero and from 1e-4 up to 1e16; the conversion results are therefore not checked.
  char buf[64];
  if (magnitude >= 1e16 || (magnitude < 1e-4 && magnitude != 0.0)) {
    // Shortest digits in exponent form, exponent without sign padding: 1.5e-5.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = sci.find('e');
    std::string out(sci.substr(0, e));
    std::string_view exp = sci.substr(e + 1);
    out += 'e';
    if (exp.front() == '-') out += '-';
    // Drops the sign, which to_chars writes for both directions; only a minus was copied above.
    // The zeros go next: "-05" becomes "5" and "+16" becomes "16".
    exp.remove_prefix(1);
    while (exp.size() > 1 && exp.front() == '0') exp.remove_prefix(1);
    out += exp;
    return out;
  }
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string out(buf, static_cast<std::size_t>(res.ptr - buf));
  // Marks whole numbers as floating values; a number with a fraction already has its point.
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

// Kinds with content show it in parentheses, as in Num(3.0); punctuation is the bare name, such as
// Comma.
std::string token_text(const Token& token) {
  std::string out(kind_name(token.kind));
  switch (token.kind) {
    case TokenKind::Num:
      return out + "(" + num_text(token.num) + ")";
    case TokenKind::Str:
    case TokenKind::Ident:
    case TokenKind::Op:
      return out + "(" + debug::quoted(token.text) + ")";
    default:
      return out;
  }
}

// Null stands for the end of the tokens and gives "None", so parser errors need no separate case
// for it.
std::string optional_token_text(const Token* token) {
  return token == nullptr ? std::string("None") : "Some(" + token_text(*token) + ")";
}

Result<Json> evaluate_expression(std::string_view script, const EvalPage& page) {
  // The whole script is tokenized before any of it is evaluated, so a bad character at the end
  // fails even where the parser would have stopped earlier. The list must stay a local of this
  // function, as the parser only refers to it.
  QUILLET_ASSIGN_OR_RETURN(const std::vector<Token> tokens, tokenize(script));
  Parser parser(tokens, page);
  // Tokens after the longest leading expression are ignored.
  return parser.parse_binary(0);
}

}  // namespace quillet::mock
