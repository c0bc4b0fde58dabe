#include "cdp/launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <thread>

#include <atomic>

#include "json/utf8.h"
#include "os/file_io.h"

namespace quillet {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The source tree this library was built from: this file's absolute path
// without its place inside the tree. Empty when the compiler gave a relative
// path, and then the folders beside the project are not searched.
constexpr std::string_view kThisFile = __FILE__;
constexpr std::string_view kPlaceInTree = "src/cdp/launcher.cpp";
constexpr std::string_view PROJECT_DIR =
    (kThisFile.size() > kPlaceInTree.size() && kThisFile.front() == '/' &&
     kThisFile.ends_with(kPlaceInTree))
        ? kThisFile.substr(0, kThisFile.size() - kPlaceInTree.size())
        : std::string_view();

// Numbers the profile directories of this process.
std::atomic<std::uint64_t> PROFILE_SEQ{0};

constexpr auto kEndpointPatience = std::chrono::seconds(20);
// Where no file watch can be had: the file appears at an unknown moment some
// hundreds of milliseconds after the start, and a look costs microseconds, so
// a short pause between looks keeps the time lost after it appears small.
constexpr int kPollIntervalMs = 10;
// The file is a few dozen bytes; anything much larger is not the browser's.
constexpr std::size_t kActivePortMaxBytes = 4096;
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

// Switches that leave what a page sees as it is. The browser honours only the
// last --enable-features and --disable-features, so each is given once.
constexpr std::string_view kQuietSwitches[] = {
    // Captures render a fresh frame of their own instead of waiting for the
    // compositor's next one.
    "--enable-features=CDPScreenshotNewSurface,SkipListAccountsWithoutGaiaCookies",
    // Nothing the browser does on its own reaches the network at start or later:
    // hints, time queries, search preconnects, cast discovery, account lookups.
    // Nor does it build the address bar's popups, which a headless browser
    // never shows: each start would load them in a renderer of their own, about
    // as much work as the rest of the start together.
    "--disable-features=OptimizationHints,NetworkTimeServiceQuerying,AimEnabled,"
    "PreconnectToSearch,MediaRouter,WebUIOmniboxPopup,WebUIOmniboxFullPopup,"
    "WebUIOmniboxAimPopup,"
    // A sideways swipe across a page that does not scroll that way is the
    // page's gesture, not the browser's signal to go back in its history.
    "OverscrollHistoryNavigation",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-default-apps",
    "--disable-component-extensions-with-background-pages",
    "--disable-sync",
    "--metrics-recording-only",
    "--no-service-autorun",
    // No crash reporter, no on-device model benchmark, no prompts a driven
    // browser cannot answer (search engine choice, an unresponsive page,
    // the system keyring).
    "--disable-breakpad",
    "--optimization-guide-performance-class=8",
    "--disable-search-engine-choice-screen",
    "--disable-hang-monitor",
    "--password-store=basic",
    "--use-mock-keychain",
    // A container's /dev/shm is often 64 MB, too small for the renderers'
    // shared memory: the browser's temporary folder serves instead.
    "--disable-dev-shm-usage",
    // A tab behind the active one, or a window covered by a popup, keeps its
    // timers and its frames: the engine drives every tab, not only the one
    // in front.
    "--disable-background-timer-throttling",
    "--disable-renderer-backgrounding",
    "--disable-backgrounding-occluded-windows",
};

bool regular_file_at(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);  // follows links
}

bool directory_at(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The entries of `dir` that are directories (through symbolic links), in
// listing order. The listing's own file types answer for most entries, so a
// folder of thousands of programs (the host's own, /usr/bin) costs one pass
// rather than a handful of failing lookups per file.
std::vector<fs::path> list_subdirs(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (it->is_directory(type_ec)) out.push_back(it->path());
  }
  return out;
}

// A plain file holds no browser: only subdirectories are searched.
std::optional<fs::path> find_in_entries(const fs::path& root) {
  for (const auto& entry : list_subdirs(root)) {
    if (auto hit = discovery::find_in_dir(entry)) return hit;
  }
  return std::nullopt;
}

// Reads what is there without blocking, so that the next wait sleeps until
// something new happens.
void drain(int fd) {
  if (fd < 0) return;
  alignas(inotify_event) char buffer[4096];
  while (::read(fd, buffer, sizeof buffer) > 0) {}
}

EngineError launch_error(int errno_value) {
  return err(ErrorKind::Io,
             "launch bundled chromium: " + EngineError::from_io(errno_value).message);
}

}  // namespace

// ---------------------------------------------------------------------------
// The launched browser

