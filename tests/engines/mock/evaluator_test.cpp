/*
 * Runs scripts through the mock page's expression evaluator and compares the results, number kinds
 * included, and the error messages with tables of expected answers. The page tests share a fixture
 * with a fixed page, whose element callback records the tag and filter it is given; a script goes
 * from a table row through eval to evaluate_expression, and its result on to same. Other tests
 * call the tokenizer, the token printer and the value conversions directly. The last ones nest
 * scripts deeply, to hold the evaluator to an error at its depth limit and to show that the
 * deepest script it accepts fits a small thread stack. Each page test gets a fresh fixture, so
 * nothing recorded in one reaches another.
 */
#include "engines/mock/evaluator.h"

#include <pthread.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quillet::mock {
namespace {

using U = std::uint64_t;

// Equal as values and as JSON number kinds, and floating zeros by sign, so a
// test can tell 800 from 800.0 and 0.0 from -0.0.
bool same(const Json& a, const Json& b) {
  // An unsigned 800 and a floating 800.0 already part here, before any value is compared.
  if (a.type() != b.type()) return false;
  if (a.is_number_float()) {
    const double x = a.get<double>();
    const double y = b.get<double>();
    // The == alone would take 0.0 for -0.0, so the sign bit decides between them. A NaN equals
    // nothing here, not even another NaN.
    return x == y && std::signbit(x) == std::signbit(y);
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // Both objects are walked in step, so their keys must come in the same order. The size check
    // above keeps ib from running past its end.
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
      if (ia.key() != ib.key() || !same(*ia, *ib)) return false;
    }
    return true;
  }
  // What is left (null, booleans, strings, integers) has the same type on both sides, so this
  // comparison cannot mix number kinds.
  return a == b;
}

// Builds an object from key and value pairs; a key given twice keeps its last value.
Json obj(std::initializer_list<std::pair<const char*, Json>> members) {
  Json o = Json::object();
  for (const auto& [k, v] : members) o[k] = v;
  return o;
}

// A welcome-like page: two visible links and a text input. The element query
// answers the links for the tag a and the input for the tag input, and keeps
// the last tag and filter it was asked for.
struct ValueCase {
  const char* script;
  // The C++ type of the number matters, because same() compares kinds: U{800} stands for an
  // integer read from the page, 800.0 for a literal or an arithmetic result.
  Json expected;
};

class EvaluatorPage : public ::testing::Test {
 protected:
  // The tables repeat these values, so a change here must be carried over to them. The mixed case
  // in the address shows that location.href hands it back unaltered. No scroll position is set,
  // and the tests expect it to read as 0.
  EvaluatorPage() {
    page_.title = "Example Page";
    page_.url = "https://Example.test/Welcome?Q=1";
    page_.text = "Welcome to Quillet\nLearn more\n";
    page_.viewport_width = 800;
    page_.viewport_height = 600;
    // The callback writes to the fixture through this, which holds because page_ is a member and
    // goes away with it. The views are copied into strings, since the test reads them after the
    // call has ended. Tags other than a and input find nothing.
    page_.element_json = [this](std::string_view tag, std::string_view filter) {
      asked_tag_ = std::string(tag);
      asked_filter_ = std::string(filter);
      std::vector<Json> found;
      if (tag == "a") {
        found.push_back(obj({{"href", "/about"}, {"tag", "a"}, {"text", "Learn more"}}));
        found.push_back(obj({{"href", "/r1"}, {"tag", "a"}, {"text", "Result 1"}}));
      } else if (tag == "input") {
        found.push_back(obj({{"tag", "input"}, {"value", ""}}));
      }
      return found;
    };
  }

  Result<Json> eval(std::string_view script) { return evaluate_expression(script, page_); }

  // Evaluates each row and reports a mismatch without stopping, so one run shows every row that
  // fails. A script that ends in an error is reported with its message and skipped, as there is no
  // value to compare.
  void expect_values(const std::vector<ValueCase>& cases) {
    for (const auto& c : cases) {
      const Result<Json> r = eval(c.script);
      if (!r.ok()) {
        ADD_FAILURE() << c.script << " failed: " << r.error().message;
        continue;
      }
      EXPECT_TRUE(same(*r, c.expected))
          << c.script << " gave " << r->dump() << ", expected " << c.expected.dump();
    }
  }

  EvalPage page_;
  std::string asked_tag_;
  std::string asked_filter_;
};

