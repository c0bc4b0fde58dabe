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
#include "engine/forwarding_engine.h"
#include "engines/mock/mock_engine.h"
#include "json/base64.h"
#include "json/json.h"
#include "tools/kernel_fixture.h"

namespace quillet::testing {

// Operations overridden here are recorded first and then either answered from the public fields or
// passed to the owned in-memory engine. Recording first means that a refused or failed operation
// still shows up in calls(). The mutex covers the call list and the dialog state, but not the
// other answer fields, which is why those must be set up early.
class SpyEngine final : public ForwardingEngine {
 public:
  // Base classes are built before members, so mock_ does not exist yet at this point. The base
  // constructor may hold on to the reference but must not call through it.
  SpyEngine() : ForwardingEngine(mock_) {}

  // --- Answers; set before the engine is shared with other threads. ---
  // When set, the override and interception operations succeed here instead
  // of being refused by the in-memory engine.
  bool accept_overrides = false;
  // Returned unchanged for whichever tab is asked about; settling a request does not remove it
  // from here.
  std::vector<Json> paused;
  // Both an answer and a state: a successful accept or dismiss clears it, so the next
  // pending_dialog reports none.
  std::optional<PendingDialog> dialog;
  // While set, accepting and dismissing both fail with this error and the dialog stays pending.
  std::optional<EngineError> dialog_error;
  // The outer optional decides whether print_pdf answers here at all; the Result inside may be a
  // document or an error. It is copied out on each call, so it stays in force until a test changes
  // it.
  std::optional<Result<std::vector<std::uint8_t>>> pdf_answer;

  // Each recorded operation as {"op": name, ...its arguments}.
  std::vector<Json> calls() const {
    // The list is copied under the lock, so a caller can walk its snapshot while other threads go
    // on recording.
    std::lock_guard lock(mu_);
    return calls_;
  }
  // Calls made directly on this engine bypass the overrides and leave no record, which suits setup
  // and checks.
  MockEngine& inner() { return mock_; }

