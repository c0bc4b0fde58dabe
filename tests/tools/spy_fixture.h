// A kernel over an engine that forwards to the in-memory engine but records
// the arguments of the operations the cookie, scripting, network, device and
// dialog tools hand on, and can be told to answer some of them itself: paused
// requests, a pending dialog, success for overrides the in-memory engine
// lacks, a failing dialog answer, a PDF document of the test's choice.
#pragma once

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
#include "json/base64.h"
#include "json/json.h"

namespace quillet::testing {

class SpyEngine final : public Engine {
 public:
  // --- Answers; set before the engine is shared with other threads. ---
  // When set, the override and interception operations succeed here instead
  // of being refused by the in-memory engine.
  bool accept_overrides = false;
  std::vector<Json> paused;
  std::optional<PendingDialog> dialog;
  std::optional<EngineError> dialog_error;
  std::optional<Result<std::vector<std::uint8_t>>> pdf_answer;

  // Each recorded operation as {"op": name, ...its arguments}.
  std::vector<Json> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  MockEngine& inner() { return inner_; }

  std::string_view name() const override { return inner_.name(); }

  // --- Recorded operations ---
  Result<Json> evaluate(TabId tab, const std::string& expression) override {
    record({{"op", "evaluate"}, {"tab", tab}, {"script", expression}});
    return inner_.evaluate(tab, expression);
  }
  Result<Json> evaluate_xpath(TabId tab, const std::string& expression) override {
    record({{"op", "evaluate_xpath"}, {"tab", tab}, {"expr", expression}});
    return inner_.evaluate_xpath(tab, expression);
  }
  Status inject_css(TabId tab, const std::string& css) override {
    record({{"op", "inject_css"}, {"tab", tab}, {"css", css}});
    return inner_.inject_css(tab, css);
  }
  Status set_cookie(TabId tab, const Cookie& cookie) override {
    record({{"op", "set_cookie"}, {"tab", tab}, {"cookie", cookie.serialize_value()}});
    return inner_.set_cookie(tab, cookie);
  }
  Status delete_cookies(TabId tab, const std::optional<std::string>& domain,
                        const std::optional<std::string>& name) override {
    record({{"op", "delete_cookies"}, {"tab", tab}, {"domain", maybe(domain)}, {"name", maybe(name)}});
    return inner_.delete_cookies(tab, domain, name);
  }
  Status block_urls(TabId tab, const std::vector<std::string>& patterns, bool enabled) override {
    record({{"op", "block_urls"}, {"tab", tab}, {"patterns", patterns}, {"enabled", enabled}});
    return inner_.block_urls(tab, patterns, enabled);
  }
  Status set_interception(TabId tab, const std::vector<std::string>& patterns, bool enabled) override {
    record({{"op", "set_interception"}, {"tab", tab}, {"patterns", patterns}, {"enabled", enabled}});
    return inner_.set_interception(tab, patterns, enabled);
  }
  Status set_basic_auth(TabId tab, const std::string& user, const std::string& password) override {
    record({{"op", "set_basic_auth"}, {"tab", tab}, {"user", user}, {"password", password}});
    return accept_overrides ? ok_status() : inner_.set_basic_auth(tab, user, password);
  }
  Status set_touch_emulation(TabId tab, bool enabled) override {
    record({{"op", "set_touch_emulation"}, {"tab", tab}, {"enabled", enabled}});
    return accept_overrides ? ok_status() : inner_.set_touch_emulation(tab, enabled);
  }
  Status set_geolocation(TabId tab, double latitude, double longitude, double accuracy) override {
    record({{"op", "set_geolocation"},
            {"tab", tab},
            {"latitude", latitude},
            {"longitude", longitude},
            {"accuracy", accuracy}});
    return accept_overrides ? ok_status() : inner_.set_geolocation(tab, latitude, longitude, accuracy);
  }
  Status set_timezone(TabId tab, const std::string& timezone_id) override {
    record({{"op", "set_timezone"}, {"tab", tab}, {"timezone_id", timezone_id}});
    return accept_overrides ? ok_status() : inner_.set_timezone(tab, timezone_id);
  }
  std::vector<Json> pending_requests(TabId tab) override {
    record({{"op", "pending_requests"}, {"tab", tab}});
    return paused;
  }
  Status fulfill_request(TabId tab, const std::string& request_id, std::uint16_t status,
                         const std::optional<std::vector<std::uint8_t>>& body,
                         const std::optional<Json>& headers) override {
    record(settled("fulfill_request", tab, request_id, status, body, headers));
    return accept_overrides ? ok_status() : inner_.fulfill_request(tab, request_id, status, body, headers);
  }
  Status modify_response(TabId tab, const std::string& request_id, std::uint16_t status,
                         const std::optional<std::vector<std::uint8_t>>& body,
                         const std::optional<Json>& headers) override {
    record(settled("modify_response", tab, request_id, status, body, headers));
    return accept_overrides ? ok_status() : inner_.modify_response(tab, request_id, status, body, headers);
  }
  Status continue_request(TabId tab, const std::string& request_id) override {
    record({{"op", "continue_request"}, {"tab", tab}, {"request_id", request_id}});
    return accept_overrides ? ok_status() : inner_.continue_request(tab, request_id);
  }
  Status abort_request(TabId tab, const std::string& request_id) override {
    record({{"op", "abort_request"}, {"tab", tab}, {"request_id", request_id}});
    return accept_overrides ? ok_status() : inner_.abort_request(tab, request_id);
  }
  std::optional<PendingDialog> pending_dialog(TabId tab) override {
    record({{"op", "pending_dialog"}, {"tab", tab}});
    std::lock_guard lock(mu_);
    return dialog;
  }
  Status accept_dialog(TabId tab, const std::optional<std::string>& prompt_text) override {
    record({{"op", "accept_dialog"}, {"tab", tab}, {"prompt_text", maybe(prompt_text)}});
    return answer_dialog();
  }
  Status dismiss_dialog(TabId tab) override {
    record({{"op", "dismiss_dialog"}, {"tab", tab}});
    return answer_dialog();
  }
  Result<std::vector<std::uint8_t>> print_pdf(TabId tab) override {
    record({{"op", "print_pdf"}, {"tab", tab}});
    if (pdf_answer) return *pdf_answer;
    return inner_.print_pdf(tab);
  }
  std::vector<PageEvent> take_events(TabId tab) override {
    record({{"op", "take_events"}, {"tab", tab}});
    return inner_.take_events(tab);
  }

