// Locating a browser in scratch folders, and launching stand-in browsers
// (small scripts) to check the command line, the profile directory, the wait
// for the endpoint and the release of the process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cdp/launcher.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "quillet-test-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_file(const fs::path& p, const std::string& content,
                fs::perms perms = fs::perms::owner_all) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << content;
  fs::permissions(p, perms);
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// ---------------------------------------------------------------------------
// Locating

TEST(FindChromium, SearchesOneOrTwoLevelsBelowEachRoot) {
  TempDir t;
  const fs::path root = t.path() / "vendor";
  write_file(root / "chromium", "direct");  // directly in the root: never found
  discovery::BrowserSearch search;
  search.roots = {root};
  EXPECT_EQ(discovery::find_chromium_in(search), std::nullopt);

  write_file(root / "x" / "y" / "z" / "chrome", "too deep");
  EXPECT_EQ(discovery::find_chromium_in(search), std::nullopt);

  write_file(root / "x" / "y" / "chromium", "two levels");
  EXPECT_EQ(discovery::find_chromium_in(search), root / "x" / "y" / "chromium");

  // Within one folder the first of the names wins.
  write_file(root / "x" / "chromium-browser", "one level");
  write_file(root / "x" / "chrome", "one level, earlier name");
  EXPECT_EQ(discovery::find_chromium_in(search), root / "x" / "chrome");

  // A directory with a browser's name is not a browser.
  fs::create_directories(t.path() / "d" / "chrome");
  EXPECT_EQ(discovery::find_in_dir(t.path() / "d"), std::nullopt);
}

TEST(FindChromium, FollowsLinkedFoldersAndSkipsFiles) {
  TempDir t;
  const fs::path root = t.path() / "bin";
  // A root full of programs, as the host's own folder often is.
  for (int i = 0; i < 50; ++i) write_file(root / ("tool" + std::to_string(i)), "#!/bin/sh\n");
  write_file(t.path() / "elsewhere" / "v2" / "chromium", "linked two levels");
  fs::create_directory_symlink(t.path() / "elsewhere", root / "link");
  discovery::BrowserSearch search;
  search.roots = {root};
  EXPECT_EQ(discovery::find_chromium_in(search), root / "link" / "v2" / "chromium");

  // One level down through a linked subfolder as well.
  write_file(t.path() / "other" / "chrome", "linked one level");
  write_file(t.path() / "hub" / "notes", "a file");
  fs::create_directory_symlink(t.path() / "other", t.path() / "hub" / "v1");
  EXPECT_EQ(discovery::find_in_dir(t.path() / "hub"), t.path() / "hub" / "v1" / "chrome");

  // A link to a file or to nothing is passed over.
  fs::create_symlink(root / "tool0", root / "file-link");
  fs::create_symlink(t.path() / "missing", root / "dangling");
  fs::remove_all(t.path() / "elsewhere");
  EXPECT_EQ(discovery::find_chromium_in(search), std::nullopt);
}

TEST(FindChromium, ChromePathWinsWhenItExists) {
  TempDir t;
  write_file(t.path() / "root" / "a" / "chromium", "found in root");
  discovery::BrowserSearch search;
  search.roots = {t.path() / "root"};

  search.chrome_path = (t.path() / "missing").string();
  EXPECT_EQ(discovery::find_chromium_in(search), t.path() / "root" / "a" / "chromium");

  fs::create_directories(t.path() / "some-dir");
  search.chrome_path = (t.path() / "some-dir").string();
  EXPECT_EQ(discovery::find_chromium_in(search), t.path() / "some-dir");
}

TEST(FindChromium, LooksBesideTheExecutableThenOnPath) {
  TempDir t;
  discovery::BrowserSearch search;
  search.executable = t.path() / "app" / "bin" / "host";
  const fs::path on_path = t.path() / "path-bin";
  write_file(on_path / "chromium", "not executable",
             fs::perms::owner_read | fs::perms::owner_write);
  write_file(on_path / "google-chrome", "#!/bin/sh\n");
  search.path_env = ":" + (t.path() / "nothing").string() + ":" + on_path.string();
  EXPECT_EQ(discovery::find_chromium_in(search), on_path / "google-chrome");

  write_file(on_path / "chromium", "#!/bin/sh\n");
  EXPECT_EQ(discovery::find_chromium_in(search), on_path / "chromium");

  // The executable's parent's "chromium" folder comes before PATH.
  write_file(t.path() / "app" / "chromium" / "v1" / "chrome", "bundled");
  EXPECT_EQ(discovery::find_chromium_in(search), t.path() / "app" / "chromium" / "v1" / "chrome");
  // And its own "Frameworks" folder before that.
  write_file(t.path() / "app" / "bin" / "Frameworks" / "B" / "chromium", "framework");
  EXPECT_EQ(discovery::find_chromium_in(search),
            t.path() / "app" / "bin" / "Frameworks" / "B" / "chromium");
}

