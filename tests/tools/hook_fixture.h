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
  Status upload_files(TabId tab, const ElementRef& target, const std::vector<std::string>& paths) override {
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
class HookedTest : public ::testing::Test {
 protected:
  HookedTest() {
    auto hooked = std::make_unique<HookEngine>();
    engine_ = hooked.get();
    kernel_ = std::make_unique<Kernel>(std::move(hooked), Config{});
  }

  Result<Json> call(std::string_view tool, const Json& params = Json::object()) {
    return kernel_->tool_call(tool, params);
  }
  // Parses the parameters from JSON text, the way hosts pass them.
  Result<Json> call_text(std::string_view tool, std::string_view params_text) {
    Result<Json> params = json::parse(params_text);
    EXPECT_TRUE(params.ok()) << params_text;
    return call(tool, params.ok() ? params.value() : Json::object());
  }
  // Opens an active tab straight on the engine (no audit entry).
  TabId open(const std::string& url) {
    TabOptions options;
    options.activate = true;
    Result<TabId> tab = engine_->inner().new_tab(url, options);
    EXPECT_TRUE(tab.ok());
    return tab.ok() ? tab.value() : 0;
  }
  // The snapshot value of the element with the letter on the tab.
  Json element(TabId tab, char letter) {
    Result<Snapshot> snap = engine_->inner().snapshot(tab);
    EXPECT_TRUE(snap.ok());
    for (const SnapshotElement& el : snap->interactive) {
      if (el.id == static_cast<char32_t>(letter)) return el.serialize_value();
    }
    return nullptr;
  }
  std::vector<TabId> tab_ids() {
    std::vector<TabId> ids;
    for (const TabInfo& info : engine_->inner().list_tabs()) ids.push_back(info.id);
    return ids;
  }

  HookEngine& engine() { return *engine_; }
  Kernel& kernel() { return *kernel_; }

  HookEngine* engine_ = nullptr;
  std::unique_ptr<Kernel> kernel_;
};

// Answers are compared as written, so 100.0 and 100 differ.
inline void expect_written(const Result<Json>& r, std::string_view written) {
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(json::write(r.value()), written);
}

// Checks a failed call's kind and message.
inline void expect_failure(const Result<Json>& r, ErrorKind kind, const std::string& message) {
  ASSERT_FALSE(r.ok()) << "answered " << json::write(r.value());
  EXPECT_EQ(r.error().kind, kind) << r.error().message;
  EXPECT_EQ(r.error().message, message);
}

}  // namespace quillet::testing