ChromiumProcess::~ChromiumProcess() {
  // First, so that it never acts on a browser this release is ending anyway.
  browser_process::stop_sweeper(started_);
  const pid_t pid = started_.pid;
  // kill(-1) or kill(0) would reach far more than one browser.
  if (pid > 1) {
    if (!has_exited()) {
      // Asked first: a browser that quits on its own ends its helpers and
      // closes its files; one that takes too long is killed all the same.
      ::kill(pid, SIGTERM);
      wait_exit(kGentleStopMs);
    }
    // The whole group: the browser's helpers would otherwise outlive it. Its
    // id cannot belong to anyone else yet: the browser is not reaped.
    ::kill(-pid, SIGKILL);
    if (!reaped_) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
      reaped_ = true;
    }
  }
  if (started_.pidfd >= 0) ::close(started_.pidfd);
  // A helper that was still finishing a write when the signal came may add a
  // file while the tree is being removed; a second pass clears it.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::error_code ec;
    fs::remove_all(profile_dir_, ec);
    if (!fs::exists(fs::symlink_status(profile_dir_, ec))) break;
  }
}

bool ChromiumProcess::has_exited() {
  if (exited_) return true;
  siginfo_t info{};
  // WNOWAIT: looked at, not reaped.
  const int r =
      ::waitid(P_PID, static_cast<id_t>(started_.pid), &info, WEXITED | WNOHANG | WNOWAIT);
  if (r == 0 && info.si_pid == started_.pid) {
    exited_ = true;
    if (info.si_code == CLD_EXITED) {
      exit_text_ = "exited with status " + std::to_string(info.si_status);
    } else {
      exit_text_ = "was killed by signal " + std::to_string(info.si_status);
    }
  } else if (r < 0 && errno == ECHILD) {
    // Reaped by someone else (for instance with SIGCHLD ignored).
    exited_ = true;
    reaped_ = true;
    exit_text_ = "exited";
  }
  return exited_;
}

bool ChromiumProcess::wait_exit(int timeout_ms, int wake_fd) {
  if (has_exited()) return true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd fds[2];
    nfds_t count = 0;
    // The process descriptor becomes readable when the process exits.
    if (started_.pidfd >= 0) fds[count++] = pollfd{started_.pidfd, POLLIN, 0};
    if (wake_fd >= 0) fds[count++] = pollfd{wake_fd, POLLIN, 0};
    // Without a process descriptor on this kernel the exit is looked at
    // again in short slices.
    const auto slice =
        started_.pidfd >= 0 ? left : std::min<decltype(left)>(left, kWaitSlice.count());
    const int r = ::poll(fds, count, static_cast<int>(slice));
    if (r < 0 && errno == EINTR) continue;
    if (r != 0 || has_exited() || started_.pidfd >= 0) break;
  }
  return has_exited();
}

std::string ChromiumProcess::exit_text() {
  has_exited();
  return exit_text_;
}

