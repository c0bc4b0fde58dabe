/*
 * Drives the navigation, wait and assertion tools through `call` and `call_text`, as a host would,
 * and compares the written answer or the exact error kind and message. A case usually opens a page
 * directly on the in-memory engine, sets hooks on the forwarding engine to fake what the page
 * answers, and then makes the call. Counters and logs kept by that engine (`new_tab_calls`,
 * `scripts`, `located`) show which route a tool took and in what order. Later wait cases change
 * the page or drop the connection from a second thread and bound the elapsed time. The script
 * builders and the text matcher in `nav` are also checked directly.
 */
#include "tools/nav.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "json/json.h"
#include "tools/tool_fixture.h"

namespace quillet {
namespace {

using Clock = std::chrono::steady_clock;
using testing::expect_error;
using testing::ToolsTest;

using testing::kLogin;
using testing::kWelcome;

// Uses EXPECT because an ASSERT cannot return from a function with a result. A malformed literal
// therefore marks the test failed and yields a null value, and the comparison that follows still
// runs.
Json parse(std::string_view text) {
  Result<Json> v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? v.value() : Json();
}

// The wanted text is parsed and written again before comparing, so spaces in the literal do not
// matter. The ASSERT returns from this helper only; the calling test goes on after a failed
// answer.
void expect_answer(const Result<Json>& r, std::string_view want) {
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(json::write(r.value()), json::write(parse(want)));
}

// The cast cuts off fractions of a millisecond: 4999.9 ms gives 4999. A lower bound such as 5000
// therefore cannot be met by rounding up.
long elapsed_ms(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// --- Navigation ------------------------------------------------------------------------

TEST_F(ToolsTest, NavigateOpensATabWhenThereIsNoneAndIsAudited) {
  const Json params = {{"url", kLogin}};
  expect_answer(call("navigate", params),
                R"({"ok": true, "title": "Login", "url": "https://example.com/login"})");
  // No tab was opened beforehand, so this one was made by the call itself, which must also leave
  // it active.
  ASSERT_EQ(engine().list_tabs().size(), 1u);
  const TabId tab = engine().list_tabs()[0].id;
  EXPECT_EQ(engine().active_tab(), tab);

  const Json audit = kernel().audit();
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0]["action"], "navigate");
  EXPECT_EQ(audit[0]["params"], params);
  // An audit entry wraps its outcome under "ok" or "error", so the url of the answer sits one
  // level below "result".
  EXPECT_EQ(audit[0]["result"]["ok"]["url"], kLogin);

  // A failing call is audited with its error.
  expect_error(call("navigate", {{"url", kLogin}, {"tab", 42}}), ErrorKind::TabNotFound,
               "tab TabId(42) not found");
  // The audit lists the newest entry first: the failed call is now at index 0 and the successful
  // navigation has moved to index 1. The failed call named tab 42, which does not exist, and no
  // tab was opened in its place.
  const Json after = kernel().audit();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0]["action"], "navigate");
  EXPECT_EQ(after[0]["result"]["error"]["kind"], "tab_not_found");
}

TEST_F(ToolsTest, NavigateReadsItsUrlBeforeChoosingATab) {
  expect_error(call("navigate"), ErrorKind::InvalidArgument, "missing required param 'url'");
  expect_error(call("navigate", {{"url", nullptr}}), ErrorKind::InvalidArgument,
               "param 'url': invalid type: null, expected a string");
  expect_error(call("navigate", {{"url", 5}}), ErrorKind::InvalidArgument,
               "param 'url': invalid type: integer `5`, expected a string");
  // A tool that picks its tab first would have opened one here, since none exists. `send_keys`
  // does work in that order, so the two must not be assumed alike.
  EXPECT_EQ(engine().new_tab_calls.load(), 0);
  EXPECT_TRUE(engine().list_tabs().empty());
}

