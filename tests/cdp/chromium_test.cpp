// The client against a real headless Chromium on 127.0.0.1. The browser is
// required: without it these tests fail with a message saying so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "cdp/client.h"
#include "cdp/launcher.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Processes whose command line still names `needle` (zombies have none).
std::vector<std::string> processes_naming(const std::string& needle) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    // Read by the system calls themselves: a process that ends while its
    // command line is read fails the read (ESRCH), which a file stream
    // reports by throwing.
    std::string cmdline;
    const int fd = ::open((entry.path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) cmdline.append(chunk, n);
    ::close(fd);
    if (cmdline.find(needle) != std::string::npos)
      found.push_back(entry.path().filename().string());
  }
  return found;
}

class RealChromium : public ::testing::Test {
 protected:
  void SetUp() override {
    auto exe = discovery::find_chromium();
    ASSERT_TRUE(exe) << "no Chromium-family browser found: install Debian's chromium package "
                        "(/usr/bin/chromium) or set CHROME_PATH";
    auto launched =
        discovery::launch_and_discover(*exe, discovery::WindowSize{1024, 768}, false, 0);
    ASSERT_TRUE(launched.ok()) << "launching " << *exe << ": " << launched.error().message;
    launched_ = std::move(launched).value();
    ASSERT_EQ(launched_.ws_url.rfind("ws://127.0.0.1:", 0), 0u) << launched_.ws_url;
    auto client = CdpClient::connect(launched_.ws_url, launched_.timeout_ms);
    ASSERT_TRUE(client.ok()) << client.error().message;
    client_ = std::move(client).value();
  }

  // Releases client and browser; everything the launch made must be gone.
  void release_and_check() {
    const std::string profile = launched_.process->profile_dir().string();
    const pid_t pid = launched_.process->pid();
    client_.reset();
    launched_.process.reset();
    EXPECT_FALSE(fs::exists(profile)) << "profile directory left behind";
    EXPECT_NE(::kill(pid, 0), 0) << "browser still running";
    // The helpers are killed but not ours to reap: they may take a moment to go.
    const auto deadline = Clock::now() + 5s;
    while (!processes_naming(profile).empty() && Clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    EXPECT_EQ(processes_naming(profile), std::vector<std::string>{})
        << "browser processes outlived the release";
  }

  discovery::LaunchedBrowser launched_;
  std::unique_ptr<CdpClient> client_;
};

TEST_F(RealChromium, RunsCommandsCollectsEventsAndReleases) {
  auto version = client_->call(std::nullopt, "Browser.getVersion", Json::object());
  ASSERT_TRUE(version.ok()) << version.error().message;
  EXPECT_EQ((*version)["id"], 1);
  const Json& result = (*version)["result"];
  ASSERT_TRUE(result.contains("protocolVersion") && result["protocolVersion"].is_string())
      << version->dump();
  EXPECT_NE(result["product"].get<std::string>().find("Chrome"), std::string::npos)
      << version->dump();

  auto bad = client_->call(std::nullopt, "No.suchMethod", Json::object());
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, ErrorKind::Navigation);
  EXPECT_EQ(bad.error().message.rfind("cdp error: {\"code\":", 0), 0u) << bad.error().message;

  auto discover =
      client_->call(std::nullopt, "Target.setDiscoverTargets", Json{{"discover", true}});
  ASSERT_TRUE(discover.ok()) << discover.error().message;
  bool saw_page = false;
  const auto deadline = Clock::now() + 5s;
  while (!saw_page && Clock::now() < deadline) {
    for (const auto& ev : client_->take_events()) {
      if (ev.method == "Target.targetCreated" && ev.params["targetInfo"]["type"] == "page")
        saw_page = true;
    }
    if (!saw_page) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(saw_page) << "no Target.targetCreated event for the about:blank page";
  release_and_check();
}

TEST_F(RealChromium, KilledBrowserFailsCallsAtOnce) {
  ASSERT_TRUE(client_->call(std::nullopt, "Browser.getVersion", Json::object()).ok());
  ASSERT_EQ(::kill(launched_.process->pid(), SIGKILL), 0);
  const auto start = Clock::now();
  Result<Json> r = client_->call(std::nullopt, "Browser.getVersion", Json::object());
  // The first call may still be written before the socket is seen closed;
  // its reply never comes, and it must not wait out the time-out.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "browser connection lost (cdp reader closed)");
  EXPECT_LT(Clock::now() - start, 3s);
  auto later = client_->call(std::nullopt, "Browser.getVersion", Json::object());
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error().message, "browser connection lost (cdp reader closed)");
  release_and_check();
}

}  // namespace
}  // namespace quillet