std::string ChromiumProcess::output_tail() const {
  constexpr std::size_t kTailBytes = 2048;
  constexpr std::size_t kTailLines = 20;
  os::OwnedFd file{::open((profile_dir_ / kOutputFile).c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return {};
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || st.st_size <= 0) return {};
  const auto size = static_cast<std::size_t>(st.st_size);
  const std::size_t from = size > kTailBytes ? size - kTailBytes : 0;
  if (::lseek(file.fd, static_cast<off_t>(from), SEEK_SET) < 0) return {};
  auto read = os::read_at_most(file.fd, size - from);
  if (!read.ok()) return {};
  // What the browser wrote after the size was taken waits for the next look.
  std::string text = std::move(*read);
  if (text.size() > size - from) text.resize(size - from);
  // A cut through the middle of a line starts the tail at the next line.
  if (from > 0) {
    const auto newline = text.find('\n');
    text.erase(0, newline == std::string::npos ? 0 : newline + 1);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::size_t start = text.size();
  for (std::size_t lines = 0; start > 0; --start) {
    if (text[start - 1] == '\n' && ++lines == kTailLines) break;
  }
  return utf8_lossy(std::string_view(text).substr(start));
}

namespace discovery {

std::optional<ActivePort> parse_active_port(std::string_view text) {
  const auto newline = text.find('\n');
  if (newline == std::string_view::npos || newline == 0 || newline > 5) return std::nullopt;
  unsigned port = 0;
  for (char ch : text.substr(0, newline)) {
    if (ch < '0' || ch > '9') return std::nullopt;
    port = port * 10 + static_cast<unsigned>(ch - '0');
  }
  if (port == 0 || port > 65535) return std::nullopt;
  std::string_view path = text.substr(newline + 1);
  if (!path.empty() && path.back() == '\n') path.remove_suffix(1);
  // Goes into the WebSocket URL as it is: one plain path, nothing else.
  if (path.size() < 2 || path.front() != '/') return std::nullopt;
  for (char ch : path) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte <= 0x20 || byte >= 0x7F || ch == '?' || ch == '#') return std::nullopt;
  }
  return ActivePort{static_cast<std::uint16_t>(port), std::string(path)};
}

std::optional<ActivePort> read_active_port(const fs::path& file) {
  os::OwnedFd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  if (in.fd < 0) return std::nullopt;
  auto text = os::read_at_most(in.fd, kActivePortMaxBytes);
  if (!text.ok() || text->size() > kActivePortMaxBytes) return std::nullopt;
  return parse_active_port(*text);
}

// ---------------------------------------------------------------------------
// Locating

std::optional<fs::path> find_in_dir(const fs::path& dir) {
  for (auto name : BROWSER_NAMES) {
    fs::path candidate = dir / name;
    if (regular_file_at(candidate)) return candidate;
  }
  for (const auto& entry : list_subdirs(dir)) {
    for (auto name : BROWSER_NAMES) {
      fs::path candidate = entry / name;
      if (regular_file_at(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::optional<fs::path> find_chromium_in(const BrowserSearch& search) {
  if (search.chrome_path) {
    std::error_code ec;
    if (fs::exists(fs::path(*search.chrome_path), ec)) return fs::path(*search.chrome_path);
  }
  for (const auto& root : search.roots) {
    if (auto hit = find_in_entries(root)) return hit;
  }
  if (search.executable) {
    fs::path base = *search.executable;
    for (int n = 1; n <= 3; ++n) {
      if (base.has_relative_path()) base = base.parent_path();
      for (std::string_view folder : {"Frameworks", "chrome", "chromium"}) {
        if (auto hit = find_in_entries(base / folder)) return hit;
      }
    }
  }
  for (auto name : PATH_BROWSER_NAMES) {
    std::string_view path = search.path_env;
    while (true) {
      const auto colon = path.find(':');
      const std::string_view dir = path.substr(0, colon);
      // An empty PATH entry would mean the working directory: not a place to
      // pick up a browser from.
      if (!dir.empty()) {
        fs::path candidate = fs::path(dir) / name;
        if (regular_file_at(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
      }
      if (colon == std::string_view::npos) break;
      path.remove_prefix(colon + 1);
    }
  }
  return std::nullopt;
}

std::optional<fs::path> find_chromium() {
  BrowserSearch search;
  if (const char* env = std::getenv("CHROME_PATH")) search.chrome_path = std::string(env);
  if (!PROJECT_DIR.empty()) {
    search.roots.push_back(fs::path(PROJECT_DIR) / "vendor/chromium");
    search.roots.push_back(fs::path(PROJECT_DIR) / "../vendor/chromium");
  }
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !exe.empty()) {
    search.roots.push_back(exe.parent_path());
    search.executable = exe;
  }
  if (const char* path = std::getenv("PATH")) search.path_env = path;
  return find_chromium_in(search);
}

// ---------------------------------------------------------------------------
// Launching

std::vector<std::string> chromium_args(std::uint16_t port, const fs::path& profile_dir,
                                       std::optional<WindowSize> window, bool hosted) {
  std::vector<std::string> args = {
      "--remote-debugging-port=" + std::to_string(port),
      "--user-data-dir=" + profile_dir.string(),
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-extensions",
  };
  args.insert(args.end(), std::begin(kQuietSwitches), std::end(kQuietSwitches));
  args.emplace_back("about:blank");
  if (hosted) {
    if (!window) args.emplace_back("--start-maximized");
  } else {
    args.emplace_back("--headless=new");
    args.emplace_back("--disable-gpu");
    // A page's window.print() would open a print preview that a headless
    // browser never shows nor closes: the request stays pending until the tab
    // navigates, and every PDF print of the tab is refused meanwhile. Without
    // the preview the print is answered as a dialog cancelled at once
    // (beforeprint, afterprint, and window.print() returns).
    args.emplace_back("--disable-print-preview");
    // A headless browser finds no input device and tells pages there is no
    // pointer that hovers ((pointer: none), (hover: none)), while the engine
    // drives them with a mouse: pages then hide their hover menus (style
    // sheets that keep :hover rules for devices that hover) or draw their
    // touch layouts (a date picker as a full-screen dialog). Pages are told
    // of the mouse they get; touch emulation still turns it into a finger.
    args.emplace_back(
        "--blink-settings=primaryPointerType=4,availablePointerTypes=4,primaryHoverType=2,"
        "availableHoverTypes=2");
  }
  if (window)
    args.push_back("--window-size=" + std::to_string(window->width) + "," +
                   std::to_string(window->height));
  if (::geteuid() == 0) args.emplace_back("--no-sandbox");
  return args;
}

bool profile_fits_browser_socket(const fs::path& profile_dir) {
  // The browser makes its own folder in its TMPDIR with a socket in it,
  // "org.chromium.Chromium.XXXXXX/SingletonSocket" (45 bytes with the
  // slashes); 50 leaves room for a longer product name.
  constexpr std::size_t kSocketPathMax = 107;
  constexpr std::size_t kBrowserSocketTail = 50;
  return (profile_dir / ChromiumProcess::kTempFolder).native().size() + kBrowserSocketTail <=
         kSocketPathMax;
}

Result<std::unique_ptr<ChromiumProcess>> launch_chromium(const fs::path& executable,
                                                         std::uint16_t port,
                                                         std::optional<WindowSize> window,
                                                         bool hosted) {
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  fs::create_directories(tmp, ec);
  // Under a long temporary directory the browser cannot make its socket and
  // quits at once; the short, always present /tmp serves then.
  const fs::path short_tmp = "/tmp";

  // A name that already exists belongs to someone else (the temporary folder
  // is shared): never reuse it, take the next number.
  fs::path profile_dir;
  for (;;) {
    const std::uint64_t seq = PROFILE_SEQ.fetch_add(1);
    const std::string name =
        "quillet-cft-" + std::to_string(::getpid()) + "-" + std::to_string(seq);
    fs::path candidate = tmp / name;
    if (!profile_fits_browser_socket(candidate) && directory_at(short_tmp))
      candidate = short_tmp / name;
    if (::mkdir(candidate.c_str(), 0700) == 0) {
      profile_dir = std::move(candidate);
      break;
    }
    if (errno != EEXIST) return launch_error(errno);
  }
  // The browser's own temporary files (the folder with its socket, among
  // others) go inside the profile, so that removing the profile takes them.
  const fs::path temp_folder = profile_dir / ChromiumProcess::kTempFolder;
  if (::mkdir(temp_folder.c_str(), 0700) != 0) {
    const int e = errno;
    fs::remove_all(profile_dir, ec);
    return launch_error(e);
  }

  browser_process::Spec spec;
  spec.executable = executable.string();
  spec.args = chromium_args(port, profile_dir, window, hosted);
  spec.environment = browser_process::environment_with("TMPDIR", temp_folder.string());
  spec.output_path = (profile_dir / ChromiumProcess::kOutputFile).string();
  spec.sweep_dir = profile_dir.string();
  auto started = browser_process::start(spec);
  if (!started.ok()) {
    fs::remove_all(profile_dir, ec);
    return err(ErrorKind::Io, "launch bundled chromium: " + started.error().message);
  }
  return std::make_unique<ChromiumProcess>(std::move(profile_dir), *started, port);
}

std::uint64_t launched_client_timeout_ms(std::uint64_t command_timeout_ms) {
  return std::max<std::uint64_t>(command_timeout_ms, 5000);
}

Result<LaunchedBrowser> launch_and_discover(fs::path executable, std::optional<WindowSize> window,
                                            bool hosted, std::uint64_t command_timeout_ms) {
  // Port 0: the browser binds a free port itself, so no other process can
  // take it between a look for a free one and the browser's bind.
  QUILLET_ASSIGN_OR_RETURN(std::unique_ptr<ChromiumProcess> process,
                           launch_chromium(executable, 0, window, hosted));
  // The watch is in place before the first look, so a file written in
  // between still wakes the wait. Without a watch the wait looks again every
  // kPollIntervalMs.
  os::OwnedFd watch{::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)};
  if (watch.fd >= 0 && ::inotify_add_watch(watch.fd, process->profile_dir().c_str(),
                                           IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    ::close(watch.fd);
    watch.fd = -1;
  }
  std::optional<ActivePort> endpoint;
  const auto deadline = Clock::now() + kEndpointPatience;
  for (;;) {
    endpoint = read_active_port(process->profile_dir() / ChromiumProcess::kActivePortFile);
    if (endpoint || Clock::now() >= deadline) break;
    const int wait_ms = watch.fd >= 0 ? static_cast<int>(kWaitSlice.count()) : kPollIntervalMs;
    // Waiting on the process as well: a browser that died will never write
    // the file, so the wait ends the moment it exits.
    if (process->wait_exit(wait_ms, watch.fd)) break;
    drain(watch.fd);
  }
  if (!endpoint) {
    // Says why: a browser that quit tells so on its error output.
    std::string message = "bundled chromium debug endpoint not ready";
    if (process->has_exited()) message += " (the browser " + process->exit_text() + ")";
    if (std::string tail = process->output_tail(); !tail.empty())
      message += "; its last output:\n" + tail;
    process.reset();
    return err(ErrorKind::Navigation, std::move(message));
  }
  process->set_port(endpoint->port);
  LaunchedBrowser out;
  out.ws_url = "ws://127.0.0.1:" + std::to_string(endpoint->port) + endpoint->path;
  out.process = std::move(process);
  out.timeout_ms = launched_client_timeout_ms(command_timeout_ms);
  return out;
}

}  // namespace discovery
}  // namespace quillet