TEST_F(ToolsTest, HistorySteps) {
  const TabId tab = open(kWelcome);
  // Names no tab, so it acts on the active one that `open` made. The history then holds the
  // welcome page followed by the login page, which is what the steps below move between.
  ASSERT_TRUE(call("navigate", {{"url", kLogin}}).ok());

  expect_answer(call("back"), R"({"ok": true, "url": "https://example.com/"})");
  expect_answer(call("back"),
                R"({"ok": true, "url": "https://example.com/"})");  // first entry: no-op
  expect_answer(call("forward"), R"({"ok": true, "url": "https://example.com/login"})");
  expect_answer(call("forward"), R"({"ok": true, "url": "https://example.com/login"})");
  expect_answer(call("reload"), R"({"ok": true})");
  expect_answer(call("stop"), R"({"ok": true})");

  Result<Json> history = call("get_history", {{"tab", tab}});
  ASSERT_TRUE(history.ok()) << history.error().message;
  const Json& entries = history.value()["history"];
  ASSERT_TRUE(entries.is_array());
  EXPECT_EQ(history.value()["count"], entries.size());
  // Stops the test before `entries[0]` is read from a list that is too short. Index 0 is the page
  // opened first, although the tab now stands on the login page.
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0]["url"], kWelcome);
  for (const Json& e : entries) {
    EXPECT_TRUE(e.contains("title") && e.contains("transition") && e.contains("url")) << e.dump();
  }

  // A tab id that is given but unknown is an error for these five tools; they do not fall back to
  // the active tab.
  for (const char* tool : {"back", "forward", "reload", "stop", "get_history"}) {
    expect_error(call(tool, {{"tab", 77}}), ErrorKind::TabNotFound, "tab TabId(77) not found");
  }
}

// --- Waits: answers ----------------------------------------------------------------------

TEST_F(ToolsTest, WaitsThatHoldAnswerAtOnce) {
  open(kWelcome);
  struct Row {
    const char* tool;
    const char* params;
    const char* answer;
  };
  // Conditions follow JavaScript truth, so an empty array and an empty object hold, while 0, ''
  // and null do not (see the time-out table further down). An empty text is part of whatever the
  // page shows. A null `timeout_ms` counts as not given.
  const Row rows[] = {
      {"wait_for_text", R"({"text": "Welcome"})", R"({"found": true})"},
      {"wait_for_text", R"({"text": ""})", R"({"found": true})"},
      {"wait_for_condition", R"({"script": "[]"})", R"({"condition": true})"},
      {"wait_for_condition", R"({"script": "{}"})", R"({"condition": true})"},
      {"wait_for_condition", R"({"script": "document.title"})", R"({"condition": true})"},
      {"wait_for_condition", R"({"script": "1 + 1 == 2"})", R"({"condition": true})"},
      {"wait_for_navigation", R"({})", R"({"navigated": true})"},
      {"wait_for_load_state", R"({})", R"({"ready": "complete", "state": "load"})"},
      {"wait_for_load_state", R"({"state": "domcontentloaded"})",
       R"({"ready": "complete", "state": "domcontentloaded"})"},
      {"wait_for_load_state", R"({"state": "load", "timeout_ms": null})",
       R"({"ready": "complete", "state": "load"})"},
      {"wait_for_load_state", R"({"state": "networkidle", "timeout_ms": 2000})",
       R"({"ready": "complete", "state": "networkidle"})"},
      // The page cannot run the query, so the snapshot answers: a tag, a text, an XPath.
      {"wait_for_element", R"({"selector": "button", "timeout_ms": 1000})", R"({"found": true})"},
      {"wait_for_element", R"({"selector": "Learn more", "timeout_ms": 1000})",
       R"({"found": true})"},
      {"wait_for_element", R"({"selector": "//input", "timeout_ms": 1000})", R"({"found": true})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.params);
    expect_answer(call_text(row.tool, row.params), row.answer);
  }
}

TEST_F(ToolsTest, WaitForNavigationOnALoadedPageLeavesTheEvents) {
  const TabId tab = open(kWelcome);
  expect_answer(call("wait_for_navigation"), R"({"navigated": true})");
  // `take_events` empties the tab's queue. Finding something left in it proves that the wait was
  // answered by readyState alone and took nothing from later readers.
  EXPECT_FALSE(engine().take_events(tab).empty()) << "a complete document takes no events";
}

TEST_F(ToolsTest, WaitForNavigationTakesTheEventsOfAnIncompleteDocument) {
  const TabId tab = open(kWelcome);
  // An engaged result replaces the page's answer, and nullopt leaves the script to the in-memory
  // engine. The comparison is on the exact script text, so a change to the readyState script in
  // the tool must be made here as well, or the page will look complete again.
  engine().evaluate_hook = [](const std::string& script) -> std::optional<Result<Json>> {
    if (script == "document.readyState||''") return Result<Json>(Json("loading"));
    return std::nullopt;
  };
  // The tab's queued events include its navigation_completed.
  expect_answer(call("wait_for_navigation", {{"timeout_ms", 0}}), R"({"navigated": true})");
  // The first wait succeeded with a time-out of 0, so the condition is tried once before the
  // deadline counts. It also drained the queue, which is why the same call now finds neither an
  // event nor a complete document and times out.
  EXPECT_TRUE(engine().take_events(tab).empty());
  expect_error(call("wait_for_navigation", {{"timeout_ms", 0}}), ErrorKind::Timeout,
               "wait_for_navigation timed out after 0ns");
}

// --- Waits: time-outs ----------------------------------------------------------------------

TEST_F(ToolsTest, WaitsThatNeverHoldTimeOutWithTheirLabel) {
  open(kWelcome);
  // readyState is "interactive" here, so "load" keeps waiting.
  engine().evaluate_hook = [](const std::string& script) -> std::optional<Result<Json>> {
    if (script == "document.readyState||''") return Result<Json>(Json("interactive"));
    // How the DevTools engine answers a script that threw.
    if (script == "late.value") return Result<Json>(Json{{"error", "ReferenceError: late"}});
    return std::nullopt;
  };
  struct Row {
    const char* tool;
    const char* params;
    const char* message;
  };
  // The message prints the time-out as a duration: 0 gives "0ns" and 120 gives "120ms". Text
  // matching respects case, so 'welcome' misses "Welcome". With both `id` and `selector` given,
  // the id decides: "z" times out although a button is on the page. With neither given, the
  // element wait still runs to its deadline instead of refusing the call.
  const Row rows[] = {
      {"wait_for_text", R"({"text": "Nope", "timeout_ms": 0})",
       "wait_for_text('Nope') timed out after 0ns"},
      {"wait_for_text", R"({"text": "welcome", "timeout_ms": 120})",
       "wait_for_text('welcome') timed out after 120ms"},
      {"wait_for_condition", R"({"script": "0", "timeout_ms": 0})",
       "wait_for_condition timed out after 0ns"},
      {"wait_for_condition", R"({"script": "''", "timeout_ms": 0})",
       "wait_for_condition timed out after 0ns"},
      {"wait_for_condition", R"({"script": "null", "timeout_ms": 0})",
       "wait_for_condition timed out after 0ns"},
      {"wait_for_condition", R"({"script": "nosuch", "timeout_ms": 60})",
       "wait_for_condition timed out after 60ms"},
      // A script that throws never holds, and the time-out tells why.
      {"wait_for_condition", R"({"script": "late.value", "timeout_ms": 60})",
       "wait_for_condition timed out after 60ms (last: the script threw: ReferenceError: late)"},
      {"wait_for_element", R"({"id": "z", "timeout_ms": 0})",
       "wait_for_element timed out after 0ns"},
      {"wait_for_element", R"({"id": "z", "selector": "button", "timeout_ms": 0})",
       "wait_for_element timed out after 0ns"},
      {"wait_for_element", R"({"timeout_ms": 80})", "wait_for_element timed out after 80ms"},
      {"wait_for_element", R"({"selector": "nav", "timeout_ms": 0})",
       "wait_for_element timed out after 0ns"},
      {"wait_for_load_state", R"({"timeout_ms": 0})",
       "wait_for_load_state('load') timed out after 0ns"},
      {"wait_for_load_state", R"({"state": "networkidle", "timeout_ms": 0})",
       "wait_for_load_state('networkidle') timed out after 0ns"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.params);
    expect_error(call_text(row.tool, row.params), ErrorKind::Timeout, row.message);
  }
  // Under the same hook "interactive" is enough for domcontentloaded, and "ready" reports the
  // readyState that was read, not the state asked for.
  expect_answer(call("wait_for_load_state", {{"state", "domcontentloaded"}, {"timeout_ms", 0}}),
                R"({"ready": "interactive", "state": "domcontentloaded"})");
}

TEST_F(ToolsTest, WaitForLoadStateRefusesAStateOutsideItsSet) {
  open(kWelcome);
  // Longer than the message may quote: of the 5000 characters the error keeps the first 1024 and
  // an ellipsis, so a host cannot blow up the error text.
  const std::string huge(5000, 'z');
  struct Row {
    // Strings rather than the `const char*` of the other tables, because the last row is built at
    // run time and a pointer into that temporary would dangle.
    std::string state;
    std::string message;
  };
  // A state outside the set would have waited for "load" and answered ready.
  const Row rows[] = {
      {"bogus", "unknown load state 'bogus' (load|domcontentloaded|networkidle)"},
      {"Load", "unknown load state 'Load' (load|domcontentloaded|networkidle)"},
      {"", "unknown load state '' (load|domcontentloaded|networkidle)"},
      {huge, "unknown load state '" + std::string(1024, 'z') +
                 "\u2026' (load|domcontentloaded|networkidle)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state.substr(0, 20));
    // The time-out of 0 tells the two failures apart: InvalidArgument instead of Timeout means the
    // state is checked before the waiting begins.
    expect_error(call("wait_for_load_state", {{"state", row.state}, {"timeout_ms", 0}}),
                 ErrorKind::InvalidArgument, row.message);
  }
}

TEST_F(ToolsTest, WaitTimeOutsAreReadStrictly) {
  open(kWelcome);
  struct Row {
    const char* params;
    const char* message;
  };
  // The wording separates two faults: -5 is an integer outside the range (invalid value), while
  // 1.5 and "100" are of the wrong type, and a numeric string is not converted. Unlike the
  // optional `timeout_ms`, the required `text` may not be null.
  const Row rows[] = {
      {R"({"text": "x", "timeout_ms": -5})",
       "param 'timeout_ms': invalid value: integer `-5`, expected u64"},
      {R"({"text": "x", "timeout_ms": 1.5})",
       "param 'timeout_ms': invalid type: floating point `1.5`, expected u64"},
      {R"({"text": "x", "timeout_ms": "100"})",
       "param 'timeout_ms': invalid type: string \"100\", expected u64"},
      {R"({"timeout_ms": 0})", "missing required param 'text'"},
      {R"({"text": null})", "param 'text': invalid type: null, expected a string"},
  };
  for (const Row& row : rows)
    expect_error(call_text("wait_for_text", row.params), ErrorKind::InvalidArgument, row.message);
}

TEST_F(ToolsTest, DefaultTimeOutOfWaitForTextIsFiveSeconds) {
  open(kWelcome);
  const auto start = Clock::now();
  expect_error(call("wait_for_text", {{"text", "Absent"}}), ErrorKind::Timeout,
               "wait_for_text('Absent') timed out after 5s");
  // Really waits, so this case takes five seconds to run. The lower bound makes sure the default
  // is waited out and not merely printed in the message.
  EXPECT_GE(elapsed_ms(start), 5000);
}

TEST_F(ToolsTest, ElementWaitEndsWithTheFallbackSnapshotError) {
  open(kWelcome);
  // "button" is on this page and would be found through the snapshot, so only the injected error
  // can end the wait. It comes back with its own kind and message instead of being retried until
  // the deadline.
  engine().snapshot_error = err(ErrorKind::Snapshot, "extract returned non-string");
  expect_error(call("wait_for_element", {{"selector", "button"}, {"timeout_ms", 1000}}),
               ErrorKind::Snapshot, "extract returned non-string");
}

TEST_F(ToolsTest, ElementWaitAnswersFromThePageQuery) {
  open(kWelcome);
  // The expected scripts come from the same builders the tool uses, so the hook matches only if
  // the wait evaluates exactly those strings. True means found and false means a valid selector
  // with no match yet.
  engine().evaluate_hook = [](const std::string& script) -> std::optional<Result<Json>> {
    if (script == nav::letter_probe_script("d")) return Result<Json>(Json(true));
    if (script == nav::selector_probe_script("main")) return Result<Json>(Json(true));
    if (script == nav::selector_probe_script("aside")) return Result<Json>(Json(false));
    return std::nullopt;
  };
  expect_answer(call("wait_for_element", {{"id", "d"}, {"timeout_ms", 0}}), R"({"found": true})");
  expect_answer(call("wait_for_element", {{"selector", "main"}, {"timeout_ms", 0}}),
                R"({"found": true})");
  // A valid selector that matches nothing yet never looks at the snapshot.
  const int snapshots = engine().snapshot_calls.load();
  expect_error(call("wait_for_element", {{"selector", "aside"}, {"timeout_ms", 0}}),
               ErrorKind::Timeout, "wait_for_element timed out after 0ns");
  EXPECT_EQ(engine().snapshot_calls.load(), snapshots);
}

// A letter or selector that is not a plain word still leaves the script well formed:
// its text appears only as a JSON string literal.
TEST_F(ToolsTest, ElementWaitScriptsCarryTheirTextsAsLiterals) {
  const std::string probe = nav::letter_probe_script("\"");
  const std::string prefix = "!!(document.querySelector(";
  // `rfind` with position 0 tests only the start of the string. Asserting the prefix first also
  // guarantees that the probe is long enough for the `size() - 2` below, which would wrap around
  // on a shorter one.
  ASSERT_EQ(probe.rfind(prefix, 0), 0u) << probe;
  ASSERT_EQ(probe.substr(probe.size() - 2), "))");
  // Cuts out what lies between the prefix and the closing "))", which must parse as one JSON
  // string.
  Result<Json> literal = json::parse(probe.substr(prefix.size(), probe.size() - prefix.size() - 2));
  ASSERT_TRUE(literal.ok()) << probe;
  // Two layers of escaping are involved: the quote is first escaped for the CSS attribute value,
  // giving \", and that whole selector is then escaped again as a JSON literal. Parsing removes
  // only the outer layer.
  EXPECT_EQ(literal.value(), R"([data-zq="\""])");
  // The probe always holds exactly one letter: an empty id becomes "?", and of a longer one such
  // as "ab" only the first character is used.
  EXPECT_EQ(nav::letter_probe_script(""), R"(!!(document.querySelector("[data-zq=\"?\"]")))");
  EXPECT_EQ(nav::letter_probe_script("ab"), R"(!!(document.querySelector("[data-zq=\"a\"]")))");

  // Quotes and the backslash are escaped, while the single quote needs nothing inside a
  // double-quoted literal. The catch turns a selector the page cannot parse into null, which keeps
  // it apart from false, a valid selector without a match.
  EXPECT_EQ(
      nav::selector_probe_script("a[title=\"x\"]\\'"),
      R"((function(){try{return !!document.querySelector("a[title=\"x\"]\\'");}catch(e){return null;}})())");

  open(kWelcome);
  // No element carries this letter, so the call fails. What matters is the script it left behind,
  // which shows that the tool runs the builder's text unchanged.
  ASSERT_FALSE(call("wait_for_element", {{"id", "\""}, {"timeout_ms", 0}}).ok());
  ASSERT_FALSE(engine().scripts().empty());
  EXPECT_EQ(engine().scripts().back(), probe);
}

