/*
 * Checks the tools that read a page: its text, HTML, links, images and tables, the result of a
 * caller's script, and the search and element lookups that run a script of their own. A test opens
 * a page, may plant an answer for script evaluation or a whole snapshot, calls a tool, and
 * compares the JSON or the error exactly. For the script-based tools it also looks at the last
 * script the engine was given. Planted answers stay in force until they are replaced, so the order
 * of the steps within a test matters.
 */
#include "tools/extract.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json.h"
#include "tools/hook_fixture.h"

namespace quillet {
namespace {

using testing::expect_failure;
using testing::expect_written;
using testing::HookedTest;

// The welcome page: a heading "Welcome to Quillet", b paragraph, c link
// "Learn more", d button, e text input (no text), f image.
using testing::kWelcome;
constexpr const char* kSearch = "https://example.com/search";

// Adds control over script evaluation to the hooked engine: one helper plants the answer, the
// other shows what was run.
class ExtractTools : public HookedTest {
 protected:
  // Answers every evaluation with `value` and returns the scripts seen so far.
  void answer_with(Result<Json> value) {
    // The hook holds its own copy of the answer, because it is called after answer_with has
    // returned and may be called many times. It ignores the script, so a planted list does not
    // shrink with the limit written into that script.
    engine().evaluate_hook = [value](const std::string&) -> std::optional<Result<Json>> {
      return value;
    };
  }
  std::string last_script() {
    const std::vector<std::string> scripts = engine().scripts();
    // Gives an empty string when nothing was evaluated, since back() on an empty vector is
    // undefined. A missing script then shows up as a failed comparison.
    return scripts.empty() ? std::string() : scripts.back();
  }
};

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST_F(ExtractTools, ExtractTextReadsThePageOrOneElement) {
  const TabId tab = open(kWelcome);
  const Result<Json> page = call("extract_text");
  ASSERT_TRUE(page.ok()) << page.error().message;
  // Compared with the inner engine's own text, which shows that the tool passes the page text on
  // unchanged.
  EXPECT_EQ(page->at("text"), engine().inner().page_text(tab).value());
  expect_written(call_text("extract_text", R"({"id": "a"})"), R"({"text":"Welcome to Quillet"})");
  expect_written(call_text("extract_text", R"({"ref": {"kind": "text", "value": "Learn more"}})"),
                 R"({"text":"Learn more"})");
  expect_written(call_text("extract_text", R"({"id": "e"})"), R"({"text":""})");
  // A present "id" or "ref" asks for an element even when it names none.
  expect_failure(call_text("extract_text", R"({"id": null})"), ErrorKind::InvalidArgument,
                 "need either 'id' (snapshot letter) or 'ref' {kind, value}");
  // A null ref is read as a reference without a kind, while a null id counts as no reference at
  // all, hence the two different messages.
  expect_failure(call_text("extract_text", R"({"ref": null})"), ErrorKind::InvalidArgument,
                 "ref.kind missing");
  // "y" is a well-formed letter, but the page's elements end at f. The failure is therefore a Dom
  // error about the element and not an argument error.
  expect_failure(call_text("extract_text", R"({"id": "y"})"), ErrorKind::Dom,
                 R"(element ElementRef { kind: Snapshot, value: "y" } not found)");
}

// The planted snapshot gives "a" a text that differs from the page's heading. Getting that text
// back proves that the element's text is taken from the snapshot.
TEST_F(ExtractTools, ExtractTextOfAnElementIsTheSnapshots) {
  open(kWelcome);
  Snapshot snap;
  SnapshotElement el;
  el.id = U'a';
  el.tag = "p";
  el.text = "from the snapshot";
  snap.interactive = {el};
  engine().snapshot_answer = snap;
  expect_written(call_text("extract_text", R"({"id": "a"})"), R"({"text":"from the snapshot"})");
}

TEST_F(ExtractTools, PassThroughReads) {
  const TabId tab = open(kWelcome);
  const Result<Json> html = call("extract_html");
  ASSERT_TRUE(html.ok()) << html.error().message;
  // As with the text, the HTML must come back exactly as the engine gives it.
  EXPECT_EQ(html->at("html"), engine().inner().page_html(tab).value());
  expect_written(
      call("extract_images"),
      R"({"images":[{"alt":"logo","height":null,"src":"https://example.com/logo.png","width":null}]})");
  expect_written(call("extract_table"),
                 R"({"table":[["Name","Value"],["alpha","1"],["beta","2"]]})");

  // The calls below name no tab and read this newly opened page, not the welcome page.
  open(kSearch);
  expect_written(call("extract_links"),
                 R"({"links":[{"text":"Result 1","url":"https://example.com/r1"},)"
                 R"({"text":"Result 2","url":"https://example.com/r2"},)"
                 R"({"text":"Result 3","url":"https://example.com/r3"}]})");
  // No tab 77 was opened, so each of the five tools has to fail with the tab error instead of
  // falling back to the current tab.
  for (const char* tool :
       {"extract_html", "extract_links", "extract_images", "extract_table", "extract_text"}) {
    expect_failure(call(tool, {{"tab", 77}}), ErrorKind::TabNotFound, "tab TabId(77) not found");
  }
}

TEST_F(ExtractTools, ExtractJsonRunsTheScriptAsGiven) {
  open(kWelcome);
  // No answer is planted yet, so the title comes from the inner engine's page.
  expect_written(call_text("extract_json", R"({"script": "document.title"})"),
                 R"({"result":"Example Page"})");
  EXPECT_EQ(last_script(), "document.title");
  // An engine that reports an exception as a value: the value is the result.
  answer_with(Json({{"error", "ReferenceError: x is not defined"}}));
  // An object with an "error" member gets no special treatment: it is wrapped in "result" like
  // other values, and the call succeeds.
  expect_written(call_text("extract_json", R"({"script": "x.y"})"),
                 R"({"result":{"error":"ReferenceError: x is not defined"}})");
  // An engine that reports it as an error fails the tool.
  answer_with(err(ErrorKind::Evaluate, "js error: boom"));
  expect_failure(call_text("extract_json", R"({"script": "x.y"})"), ErrorKind::Evaluate,
                 "js error: boom");
  expect_failure(call_text("extract_json", R"({})"), ErrorKind::InvalidArgument,
                 "missing required param 'script'");
}

TEST_F(ExtractTools, SearchFillsItsScriptWithLiterals) {
  open(kWelcome);
  // The script text is what matters in this test. An empty list keeps the answer the same for each
  // row.
  answer_with(Json::array());
  // One call and the fragments its script must contain. The script as a whole is not compared, so
  // its other parts may change.
  struct Row {
    const char* params;
    std::vector<std::string> lines;
  };
  // The JSON text "^\\d+$" decodes to ^\d+$ and must be escaped again when written into the
  // script, giving "^\\d+$" there. Left out or null, regex means false and limit means 20. The
  // largest limit, 2^64 - 1, must appear digit for digit, which a detour through a double would
  // round.
  const Row rows[] = {
      {R"({"query": "price"})",
       {"const isRegex = false;", R"(const queryStr = "price";)", R"(const q = "price";)",
        "const MAX = 20;"}},
      {R"({"query": "^\\d+$", "regex": true, "limit": 3})",
       {"const isRegex = true;", R"(const queryStr = "^\\d+$";)",
        R"(const q = new RegExp("^\\d+$");)", "const MAX = 3;"}},
      // Quotes, backslashes and control characters stay inside the literal.
      {R"({"query": "a\"); alert(1); (\"\\\n\u0001é", "regex": null, "limit": null})",
       {R"(const queryStr = "a\"); alert(1); (\"\\\n\u0001é";)", "const MAX = 20;"}},
      // Markers inside a caller's text are not filled again.
      {R"({"query": "$4 $1", "limit": 0})", {R"(const queryStr = "$4 $1";)", "const MAX = 0;"}},
      {R"({"query": "x", "limit": 18446744073709551615})", {"const MAX = 18446744073709551615;"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.params);
    expect_written(call_text("search", row.params), R"({"count":0,"matches":[]})");
    const std::string script = last_script();
    for (const std::string& line : row.lines)
      EXPECT_TRUE(contains(script, line)) << line << "\n" << script;
    // The query "$4 $1" does not trip this check, because a quote stands between the equals sign
    // and its dollar.
    EXPECT_FALSE(contains(script, "= $")) << script;  // every marker filled
  }
}

TEST_F(ExtractTools, SearchCountsWhatThePageReturned) {
  open(kWelcome);
  // Three matches serve the whole test, while the limit varies around that number: above it, below
  // it, zero and equal to it.
  const Json matches =
      Json::array({{{"snippet", "price 1"}}, {{"snippet", "price 2"}}, {{"snippet", "price 3"}}});
  answer_with(matches);
  expect_written(
      call_text("search", R"({"query": "price"})"),
      R"({"count":3,"matches":[{"snippet":"price 1"},{"snippet":"price 2"},{"snippet":"price 3"}]})");
  // A script exception returned as a value, or an evaluation error.
  answer_with(Json({{"error", "SyntaxError: Invalid regular expression"}}));
  // A result that is not a list is handed on as it is, with a count of 0.
  expect_written(call_text("search", R"({"query": "(", "regex": true})"),
                 R"({"count":0,"matches":{"error":"SyntaxError: Invalid regular expression"}})");
  answer_with(err(ErrorKind::Evaluate, "js error: unsupported"));
  // An evaluation error on a page that can still be read is no failure of the tool: matches
  // becomes null. The test further down covers the errors that do fail it.
  expect_written(call_text("search", R"({"query": "("})"), R"({"count":0,"matches":null})");
  // The page lists one match past the limit where there are more: it is
  // dropped and the answer says the list was cut. A limit of 0 answers one.
  answer_with(matches);
  // With a limit of 2 the third match shows that there are more. It is dropped, count becomes 2
  // and "truncated" is added.
  expect_written(
      call_text("search", R"({"query": "price", "limit": 2})"),
      R"({"count":2,"matches":[{"snippet":"price 1"},{"snippet":"price 2"}],"truncated":true})");
  expect_written(call_text("search", R"({"query": "price", "limit": 0})"),
                 R"({"count":1,"matches":[{"snippet":"price 1"}],"truncated":true})");
  // Three matches at a limit of 3 are complete, so there is no "truncated" member. It is left out
  // rather than written as false.
  expect_written(call_text("search", R"({"query": "price", "limit": 3})"),
                 R"({"count":3,"matches":[{"snippet":"price 1"},{"snippet":"price 2"},)"
                 R"({"snippet":"price 3"}]})");
}

TEST_F(ExtractTools, FindElementsFillsItsScriptAndCounts) {
  open(kWelcome);
  // Two elements in the shape the page returns. The second has a null id, which has to come
  // through untouched.
  const Json found = Json::array({{{"href", "/r1"},
                                   {"id", "c"},
                                   {"rect", {{"height", 4}, {"width", 3}, {"x", 1}, {"y", 2}}},
                                   {"tag", "a"},
                                   {"text", "link 1"}},
                                  {{"href", "/r2"},
                                   {"id", nullptr},
                                   {"rect", {{"height", 4}, {"width", 3}, {"x", 2}, {"y", 2}}},
                                   {"tag", "a"},
                                   {"text", "link 2"}}});
  answer_with(found);
  const Result<Json> r =
      call_text("find_elements", R"({"selector": "a[title=\"x\"]", "limit": 2})");
  ASSERT_TRUE(r.ok()) << r.error().message;
  // Two found at a limit of 2 is not a cut list, so "truncated" must be absent here too.
  EXPECT_EQ(*r, Json({{"count", 2}, {"elements", found}}));
  // The quotes inside the selector have to be escaped again in the script, or they would end its
  // string literal early.
  EXPECT_TRUE(contains(last_script(), R"(const sel = "a[title=\"x\"]";)")) << last_script();
  EXPECT_TRUE(contains(last_script(), "const limit = 2;")) << last_script();

  ASSERT_TRUE(call_text("find_elements", R"({"selector": "a"})").ok());
  // Without a limit in the call, the script gets 20, the same default as search.
  EXPECT_TRUE(contains(last_script(), "const limit = 20;")) << last_script();

  answer_with(Json({{"error", "SyntaxError: '(' is not a valid selector"}}));
  expect_written(call_text("find_elements", R"({"selector": "("})"),
                 R"({"count":0,"elements":{"error":"SyntaxError: '(' is not a valid selector"}})");
  answer_with(err(ErrorKind::Evaluate, "js error: unsupported"));
  expect_written(call_text("find_elements", R"({"selector": "a"})"),
                 R"({"count":0,"elements":null})");
  answer_with(found);
  // Two elements at a limit of 1: found[0] stays, found[1] is dropped and the cut is reported.
  const Result<Json> cut = call_text("find_elements", R"({"selector": "a", "limit": 1})");
  ASSERT_TRUE(cut.ok()) << cut.error().message;
  EXPECT_EQ(*cut, Json({{"count", 1}, {"elements", Json::array({found[0]})}, {"truncated", true}}));
  // Unlike search, which still answers one match at a limit of 0, find_elements answers none and
  // reports the cut.
  expect_written(call_text("find_elements", R"({"selector": "a", "limit": 0})"),
                 R"({"count":0,"elements":[],"truncated":true})");
}

// A page that cannot be read or gave no answer is not a page without the
// text or the elements: search and find_elements fail with the engine's error.
TEST_F(ExtractTools, SearchAndFindFailWhenThePageCannotBeRead) {
  open(kWelcome);
  const EngineError dialog(ErrorKind::Evaluate,
                           "javascript dialog is open; accept or dismiss it first");
  const EngineError late(ErrorKind::Timeout, "cdp command 'Runtime.evaluate' timed out");
  struct Row {
    const char* tool;
    const char* params;
  };
  const Row rows[] = {{"search", R"({"query": "price"})"},
                      {"search", R"({"query": "(", "regex": true})"},
                      {"find_elements", R"({"selector": "button"})"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.params);
    // An Evaluate error alone would be softened to a null list. Marking the page unreadable with
    // the same error is what makes the tool fail.
    answer_with(dialog);
    engine().unreadable = dialog;
    expect_failure(call_text(row.tool, row.params), dialog.kind, dialog.message);
    answer_with(late);
    // The timeout must fail the tool even though the page counts as readable again. The reset also
    // keeps the dialog error of the first half from being reported instead.
    engine().unreadable.reset();
    expect_failure(call_text(row.tool, row.params), late.kind, late.message);
  }
}

TEST_F(ExtractTools, SearchAndFindParameterErrors) {
  open(kWelcome);
  // The rows carry no error kind, because InvalidArgument is expected for each of them.
  struct Row {
    const char* tool;
    const char* params;
    const char* message;
  };
  // Limits are strict: 3.0 is refused for its type although it is a whole number, while -1 has the
  // right type but a value out of range. Where several parameters are bad, the first one read
  // decides the message.
  const Row rows[] = {
      {"search", R"({})", "missing required param 'query'"},
      {"search", R"({"query": null})", "param 'query': invalid type: null, expected a string"},
      {"search", R"({"query": "x", "regex": "true"})",
       R"(param 'regex': invalid type: string "true", expected a boolean)"},
      {"search", R"({"query": "x", "limit": 3.0})",
       "param 'limit': invalid type: floating point `3.0`, expected usize"},
      {"search", R"({"query": "x", "limit": -1})",
       "param 'limit': invalid value: integer `-1`, expected usize"},
      // Read in order: query, regex, limit.
      {"search", R"({"regex": 1, "limit": -1})", "missing required param 'query'"},
      {"search", R"({"query": "x", "regex": 1, "limit": -1})",
       "param 'regex': invalid type: integer `1`, expected a boolean"},
      {"find_elements", R"({"limit": 2})", "missing required param 'selector'"},
      {"find_elements", R"({"selector": ["a"]})",
       "param 'selector': invalid type: sequence, expected a string"},
      {"find_elements", R"({"selector": "a", "limit": "5"})",
       R"(param 'limit': invalid type: string "5", expected usize)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.params);
    expect_failure(call_text(row.tool, row.params), ErrorKind::InvalidArgument, row.message);
  }
  // Bad parameters have to be caught before anything runs in the page, so after all the rows the
  // engine has still seen no script.
  EXPECT_TRUE(engine().scripts().empty());
}

}  // namespace
}  // namespace quillet