TEST(FindChromium, HonoursChromePathFromTheEnvironment) {
  TempDir t;
  write_file(t.path() / "my-browser", "#!/bin/sh\n");
  ScopedEnv env("CHROME_PATH", (t.path() / "my-browser").string());
  EXPECT_EQ(discovery::find_chromium(), t.path() / "my-browser");
}

// ---------------------------------------------------------------------------
// Launching

TEST(ChromiumArgs, FollowTheRenderingMode) {
  const std::vector<std::string> head = {
      "--remote-debugging-port=9333",
      "--user-data-dir=/tmp/p",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-extensions",
      "--enable-features=CDPScreenshotNewSurface,SkipListAccountsWithoutGaiaCookies",
      "--disable-features=OptimizationHints,NetworkTimeServiceQuerying,AimEnabled,"
      "PreconnectToSearch,MediaRouter,WebUIOmniboxPopup,WebUIOmniboxFullPopup,"
      "WebUIOmniboxAimPopup,OverscrollHistoryNavigation",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-default-apps",
      "--disable-component-extensions-with-background-pages",
      "--disable-sync",
      "--metrics-recording-only",
      "--no-service-autorun",
      "--disable-breakpad",
      "--optimization-guide-performance-class=8",
      "--disable-search-engine-choice-screen",
      "--disable-hang-monitor",
      "--password-store=basic",
      "--use-mock-keychain",
      "--disable-dev-shm-usage",
      "--disable-background-timer-throttling",
      "--disable-renderer-backgrounding",
      "--disable-backgrounding-occluded-windows",
      "about:blank"};
  struct Case {
    bool hosted;
    std::optional<discovery::WindowSize> window;
    std::vector<std::string> tail;
  };
  const std::string mouse =
      "--blink-settings=primaryPointerType=4,availablePointerTypes=4,primaryHoverType=2,"
      "availableHoverTypes=2";
  const std::vector<Case> cases = {
      {false, std::nullopt, {"--headless=new", "--disable-gpu", "--disable-print-preview", mouse}},
      {false,
       discovery::WindowSize{1280, 800},
       {"--headless=new", "--disable-gpu", "--disable-print-preview", mouse,
        "--window-size=1280,800"}},
      {true, std::nullopt, {"--start-maximized"}},
      {true, discovery::WindowSize{1280, 800}, {"--window-size=1280,800"}},
  };
  for (const auto& tc : cases) {
    std::vector<std::string> expected = head;
    expected.insert(expected.end(), tc.tail.begin(), tc.tail.end());
    if (::geteuid() == 0) expected.push_back("--no-sandbox");
    EXPECT_EQ(discovery::chromium_args(9333, "/tmp/p", tc.window, tc.hosted), expected);
  }
  EXPECT_EQ(discovery::launched_client_timeout_ms(0), 5000u);
  EXPECT_EQ(discovery::launched_client_timeout_ms(8000), 8000u);
}

// The process state letter from /proc, or 0 when the process is gone.
char process_state(pid_t pid) {
  // Read by the system calls themselves: a process that ends while it is
  // read fails the read (ESRCH), which a file stream reports by throwing.
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[1024];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n <= 0) return 0;
  const std::string stat(buffer, static_cast<std::size_t>(n));
  const auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

bool process_gone(pid_t pid) {
  const char s = process_state(pid);
  return s == 0 || s == 'Z';  // a zombie no longer runs
}

// A stand-in's shell line that writes what `command` prints to `file` in one
// step (written aside, then moved), so that wait_for_file never reads half.
std::string publish_line(const std::string& command, const fs::path& file) {
  const std::string aside = "'" + file.string() + ".tmp'";
  return command + " > " + aside + "; mv " + aside + " '" + file.string() + "'\n";
}