// --- Waits: changes from other threads -----------------------------------------------------

TEST_F(ToolsTest, WaitWakesWhenAnotherThreadChangesThePage) {
  const TabId tab = open(kWelcome);
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_TRUE(engine().inner().navigate(tab, kLogin).ok());
  });
  const auto start = Clock::now();
  Result<Json> r = call("wait_for_text", {{"text", "Sign in"}, {"timeout_ms", 5000}});
  // Joined before the result is checked, because destroying a thread that is still joinable ends
  // the whole process. The other threaded cases keep the same order.
  other.join();
  expect_answer(r, R"({"found": true})");
  // The page changes after about 150 ms, so a bound of 2000 leaves room for a slow machine yet
  // stays well below the 5000 ms time-out.
  EXPECT_LT(elapsed_ms(start), 2000);
}

// A time-out near the u64 maximum must neither overflow into an instant time-out
// nor fail to wait: the wait ends when the page changes.
TEST_F(ToolsTest, HugeTimeOutWaitsUntilTheConditionHolds) {
  const TabId tab = open(kWelcome);
  // The largest unsigned and signed 64-bit values, then the smallest whole number of milliseconds
  // that no longer fits a signed 64-bit count of nanoseconds: the limit is 9223372036854.775807
  // ms, so ...854 fits and ...855 does not.
  for (std::uint64_t timeout : {18446744073709551615u, 9223372036854775807u, 9223372036855u}) {
    SCOPED_TRACE(timeout);
    // Puts the welcome page back for each round; otherwise "Sign in" would still be shown from the
    // round before and the wait would end without waiting.
    ASSERT_TRUE(engine().inner().navigate(tab, kWelcome).ok());
    std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ASSERT_TRUE(engine().inner().navigate(tab, kLogin).ok());
    });
    Result<Json> r = call("wait_for_text", {{"text", "Sign in"}, {"timeout_ms", timeout}});
    other.join();
    expect_answer(r, R"({"found": true})");
  }
}

