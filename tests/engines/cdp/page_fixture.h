// Test support for the DevTools engine's page operations: the program's shared
// headless browser (shared_browser.h), and pages served to it from 127.0.0.1.
//
// `PageServer` answers GET requests for the paths it was given (anything else
// is 404; a query is ignored; paths beginning "/slow" answer after 400 ms;
// those beginning "/stream" send their page and then hold the connection open,
// so that its parse never ends) on its own port, so two servers are two
// origins. `PageTest` gives each case an
// engine of its own, connected to the shared browser (the case fails with a
// clear message when no browser is installed), and a page server of its own;
// it opens pages in new tabs, waiting until they have loaded. When the case
// ends the engine is released and the browser cleaned, so no tab, dialog,
// context or cookie of one case reaches the next. A case that ends the engine
// itself (`engine_.reset()`) may.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "cdp/launcher.h"
#include "config/config.h"
#include "engines/cdp/cdp_engine.h"
#include "engines/cdp/shared_browser.h"
#include "json/json.h"

namespace quillet::testing {

class PageServer {
 public:
  PageServer();
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  void put(const std::string& path, std::string body);
  std::string url(const std::string& path) const;

 private:
  // The socket work lives in page_server.cpp, so that the test files that
  // use a server do not each compile the networking library.
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class PageTest : public ::testing::Test {
 protected:
  // Smallest allowed: keeps the tests that wait for a time-out short.
  static constexpr std::uint64_t kActionabilityMs = 1000;

  void SetUp() override {
    std::string error;
    browser_ = SharedBrowser::get(error);
    ASSERT_NE(browser_, nullptr) << error;
    Config config;
    config.engine = "chromium";
    config.actionability_timeout_ms = kActionabilityMs;
    config.viewport = Viewport{SharedBrowser::kWindow.width, SharedBrowser::kWindow.height, 1.0};
    auto engine = CdpEngine::connect(browser_->ws_url(), config, browser_->timeout_ms());
    ASSERT_TRUE(engine.ok()) << "connecting to " << browser_->ws_url() << ": "
                             << engine.error().display();
    engine_ = std::move(engine).value();
  }

  void TearDown() override {
    engine_.reset();
    if (browser_) {
      EXPECT_TRUE(browser_->clean());
    }
  }

  // Serves `html` and opens it in a new tab; answers once the page has loaded.
  TabId open(const std::string& html) { return open_on(server_, html); }
  TabId open_on(PageServer& server, const std::string& html) {
    const std::string path = "/page" + std::to_string(++pages_) + ".html";
    server.put(path, html);
    auto tab = engine_->new_tab(server.url(path), TabOptions{});
    EXPECT_TRUE(tab.ok()) << tab.error().display();
    if (!tab.ok()) return 0;
    // Loading is not what the cases test: a large page on a starved machine
    // takes seconds.
    EXPECT_TRUE(wait_for(*tab,
                         "document.readyState==='complete'&&location.href===" +
                             json::write(Json(server.url(path))),
                         std::chrono::seconds(30)))
        << "page did not load";
    return *tab;
  }

  // Serves `html` and loads it in `tab` in place of its page; answers once
  // it has loaded. The rows of a table each get a document of their own
  // this way without a tab each: every tab costs the browser a renderer
  // process, which made most of these suites' time.
  void load(TabId tab, const std::string& html) {
    const std::string path = "/page" + std::to_string(++pages_) + ".html";
    server_.put(path, html);
    auto done = engine_->navigate(tab, server_.url(path));
    EXPECT_TRUE(done.ok()) << done.error().display();
    EXPECT_TRUE(wait_for(tab,
                         "document.readyState==='complete'&&location.href===" +
                             json::write(Json(server_.url(path))),
                         std::chrono::seconds(30)))
        << "page did not load";
  }

  Json eval(TabId tab, const std::string& expression) {
    auto value = engine_->evaluate(tab, expression);
    EXPECT_TRUE(value.ok()) << expression << ": " << value.error().display();
    return value.ok() ? *value : Json();
  }

  // Evaluates `expression` until it gives true (at most `limit`).
  bool wait_for(TabId tab, const std::string& expression,
                std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      auto value = engine_->evaluate(tab, expression);
      if (value.ok() && value->is_boolean() && value->get<bool>()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  static ElementRef letter(const std::string& id) {
    return ElementRef{ElementRefKind::Snapshot, id};
  }

  PageServer server_;
  SharedBrowser* browser_ = nullptr;
  std::unique_ptr<CdpEngine> engine_;
  int pages_ = 0;
};

}  // namespace quillet::testing