// Numbers that come from the page are unsigned integers, while literals are floating. So
// "window.scrollY||0" gives 0.0: the integer 0 is falsy and the literal on the right is the
// answer. "window.scrollTo(0, 400) || window.scrollY" gives the integer 0: the call answers null
// and leaves the position where it was. textContent answers only as a call, and reads as null when
// used as a plain member.
TEST_F(EvaluatorPage, BuiltInObjectsReadThePage) {
  // The whole object is expected back, with the members the fixture's callback gave it.
  const Json link0 = obj({{"href", "/about"}, {"tag", "a"}, {"text", "Learn more"}});
  const std::vector<ValueCase> cases = {
      {"document.title", "Example Page"},
      {"location.href", "https://Example.test/Welcome?Q=1"},
      {"document.readyState||''", "complete"},
      {"window.innerWidth", U{800}},
      {"window.innerHeight", U{600}},
      {"window['innerWidth']", U{800}},
      {"window", obj({{"innerHeight", U{600}},
                      {"innerWidth", U{800}},
                      {"scrollX", U{0}},
                      {"scrollY", U{0}}})},
      {"document.activeElement", obj({{"id", nullptr}, {"tagName", "BODY"}, {"text", ""}})},
      {"document.body", Json::object()},
      {"window.location", nullptr},
      {"document.location", nullptr},
      {"document.body.innerText", nullptr},
      {"window.scrollY||0", 0.0},
      {"window.scrollTo(0, 400)", nullptr},
      {"window.scrollTo(0, 400) || window.scrollY", U{0}},
      {"window.getSelection()", obj({{"toString", true}})},
      {"window.getSelection().toString()", ""},
      {"document.body.textContent", nullptr},
      {"document.body.textContent()", "Welcome to Quillet\nLearn more\n"},
      {"{}.textContent()", "Welcome to Quillet\nLearn more\n"},
      {"{}.toString()", ""},
      {"document.querySelectorAll('a').length", U{2}},
      {"document.querySelectorAll('a')[0]", link0},
      {"document.querySelectorAll('a')[1].text", "Result 1"},
      {"document.querySelectorAll('a')[2]", nullptr},
      {"document.querySelectorAll('h2')", Json::array()},
      {"document.querySelectorAll(1).length", U{0}},
      {"document.querySelectorAll()", Json::array()},
  };
  expect_values(cases);
}

// Pins rules that differ from JavaScript as well as those that match it. True converts to 0, so
// "true - 1" is -1.0 and "true > 0" is false. Plus does not turn numbers into text: "'a' + 1"
// keeps "a". Two strings are ordered as text, so '10' sorts before '9'.
TEST_F(EvaluatorPage, OperatorsAndConversions) {
  // A result that is not finite reads as null: "5 % 0" is NaN and "'1e308' * 10" overflows. Page
  // integers turn floating through arithmetic, which is why "window.innerWidth == 800" is false
  // while "window.innerWidth + 0 == 800" is true. Unary minus is stricter than multiplication
  // about text: "'x' * 2" is 0.0, but "-'x'" is null. "! !0" needs its space, since "!!" is read
  // as one unknown operator.
  const std::vector<ValueCase> cases = {
      // Arithmetic and precedence; every result is floating.
      {"1 + 2 * 3", 7.0},
      {"10 - 4 - 3", 3.0},
      {"2 * 3 % 4", 2.0},
      {"(1 + 2) * 3", 9.0},
      {"12 / 4 / 3", 1.0},
      {"0 / 5", 0.0},
      {"-5 % 3", -2.0},
      {"5.5 % 2", 1.5},
      {"5 % 0", nullptr},
      {"window.innerWidth + 0", 800.0},
      {"window.innerWidth - window.innerHeight", 200.0},
      {"'1e308' * 10", nullptr},
      {"'inf' - 1", nullptr},
      {"'nan' * 1", nullptr},
      // Plus joins strings, adds numbers, otherwise keeps the left operand.
      {"'a' + 'b'", "ab"},
      {"'a' + 1", "a"},
      {"1 + 'a'", 1.0},
      {"null + 1", nullptr},
      {"true + 1", true},
      {"[1] + [2]", Json::array({1.0})},
      // Other arithmetic converts its operands.
      {"'3' * '4'", 12.0},
      {"'x' * 2", 0.0},
      {"true - 1", -1.0},
      {"' 5' * 1", 0.0},
      {"'+1.5e1' * 1", 15.0},
      {"'.5' * 2", 1.0},
      {"'5.' * 2", 10.0},
      {"'1E-2' * 100", 1.0},
      {"'1e' * 1", 0.0},
      {"'0x10' * 1", 0.0},
      {"'1_000' * 1", 0.0},
      {"'' * 1", 0.0},
      {"'.' * 1", 0.0},
      {"'-Infinity' < 0", true},
      {"'1e-400' * 1", 0.0},
      {"[1] * 3", 0.0},
      // Ordering.
      {"'10' < '9'", true},
      {"'ab' < 'abc'", true},
      {"'abc' <= 'abc'", true},
      {"'\xC3\xA9' > 'z'", true},
      {"'10' < 9", false},
      {"null < 1", true},
      {"true > 0", false},
      {"'nan' < 1", false},
      {"'nan' >= 1", false},
      {"window.innerWidth >= 800", true},
      {"window.innerWidth > 800", false},
      // Equality compares types and number kinds.
      {"window.innerWidth == 800", false},
      {"window.innerWidth + 0 == 800", true},
      {"window.innerWidth == window.innerWidth", true},
      {"window.innerWidth != 800", true},
      {"1 + 2 == 3", true},
      {"1 == '1'", false},
      {"[1, 2] == [1, 2]", true},
      {"[1, 2] == [1, 2, 3]", false},
      {"[1, [2, 3]] == [1, [2, 3]]", true},
      {"[1, [2, 3]] == [1, [2, 4]]", false},
      {"{a: 1} == {a: 1}", true},
      {"{a: 1} == {b: 1}", false},
      {"{a: 1} == {a: 1, b: 2}", false},
      {"null == null", true},
      {"null == false", false},
      {"0 == -0", true},
      {"'a' == 'a'", true},
      {"1 != 1", false},
      {"document == document", true},
      // Logic answers operands, not booleans.
      {"0 || 'x'", "x"},
      {"'' && 'x'", ""},
      {"1 && 'x'", "x"},
      {"[] || 1", Json::array()},
      {"null || false", false},
      // Unary operators.
      {"!0", true},
      {"![]", false},
      {"!{}", false},
      {"!''", true},
      {"! !0", false},
      {"!window.scrollY", true},
      {"-'5'", -5.0},
      {"-'x'", nullptr},
      {"-true", nullptr},
      {"-null", nullptr},
      {"-[1]", nullptr},
      {"- -1", 1.0},
      {"-0", -0.0},
      {"-window.innerWidth", -800.0},
      {"-window.scrollX", -0.0},
      {"-[1, 2, 3].length", -3.0},
      {"-2 * 3", -6.0},
      {"!1 == false", true},
  };
  expect_values(cases);
}

