// Test support for the DevTools engine's page operations: the program's shared
// headless browser (shared_browser.h), and pages served to it from 127.0.0.1.
//
// `PageServer` answers GET requests for the paths it was given (anything else
// is 404; a query is ignored; paths beginning "/slow" answer after 400 ms) on
// its own port, so two servers are two origins. `PageTest` gives each case an
// engine of its own, connected to the shared browser (the case fails with a
// clear message when no browser is installed), and a page server of its own;
// it opens pages in new tabs, waiting until they have loaded. When the case
// ends the engine is released and the browser cleaned, so no tab, dialog,
// context or cookie of one case reaches the next. A case that ends the engine
// itself (`engine_.reset()`) may.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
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
  PageServer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~PageServer() {
    io_.stop();
    thread_.join();
  }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  void put(const std::string& path, std::string body) {
    std::lock_guard lock(mu_);
    pages_[path] = std::move(body);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + path;
  }

 private:
  void accept() {
    acceptor_.async_accept(
        [this](boost::system::error_code ec, boost::asio::ip::tcp::socket socket) {
          if (ec) return;
          serve(std::make_shared<boost::asio::ip::tcp::socket>(std::move(socket)));
          accept();
        });
  }
  void serve(std::shared_ptr<boost::asio::ip::tcp::socket> socket) {
    auto buffer = std::make_shared<std::string>();
    boost::asio::async_read_until(
        *socket, boost::asio::dynamic_buffer(*buffer), "\r\n\r\n",
        [this, socket, buffer](boost::system::error_code ec, std::size_t) {
          if (ec) return;
          std::string path;
          if (auto sp = buffer->find(' '); sp != std::string::npos) {
            path = buffer->substr(sp + 1, buffer->find(' ', sp + 1) - sp - 1);
          }
          path = path.substr(0, path.find('?'));
          std::string status = "200 OK";
          std::string body;
          {
            std::lock_guard lock(mu_);
            auto it = pages_.find(path);
            if (it == pages_.end()) {
              status = "404 Not Found";
            } else {
              body = it->second;
            }
          }
          auto reply =
              std::make_shared<std::string>("HTTP/1.1 " + status +
                                            "\r\nContent-Type: text/html; charset=utf-8\r\n"
                                            "Cache-Control: no-store\r\nConnection: close\r\n"
                                            "Content-Length: " +
                                            std::to_string(body.size()) + "\r\n\r\n" + body);
          auto send = [socket, reply] {
            boost::asio::async_write(*socket, boost::asio::buffer(*reply),
                                     [socket, reply](boost::system::error_code, std::size_t) {
                                       boost::system::error_code ignored;
                                       socket->shutdown(boost::asio::ip::tcp::socket::shutdown_both,
                                                        ignored);
                                     });
          };
          if (path.rfind("/slow", 0) != 0) return send();
          // A slow answer waits on the server's own loop, so stopping the
          // server drops it with everything else.
          auto timer =
              std::make_shared<boost::asio::steady_timer>(io_, std::chrono::milliseconds(400));
          timer->async_wait([timer, send](boost::system::error_code wait_ec) {
            if (!wait_ec) send();
          });
        });
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::mutex mu_;
  std::map<std::string, std::string> pages_;
  std::thread thread_;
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
    EXPECT_TRUE(wait_for(*tab, "document.readyState==='complete'&&location.href===" +
                                   json::write(Json(server.url(path)))))
        << "page did not load";
    return *tab;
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