  // --- Forwarded unchanged ---
  Result<TabId> new_tab(const std::string& url, const TabOptions& options) override { return inner_.new_tab(url, options); }
  Status close_tab(TabId tab) override { return inner_.close_tab(tab); }
  std::vector<TabInfo> list_tabs() override { return inner_.list_tabs(); }
  Status switch_tab(TabId tab) override { return inner_.switch_tab(tab); }
  std::optional<TabId> active_tab() override { return inner_.active_tab(); }
  Result<TabId> new_window(const std::string& url, const TabOptions& options) override { return inner_.new_window(url, options); }
  Status navigate(TabId tab, const std::string& url) override { return inner_.navigate(tab, url); }
  Status go_back(TabId tab) override { return inner_.go_back(tab); }
  Status go_forward(TabId tab) override { return inner_.go_forward(tab); }
  Status reload(TabId tab) override { return inner_.reload(tab); }
  Status stop_loading(TabId tab) override { return inner_.stop_loading(tab); }
  Result<Snapshot> snapshot(TabId tab) override { return inner_.snapshot(tab); }
  Result<std::string> page_text(TabId tab) override { return inner_.page_text(tab); }
  Result<std::string> page_html(TabId tab) override { return inner_.page_html(tab); }
  Result<std::vector<Link>> extract_links(TabId tab) override { return inner_.extract_links(tab); }
  Result<std::vector<Image>> extract_images(TabId tab) override { return inner_.extract_images(tab); }
  Result<std::vector<std::vector<std::string>>> extract_table(TabId tab) override { return inner_.extract_table(tab); }
  Status click(TabId tab, const ElementRef& target) override { return inner_.click(tab, target); }
  Status fill(TabId tab, const ElementRef& target, const std::string& value) override { return inner_.fill(tab, target, value); }
  Status select_option(TabId tab, const ElementRef& target, const std::string& value) override { return inner_.select_option(tab, target, value); }
  Status set_checked(TabId tab, const ElementRef& target, bool checked) override { return inner_.set_checked(tab, target, checked); }
  Status upload_files(TabId tab, const ElementRef& target, const std::vector<std::string>& paths) override { return inner_.upload_files(tab, target, paths); }
  Status dispatch_input(TabId tab, const InputEvent& event) override { return inner_.dispatch_input(tab, event); }
  Status set_viewport(TabId tab, const Viewport& viewport) override { return inner_.set_viewport(tab, viewport); }
  Result<RgbaImage> capture_rgba(TabId tab) override { return inner_.capture_rgba(tab); }
  std::optional<ViewHandle> view_handle(TabId tab) override { return inner_.view_handle(tab); }
  Result<ViewFrame> capture_view_frame(TabId tab) override { return inner_.capture_view_frame(tab); }
  Result<EncodedImage> capture_encoded(TabId tab, const std::string& format) override { return inner_.capture_encoded(tab, format); }
  Result<std::string> title(TabId tab) override { return inner_.title(tab); }
  Result<std::string> url(TabId tab) override { return inner_.url(tab); }
  Result<std::vector<Cookie>> get_cookies(TabId tab, const std::optional<std::string>& domain) override { return inner_.get_cookies(tab, domain); }
  Result<std::optional<std::string>> storage_get(TabId tab, const std::string& key) override { return inner_.storage_get(tab, key); }
  Status storage_set(TabId tab, const std::string& key, const std::string& value) override { return inner_.storage_set(tab, key, value); }
  Result<std::unordered_map<std::string, std::string>> storage_all(TabId tab) override { return inner_.storage_all(tab); }
  Status storage_clear(TabId tab) override { return inner_.storage_clear(tab); }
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
  Result<std::vector<HistoryEntry>> history(TabId tab) override { return inner_.history(tab); }
  Result<Json> accessibility_tree(TabId tab) override { return inner_.accessibility_tree(tab); }
  Result<ContextId> create_browser_context() override { return inner_.create_browser_context(); }
  Status dispose_browser_context(ContextId context) override { return inner_.dispose_browser_context(context); }
  Result<TabId> new_tab_in_context(const std::string& url, const TabOptions& options, ContextId context) override { return inner_.new_tab_in_context(url, options, context); }
  Result<ContextId> adopt_browser_context(const std::string& id) override { return inner_.adopt_browser_context(id); }