// Covers how values are written and how their parts are reached. String length counts bytes, so
// the two-byte \xC3\xA9 has length 2, and a backslash is an ordinary character, which makes 'a\b'
// three long. Reaching into something that has no such member or index gives null, not an error.
TEST_F(EvaluatorPage, LiteralsMembersAndIndexes) {
  // Number indexes drop their fraction, and those below zero become 0: [1.9] picks the second
  // element, [-1] the first. Objects allow a trailing comma and keep the last of two equal keys.
  // Evaluation stops where no known operator continues the expression: "1 === 1" gives 1.0 because
  // "===" is not one, and "1e3" gives 1.0 because "e3" is a separate identifier.
  const std::vector<ValueCase> cases = {
      {"true", true},
      {"false", false},
      {"null", nullptr},
      {"007", 7.0},
      {"1.", 1.0},
      {"0.25", 0.25},
      {"1e3", 1.0},
      {"'it''s'", "it"},
      {"\"it's\"", "it's"},
      {"'say \"hi\"'", "say \"hi\""},
      {"'a\\b'", "a\\b"},
      {"'a\\b'.length", U{3}},
      {"'line\nbreak'", "line\nbreak"},
      {"'\xC3\xA9'.length", U{2}},
      {"'abc'.length", U{3}},
      {"[].length", U{0}},
      {"[1, 2, 3].length", U{3}},
      {"[]", Json::array()},
      {"{}", Json::object()},
      {"[1, 'a', null, [true]]", Json::array({1.0, "a", nullptr, Json::array({true})})},
      {"{b: 1, a: 2}", obj({{"a", 2.0}, {"b", 1.0}})},
      {"{a: 1, a: 2}", obj({{"a", 2.0}})},
      {"{a: 1,}", obj({{"a", 1.0}})},
      {"{true: 1, window: 2, 'x y': 3}", obj({{"true", 1.0}, {"window", 2.0}, {"x y", 3.0}})},
      {"{a: window.innerWidth}.a", U{800}},
      {"{a: 1}['a']", 1.0},
      {"{a: 1}.a", 1.0},
      {"{a: 1}.b", nullptr},
      {"{a: 1}[0]", nullptr},
      {"{length: 5}.length", 5.0},
      {"[1, 2, 3][1]", 2.0},
      {"[1, 2, 3][3]", nullptr},
      {"[1, 2, 3][-1]", 1.0},
      {"[1, 2, 3][1.9]", 2.0},
      {"[1, 2, 3][-0.5]", 1.0},
      {"[1, 2, 3]['1']", nullptr},
      {"[1, 2, 3][window.scrollY]", 1.0},
      {"[1, 2][window.innerWidth]", nullptr},
      {"[1, 2]['1e300' * 1]", nullptr},
      {"[1, 2][5 % 0]", nullptr},
      {"[[1, 2], [3, 4]][1][0]", 3.0},
      {"'abc'[0]", nullptr},
      {"null.x", nullptr},
      {"null[0]", nullptr},
      {"true.length", nullptr},
      {"(1).length", nullptr},
      // Identifiers continue with Unicode letters and digits.
      {"document.t\xC3\xAFtle", nullptr},
      {"{x\xD9\xA3: 1}.x\xD9\xA3", 1.0},
      {"{_a1: 2}._a1", 2.0},
      // The rest after the longest expression is ignored.
      {"1 === 1", 1.0},
      {"1<-1", 1.0},
      {"2 ** 3", 2.0},
      {"1 2", 1.0},
      {"1.toString()", 1.0},
      {"1 = 2", 1.0},
      {"1 & 2", 1.0},
      {"(document.title)(1)", "Example Page"},
      {"1 ) nosuch", 1.0},
  };
  expect_values(cases);
}