// Waits for a file the stand-in writes once it runs.
std::string wait_for_file(const fs::path& p) {
  const auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    std::string content = read_file(p);
    if (!content.empty() && content.back() == '\n') return content;
    std::this_thread::sleep_for(20ms);
  }
  return "";
}

class LaunchTest : public ::testing::Test {
 protected:
  TempDir tmp_;
  TempDir work_;
  ScopedEnv tmpdir_{"TMPDIR", tmp_.path().string()};
};

TEST_F(LaunchTest, StartsTheBrowserInAFreshProfileAndEndsItsWholeGroup) {
  const fs::path record = work_.path() / "args";
  const fs::path helper = work_.path() / "helper-pid";
  // The stand-in records its command line, leaves a helper process behind and waits.
  write_file(work_.path() / "browser",
             "#!/bin/sh\n"
             "sleep 300 &\n" +
                 publish_line("echo $!", helper) + publish_line("printf '%s\\n' \"$@\"", record) +
                 "exec sleep 300\n");

  auto launched = discovery::launch_chromium(work_.path() / "browser", 9444,
                                             discovery::WindowSize{800, 600}, false);
  ASSERT_TRUE(launched.ok()) << launched.error().message;
  auto process = std::move(launched).value();
  const fs::path profile = process->profile_dir();
  const std::string prefix = "quillet-cft-" + std::to_string(::getpid()) + "-";
  // In the temporary directory, unless that is too long for the browser's socket.
  EXPECT_EQ(profile.parent_path(),
            discovery::profile_fits_browser_socket(tmp_.path() / profile.filename()) ? tmp_.path()
                                                                                     : "/tmp");
  ASSERT_EQ(profile.filename().string().rfind(prefix, 0), 0u) << profile;
  struct stat st {};
  ASSERT_EQ(::stat(profile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::string expected;
  for (const auto& a :
       discovery::chromium_args(9444, profile, discovery::WindowSize{800, 600}, false)) {
    expected += a + "\n";
  }
  EXPECT_EQ(wait_for_file(record), expected);
  const std::string helper_text = wait_for_file(helper);
  ASSERT_FALSE(helper_text.empty());
  const pid_t helper_pid = std::stoi(helper_text);
  const pid_t pid = process->pid();
  EXPECT_FALSE(process->has_exited());

  process.reset();
  EXPECT_TRUE(process_gone(pid));
  const auto deadline = Clock::now() + 5s;  // the helper is not ours to reap
  while (!process_gone(helper_pid) && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(process_gone(helper_pid)) << "a helper outlived the browser";
  EXPECT_FALSE(fs::exists(profile));
}

TEST_F(LaunchTest, NeverReusesAnExistingProfileDirectory) {
  write_file(work_.path() / "browser", "#!/bin/sh\nexec sleep 300\n");
  auto first = discovery::launch_chromium(work_.path() / "browser", 9445, std::nullopt, true);
  ASSERT_TRUE(first.ok()) << first.error().message;
  const std::string name = (*first)->profile_dir().filename().string();
  const std::uint64_t seq = std::stoull(name.substr(name.rfind('-') + 1));
  const std::string prefix = name.substr(0, name.rfind('-') + 1);

  // Someone else already has the next name where the profiles go.
  const fs::path place = (*first)->profile_dir().parent_path();
  const fs::path taken = place / (prefix + std::to_string(seq + 1));
  fs::create_directories(taken);
  write_file(taken / "theirs", "keep");

  auto second = discovery::launch_chromium(work_.path() / "browser", 9446, std::nullopt, true);
  ASSERT_TRUE(second.ok()) << second.error().message;
  EXPECT_EQ((*second)->profile_dir(), place / (prefix + std::to_string(seq + 2)));
  second->reset();
  first->reset();
  EXPECT_EQ(read_file(taken / "theirs"), "keep");
  std::error_code ec;
  fs::remove_all(taken, ec);
}

TEST_F(LaunchTest, ReportsAnExecutableThatCannotStart) {
  auto r = discovery::launch_chromium(work_.path() / "no-such-browser", 9447, std::nullopt, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Io);
  EXPECT_EQ(r.error().message, "launch bundled chromium: No such file or directory (os error 2)");
}

// A stand-in that announces an endpoint the way the browser does, a moment
// after it starts: QUILLET_FAKE_ANNOUNCE is "direct" (written in place) or
// "renamed" (written aside, then moved in). It refuses any port but 0.
const char* kAnnouncingBrowser =
    "#!/bin/sh\n"
    "for a in \"$@\"; do case \"$a\" in --user-data-dir=*) dir=\"${a#--user-data-dir=}\";; esac; "
    "done\n"
    "case \" $* \" in *' --remote-debugging-port=0 '*) ;; *) echo 'not port 0' >&2; exit 2;; esac\n"
    "sleep 0.2\n"
    "if [ \"$QUILLET_FAKE_ANNOUNCE\" = renamed ]; then\n"
    "  printf '4321\\n/devtools/browser/fake-id' > \"$dir/announce.tmp\"; mv \"$dir/announce.tmp\" "
    "\"$dir/DevToolsActivePort\"\n"
    "else\n"
    "  printf '4321\\n/devtools/browser/fake-id' > \"$dir/DevToolsActivePort\"\n"
    "fi\n"
    "exec sleep 300\n";

TEST_F(LaunchTest, DiscoversTheEndpointTheBrowserAnnounces) {
  write_file(work_.path() / "browser", kAnnouncingBrowser);
  for (const char* how : {"direct", "renamed"}) {
    SCOPED_TRACE(how);
    ScopedEnv announce("QUILLET_FAKE_ANNOUNCE", how);
    const auto start = Clock::now();
    auto launched =
        discovery::launch_and_discover(work_.path() / "browser", std::nullopt, false, 8000);
    ASSERT_TRUE(launched.ok()) << launched.error().message;
    // Woken by the file, not by the end of a long wait.
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(launched->ws_url, "ws://127.0.0.1:4321/devtools/browser/fake-id");
    EXPECT_EQ(launched->process->port(), 4321);
    EXPECT_EQ(launched->timeout_ms, 8000u);
    const pid_t pid = launched->process->pid();
    const fs::path profile = launched->process->profile_dir();
    launched->process.reset();
    EXPECT_TRUE(process_gone(pid));
    EXPECT_FALSE(fs::exists(profile));
  }
}

TEST(ActivePort, AcceptsOnlyACompleteAnnouncement) {
  struct Case {
    std::string text;
    std::optional<std::uint16_t> port;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"9222\n/devtools/browser/3f2a", 9222, "/devtools/browser/3f2a"},
      {"1\n/devtools/browser/x\n", 1, "/devtools/browser/x"},
      {"65535\n/p", 65535, "/p"},
      {"", std::nullopt, ""},        // created, not yet written
      {"9222", std::nullopt, ""},    // cut after the port
      {"9222\n", std::nullopt, ""},  // cut after the line feed
      {"9222\n/", std::nullopt, ""},
      {"0\n/devtools/browser/x", std::nullopt, ""},
      {"65536\n/devtools/browser/x", std::nullopt, ""},
      {"123456\n/devtools/browser/x", std::nullopt, ""},
      {"-1\n/devtools/browser/x", std::nullopt, ""},
      {" 9222\n/devtools/browser/x", std::nullopt, ""},
      {"\n/devtools/browser/x", std::nullopt, ""},
      {"9222\ndevtools/browser/x", std::nullopt, ""},     // no leading slash
      {"9222\n/devtools/browser/x y", std::nullopt, ""},  // nothing that would change the URL
      {"9222\n/devtools/browser/x?y", std::nullopt, ""},
      {"9222\n/devtools/browser/x#y", std::nullopt, ""},
      {"9222\n/devtools/browser/x\n\n", std::nullopt, ""},
      {"9222\n/devtools/\xC3\xA9", std::nullopt, ""},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.text);
    auto parsed = discovery::parse_active_port(tc.text);
    ASSERT_EQ(parsed.has_value(), tc.port.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->port, *tc.port);
    EXPECT_EQ(parsed->path, tc.path);
  }

  TempDir dir;
  EXPECT_FALSE(discovery::read_active_port(dir.path() / "DevToolsActivePort")) << "a missing file";
  write_file(dir.path() / "DevToolsActivePort", "9222\n/devtools/browser/x");
  auto read = discovery::read_active_port(dir.path() / "DevToolsActivePort");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->port, 9222);
  write_file(dir.path() / "DevToolsActivePort", "9222\n/" + std::string(5000, 'a'));
  EXPECT_FALSE(discovery::read_active_port(dir.path() / "DevToolsActivePort"))
      << "an oversized file";
}