 private:
  static Json maybe(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }
  static Json settled(std::string_view op, TabId tab, const std::string& request_id, std::uint16_t status,
                      const std::optional<std::vector<std::uint8_t>>& body, const std::optional<Json>& headers) {
    Json call = {{"op", op}, {"tab", tab}, {"request_id", request_id}, {"status", status}};
    // The body as base64, so that any bytes compare and print.
    call["body"] = body ? Json(base64::encode(body->data(), body->size())) : Json(nullptr);
    call["headers"] = headers ? *headers : Json(nullptr);
    return call;
  }
  void record(Json call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }
  Status answer_dialog() {
    std::lock_guard lock(mu_);
    if (dialog_error) return *dialog_error;
    dialog.reset();
    return ok_status();
  }

  mutable std::mutex mu_;
  std::vector<Json> calls_;
  MockEngine inner_;
};

// A kernel over a SpyEngine; `call` goes through Kernel::tool_call.
class SpyTest : public ::testing::Test {
 protected:
  SpyTest() {
    auto spy = std::make_unique<SpyEngine>();
    engine_ = spy.get();
    kernel_ = std::make_unique<Kernel>(std::move(spy), Config{});
  }

  Result<Json> call(std::string_view tool, const Json& params = Json::object()) {
    return kernel_->tool_call(tool, params);
  }
  Result<Json> call_text(std::string_view tool, std::string_view params_text) {
    Result<Json> params = json::parse(params_text);
    EXPECT_TRUE(params.ok()) << params_text;
    return call(tool, params.ok() ? params.value() : Json::object());
  }
  TabId open(const std::string& url) {
    TabOptions options;
    options.activate = true;
    Result<TabId> tab = engine_->inner().new_tab(url, options);
    EXPECT_TRUE(tab.ok());
    return tab.ok() ? tab.value() : 0;
  }
  // The recorded calls of one operation, in order.
  std::vector<Json> calls_of(std::string_view op) const {
    std::vector<Json> out;
    for (const Json& c : engine_->calls()) {
      if (c["op"] == op) out.push_back(c);
    }
    return out;
  }

  SpyEngine& engine() { return *engine_; }
  Kernel& kernel() { return *kernel_; }

  SpyEngine* engine_ = nullptr;
  std::unique_ptr<Kernel> kernel_;
};

// Answers compared as written, so 100.0 and 100 differ and key order shows.
inline void expect_written(const Result<Json>& r, std::string_view written) {
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(json::write(r.value()), written);
}

}  // namespace quillet::testing
