// The in-memory engine's expression evaluator: answers the `evaluate`
// operation of the engine that has no page script runtime.
//
// A script is one JavaScript-like expression (no statements, variables,
// functions or assignments). It is split into tokens, then a recursive-descent
// parser with precedence climbing computes each construct's value as soon as
// it recognises it; no syntax tree is built. The built-in objects `window`,
// `document` and `location` expose the page's viewport, title and URL, and five
// methods (querySelectorAll, getSelection, scrollTo, toString, textContent)
// cover the page reads scripts commonly make. Answers are Json values; every
// failure is an EngineError of kind evaluate whose message begins "js error: ".
// Recursion is bounded (kMaxDepth), so a deeply nested script fails with an
// error instead of exhausting the calling thread's stack.
//
// Evaluation reads the page and changes nothing. All functions are pure and
// thread-safe; `evaluate_expression` reads `EvalPage` only during the call, so
// the caller holds the tab's read lock for the whole call and one evaluation
// sees one state of the tab.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error.h"
#include "json/json.h"

namespace quillet::mock {

// What the evaluator reads of a tab. The engine fills it from its tab record
// while it holds that tab's read lock; the views must outlive the call:
//
//   EvalPage page{tab.title, tab.url, tab.text, tab.viewport.width, tab.viewport.height,
//                 [&tab](std::string_view tag, std::string_view filter) {
//                   return element_json(tag, filter, tab.elements);
//                 }};
//   return evaluate_expression(script, page);
//
// The tab lookup (and its "tab {} not found" error) stays with the engine.
struct EvalPage {
  std::string_view title;             // window.document.title
  std::string_view url;               // location.href, letter case as the tab holds it
  std::string_view text;              // the page's body text, answered by textContent()
  std::uint32_t viewport_width = 0;   // window.innerWidth
  std::uint32_t viewport_height = 0;  // window.innerHeight
  // The element objects of the visible elements in page order whose tag equals
  // `tag` exactly and that pass the attribute test with `filter` (the engine's
  // element-object query). Left empty, querySelectorAll finds nothing.
  std::function<std::vector<Json>(std::string_view tag, std::string_view filter)> element_json;
};

// Most nested parser steps one evaluation may have open: each parenthesis,
// bracket, brace, method argument list or unary operator opens one or two,
// each binary operator of a tighter level one more. Plain nesting such as
// ((((1)))) thus reaches about 128 levels, and the deepest recursion stays
// far below the stack of a secondary thread (512 KiB on some platforms).
// A deeper script fails with "js error: expression nested too deeply".
inline constexpr std::size_t kMaxDepth = 256;

// Evaluates `script` against `page`. Errors: kind evaluate, "js error: {}".
Result<Json> evaluate_expression(std::string_view script, const EvalPage& page);

// Truthiness: null, false, zero (also -0), the empty string are false;
// every other value, empty arrays and objects included, is true.
bool js_truthy(const Json& value);

// Numeric value: a number's value; a string's value when its whole text spells
// a decimal number (optional sign, digits with optional point and exponent) or
// inf / infinity / nan in any case, else 0; every other value 0.
double js_number(const Json& value);

// The number a text spells by the rules of js_number, or none.
std::optional<double> parse_number_text(std::string_view text);

// Structural equality of the evaluator's ==: same JSON type, and for numbers
// the same number kind (an unsigned integer never equals a floating number).
bool js_equal(const Json& a, const Json& b);

// One lexical unit. The kinds in their fixed order.
enum class TokenKind : std::uint8_t {
  Num,
  Str,
  Ident,
  Op,
  LParen,
  RParen,
  LBracket,
  RBracket,
  Comma,
  Dot,
  LBrace,
  RBrace,
  Colon,
};

struct Token {
  TokenKind kind = TokenKind::Num;
  double num = 0.0;  // Num only
  std::string text;  // Str, Ident and Op only

  bool operator==(const Token&) const = default;
};

// Splits a whole script into tokens. Errors: kind evaluate, "js error: {}".
Result<std::vector<Token>> tokenize(std::string_view script);

// The text form used in messages: Num(2.0), Str("a\"b"), Ident("window"),
// Op("==="), RParen.
std::string token_text(const Token& token);
// An optional token's form: Some(RParen), or None for `nullptr`.
std::string optional_token_text(const Token* token);
// The number inside Num(...): 2.0, 0.5, 1e16, 1.5e-5, inf.
std::string num_text(double value);

}  // namespace quillet::mock
