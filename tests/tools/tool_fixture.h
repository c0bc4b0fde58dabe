// Tools run end to end: a kernel over the in-memory engine, seen through a thin
// forwarding layer that records the page scripts and raw input the tools send
// and can be told to answer a few operations itself.
#pragma once

#include <atomic>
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

class ProbeEngine final : public ForwardingEngine {
 public:
  ProbeEngine() : ForwardingEngine(mock_) {}

  // --- Hooks; set before the engine is shared with other threads. ---
  // Answers an evaluation instead of the in-memory evaluator when it returns a value.
  std::function<std::optional<Result<Json>>(const std::string&)> evaluate_hook;
  // Answers page_text instead of the page when set.
  std::function<std::optional<Result<std::string>>()> page_text_hook;
  // Answers every snapshot with this record when set.
  std::optional<Snapshot> snapshot_answer;
  std::optional<EngineError> snapshot_error;
  // The nth dispatch_input (from 0) fails with kind input.
  int fail_dispatch_at = -1;
  std::optional<Capabilities> caps;
  // Answers locate_element instead of the in-memory engine when set.
  std::function<Result<SnapshotElement>(const ElementRef&)> locate_hook;

  // Once set, the engine reports a lost browser connection.
  std::atomic<bool> lost{false};

  std::atomic<int> page_text_calls{0};
  std::atomic<int> snapshot_calls{0};
  std::atomic<int> new_tab_calls{0};

  std::vector<std::string> scripts() const {
    std::lock_guard lock(mu_);
    return scripts_;
  }
  std::vector<InputEvent> inputs() const {
    std::lock_guard lock(mu_);
    return inputs_;
  }
  // The references locate_element was asked for, in order.
  std::vector<ElementRef> located() const {
    std::lock_guard lock(mu_);
    return located_;
  }
  MockEngine& inner() { return mock_; }

  Capabilities capabilities() const override {
    return caps ? *caps : ForwardingEngine::capabilities();
  }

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
  // Drags as an engine without a drag of its own does (snapshot centres and
  // raw mouse events), so that the events it sends are recorded here.
  Status drag(TabId tab, const ElementRef& from, const ElementRef& to) override {
    return Engine::drag(tab, from, to);
  }
  Status dispatch_input(TabId tab, const InputEvent& event) override {
    int index = 0;
    {
      std::lock_guard lock(mu_);
      index = static_cast<int>(inputs_.size());
      inputs_.push_back(event);
    }
    if (index == fail_dispatch_at) return err(ErrorKind::Input, "input refused");
    return ForwardingEngine::dispatch_input(tab, event);
  }
  Result<std::string> page_text(TabId tab) override {
    ++page_text_calls;
    if (page_text_hook) {
      if (auto answer = page_text_hook()) return *answer;
    }
    return ForwardingEngine::page_text(tab);
  }
  Result<Snapshot> snapshot(TabId tab) override {
    ++snapshot_calls;
    if (snapshot_error) return *snapshot_error;
    if (snapshot_answer) return *snapshot_answer;
    return ForwardingEngine::snapshot(tab);
  }
  Result<SnapshotElement> locate_element(TabId tab, const ElementRef& target) override {
    {
      std::lock_guard lock(mu_);
      located_.push_back(target);
    }
    if (locate_hook) return locate_hook(target);
    return ForwardingEngine::locate_element(tab, target);
  }
  Result<TabId> new_tab(const std::string& url, const TabOptions& options) override {
    ++new_tab_calls;
    return ForwardingEngine::new_tab(url, options);
  }
  std::optional<EngineError> connection_error() override {
    if (lost.load())
      return err(ErrorKind::Navigation, "browser connection lost (cdp reader closed)");
    return std::nullopt;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> scripts_;
  std::vector<InputEvent> inputs_;
  std::vector<ElementRef> located_;
  MockEngine mock_;
};

// A kernel over a ProbeEngine.
class ToolsTest : public KernelTest<ProbeEngine> {};

}  // namespace quillet::testing
