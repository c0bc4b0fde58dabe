// A test engine: the in-memory engine behind a forwarding layer whose few
// hooked operations can be told to fail or to answer differently, and which
// counts the calls the kernel's tab opening makes.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "engine/forwarding_engine.h"
#include "engines/mock/mock_engine.h"

namespace quillet::testing {

struct EngineScript {
  std::string name = "mock";
  std::optional<Capabilities> capabilities;
  bool fail_snapshot = false;
  bool fail_new_tab = false;
  bool fail_delete_cookies = false;
  std::string refuse_cookie;              // set_cookie fails for this name
  std::optional<ContextId> adopt_answer;  // none: adoption fails
  int create_context_failures = 0;        // failures before a success; -1: always
  ContextId created_context = 0;          // 0: new_tab_in_context uses the default context
};

class TestEngine final : public ForwardingEngine {
 public:
  explicit TestEngine(EngineScript script) : ForwardingEngine(mock_), script_(std::move(script)) {}

  std::atomic<int> adopt_calls{0};
  std::atomic<int> create_context_calls{0};
  std::atomic<int> new_tab_calls{0};
  std::atomic<int> new_tab_in_context_calls{0};
  std::atomic<ContextId> last_context{0};
  // Once set, the engine reports a lost browser connection; with
  // lose_on_evaluate an evaluation loses it and fails the way the DevTools
  // engine's does.
  std::atomic<bool> lost{false};
  std::atomic<bool> lose_on_evaluate{false};

  static EngineError lost_error() {
    return err(ErrorKind::Navigation, "browser connection lost (cdp reader closed)");
  }
  std::optional<EngineError> connection_error() override {
    if (lost.load()) return lost_error();
    return std::nullopt;
  }
  Result<Json> evaluate(TabId tab, const std::string& expression) override {
    if (lose_on_evaluate.load()) lost = true;
    if (lost.load()) return lost_error();
    return ForwardingEngine::evaluate(tab, expression);
  }

  std::string_view name() const override { return script_.name; }
  Capabilities capabilities() const override {
    return script_.capabilities ? *script_.capabilities : ForwardingEngine::capabilities();
  }
  Result<TabId> new_tab(const std::string& url, const TabOptions& options) override {
    ++new_tab_calls;
    if (script_.fail_new_tab) return err(ErrorKind::Navigation, "cannot open " + url);
    return ForwardingEngine::new_tab(url, options);
  }
  Result<TabId> new_tab_in_context(const std::string& url, const TabOptions& options,
                                   ContextId context) override {
    ++new_tab_in_context_calls;
    last_context = context;
    // The in-memory engine has no contexts; its default context stands in.
    return ForwardingEngine::new_tab_in_context(url, options, 0);
  }
  Result<ContextId> create_browser_context() override {
    const int n = create_context_calls++;
    if (script_.create_context_failures < 0 || n < script_.create_context_failures) {
      return err(ErrorKind::Unsupported, "no contexts");
    }
    return script_.created_context;
  }
  Result<ContextId> adopt_browser_context(const std::string& id) override {
    ++adopt_calls;
    if (!script_.adopt_answer) return err(ErrorKind::Unsupported, "cannot adopt " + id);
    return *script_.adopt_answer;
  }
  Result<Snapshot> snapshot(TabId tab) override {
    if (script_.fail_snapshot) return err(ErrorKind::Snapshot, "no snapshot");
    return ForwardingEngine::snapshot(tab);
  }
  Status set_cookie(TabId tab, const Cookie& cookie) override {
    if (!script_.refuse_cookie.empty() && cookie.name == script_.refuse_cookie) {
      return err(ErrorKind::InvalidArgument, "refused");
    }
    return ForwardingEngine::set_cookie(tab, cookie);
  }
  Status delete_cookies(TabId tab, const std::optional<std::string>& domain,
                        const std::optional<std::string>& name) override {
    if (script_.fail_delete_cookies) return err(ErrorKind::Internal, "cookie store broken");
    return ForwardingEngine::delete_cookies(tab, domain, name);
  }

 private:
  EngineScript script_;
  MockEngine mock_;
};

}  // namespace quillet::testing
