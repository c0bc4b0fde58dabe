/*
 * Checks the tools that report, accept and dismiss a javascript dialog, both by the JSON they
 * answer and by the engine calls behind it. Most tests use a spy engine: a test plants a dialog or
 * an error in it, calls a tool, then reads the recorded calls back. Page work that must stay out
 * of that record goes straight to engine().inner(), which shares its tabs with the spy. The order
 * of calls is part of what is checked, because the tools empty the tab's event queue as well as
 * dealing with the dialog.
 */
#include "tools/dialog.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json.h"
#include "tools/spy_fixture.h"
#include "tools/tool_fixture.h"

namespace quillet {
namespace {

using testing::expect_error;
using testing::expect_written;
using testing::SpyTest;
using testing::ToolsTest;

using testing::kLogin;

// The order of the recorded dialog and event operations.
std::vector<std::string> dialog_ops(const std::vector<Json>& calls) {
  // Other recorded calls are left out, so a test can compare the sequence without naming what
  // opening a tab or picking one adds to it.
  std::vector<std::string> out;
  for (const Json& c : calls) {
    const std::string op = c["op"];
    if (op == "take_events" || op == "pending_dialog" || op == "accept_dialog" ||
        op == "dismiss_dialog") {
      out.push_back(op);
    }
  }
  return out;
}

TEST_F(SpyTest, PendingDialogTakesTheEventsFirst) {
  const TabId tab = open(kLogin);
  // The navigation leaves events queued on the tab. Without them the check below that the queue is
  // empty would prove nothing.
  ASSERT_TRUE(engine().inner().navigate(tab, "https://example.com/about").ok());
  expect_written(call("pending_dialog"), R"({"dialog":null})");
  EXPECT_EQ(dialog_ops(engine().calls()),
            (std::vector<std::string>{"take_events", "pending_dialog"}));
  // The navigation's events were taken and are gone.
  EXPECT_TRUE(engine().inner().take_events(tab).empty());

  engine().dialog = PendingDialog{"Your name?", "prompt", "anon"};
  expect_written(call("pending_dialog"),
                 R"({"dialog":{"default_prompt":"anon","kind":"prompt","message":"Your name?"}})");
  // A dialog without a default text is written with a null default_prompt, not an empty string.
  engine().dialog = PendingDialog{"Hi", "alert", std::nullopt};
  expect_written(call("pending_dialog"),
                 R"({"dialog":{"default_prompt":null,"kind":"alert","message":"Hi"}})");
}

// While a dialog is open the page answers nothing the waits look for: they
// end at once with the reason instead of running out their time.
TEST_F(SpyTest, WaitsEndAtOnceWhileADialogIsOpen) {
  open(kLogin);
  engine().dialog = PendingDialog{"Saved!", "alert", std::nullopt};
  // None of the three targets can turn up, so nothing but the dialog can end these waits before
  // their 3000 ms are over.
  const std::vector<std::pair<const char*, Json>> waits = {
      {"wait_for_text", {{"text", "Nowhere"}, {"timeout_ms", 3000}}},
      {"wait_for_condition", {{"script", "false"}, {"timeout_ms", 3000}}},
      {"wait_for_element", {{"selector", "#nowhere"}, {"timeout_ms", 3000}}},
  };
  for (const auto& [name, params] : waits) {
    expect_error(call(name, params), ErrorKind::Evaluate,
                 "javascript dialog is open; accept or dismiss it first");
  }
  // What already holds is answered all the same.
  expect_written(call("wait_for_text", {{"text", ""}}), R"({"found":true})");
}

TEST_F(SpyTest, AcceptAndDismissAnswerThenTakeTheEvents) {
  const TabId tab = open(kLogin);
  engine().dialog = PendingDialog{"Your name?", "prompt", "anon"};
  expect_written(call("dialog_accept", {{"prompt_text", "Ann"}}), R"({"accepted":true,"ok":true})");
  expect_written(call("pending_dialog"), R"({"dialog":null})");
  // Queues fresh events, so that the empty queue checked further down is the work of the accepts.
  ASSERT_TRUE(engine().inner().navigate(tab, "https://example.com/about").ok());
  expect_written(call("dialog_accept"), R"({"accepted":true,"ok":true})");
  ASSERT_TRUE(call("dialog_accept", {{"prompt_text", ""}}).ok());
  ASSERT_TRUE(call("dialog_accept", {{"prompt_text", nullptr}}).ok());
  EXPECT_TRUE(engine().inner().take_events(tab).empty());

  const auto accepts = calls_of("accept_dialog");
  // The four accepts sent "Ann", no text, an empty text and null, in that order. The size is
  // asserted first because the lines below index up to 3.
  ASSERT_EQ(accepts.size(), 4u);
  EXPECT_EQ(json::write(accepts[0]["prompt_text"]), R"("Ann")");
  EXPECT_TRUE(accepts[1]["prompt_text"].is_null());  // none, not an empty text
  EXPECT_EQ(json::write(accepts[2]["prompt_text"]), R"("")");
  EXPECT_TRUE(accepts[3]["prompt_text"].is_null());

  ASSERT_TRUE(engine().inner().navigate(tab, kLogin).ok());
  expect_written(call("dialog_dismiss"), R"({"dismissed":true,"ok":true})");
  EXPECT_TRUE(engine().inner().take_events(tab).empty());
  const auto ops = dialog_ops(engine().calls());
  // The accepts above left their own entries in the list, so the last two are compared. The direct
  // take_events on the inner engine is not recorded and does not shift them.
  EXPECT_EQ(std::vector<std::string>(ops.end() - 2, ops.end()),
            (std::vector<std::string>{"dismiss_dialog", "take_events"}));
}

TEST_F(SpyTest, AFailedAnswerLeavesTheEventsQueued) {
  const TabId tab = open(kLogin);
  ASSERT_TRUE(engine().inner().navigate(tab, "https://example.com/about").ok());
  // The error stays planted for the rest of the test and fails accept and dismiss alike.
  engine().dialog_error = err(ErrorKind::Dom, "no dialog is showing");
  expect_error(call("dialog_accept", {{"prompt_text", "x"}}), ErrorKind::Dom,
               "no dialog is showing");
  expect_error(call("dialog_dismiss"), ErrorKind::Dom, "no dialog is showing");
  // The tools take the events after a successful answer, so a failed one must leave no take_events
  // in the record. The next line confirms that the navigation's events are still there.
  EXPECT_TRUE(calls_of("take_events").empty());
  EXPECT_FALSE(engine().inner().take_events(tab).empty());

  expect_error(call("dialog_accept", {{"prompt_text", 1}}), ErrorKind::InvalidArgument,
               "param 'prompt_text': invalid type: integer `1`, expected a string");
  // The one recorded call is the accept the engine refused. The integer prompt_text was rejected
  // before the engine was asked.
  EXPECT_EQ(calls_of("accept_dialog").size(), 1u);
}

TEST_F(ToolsTest, TheInMemoryEngineNeverHasADialog) {
  // Without tabs the first call opens a blank one.
  Result<Json> pending = call("pending_dialog");
  ASSERT_TRUE(pending.ok()) << pending.error().message;
  EXPECT_EQ(json::write(pending.value()), R"({"dialog":null})");
  ASSERT_EQ(engine().list_tabs().size(), 1u);
  EXPECT_EQ(engine().list_tabs()[0].url, "about:blank");
  // Accepting or dismissing succeeds here although no dialog was ever open.
  Result<Json> accepted = call("dialog_accept", {{"prompt_text", "x"}});
  ASSERT_TRUE(accepted.ok());
  EXPECT_EQ(json::write(accepted.value()), R"({"accepted":true,"ok":true})");
  Result<Json> dismissed = call("dialog_dismiss");
  ASSERT_TRUE(dismissed.ok());
  EXPECT_EQ(json::write(dismissed.value()), R"({"dismissed":true,"ok":true})");
  expect_error(call("dialog_dismiss", {{"tab", "1"}}), ErrorKind::InvalidArgument,
               "param 'tab': invalid type: string \"1\", expected u32");
}

}  // namespace
}  // namespace quillet
