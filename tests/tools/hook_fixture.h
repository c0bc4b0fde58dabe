// A kernel over the in-memory engine seen through a forwarding layer that
// records the page scripts the tools send and can be told to answer the reads
// the in-memory engine cannot vary: captures, the accessibility tree, snapshots,
// page scripts and tab closing.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/kernel.h"
#include "config/config.h"
#include "engine/engine.h"
#include "engine/forwarding_engine.h"
#include "engines/mock/mock_engine.h"
#include "json/json.h"
#include "tools/kernel_fixture.h"

namespace quillet::testing {

class HookEngine final : public ForwardingEngine {
 public:
  HookEngine() : ForwardingEngine(mock_) {}

  // --- Hooks; set before a tool call. ---
  // Answers an evaluation instead of the in-memory evaluator when it returns a value.
  std::function<std::optional<Result<Json>>(const std::string&)> evaluate_hook;
  std::optional<Snapshot> snapshot_answer;
  std::optional<EngineError> snapshot_error;
  std::optional<Result<RgbaImage>> capture_answer;
  std::optional<Result<EncodedImage>> encoded_answer;
  std::optional<EngineError> accessibility_error;
  // close_tab of this tab fails with kind internal.
  std::optional<TabId> refuse_close;
  // What page_unreadable answers (a dialog open, a crashed page).
  std::optional<EngineError> unreadable;

  std::vector<std::string> scripts() const {
    std::lock_guard lock(mu_);
    return scripts_;
  }
  std::vector<std::string> encoded_formats() const {
    std::lock_guard lock(mu_);
    return formats_;
  }
  std::vector<std::string> actions() const {
    std::lock_guard lock(mu_);
    return actions_;
  }
  MockEngine& inner() { return mock_; }

  Result<Json> evaluate(TabId tab, const std::string& expression) override {
    {
      std::lock_guard lock(mu_);
      scripts_.push_back(expression);
    }
    if (evaluate_hook) {
      if (auto answer = evaluate_hook(expression)) return *answer;
    }
    return ForwardingEngine::evaluate(tab, expression);
  }
  Result<Snapshot> snapshot(TabId tab) override {
    if (snapshot_error) return *snapshot_error;
    if (snapshot_answer) return *snapshot_answer;
    return ForwardingEngine::snapshot(tab);
  }
  Result<RgbaImage> capture_rgba(TabId tab) override {
    if (capture_answer) return *capture_answer;
    return ForwardingEngine::capture_rgba(tab);
  }
  Result<EncodedImage> capture_encoded(TabId tab, const std::string& format) override {
    {
      std::lock_guard lock(mu_);
      formats_.push_back(format);
    }
    if (encoded_answer) return *encoded_answer;
    return ForwardingEngine::capture_encoded(tab, format);
  }
  Result<Json> accessibility_tree(TabId tab) override {
    if (accessibility_error) return *accessibility_error;
    return ForwardingEngine::accessibility_tree(tab);
  }
  std::optional<EngineError> page_unreadable(TabId) override { return unreadable; }
  Status close_tab(TabId tab) override {
    if (refuse_close == tab) return err(ErrorKind::Internal, "close refused");
    return ForwardingEngine::close_tab(tab);
  }
  // Element actions are recorded as "fill b=ann", "select e=pro",
  // "check d=false", "upload f=[a,b]" before they reach the page.
  Status fill(TabId tab, const ElementRef& target, const std::string& value) override {
    note("fill " + target.value + "=" + value);
    return ForwardingEngine::fill(tab, target, value);
  }
  Status select_option(TabId tab, const ElementRef& target, const std::string& value) override {
    note("select " + target.value + "=" + value);
    return ForwardingEngine::select_option(tab, target, value);
  }
  Status set_checked(TabId tab, const ElementRef& target, bool checked) override {
    note("check " + target.value + "=" + (checked ? "true" : "false"));
    return ForwardingEngine::set_checked(tab, target, checked);
  }
  Status upload_files(TabId tab, const ElementRef& target,
                      const std::vector<std::string>& paths) override {
    std::string list;
    for (const std::string& p : paths) list += (list.empty() ? "" : ",") + p;
    note("upload " + target.value + "=[" + list + "]");
    return ForwardingEngine::upload_files(tab, target, paths);
  }

 private:
  void note(std::string action) {
    std::lock_guard lock(mu_);
    actions_.push_back(std::move(action));
  }

  mutable std::mutex mu_;
  std::vector<std::string> scripts_;
  std::vector<std::string> actions_;
  std::vector<std::string> formats_;
  MockEngine mock_;
};

// A kernel over a HookEngine; `call` goes through Kernel::tool_call.
class HookedTest : public KernelTest<HookEngine> {};

// The name these tests use for a failed call's check.
inline void expect_failure(const Result<Json>& r, ErrorKind kind, const std::string& message) {
  expect_error(r, kind, message);
}

}  // namespace quillet::testing