TEST_F(EvaluatorPage, LongNumberLiteralsReadAsNull) {
  // Literals take no exponent, so a value beyond the range of a double has to be spelled out in
  // digits. 400 nines overflow to infinity, which reads as null.
  const std::string digits(400, '9');
  const Result<Json> r = eval(digits);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_TRUE(r->is_null());
  // The opposite end: 400 zeros after the point and then a 1 make 1e-401, below the smallest
  // double, so it rounds to 0.0 and stays a number.
  const Result<Json> tiny = eval("0." + std::string(400, '0') + "1");
  ASSERT_TRUE(tiny.ok()) << tiny.error().message;
  EXPECT_TRUE(same(*tiny, 0.0));
}

// The messages are compared in full, so any change to their wording shows up here. "None" stands
// for the end of the script, and "Some(...)" wraps the token found instead.
TEST_F(EvaluatorPage, FailuresNameWhatWasFound) {
  // The order of the stages shows in which error wins. The script is split into tokens before
  // anything is evaluated, so "nosuch $" complains about the character and not about the name.
  // Both sides of && and || are evaluated, so "false && nosuch" fails, and arguments are evaluated
  // before the call is looked up. A character of several bytes is named whole, and the invalid
  // byte \xFF appears as the replacement character.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"", "unexpected token None"},
      {" \t\r\n", "unexpected token None"},
      {"-", "unexpected token None"},
      {"!", "unexpected token None"},
      {"1 +", "unexpected token None"},
      {")", "unexpected token Some(RParen)"},
      {".5", "unexpected token Some(Dot)"},
      {"!!0", "unexpected token Some(Op(\"!!\"))"},
      {"--1", "unexpected token Some(Op(\"--\"))"},
      {"[1,]", "unexpected token Some(RBracket)"},
      {"(1", "expected RParen, got None"},
      {"(1, 2)", "expected RParen, got Some(Comma)"},
      {"[1][0", "expected RBracket, got None"},
      {"[1][0 1]", "expected RBracket, got Some(Num(1.0))"},
      {"{a 1}", "expected Colon, got Some(Num(1.0))"},
      {"[1 2]", "expected ',' or ']', got Some(Num(2.0))"},
      {"[1 'c']", "expected ',' or ']', got Some(Str(\"c\"))"},
      {"[1", "expected ',' or ']', got None"},
      {"{1: 2}", "bad object key Some(Num(1.0))"},
      {"{", "bad object key None"},
      {"{a: 1 b: 2}", "expected ',' or '}', got Some(Ident(\"b\"))"},
      {"{a: 1", "expected ',' or '}', got None"},
      {"document.", "expected member, got None"},
      {"document.1", "expected member, got Some(Num(1.0))"},
      {"document.'title'", "expected member, got Some(Str(\"title\"))"},
      {"window.scrollTo(1 2)", "expected ',' or ')', got Some(Num(2.0))"},
      {"window.scrollTo(1", "expected ',' or ')', got None"},
      {"x", "unknown identifier 'x'"},
      {"undefined", "unknown identifier 'undefined'"},
      {"false && nosuch", "unknown identifier 'nosuch'"},
      {"1 || nosuch", "unknown identifier 'nosuch'"},
      {"window.nosuch(nosuch)", "unknown identifier 'nosuch'"},
      {"document.title.toUpperCase()", "unsupported call .toUpperCase()"},
      {"'x'.toString()", "unsupported call .toString()"},
      {"[].textContent()", "unsupported call .textContent()"},
      {"null.scrollTo()", "unsupported call .scrollTo()"},
      {"document.nosuch()", "unsupported call .nosuch()"},
      {"1 / 0", "division by zero"},
      {"1 / -0", "division by zero"},
      {"1 / 'x'", "division by zero"},
      {"1 / null", "division by zero"},
      {"1 / window.scrollX", "division by zero"},
      {"'abc", "unterminated string"},
      {"'", "unterminated string"},
      {"\"abc'", "unterminated string"},
      {"'a' + \"b", "unterminated string"},
      {"1.2.3", "bad number 1.2.3"},
      {"1..", "bad number 1.."},
      {"a ? b : c", "unexpected char '?'"},
      {"document.title;", "unexpected char ';'"},
      {"nosuch $", "unexpected char '$'"},
      {"$x", "unexpected char '$'"},
      {"1\v", "unexpected char '\v'"},
      {"1\f", "unexpected char '\f'"},
      {"\xC3\xA9t\xC3\xA9", "unexpected char '\xC3\xA9'"},
      {"x\xE2\x82\xAC", "unexpected char '\xE2\x82\xAC'"},
      {"\xFF", "unexpected char '\xEF\xBF\xBD'"},
  };
  for (const auto& [script, inner] : cases) {
    const Result<Json> r = eval(script);
    if (r.ok()) {
      ADD_FAILURE() << script << " gave " << r->dump();
      // There is no error to inspect when the script succeeded, so the checks below are skipped
      // for this row.
      continue;
    }
    EXPECT_EQ(r.error().kind, ErrorKind::Evaluate) << script;
    // The table leaves out the prefix that these messages have in common.
    EXPECT_EQ(r.error().message, std::string("js error: ") + inner) << script;
  }
}

