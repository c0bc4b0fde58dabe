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
#include "engines/mock/mock_engine.h"
#include "json/json.h"

namespace quillet::testing {

class HookEngine final : public Engine {
 public:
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
  MockEngine& inner() { return inner_; }

  std::string_view name() const override { return inner_.name(); }
  Capabilities capabilities() const override { return inner_.capabilities(); }

  Result<Json> evaluate(TabId tab, const std::string& expression) override {
    {
      std::lock_guard lock(mu_);
      scripts_.push_back(expression);
    }
    if (evaluate_hook) {
      if (auto answer = evaluate_hook(expression)) return *answer;
    }
    return inner_.evaluate(tab, expression);
  }
  Result<Snapshot> snapshot(TabId tab) override {
    if (snapshot_error) return *snapshot_error;
    if (snapshot_answer) return *snapshot_answer;
    return inner_.snapshot(tab);
  }
  Result<RgbaImage> capture_rgba(TabId tab) override {
    if (capture_answer) return *capture_answer;
    return inner_.capture_rgba(tab);
  }
  Result<EncodedImage> capture_encoded(TabId tab, const std::string& format) override {
    {
      std::lock_guard lock(mu_);
      formats_.push_back(format);
    }
    if (encoded_answer) return *encoded_answer;
    return inner_.capture_encoded(tab, format);
  }
  Result<Json> accessibility_tree(TabId tab) override {
    if (accessibility_error) return *accessibility_error;
    return inner_.accessibility_tree(tab);
  }
  Status close_tab(TabId tab) override {
    if (refuse_close == tab) return err(ErrorKind::Internal, "close refused");
    return inner_.close_tab(tab);
  }
  // Element actions are recorded as "fill b=ann", "select e=pro",
  // "check d=false", "upload f=[a,b]" before they reach the page.
  Status fill(TabId tab, const ElementRef& target, const std::string& value) override {
    note("fill " + target.value + "=" + value);
    return inner_.fill(tab, target, value);
  }
  Status select_option(TabId tab, const ElementRef& target, const std::string& value) override {
    note("select " + target.value + "=" + value);
    return inner_.select_option(tab, target, value);
  }
  Status set_checked(TabId tab, const ElementRef& target, bool checked) override {
    note("check " + target.value + "=" + (checked ? "true" : "false"));
    return inner_.set_checked(tab, target, checked);
  }
  Status upload_files(TabId tab, const ElementRef& target, const std::vector<std::string>& paths) override {
    std::string list;
    for (const std::string& p : paths) list += (list.empty() ? "" : ",") + p;
    note("upload " + target.value + "=[" + list + "]");
    return inner_.upload_files(tab, target, paths);
  }
  std::vector<TabInfo> list_tabs() override { return inner_.list_tabs(); }
  Result<TabId> new_tab(const std::string& url, const TabOptions& options) override { return inner_.new_tab(url, options); }
  Result<std::string> page_text(TabId tab) override { return inner_.page_text(tab); }
  Status dispatch_input(TabId tab, const InputEvent& event) override { return inner_.dispatch_input(tab, event); }
  Status switch_tab(TabId tab) override { return inner_.switch_tab(tab); }
  std::optional<TabId> active_tab() override { return inner_.active_tab(); }
  Result<TabId> new_window(const std::string& url, const TabOptions& options) override { return inner_.new_window(url, options); }
  Status navigate(TabId tab, const std::string& url) override { return inner_.navigate(tab, url); }
  Status go_back(TabId tab) override { return inner_.go_back(tab); }
  Status go_forward(TabId tab) override { return inner_.go_forward(tab); }
  Status reload(TabId tab) override { return inner_.reload(tab); }
  Status stop_loading(TabId tab) override { return inner_.stop_loading(tab); }
  Result<std::string> page_html(TabId tab) override { return inner_.page_html(tab); }
  Result<std::vector<Link>> extract_links(TabId tab) override { return inner_.extract_links(tab); }
  Result<std::vector<Image>> extract_images(TabId tab) override { return inner_.extract_images(tab); }
  Result<std::vector<std::vector<std::string>>> extract_table(TabId tab) override { return inner_.extract_table(tab); }
  Result<Json> evaluate_xpath(TabId tab, const std::string& expression) override { return inner_.evaluate_xpath(tab, expression); }
  Status click(TabId tab, const ElementRef& target) override { return inner_.click(tab, target); }
  Status inject_css(TabId tab, const std::string& css) override { return inner_.inject_css(tab, css); }
  Status set_viewport(TabId tab, const Viewport& viewport) override { return inner_.set_viewport(tab, viewport); }
  std::optional<ViewHandle> view_handle(TabId tab) override { return inner_.view_handle(tab); }
  Result<ViewFrame> capture_view_frame(TabId tab) override { return inner_.capture_view_frame(tab); }
  Status set_touch_emulation(TabId tab, bool enabled) override { return inner_.set_touch_emulation(tab, enabled); }
  Status set_geolocation(TabId tab, double latitude, double longitude, double accuracy) override { return inner_.set_geolocation(tab, latitude, longitude, accuracy); }
  Status set_timezone(TabId tab, const std::string& timezone_id) override { return inner_.set_timezone(tab, timezone_id); }
  Result<std::string> title(TabId tab) override { return inner_.title(tab); }
  Result<std::string> url(TabId tab) override { return inner_.url(tab); }
  Result<std::vector<Cookie>> get_cookies(TabId tab, const std::optional<std::string>& domain) override { return inner_.get_cookies(tab, domain); }
  Status set_cookie(TabId tab, const Cookie& cookie) override { return inner_.set_cookie(tab, cookie); }
  Status delete_cookies(TabId tab, const std::optional<std::string>& domain, const std::optional<std::string>& name) override { return inner_.delete_cookies(tab, domain, name); }
  Result<std::optional<std::string>> storage_get(TabId tab, const std::string& key) override { return inner_.storage_get(tab, key); }
  Status storage_set(TabId tab, const std::string& key, const std::string& value) override { return inner_.storage_set(tab, key, value); }
  Result<std::unordered_map<std::string, std::string>> storage_all(TabId tab) override { return inner_.storage_all(tab); }
  Status storage_clear(TabId tab) override { return inner_.storage_clear(tab); }
  Status block_urls(TabId tab, const std::vector<std::string>& patterns, bool enabled) override { return inner_.block_urls(tab, patterns, enabled); }
  Status set_interception(TabId tab, const std::vector<std::string>& patterns, bool enabled) override { return inner_.set_interception(tab, patterns, enabled); }
  Status set_basic_auth(TabId tab, const std::string& user, const std::string& password) override { return inner_.set_basic_auth(tab, user, password); }
  std::vector<PageEvent> take_events(TabId tab) override { return inner_.take_events(tab); }
  std::uint64_t tab_change_seq(TabId tab) override { return inner_.tab_change_seq(tab); }
  std::pair<std::uint64_t, bool> wait_tab_change(TabId tab, std::uint64_t seen, std::chrono::milliseconds timeout) override { return inner_.wait_tab_change(tab, seen, timeout); }
  std::uint64_t engine_change_seq() override { return inner_.engine_change_seq(); }
  std::pair<std::uint64_t, bool> wait_engine_change(std::uint64_t seen, std::chrono::milliseconds timeout) override { return inner_.wait_engine_change(seen, timeout); }
  Status set_event_callback(TabId tab, std::optional<EventCallback> callback) override { return inner_.set_event_callback(tab, std::move(callback)); }
  Status set_frame_callback(TabId tab, std::optional<FrameCallback> callback) override { return inner_.set_frame_callback(tab, std::move(callback)); }
  Status set_encoded_frame_callback(TabId tab, std::optional<EncodedFrameCallback> callback) override { return inner_.set_encoded_frame_callback(tab, std::move(callback)); }
  Status double_click(TabId tab, const ElementRef& target) override { return inner_.double_click(tab, target); }
  Status right_click(TabId tab, const ElementRef& target) override { return inner_.right_click(tab, target); }
  Status type_text(TabId tab, const ElementRef& target, const std::string& text, bool clear) override { return inner_.type_text(tab, target, text, clear); }
  Status insert_text(TabId tab, const std::string& text) override { return inner_.insert_text(tab, text); }
  Status start_screencast(TabId tab, const FrameStreamOptions& options) override { return inner_.start_screencast(tab, options); }
  Status stop_screencast(TabId tab) override { return inner_.stop_screencast(tab); }
  Result<std::vector<std::uint8_t>> print_pdf(TabId tab) override { return inner_.print_pdf(tab); }
  Result<std::vector<HistoryEntry>> history(TabId tab) override { return inner_.history(tab); }
  Result<ContextId> create_browser_context() override { return inner_.create_browser_context(); }
  Status dispose_browser_context(ContextId context) override { return inner_.dispose_browser_context(context); }
  Result<TabId> new_tab_in_context(const std::string& url, const TabOptions& options, ContextId context) override { return inner_.new_tab_in_context(url, options, context); }
  Result<ContextId> adopt_browser_context(const std::string& id) override { return inner_.adopt_browser_context(id); }
  Status fulfill_request(TabId tab, const std::string& request_id, std::uint16_t status, const std::optional<std::vector<std::uint8_t>>& body, const std::optional<Json>& headers) override { return inner_.fulfill_request(tab, request_id, status, body, headers); }
  Status continue_request(TabId tab, const std::string& request_id) override { return inner_.continue_request(tab, request_id); }
  Status modify_response(TabId tab, const std::string& request_id, std::uint16_t status, const std::optional<std::vector<std::uint8_t>>& body, const std::optional<Json>& headers) override { return inner_.modify_response(tab, request_id, status, body, headers); }
  Status abort_request(TabId tab, const std::string& request_id) override { return inner_.abort_request(tab, request_id); }

 private:
  void note(std::string action) {
    std::lock_guard lock(mu_);
    actions_.push_back(std::move(action));
  }

  mutable std::mutex mu_;
  std::vector<std::string> scripts_;
  std::vector<std::string> actions_;
  std::vector<std::string> formats_;
  MockEngine inner_;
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