  // --- Recorded operations ---
  Result<Json> evaluate(TabId tab, const std::string& expression) override {
    record({{"op", "evaluate"}, {"tab", tab}, {"script", expression}});
    return ForwardingEngine::evaluate(tab, expression);
  }
  Result<Json> evaluate_xpath(TabId tab, const std::string& expression) override {
    record({{"op", "evaluate_xpath"}, {"tab", tab}, {"expr", expression}});
    return ForwardingEngine::evaluate_xpath(tab, expression);
  }
  Status inject_css(TabId tab, const std::string& css) override {
    record({{"op", "inject_css"}, {"tab", tab}, {"css", css}});
    return ForwardingEngine::inject_css(tab, css);
  }
  Status set_cookie(TabId tab, const Cookie& cookie) override {
    record({{"op", "set_cookie"}, {"tab", tab}, {"cookie", cookie.serialize_value()}});
    return ForwardingEngine::set_cookie(tab, cookie);
  }
  Status delete_cookies(TabId tab, const std::optional<std::string>& domain,
                        const std::optional<std::string>& name) override {
    // A filter that was not given is recorded as null, which keeps it distinct from an empty
    // string.
    record(
        {{"op", "delete_cookies"}, {"tab", tab}, {"domain", maybe(domain)}, {"name", maybe(name)}});
    return ForwardingEngine::delete_cookies(tab, domain, name);
  }
  Status block_urls(TabId tab, const std::vector<std::string>& patterns, bool enabled) override {
    // Blocking and the interception switch below are forwarded whatever accept_overrides says, so
    // their status comes from the in-memory engine.
    record({{"op", "block_urls"}, {"tab", tab}, {"patterns", patterns}, {"enabled", enabled}});
    return ForwardingEngine::block_urls(tab, patterns, enabled);
  }
  Status set_interception(TabId tab, const std::vector<std::string>& patterns,
                          bool enabled) override {
    record(
        {{"op", "set_interception"}, {"tab", tab}, {"patterns", patterns}, {"enabled", enabled}});
    return ForwardingEngine::set_interception(tab, patterns, enabled);
  }
  Status set_basic_auth(TabId tab, const std::string& user, const std::string& password) override {
    record({{"op", "set_basic_auth"}, {"tab", tab}, {"user", user}, {"password", password}});
    // The flag is looked at only after recording, so tests can check the arguments with either
    // setting.
    return accept_overrides ? ok_status() : ForwardingEngine::set_basic_auth(tab, user, password);
  }
  Status set_touch_emulation(TabId tab, bool enabled) override {
    record({{"op", "set_touch_emulation"}, {"tab", tab}, {"enabled", enabled}});
    return accept_overrides ? ok_status() : ForwardingEngine::set_touch_emulation(tab, enabled);
  }
  Status set_geolocation(TabId tab, double latitude, double longitude, double accuracy) override {
    record({{"op", "set_geolocation"},
            {"tab", tab},
            {"latitude", latitude},
            {"longitude", longitude},
            {"accuracy", accuracy}});
    return accept_overrides ? ok_status()
                            : ForwardingEngine::set_geolocation(tab, latitude, longitude, accuracy);
  }
  Status set_timezone(TabId tab, const std::string& timezone_id) override {
    record({{"op", "set_timezone"}, {"tab", tab}, {"timezone_id", timezone_id}});
    return accept_overrides ? ok_status() : ForwardingEngine::set_timezone(tab, timezone_id);
  }
  std::vector<Json> pending_requests(TabId tab) override {
    record({{"op", "pending_requests"}, {"tab", tab}});
    return paused;
  }
  Status fulfill_request(TabId tab, const std::string& request_id, std::uint16_t status,
                         const std::optional<std::vector<std::uint8_t>>& body,
                         const std::optional<Json>& headers) override {
    // Fulfilling and modifying take the same arguments, so settled() builds both records and only
    // "op" tells them apart.
    record(settled("fulfill_request", tab, request_id, status, body, headers));
    return accept_overrides
               ? ok_status()
               : ForwardingEngine::fulfill_request(tab, request_id, status, body, headers);
  }
  Status modify_response(TabId tab, const std::string& request_id, std::uint16_t status,
                         const std::optional<std::vector<std::uint8_t>>& body,
                         const std::optional<Json>& headers) override {
    record(settled("modify_response", tab, request_id, status, body, headers));
    return accept_overrides
               ? ok_status()
               : ForwardingEngine::modify_response(tab, request_id, status, body, headers);
  }
  Status continue_request(TabId tab, const std::string& request_id) override {
    record({{"op", "continue_request"}, {"tab", tab}, {"request_id", request_id}});
    return accept_overrides ? ok_status() : ForwardingEngine::continue_request(tab, request_id);
  }
  Status abort_request(TabId tab, const std::string& request_id) override {
    record({{"op", "abort_request"}, {"tab", tab}, {"request_id", request_id}});
    return accept_overrides ? ok_status() : ForwardingEngine::abort_request(tab, request_id);
  }
  std::optional<PendingDialog> pending_dialog(TabId tab) override {
    // record() takes the mutex itself and releases it before returning. It has to run before the
    // lock below, since std::mutex is not recursive and locking it twice on one thread would be
    // undefined behaviour.
    record({{"op", "pending_dialog"}, {"tab", tab}});
    std::lock_guard lock(mu_);
    return dialog;
  }
  // The interface's own answer, read from the dialog above.
  std::optional<EngineError> page_unreadable(TabId tab) override {
    // The qualified name skips any forwarding of this operation to the in-memory engine. Unlike
    // its neighbours, this override makes no record of its own.
    return Engine::page_unreadable(tab);
  }
  Status accept_dialog(TabId tab, const std::optional<std::string>& prompt_text) override {
    record({{"op", "accept_dialog"}, {"tab", tab}, {"prompt_text", maybe(prompt_text)}});
    // Neither accepting nor dismissing reaches the in-memory engine; the outcome depends on
    // dialog_error alone, even when no dialog is pending.
    return answer_dialog();
  }
  Status dismiss_dialog(TabId tab) override {
    record({{"op", "dismiss_dialog"}, {"tab", tab}});
    return answer_dialog();
  }
  Result<std::vector<std::uint8_t>> print_pdf(TabId tab) override {
    record({{"op", "print_pdf"}, {"tab", tab}});
    if (pdf_answer) return *pdf_answer;
    return ForwardingEngine::print_pdf(tab);
  }
  std::vector<PageEvent> take_events(TabId tab) override {
    record({{"op", "take_events"}, {"tab", tab}});
    return ForwardingEngine::take_events(tab);
  }

 private:
  static Json maybe(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
  }
  static Json settled(std::string_view op, TabId tab, const std::string& request_id,
                      std::uint16_t status, const std::optional<std::vector<std::uint8_t>>& body,
                      const std::optional<Json>& headers) {
    Json call = {{"op", op}, {"tab", tab}, {"request_id", request_id}, {"status", status}};
    // The body as base64, so that any bytes compare and print.
    call["body"] = body ? Json(base64::encode(body->data(), body->size())) : Json(nullptr);
    call["headers"] = headers ? *headers : Json(nullptr);
    return call;
  }
  // Takes the call by value so that the JSON is built before the lock is held and only moved in
  // under it.
  void record(Json call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }
  Status answer_dialog() {
    std::lock_guard lock(mu_);
    // The early return leaves the dialog in place, so a test can see that a failed answer did not
    // close it.
    if (dialog_error) return *dialog_error;
    dialog.reset();
    return ok_status();
  }

  // Mutable because calls() is const and still has to lock.
  mutable std::mutex mu_;
  std::vector<Json> calls_;
  MockEngine mock_;
};

// A kernel over a SpyEngine; `call` goes through Kernel::tool_call.
class SpyTest : public KernelTest<SpyEngine> {
 protected:
  // The recorded calls of one operation, in order.
  std::vector<Json> calls_of(std::string_view op) const {
    std::vector<Json> out;
    // The loop runs over the copy that calls() returns. Each record carries "op", so the lookup
    // below finds a key every time; after two saves, for instance, calls_of("print_pdf") holds two
    // entries.
    for (const Json& c : engine_->calls()) {
      if (c["op"] == op) out.push_back(c);
    }
    return out;
  }
};

}  // namespace quillet::testing