// Checks the two parts that reach the element callback. The split goes by leading text, not by
// whole words: "article" becomes the tag a with the filter "rticle", and "inputs" becomes input
// with "s". "DIV" shows that the match minds case, since the whole selector then ends up as the
// tag.
TEST_F(EvaluatorPage, QuerySelectorSplitsTagAndFilter) {
  struct Case {
    const char* selector;
    const char* tag;
    const char* filter;
  };
  // Colons and brackets around the filter are dropped for input and div, but "a[href]" keeps its
  // brackets. In "div [role=main]" the space before the bracket stays in the tag. The literal with
  // the ideographic space is written in two pieces because the letter a would otherwise be read as
  // one more hex digit of \x80.
  const Case cases[] = {
      {"a", "a", ""},
      {"  a  ", "a", ""},
      {"\xE3\x80\x80"
       "a\xC2\xA0",
       "a", ""},  // ideographic and no-break spaces
      {"input:checked", "input", "checked"},
      {"input :: checked ", "input", "checked"},
      {"a[href]", "a", "[href]"},
      {"article", "a", "rticle"},
      {"inputs", "input", "s"},
      {"img", "img", ""},
      {"button", "button", ""},
      {"li", "li", ""},
      {"div[role]", "div", "role"},
      {"div[ role ]]", "div", "role"},
      {"div [role=main]", "div ", "role=main"},
      {"div[:role]", "div", "role"},
      {"span", "span", ""},
      {"DIV", "DIV", ""},
      {"", "", ""},
      {"   ", "", ""},
  };
  for (const auto& c : cases) {
    // Reset for each row, so that a query which never reaches the callback cannot pass on the
    // values of the row before. It also shows that an empty selector is still passed on.
    asked_tag_ = "(not asked)";
    asked_filter_ = "(not asked)";
    // The selector goes between double quotes and the evaluator knows no escapes, so a row must
    // not contain a double quote.
    const std::string script = std::string("document.querySelectorAll(\"") + c.selector + "\")";
    const Result<Json> r = eval(script);
    ASSERT_TRUE(r.ok()) << c.selector << ": " << r.error().message;
    EXPECT_EQ(asked_tag_, c.tag) << c.selector;
    EXPECT_EQ(asked_filter_, c.filter) << c.selector;
  }
}

TEST(EvaluatorNoQuery, QuerySelectorAllFindsNothingWithoutAnElementQuery) {
  // element_json is left unset here; the query must answer an empty list and not call it.
  EvalPage page;
  const Result<Json> r = evaluate_expression("document.querySelectorAll('a')", page);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_TRUE(same(*r, Json::array()));
}

