// The engine selection with this build's own DevTools hooks, against a real
// headless Chromium on 127.0.0.1 and pages from a small HTTP server of the
// test. The browser is required: without it these tests fail saying so.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bridge/runtime.h"
#include "cdp/launcher.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> kPages = {
    {"/a", "<html><head><title>Page A</title></head><body><h1>Hello A</h1></body></html>"},
    {"/b", "<html><head><title>Page B</title></head><body><p>Hello B</p></body></html>"},
};

// Serves kPages by path, one request per connection, each on its own thread.
class PageServer {
 public:
  PageServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~PageServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    for (std::thread& t : clients_) t.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void serve() {
    for (;;) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      clients_.emplace_back([this, client] { answer(client); });
    }
  }
  void answer(int client) {
    std::string request;
    char buf[2048];
    while (request.find("\r\n\r\n") == std::string::npos) {
      // The browser may open a connection ahead of need and send nothing on
      // it; polling lets the server stop while such a connection idles.
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 100) == 0) {
        if (stop_) break;
        continue;
      }
      const ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    const auto sp = request.find(' ');
    const std::string path =
        sp == std::string::npos ? "/" : request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
    const auto it = kPages.find(path);
    const std::string body = it == kPages.end() ? "not found" : it->second;
    const std::string reply = std::string("HTTP/1.1 ") +
                              (it == kPages.end() ? "404 Not Found" : "200 OK") +
                              "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    (void)::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::close(client);
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> clients_;  // touched by the accepting thread until it ends
};

constexpr const char* kNoBrowser =
    "no Chromium-family browser found: install Debian's chromium package (/usr/bin/chromium) "
    "or set CHROME_PATH";

// The temporary profile folders that browsers launched by this process use.
std::set<fs::path> launched_profiles() {
  std::set<fs::path> out;
  const std::string prefix = "quillet-cft-" + std::to_string(::getpid()) + "-";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) out.insert(entry.path());
  }
  return out;
}

// Sets CHROME_PATH for one scope and puts the previous value back.
class ChromePathScope {
 public:
  explicit ChromePathScope(const fs::path& path) {
    if (const char* old = ::getenv("CHROME_PATH")) old_ = old;
    ::setenv("CHROME_PATH", path.c_str(), 1);
  }
  ~ChromePathScope() {
    if (old_) {
      ::setenv("CHROME_PATH", old_->c_str(), 1);
    } else {
      ::unsetenv("CHROME_PATH");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(DevToolsSelection, ChromiumDrivesTheBrowserBehindTheConfiguredEndpoint) {
  const auto exe = discovery::find_chromium();
  ASSERT_TRUE(exe) << kNoBrowser;
  auto launched = discovery::launch_and_discover(*exe, discovery::WindowSize{800, 600}, false, 0);
  ASSERT_TRUE(launched.ok()) << "launching " << *exe << ": " << launched.error().message;
  PageServer server;

  Runtime rt;
  Config config;
  config.engine = "chromium";
  config.cdp_url = launched.value().ws_url;
  const Status init = rt.init(config);
  ASSERT_TRUE(init.ok()) << init.error().message;
  EXPECT_EQ(rt.status()["engine"], "chromium");

  auto opened = rt.open(server.url("/a"));
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  EXPECT_EQ(opened.value()["title"], "Page A");
  EXPECT_EQ(opened.value()["url"], server.url("/a"));

  auto navigated = rt.navigate(server.url("/b"));
  ASSERT_TRUE(navigated.ok()) << navigated.error().message;
  EXPECT_EQ(navigated.value()["title"], "Page B");

  auto called = rt.tool_call("navigate", Json{{"url", server.url("/a")}});
  ASSERT_TRUE(called.ok()) << called.error().message;
  EXPECT_EQ(called.value()["title"], "Page A");
  EXPECT_EQ(called.value()["url"], server.url("/a"));
  EXPECT_TRUE(rt.tool_call("assert_text_contains", Json{{"text", "Hello A"}}).ok());
  auto refused = rt.tool_call("assert_title", Json{{"contains", "Page B"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), err(ErrorKind::Dom, "assert_title: 'Page B' not in 'Page A'"));
  EXPECT_EQ(rt.audit().size(), 4u);  // the open and three tool calls

  rt.shutdown();
  // The browser behind a configured endpoint is not the engine's to end.
  EXPECT_FALSE(launched.value().process->has_exited());
}

TEST(DevToolsSelection, LaunchedBrowsersAreDrivenAndEndedWithTheirProfile) {
  const auto exe = discovery::find_chromium();
  ASSERT_TRUE(exe) << kNoBrowser;
  ChromePathScope chrome_path(*exe);
  PageServer server;

  struct Case {
    const char* engine;
    std::optional<std::string> cdp_url;
  };
  // "auto" with an endpoint that refuses the connection goes on to launch.
  const Case cases[] = {{"bundled", std::nullopt},
                        {"auto", "ws://127.0.0.1:1/devtools/browser/none"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine);
    const std::set<fs::path> before = launched_profiles();
    Runtime rt;
    Config config;
    config.engine = c.engine;
    config.cdp_url = c.cdp_url;
    const Status init = rt.init(config);
    ASSERT_TRUE(init.ok()) << init.error().message;
    EXPECT_EQ(rt.status()["engine"], "chromium");

    std::set<fs::path> added;
    for (const fs::path& p : launched_profiles()) {
      if (before.count(p) == 0) added.insert(p);
    }
    ASSERT_EQ(added.size(), 1u) << "one browser with a fresh profile";

    auto called = rt.tool_call("navigate", Json{{"url", server.url("/b")}});
    ASSERT_TRUE(called.ok()) << called.error().message;
    EXPECT_EQ(called.value()["title"], "Page B");
    EXPECT_TRUE(rt.tool_call("assert_text_contains", Json{{"text", "Hello B"}}).ok());

    rt.shutdown();
    EXPECT_FALSE(fs::exists(*added.begin())) << *added.begin();
  }
}

}  // namespace
}  // namespace quillet