// Text that changes without any page event is still noticed: no slice is longer than 50 ms.
TEST_F(ToolsTest, WaitNoticesAChangeWithoutAnEvent) {
  open(kWelcome);
  // Atomic because the second thread sets it while the hook reads it during the wait.
  std::atomic<bool> shown{false};
  engine().page_text_hook = [&]() -> std::optional<Result<std::string>> {
    return Result<std::string>(std::string(shown ? "late text" : "nothing yet"));
  };
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    shown = true;
  });
  const auto start = Clock::now();
  Result<Json> r = call("wait_for_text", {{"text", "late"}, {"timeout_ms", 5000}});
  other.join();
  expect_answer(r, R"({"found": true})");
  EXPECT_LT(elapsed_ms(start), 1000);
  // The text changes after 200 ms, so slices of 50 ms give about four reads before it and one
  // after. Asking for three tolerates delays but still fails if the wait slept through to a late
  // second look.
  EXPECT_GE(engine().page_text_calls.load(), 3) << "the text is read again at least every 50 ms";
}

// On a tab the engine does not hold the change wait answers at once; the loop
// must still block between passes instead of spinning until its deadline.
TEST_F(ToolsTest, WaitOnAMissingTabDoesNotSpin) {
  open(kWelcome);
  const auto start = Clock::now();
  // A tab that does not exist is not reported as TabNotFound here: the text wait treats it as text
  // not shown yet and runs to its deadline.
  expect_error(call("wait_for_text", {{"text", "x"}, {"tab", 99}, {"timeout_ms", 300}}),
               ErrorKind::Timeout, "wait_for_text('x') timed out after 300ms");
  EXPECT_GE(elapsed_ms(start), 300);
  // Slices of 50 ms make about six passes in 300 ms. The limit of 20 allows some slack, while a
  // loop that never blocked would go far beyond it.
  EXPECT_LE(engine().page_text_calls.load(), 20);
}