// A launch that fails says why: how the browser ended and the tail of what it
// wrote to its error output (at most 20 lines and 2 KB, valid UTF-8).
TEST_F(LaunchTest, GivesUpAtOnceWhenTheEndpointCannotAnswer) {
  const std::string prefix = "bundled chromium debug endpoint not ready";
  std::string twenty;
  for (int i = 11; i <= 30; ++i)
    twenty += (i > 11 ? "\n" : "") + std::string("line ") + std::to_string(i);
  struct Case {
    const char* name;
    std::string script;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"browser exits", "#!/bin/sh\necho 'fatal: cannot start' >&2\nexit 3\n",
       prefix + " (the browser exited with status 3); its last output:\nfatal: cannot start"},
      {"browser killed, silent", "#!/bin/sh\nkill -s ABRT $$\n",
       prefix + " (the browser was killed by signal 6)"},
      {"only the last twenty lines",
       "#!/bin/sh\ni=1\nwhile [ $i -le 30 ]; do echo \"line $i\" >&2; i=$((i + 1)); done\nexit 1\n",
       prefix + " (the browser exited with status 1); its last output:\n" + twenty},
      {"only the last 2 KB",
       "#!/bin/sh\necho first >&2\nhead -c 3000 /dev/zero | tr '\\0' x >&2\nexit 1\n",
       prefix + " (the browser exited with status 1); its last output:\n" + std::string(2048, 'x')},
      {"invalid UTF-8", "#!/bin/sh\nprintf 'bad \\377 byte\\n\\n' >&2\nexit 1\n",
       prefix + " (the browser exited with status 1); its last output:\nbad \xEF\xBF\xBD byte"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    write_file(work_.path() / "browser", tc.script);
    const auto start = Clock::now();
    auto r = discovery::launch_and_discover(work_.path() / "browser", std::nullopt, false, 0);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::Navigation);
    EXPECT_EQ(r.error().message, tc.message);
    EXPECT_LT(Clock::now() - start, 5s) << "polled on instead of giving up";
    EXPECT_TRUE(fs::is_empty(tmp_.path())) << "profile directory left behind";
  }
}

