// The headless browser that the DevTools cases of one test program share.
//
// `SharedBrowser::get()` launches it when a case first asks (and again when the
// last one died), so a run that selects no browser case starts none; it ends
// once the program's tests are done. A case drives it through an engine of its
// own, connected for that case, and calls `clean()` when it is done: every page
// but the blank one the browser opened at its start is closed (with any dialog
// still open on it), every browser context but the default one is disposed
// with its pages, the default context's cookies are cleared, and granted
// permissions and the download behaviour are reset. Emulation, blocked URLs,
// interception and screencasts belong to a page's session and go with its page.
// Site storage stays with its origin, so the fixtures serve each case from a
// server on a port of its own.
//
// Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "cdp/client.h"
#include "cdp/launcher.h"
#include "json/json.h"

namespace quillet::testing {

class SharedBrowser {
 public:
  // The window of the launched browser; the page fixtures emulate this size too.
  static constexpr discovery::WindowSize kWindow{1000, 700};

  // The running browser, launched when there is none or the last one died.
  // Null when no browser could be launched, with the reason in `error`.
  static SharedBrowser* get(std::string& error) {
    auto& current = instance();
    if (current && !current->alive()) current.reset();
    if (current) return current.get();
    auto exe = discovery::find_chromium();
    if (!exe) {
      error =
          "no Chromium-family browser found: install Debian's chromium package "
          "(/usr/bin/chromium) or set CHROME_PATH";
      return nullptr;
    }
    auto launched = discovery::launch_and_discover(*exe, kWindow, false, 0);
    // On a machine starved by other test runs a start can outlast the
    // launcher's patience; these cases are not about launching, so the browser
    // gets a second go (the launch's own tests keep theirs to one).
    if (!launched.ok()) launched = discovery::launch_and_discover(*exe, kWindow, false, 0);
    if (!launched.ok()) {
      error = "launching " + exe->string() + ": " + launched.error().display();
      return nullptr;
    }
    auto client = CdpClient::connect(launched->ws_url, launched->timeout_ms);
    if (!client.ok()) {
      error = "connecting to the launched browser: " + client.error().display();
      return nullptr;
    }
    current.reset(new SharedBrowser(std::move(launched).value(), std::move(client).value()));
    return current.get();
  }

  const std::string& ws_url() const { return launched_.ws_url; }
  std::uint16_t port() const { return launched_.process->port(); }
  std::uint64_t timeout_ms() const { return launched_.timeout_ms; }

  // Puts the browser back as launched (see the top of this file) and waits
  // until it shows no page but the kept blank one.
  ::testing::AssertionResult clean() {
    auto contexts = call("Target.getBrowserContexts");
    if (!contexts.ok()) return failure("Target.getBrowserContexts", contexts.error());
    std::set<std::string> extra_contexts;
    for (const Json& id : (*contexts)["result"].value("browserContextIds", Json::array()))
      if (id.is_string()) extra_contexts.insert(id.get<std::string>());
    for (const std::string& id : extra_contexts) {
      auto disposed = call("Target.disposeBrowserContext", Json{{"browserContextId", id}});
      if (!disposed.ok()) return failure("Target.disposeBrowserContext", disposed.error());
    }
    auto pages = other_pages(extra_contexts);
    if (!pages.ok()) return failure("Target.getTargets", pages.error());
    for (const std::string& target : *pages) {
      // A page may be gone already (a popup closing itself): not a failure.
      (void)call("Target.closeTarget", Json{{"targetId", target}});
    }
    for (const auto& [method, params] : {
             std::pair<const char*, Json>{"Storage.clearCookies", Json::object()},
             {"Browser.resetPermissions", Json::object()},
             {"Browser.setDownloadBehavior", Json{{"behavior", "default"}}},
         }) {
      auto done = call(method, params);
      if (!done.ok()) return failure(method, done.error());
    }
    // Closing answers before the page is gone; the next case's engine must not
    // find it and take it for the user's.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      auto left = other_pages(extra_contexts);
      if (!left.ok()) return failure("Target.getTargets", left.error());
      if (left->empty()) return ::testing::AssertionSuccess();
      if (std::chrono::steady_clock::now() >= deadline) {
        return ::testing::AssertionFailure()
               << left->size() << " page(s) still open 10 s after Target.closeTarget";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Ends the browser, if one runs.
  static void end() { instance().reset(); }

 private:
  SharedBrowser(discovery::LaunchedBrowser launched, std::unique_ptr<CdpClient> client)
      : launched_(std::move(launched)), client_(std::move(client)) {}

  static std::unique_ptr<SharedBrowser>& instance() {
    static std::unique_ptr<SharedBrowser> current;
    return current;
  }

  bool alive() const { return !launched_.process->has_exited() && !client_->connection_lost(); }

  // Cleaning is not under test: its commands get the patience of a starved
  // machine (the first clearing of cookies loads the profile's store).
  Result<Json> call(const std::string& method, Json params = Json::object()) {
    return client_->call_with_timeout(std::nullopt, method, std::move(params), 30000);
  }

  // The pages to close: all but the kept blank page, leaving out those of
  // `ending_contexts` (disposed, so their pages are closing already).
  Result<std::vector<std::string>> other_pages(const std::set<std::string>& ending_contexts) {
    auto targets = call("Target.getTargets");
    if (!targets.ok()) return std::move(targets).error();
    std::vector<std::string> out;
    bool kept_seen = false;
    std::optional<std::string> blank;
    for (const Json& info : (*targets)["result"].value("targetInfos", Json::array())) {
      if (info.value("type", "") != "page") continue;
      const std::string id = info.value("targetId", "");
      if (ending_contexts.count(info.value("browserContextId", "")) != 0) {
        out.push_back(id);
        continue;
      }
      if (id == kept_page_) {
        kept_seen = true;
        continue;
      }
      if (!blank && info.value("url", "") == "about:blank") {
        blank = id;
        continue;
      }
      out.push_back(id);
    }
    // The blank page of the start, or the first blank page once that one is gone.
    if (!kept_seen) {
      if (blank) kept_page_ = *blank;
    } else if (blank) {
      out.push_back(*blank);
    }
    return out;
  }

  static ::testing::AssertionResult failure(const std::string& what, const EngineError& error) {
    return ::testing::AssertionFailure()
           << "cleaning the shared browser: " << what << ": " << error.display();
  }

  discovery::LaunchedBrowser launched_;
  std::unique_ptr<CdpClient> client_;
  std::string kept_page_;
};

// Ends the shared browser once the program's tests are done, before the
// process exits (so no browser outlives a run, and no leak is reported).
class SharedBrowserEnd : public ::testing::Environment {
 public:
  void TearDown() override { SharedBrowser::end(); }
};
inline ::testing::Environment* const kSharedBrowserEnd =
    ::testing::AddGlobalTestEnvironment(new SharedBrowserEnd);

}  // namespace quillet::testing