// A browser that dies under a wait can never satisfy it: the wait ends with the
// loss at its next pass instead of spending its time-out, whatever it waits for.
TEST_F(ToolsTest, WaitsEndWithTheLostConnection) {
  const TabId tab = open(kWelcome);
  // Pairs of tool name and parameters. Each condition is one that cannot come true on this page,
  // so nothing but the lost connection can end the wait early.
  const Json waits[][2] = {
      {"wait_for_text", {{"text", "never shown"}}},
      {"wait_for_condition", {{"script", "false"}}},
      {"wait_for_element", {{"selector", "#never"}}},
      {"wait_for_load_state", {{"state", "networkidle"}}},
      {"wait_for_navigation", Json::object()},
  };
  // The two that read readyState would hold on a loaded page.
  engine().evaluate_hook = [](const std::string& script) -> std::optional<Result<Json>> {
    if (script.find("readyState") != std::string::npos) return Result<Json>(Json("loading"));
    return std::nullopt;
  };
  for (const auto& [tool, given] : waits) {
    SCOPED_TRACE(tool.get<std::string>());
    // Cleared for each round, since the thread of the previous one left it set and the wait would
    // then fail before it had started.
    engine().lost = false;
    (void)engine().inner().take_events(tab);  // no navigation_completed to find
    Json params = given;
    // Far above the 1000 ms bound below, so a wait that ignored the loss would fail on its error
    // kind and on its duration.
    params["timeout_ms"] = 60000;
    params["tab"] = tab;
    std::thread killer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      engine().lost = true;
    });
    const auto start = Clock::now();
    Result<Json> r = call(tool.get<std::string>(), params);
    killer.join();
    expect_error(r, ErrorKind::Navigation, "browser connection lost (cdp reader closed)");
    EXPECT_LT(elapsed_ms(start), 1000);
  }
}