// The browser's own temporary files go to a folder inside its profile (its
// TMPDIR), so that the release removes them with the profile.
TEST_F(LaunchTest, KeepsTheBrowsersTemporaryFilesInsideItsProfile) {
  const fs::path record = work_.path() / "tmpdir";
  write_file(work_.path() / "browser",
             "#!/bin/sh\n"
             "mkdir \"$TMPDIR/org.chromium.Chromium.abcdef\" && echo socket > "
             "\"$TMPDIR/org.chromium.Chromium.abcdef/s\"\n" +
                 publish_line("echo \"$TMPDIR\"", record) + "exec sleep 300\n");
  auto launched = discovery::launch_chromium(work_.path() / "browser", 9448, std::nullopt, false);
  ASSERT_TRUE(launched.ok()) << launched.error().message;
  const fs::path profile = (*launched)->profile_dir();
  EXPECT_EQ(wait_for_file(record), (profile / "tmp").string() + "\n");
  EXPECT_TRUE(fs::exists(profile / "tmp/org.chromium.Chromium.abcdef/s"));
  launched->reset();
  EXPECT_TRUE(fs::is_empty(tmp_.path())) << "left in the temporary directory";
}

// A release first asks the browser to quit (SIGTERM) and kills it only when it
// does not within about a second.
TEST_F(LaunchTest, ReleaseAsksTheBrowserToQuitBeforeKillingIt) {
  const fs::path marker = work_.path() / "quit";
  struct Case {
    const char* name;
    std::string trap;
    std::string marker;  // what the stand-in left behind
    std::chrono::milliseconds at_least, below;
  };
  const std::vector<Case> cases = {
      {"quits when asked", "trap 'echo asked > \"" + marker.string() + "\"; exit 0' TERM",
       "asked\n", 0ms, 900ms},
      {"ignores the request", "trap '' TERM", "", 900ms, 5000ms},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    fs::remove(marker);
    const fs::path running = work_.path() / "running";
    fs::remove(running);
    write_file(work_.path() / "browser", "#!/bin/sh\n" + tc.trap + "\necho yes > '" +
                                             running.string() +
                                             "'\nwhile :; do sleep 0.05; done\n");
    auto launched = discovery::launch_chromium(work_.path() / "browser", 9449, std::nullopt, false);
    ASSERT_TRUE(launched.ok()) << launched.error().message;
    ASSERT_EQ(wait_for_file(running), "yes\n");
    const pid_t pid = (*launched)->pid();
    const auto start = Clock::now();
    launched->reset();
    const auto took = Clock::now() - start;
    EXPECT_TRUE(process_gone(pid));
    EXPECT_GE(took, tc.at_least);
    EXPECT_LT(took, tc.below);
    EXPECT_EQ(read_file(marker), tc.marker);
  }
  EXPECT_TRUE(fs::is_empty(tmp_.path()));
}