// Pins the printed form of tokens, which the error messages above are built from.
TEST(EvaluatorTokens, TextForms) {
  // These helpers set what the token's kind needs and leave the other fields at their defaults.
  const auto num = [](double v) {
    Token t;
    t.kind = TokenKind::Num;
    t.num = v;
    return t;
  };
  const auto with_text = [](TokenKind kind, std::string text) {
    Token t;
    t.kind = kind;
    t.text = std::move(text);
    return t;
  };
  const auto bare = [](TokenKind kind) {
    Token t;
    t.kind = kind;
    return t;
  };
  // Numbers print with the digits needed to read back the same double, and whole ones keep a ".0".
  // The form changes to an exponent at 1e16 and below 0.0001: 9999999999999998.0 is still written
  // out, 1e16 is not. In strings, double quotes, backslashes, control and invisible characters are
  // escaped, single quotes are not. The string holding a NUL gives its length, 5, since it would
  // otherwise end there.
  const std::vector<std::pair<Token, const char*>> cases = {
      {num(2.0), "Num(2.0)"},
      {num(0.5), "Num(0.5)"},
      {num(0.0), "Num(0.0)"},
      {num(123.25), "Num(123.25)"},
      {num(0.1 + 0.2), "Num(0.30000000000000004)"},
      {num(1e15), "Num(1000000000000000.0)"},
      {num(9999999999999998.0), "Num(9999999999999998.0)"},
      {num(1e16), "Num(1e16)"},
      {num(1.2345678901234568e17), "Num(1.2345678901234568e17)"},
      {num(1e300), "Num(1e300)"},
      {num(0.0001), "Num(0.0001)"},
      {num(1.5e-5), "Num(1.5e-5)"},
      {num(5e-324), "Num(5e-324)"},
      {num(std::numeric_limits<double>::infinity()), "Num(inf)"},
      {with_text(TokenKind::Ident, "window"), "Ident(\"window\")"},
      {with_text(TokenKind::Op, "==="), "Op(\"===\")"},
      {with_text(TokenKind::Str, "a\"b\\c"), "Str(\"a\\\"b\\\\c\")"},
      {with_text(TokenKind::Str, "it's"), "Str(\"it's\")"},
      {with_text(TokenKind::Str, std::string("\t\r\n\0x", 5)), "Str(\"\\t\\r\\n\\0x\")"},
      {with_text(TokenKind::Str, "\x01\x1f\x7f"), "Str(\"\\u{1}\\u{1f}\\u{7f}\")"},
      {with_text(TokenKind::Str,
                 "a\xC2\xA0"
                 "b\xE2\x80\x8B"
                 "c"),
       "Str(\"a\\u{a0}b\\u{200b}c\")"},
      // A combining mark would glue onto the character before it.
      {with_text(TokenKind::Str, "e\xCC\x81"), "Str(\"e\\u{301}\")"},
      {with_text(TokenKind::Str, "\xC3\xA9 \xE2\x82\xAC"), "Str(\"\xC3\xA9 \xE2\x82\xAC\")"},
      {with_text(TokenKind::Str, ""), "Str(\"\")"},
      {bare(TokenKind::LParen), "LParen"},
      {bare(TokenKind::RParen), "RParen"},
      {bare(TokenKind::LBracket), "LBracket"},
      {bare(TokenKind::RBracket), "RBracket"},
      {bare(TokenKind::Comma), "Comma"},
      {bare(TokenKind::Dot), "Dot"},
      {bare(TokenKind::LBrace), "LBrace"},
      {bare(TokenKind::RBrace), "RBrace"},
      {bare(TokenKind::Colon), "Colon"},
  };
  for (const auto& [token, form] : cases) EXPECT_EQ(token_text(token), form);
  // A null pointer means that the script has no further token.
  EXPECT_EQ(optional_token_text(nullptr), "None");
  EXPECT_EQ(optional_token_text(&cases[0].first), "Some(Num(2.0))");
}