// --- Assertions ----------------------------------------------------------------------------

TEST_F(ToolsTest, Assertions) {
  open(kLogin);
  struct Row {
    const char* tool;
    const char* params;
    const char* answer;  // nullptr: kind and message
    ErrorKind kind;
    const char* message;
  };
  // Where an answer is given, the kind is an unused placeholder. A given id is used alone: "g"
  // succeeds despite a useless selector, and an empty id is simply not found instead of falling
  // through to the missing `selector` error. Matching respects case throughout, for tags
  // ("BUTTON"), text, url and title. A check that does not hold is a Dom error, while bad
  // parameters are InvalidArgument.
  const Row rows[] = {
      {"assert_element_exists", R"({"id": "g"})", R"({"exists": true})", {}, nullptr},
      {"assert_element_exists",
       R"({"id": "g", "selector": "nothing"})",
       R"({"exists": true})",
       {},
       nullptr},
      {"assert_element_exists", R"({"selector": "button"})", R"({"exists": true})", {}, nullptr},
      {"assert_element_exists", R"({"selector": "Register"})", R"({"exists": true})", {}, nullptr},
      {"assert_element_exists", R"({"selector": "//select"})", R"({"exists": true})", {}, nullptr},
      {"assert_element_exists", R"({"id": "z"})", nullptr, ErrorKind::Dom,
       "assert_element_exists: element not found"},
      {"assert_element_exists", R"({"id": ""})", nullptr, ErrorKind::Dom,
       "assert_element_exists: element not found"},
      {"assert_element_exists", R"({"selector": "BUTTON"})", nullptr, ErrorKind::Dom,
       "assert_element_exists: element not found"},
      {"assert_element_exists", R"({})", nullptr, ErrorKind::InvalidArgument,
       "missing required param 'selector'"},
      {"assert_element_exists", R"({"id": 1})", nullptr, ErrorKind::InvalidArgument,
       "param 'id': invalid type: integer `1`, expected a string"},
      {"assert_text_contains", R"({"text": "Sign in"})", R"({"contains": true})", {}, nullptr},
      {"assert_text_contains", R"({"text": "sign in"})", nullptr, ErrorKind::Dom,
       "assert_text_contains: 'sign in' not found"},
      {"assert_text_contains", R"({})", nullptr, ErrorKind::InvalidArgument,
       "missing required param 'text'"},
      {"assert_url_contains",
       R"({"contains": "/login"})",
       R"({"ok": true, "url": "https://example.com/login"})",
       {},
       nullptr},
      {"assert_url_contains", R"({"contains": "LOGIN"})", nullptr, ErrorKind::Dom,
       "assert_url_contains: 'LOGIN' not in 'https://example.com/login'"},
      {"assert_title", R"({"contains": "Log"})", R"({"ok": true, "title": "Login"})", {}, nullptr},
      {"assert_title", R"({"contains": "Sign in"})", nullptr, ErrorKind::Dom,
       "assert_title: 'Sign in' not in 'Login'"},
      {"assert_title", R"({"contains": null})", nullptr, ErrorKind::InvalidArgument,
       "param 'contains': invalid type: null, expected a string"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.params);
    if (row.answer != nullptr) {
      expect_answer(call_text(row.tool, row.params), row.answer);
    } else {
      expect_error(call_text(row.tool, row.params), row.kind, row.message);
    }
  }
}

TEST_F(ToolsTest, AssertElementExistsTakesTheSnapshotBeforeReadingParameters) {
  open(kLogin);
  engine().snapshot_error = err(ErrorKind::Snapshot, "no snapshot");
  // The call has neither `id` nor `selector`, which on its own gives the missing `selector` error
  // seen in the table above. Getting the snapshot error instead proves the order.
  expect_error(call("assert_element_exists"), ErrorKind::Snapshot, "no snapshot");
}

// A selector the snapshot lists nowhere is looked for in the live page, read
// as CSS, then XPath, then text, until one reading finds an element.
TEST_F(ToolsTest, AssertElementExistsLooksInTheLivePageUnderEachReading) {
  open(kLogin);
  // Makes the CSS reading fail as invalid and lets only the XPath "//th" succeed. The search has
  // to go on after InvalidArgument and Dom errors and stop at the first hit, so the text reading
  // is not tried for "//th".
  engine().locate_hook = [](const ElementRef& ref) -> Result<SnapshotElement> {
    if (ref.kind == ElementRefKind::Xpath && ref.value == "//th") return SnapshotElement{};
    if (ref.kind == ElementRefKind::Css) return err(ErrorKind::InvalidArgument, "invalid");
    return err(ErrorKind::Dom, "element " + ref.debug() + " not found");
  };
  testing::expect_written(call_text("assert_element_exists", R"({"selector": "//th"})"),
                          R"({"exists":true})");
  EXPECT_EQ(engine().located(), (std::vector<ElementRef>{{ElementRefKind::Css, "//th"},
                                                         {ElementRefKind::Xpath, "//th"}}));
  expect_error(call_text("assert_element_exists", R"({"selector": "//td"})"), ErrorKind::Dom,
               "assert_element_exists: element not found");
  // `located` keeps growing across calls: two readings for "//th" and three for "//td" make five,
  // the last of them by text.
  EXPECT_EQ(engine().located().size(), 5u);
  EXPECT_EQ(engine().located().back(), (ElementRef{ElementRefKind::Text, "//td"}));

  // A page that does not answer is asked once, not under every reading.
  engine().locate_hook = [](const ElementRef&) -> Result<SnapshotElement> {
    return err(ErrorKind::Timeout, "no answer");
  };
  expect_error(call_text("assert_element_exists", R"({"selector": "//th"})"), ErrorKind::Dom,
               "assert_element_exists: element not found");
  // One more than before: the Timeout ended the search after its first reading. The caller still
  // gets the plain "element not found" and not the time-out.
  EXPECT_EQ(engine().located().size(), 6u);
}

// A selector the CSS query does not find is looked for by XPath and by text.
TEST_F(ToolsTest, WaitForElementLooksForANonCssSelectorUnderTheOtherReadings) {
  open(kLogin);
  // Null is what the selector probe gives for text that is not valid CSS, so the wait goes on to
  // the other readings.
  engine().evaluate_hook = [](const std::string&) -> std::optional<Result<Json>> {
    return Result<Json>(Json(nullptr));
  };
  engine().locate_hook = [](const ElementRef& ref) -> Result<SnapshotElement> {
    if (ref.kind == ElementRefKind::Text) return SnapshotElement{};
    return err(ErrorKind::Dom, "element " + ref.debug() + " not found");
  };
  testing::expect_written(
      call_text("wait_for_element", R"({"selector": "Later", "timeout_ms": 1000})"),
      R"({"found":true})");
  // There is no Css entry, because the page query has already covered that reading; the live
  // lookup starts with XPath and ends with the text that matches.
  EXPECT_EQ(engine().located(), (std::vector<ElementRef>{{ElementRefKind::Xpath, "Later"},
                                                         {ElementRefKind::Text, "Later"}}));
}

// Text a reader sees as the same is found: the page may write a space as a
// no-break one, break a long word with soft hyphens, or compose an accent
// from two characters.
TEST(ShownText, MatchesAsAReaderReadsIt) {
  struct Case {
    const char* page;
    const char* text;
    bool found;
  };
  // No-break spaces equal plain ones, soft hyphens and zero-width spaces drop out, and an accent
  // matches whether composed or not, on either side. The last three rows mark the limits: case, a
  // missing accent and a doubled space still count as differences.
  const Case cases[] = {
      {"Price: 42\u00a0\u20ac", "Price: 42 \u20ac", true},
      {"Add\u202fto cart", "Add to cart", true},
      {"Super\u00adcali\u00adfragilistic", "Supercalifragilistic", true},
      {"Caf\u0065\u0301 au lait", "Caf\u00e9", true},
      {"Caf\u00e9", "Cafe\u0301", true},
      {"zero\u200bwidth", "zerowidth", true},
      {"Sign in", "sign in", false},
      {"Caf\u00e9", "Cafe", false},
      {"two  spaces", "two spaces", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nav::shown_text_contains(c.page, c.text), c.found) << c.page << " / " << c.text;
  }
}

}  // namespace
}  // namespace quillet