// A host that dies without releasing its browser (killed, or leaving through
// _exit) takes the browser and its helpers along, and its profile goes too.
TEST_F(LaunchTest, BrowserAndProfileEndWithTheHost) {
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "host killed" : "host left through _exit");
    const fs::path helper = work_.path() / "helper-pid";
    fs::remove(helper);
    write_file(work_.path() / "browser",
               "#!/bin/sh\n"
               "sleep 300 &\n" +
                   publish_line("echo $!", helper) + "exec sleep 300\n");
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
      // The host: launches, says what it launched, waits for the browser to
      // run, then dies without any release.
      ::close(report[0]);
      auto launched =
          discovery::launch_chromium(work_.path() / "browser", 9450, std::nullopt, false);
      if (!launched.ok()) ::_exit(2);
      const std::string said =
          std::to_string((*launched)->pid()) + "\n" + (*launched)->profile_dir().string();
      if (::write(report[1], said.data(), said.size()) != static_cast<ssize_t>(said.size()))
        ::_exit(3);
      ::close(report[1]);
      if (wait_for_file(helper).empty()) ::_exit(4);
      if (killed) ::raise(SIGKILL);
      ::_exit(0);
    }
    ::close(report[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;)
      said.append(buf, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(host, &status, 0), host);
    ASSERT_EQ(killed ? WIFSIGNALED(status) : WIFEXITED(status), true) << "host status " << status;
    const auto newline = said.find('\n');
    ASSERT_NE(newline, std::string::npos) << "the host said " << said;
    const pid_t browser = std::stoi(said.substr(0, newline));
    const fs::path profile = said.substr(newline + 1);
    const pid_t helper_pid = std::stoi(wait_for_file(helper));

    const auto deadline = Clock::now() + 10s;
    while ((!process_gone(browser) || !process_gone(helper_pid) || fs::exists(profile)) &&
           Clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(process_gone(browser)) << "the browser outlived its host";
    EXPECT_TRUE(process_gone(helper_pid)) << "a helper outlived the host";
    EXPECT_FALSE(fs::exists(profile)) << "the profile outlived the host";
  }
  EXPECT_TRUE(fs::is_empty(tmp_.path()));
}

// The browser puts a socket below its TMPDIR, and a socket path holds at most
// 107 bytes: under a longer temporary directory the profile goes to /tmp.
TEST_F(LaunchTest, ProfileMovesOutOfATemporaryDirectoryTooLongForTheBrowsersSocket) {
  struct Case {
    std::size_t length;  // of the profile path
    bool fits;
  };
  // "{profile}/tmp" plus 50 bytes of the browser's own must stay within 107.
  for (const Case& tc : {Case{20, true}, Case{53, true}, Case{54, false}, Case{80, false}}) {
    SCOPED_TRACE(tc.length);
    EXPECT_EQ(discovery::profile_fits_browser_socket("/" + std::string(tc.length - 1, 'p')),
              tc.fits);
  }

  fs::path long_tmp = tmp_.path();
  while (long_tmp.native().size() < 67) long_tmp /= "deeper";
  fs::create_directories(long_tmp);
  ScopedEnv tmpdir("TMPDIR", long_tmp.string());
  write_file(work_.path() / "browser", "#!/bin/sh\nexec sleep 300\n");
  auto launched = discovery::launch_chromium(work_.path() / "browser", 9451, std::nullopt, false);
  ASSERT_TRUE(launched.ok()) << launched.error().message;
  const fs::path profile = (*launched)->profile_dir();
  EXPECT_EQ(profile.parent_path(), fs::path("/tmp"));
  EXPECT_TRUE(discovery::profile_fits_browser_socket(profile));
  launched->reset();
  EXPECT_FALSE(fs::exists(profile));
}

}  // namespace
}  // namespace quillet