// Operator characters that stand together can form one token even when the evaluator knows no such
// operator, as "<-" and "**" do. A quote of the other kind belongs to the string, and a backslash
// does not protect the closing quote, so 'a\' is a complete string.
TEST(EvaluatorTokens, SplitsScripts) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"1e3", "Num(1.0) Ident(\"e3\")"},
      {".5", "Dot Num(5.0)"},
      {"1.", "Num(1.0)"},
      {"!!x", "Op(\"!!\") Ident(\"x\")"},
      {"a<-1", "Ident(\"a\") Op(\"<-\") Num(1.0)"},
      {"x=>y", "Ident(\"x\") Op(\"=>\") Ident(\"y\")"},
      {"a ** b", "Ident(\"a\") Op(\"**\") Ident(\"b\")"},
      {"'a\"b'\"c'd\"", "Str(\"a\\\"b\") Str(\"c'd\")"},
      {"'a\\'", "Str(\"a\\\\\")"},
      {"([{,.:}])", "LParen LBracket LBrace Comma Dot Colon RBrace RBracket RParen"},
      {"_x1 x_\xC3\xA9\xD9\xA3", "Ident(\"_x1\") Ident(\"x_\xC3\xA9\xD9\xA3\")"},
      {"\t\n\r ", ""},
  };
  for (const auto& [script, forms] : cases) {
    const Result<std::vector<Token>> tokens = tokenize(script);
    ASSERT_TRUE(tokens.ok()) << script << ": " << tokens.error().message;
    std::string joined;
    // Joined with single spaces; a script of nothing but blanks has no tokens and gives an empty
    // string.
    for (const Token& t : *tokens) joined += (joined.empty() ? "" : " ") + token_text(t);
    EXPECT_EQ(joined, forms) << script;
  }
}

TEST(EvaluatorConversions, TruthinessAndNumbers) {
  // Text is falsy only when empty, so "0" is true, and so are an empty array and an empty object.
  // Zero is false in both number kinds and with either sign.
  const std::vector<std::pair<Json, bool>> truthy = {
      {nullptr, false}, {false, false}, {true, true},          {U{0}, false},
      {U{3}, true},     {0.0, false},   {-0.0, false},         {0.5, true},
      {"", false},      {"0", true},    {Json::array(), true}, {Json::object(), true},
  };
  for (const auto& [value, expected] : truthy)
    EXPECT_EQ(js_truthy(value), expected) << value.dump();

  // The whole text has to be a number: a blank at either end, a second sign or an exponent without
  // digits makes it 0.0. Null, true and arrays give 0.0 as well.
  const std::vector<std::pair<Json, double>> numbers = {
      {nullptr, 0.0}, {true, 0.0},        {U{7}, 7.0},     {-2.5, -2.5},
      {"12", 12.0},   {"-1.5e2", -150.0}, {"+.5", 0.5},    {"1e+2", 100.0},
      {" 1", 0.0},    {"1 ", 0.0},        {"1e", 0.0},     {"e1", 0.0},
      {"+", 0.0},     {"--1", 0.0},       {"nan(1)", 0.0}, {Json::array({1.0}), 0.0},
  };
  for (const auto& [value, expected] : numbers)
    EXPECT_EQ(js_number(value), expected) << value.dump();

  // Infinity is accepted in its short and long spelling, in any of these letter cases and with a
  // sign.
  for (const char* text : {"inf", "INF", "Infinity", "+infinity"}) {
    EXPECT_EQ(js_number(text), std::numeric_limits<double>::infinity()) << text;
  }
  EXPECT_EQ(js_number("-Inf"), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(js_number("NaN")));
  EXPECT_TRUE(std::isnan(js_number("-nan")));
  // The conversion itself answers infinity for a number that is too large; turning that into null
  // is left to the evaluation.
  EXPECT_EQ(js_number("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(js_number("-1e400"), -std::numeric_limits<double>::infinity());
  // This is 1e-407, out of range because it is too small, so it must become 0 and not infinity.
  EXPECT_EQ(js_number("0.0000001e-400"), 0.0);
  EXPECT_EQ(js_number("0.1"), 0.1);
}

// The rule behind == in scripts: an integer never equals a floating number, however deep inside an
// array or object the two sit. Unlike same(), js_equal takes 0.0 and -0.0 as equal.
TEST(EvaluatorConversions, EqualityKeepsNumberKinds) {
  EXPECT_FALSE(js_equal(Json(U{1}), Json(1.0)));
  EXPECT_FALSE(js_equal(Json(std::int64_t{-1}), Json(-1.0)));
  EXPECT_TRUE(js_equal(Json(std::int64_t{-1}), Json(std::int64_t{-1})));
  EXPECT_FALSE(js_equal(Json::array({U{1}}), Json::array({1.0})));
  EXPECT_FALSE(js_equal(obj({{"a", U{1}}}), obj({{"a", 1.0}})));
  EXPECT_TRUE(js_equal(Json(0.0), Json(-0.0)));
}

// Agents send the scripts: deep nesting must end in an error, not in a
// stack overflow.
TEST_F(EvaluatorPage, DeepNestingFailsWithAnError) {
  const auto repeat = [](std::string_view unit, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
  };
  // Far beyond the 100 levels that the next test expects to be accepted.
  const std::size_t n = 20000;
  // Each script nests through a different part of the grammar, so a path that missed the depth
  // count would show up here. The blank in "- " and "! " matters: without it the signs would join
  // into one operator token and fail with another message. The last script is never closed, yet
  // the depth error must come before the missing parenthesis is noticed.
  const std::vector<std::string> scripts = {
      repeat("(", n) + "1" + repeat(")", n),
      repeat("[", n) + repeat("]", n),
      repeat("{a:", n) + "1" + repeat("}", n),
      repeat("- ", n) + "1",
      repeat("! ", n) + "1",
      repeat("[1][", n) + "0" + repeat("]", n),
      repeat("window.scrollTo(", n) + repeat(")", n),
      repeat("1||1&&1==1+1*(", n) + "1" + repeat(")", n),
      repeat("(", n),
  };
  for (const auto& script : scripts) {
    const Result<Json> r = eval(script);
    // Only the start is printed, since the longest of these scripts has 340,000 characters.
    ASSERT_FALSE(r.ok()) << script.substr(0, 20);
    EXPECT_EQ(r.error().kind, ErrorKind::Evaluate);
    EXPECT_EQ(r.error().message, "js error: expression nested too deeply") << script.substr(0, 20);
  }
}

// The other side of the limit: nesting that a real script might reach must keep working.
TEST_F(EvaluatorPage, ModerateNestingStillEvaluates) {
  std::string parens = std::string(100, '(') + "1" + std::string(100, ')');
  const Result<Json> r = eval(parens);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_TRUE(same(*r, 1.0));

  std::string arrays = std::string(60, '[') + std::string(60, ']');
  // Besides parsing both sides, the comparison itself has to go 60 levels down before it can
  // answer true.
  const Result<Json> a = eval(arrays + " == " + arrays);
  ASSERT_TRUE(a.ok()) << a.error().message;
  EXPECT_TRUE(same(*a, true));
}

// The deepest accepted script must fit in the stack of a small secondary
// thread, not only in the main thread's large one. AddressSanitizer pads
// every frame with guard zones and ThreadSanitizer's instrumented frames are
// larger too, so their builds get a proportionally larger one.
#if defined(__has_feature)  // clang names its sanitizers this way, gcc with macros
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILLET_SANITIZED_FRAMES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || \
    defined(QUILLET_SANITIZED_FRAMES)
// 4 MiB, eight times the size used without sanitizers.
constexpr std::size_t kSmallStack = 4096 * 1024;
#else
constexpr std::size_t kSmallStack = 512 * 1024;
#endif

// Finds the depth limit by trial, so the test follows along when the limit changes, then runs that
// deepest script on a thread with the small stack.
TEST_F(EvaluatorPage, DeepestAcceptedScriptFitsASmallThreadStack) {
  // Find the deepest nesting of the costliest shape that is still accepted.
  const auto script_at = [](std::size_t depth) {
    // One level passes through every binary precedence step, a call argument, a unary minus and a
    // parenthesis. Depth 1 reads "1||1&&1==1+1*window.scrollTo(- (1))". Each level opens two
    // parentheses, hence the two closed below.
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += "1||1&&1==1+1*window.scrollTo(- (";
    s += "1";
    for (std::size_t i = 0; i < depth; ++i) s += "))";
    return s;
  };
  // The search ends at the first depth that is refused, so it relies on the evaluator having a
  // limit.
  std::size_t depth = 0;
  while (eval(script_at(depth + 1)).ok()) ++depth;
  // At depth 0 the script is a bare "1", which would prove nothing about the stack.
  ASSERT_GT(depth, 0u);

  // Lives on this test's own stack, which is fine because the thread is joined before the test
  // returns.
  struct Job {
    std::string script;
    EvalPage* page;
    bool ok = false;
  } job{script_at(depth), &page_};
  // The thread is made with pthreads because std::thread has no way to set a stack size.
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kSmallStack), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* arg) -> void* {
                  auto* j = static_cast<Job*>(arg);
                  // Just the outcome is stored; the expectation is checked back on the test's
                  // thread.
                  j->ok = evaluate_expression(j->script, *j->page).ok();
                  return nullptr;
                },
                &job),
            0);
  // The join has to come before job.ok is read, as it makes the thread's write visible here.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  // Fails if the script was refused on the thread; a stack that is too small would crash the
  // program before this line.
  EXPECT_TRUE(job.ok);
}

}  // namespace
}  // namespace quillet::mock
