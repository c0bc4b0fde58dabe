// Locating and launching a local Chromium-family browser.
//
// Locating looks at CHROME_PATH, at fixed folders beside the project and the
// running executable, then on PATH. Launching starts the browser in its own
// process group with a fresh owner-only profile directory that also holds the
// browser's temporary folder (its TMPDIR) and its error output; the browser
// dies with the host process however that ends (browser_process.h), and
// `launch_and_discover` waits until the browser announces its DevTools
// endpoint. The `ChromiumProcess` guard owns that browser: releasing it
// asks the browser to quit, kills the whole group, reaps the browser and
// removes the profile directory.
//
// All functions block the calling thread and may run on any thread at once;
// the only shared state is the process-wide profile counter (one atomic add
// per launch). A `ChromiumProcess` is used by one owner at a time.
#pragma once

#include <sys/types.h>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cdp/browser_process.h"
#include "engine/error.h"

namespace quillet {

class ChromiumProcess {
 public:
  // The file in the profile directory that receives the browser's standard error.
  static constexpr std::string_view kOutputFile = "browser-output.log";
  // The browser's temporary folder (its TMPDIR) inside the profile directory.
  static constexpr std::string_view kTempFolder = "tmp";
  // The file in the profile directory where the browser announces its
  // endpoint once it listens: the port, a line feed, the browser target's path.
  static constexpr std::string_view kActivePortFile = "DevToolsActivePort";
  // How long a release waits for the browser to quit on SIGTERM before it kills it.
  static constexpr int kGentleStopMs = 1000;

  // Takes over the started browser, its sweeper and their descriptors.
  ChromiumProcess(std::filesystem::path profile_dir, browser_process::Started started,
                  std::uint16_t port)
      : profile_dir_(std::move(profile_dir)), started_(started), port_(port) {}
  // Ends the sweeper, asks the browser to quit (SIGTERM, up to kGentleStopMs
  // for it to exit), kills its process group, reaps it and removes the
  // profile directory; each step ignores its own failure.
  ~ChromiumProcess();
  ChromiumProcess(const ChromiumProcess&) = delete;
  ChromiumProcess& operator=(const ChromiumProcess&) = delete;

  const std::filesystem::path& profile_dir() const { return profile_dir_; }
  pid_t pid() const { return started_.pid; }
  // The debugging port: the one on the command line, or the one the browser
  // announced when it picked its own.
  std::uint16_t port() const { return port_; }
  void set_port(std::uint16_t port) { port_ = port; }

  // True once the browser has exited. Never blocks; does not reap it, so its
  // process id stays its own until the release.
  bool has_exited();
  // Blocks up to `timeout_ms`, until the browser exits or until `wake_fd`
  // (when not -1) becomes readable, whichever is first; answers has_exited().
  bool wait_exit(int timeout_ms, int wake_fd = -1);
  // How the browser ended: "exited with status 3", "was killed by signal 6";
  // empty while it runs.
  std::string exit_text();
  // The last lines the browser wrote to its standard error: at most 20 lines
  // and 2048 bytes, invalid UTF-8 replaced; empty when it wrote nothing.
  std::string output_tail() const;

 private:
  std::filesystem::path profile_dir_;
  browser_process::Started started_;
  std::uint16_t port_;
  bool exited_ = false;
  bool reaped_ = false;
  std::string exit_text_;
};

namespace discovery {

// Relative executable paths tried in every searched folder, in this order.
inline constexpr std::array<std::string_view, 6> BROWSER_NAMES = {
    "Google Chrome for Testing.app/Contents/MacOS/Google Chrome for Testing",
    "Google Chrome for Testing",
    "chrome",
    "chromium",
    "chromium-browser",
    "google-chrome",
};

// Names looked up on PATH after the folder search.
inline constexpr std::array<std::string_view, 3> PATH_BROWSER_NAMES = {
    "chromium", "chromium-browser", "google-chrome"};

// The places `find_chromium` looks at, gathered from the environment.
struct BrowserSearch {
  std::optional<std::string> chrome_path;           // CHROME_PATH
  std::vector<std::filesystem::path> roots;         // each entry of a root is searched
  std::optional<std::filesystem::path> executable;  // the running program
  std::string path_env;                             // PATH
};

// The path of a local browser executable, or none. Never fails.
std::optional<std::filesystem::path> find_chromium();
// The search itself, in order: CHROME_PATH when that path exists (unchanged);
// find_in_dir on every entry of every root; then, for the executable's own
// folder and its two parents, on every entry of their "Frameworks", "chrome"
// and "chromium" folders; then PATH_BROWSER_NAMES as executable files on PATH.
std::optional<std::filesystem::path> find_chromium_in(const BrowserSearch& search);
// D/name for the first of BROWSER_NAMES that is a regular file, else the same
// one level down, in listing order.
std::optional<std::filesystem::path> find_in_dir(const std::filesystem::path& dir);

struct WindowSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The browser's command line after the executable: the debugging port, the
// profile, fixed flags (no first-run or background work, no network traffic
// of its own, no throttled background tabs, no /dev/shm, captures from a
// fresh surface; nothing that changes what a page sees), "about:blank", then "--start-maximized"
// (hosted without a size) or "--headless=new" "--disable-gpu"
// "--disable-print-preview" (headless: a page's own print request is answered
// at once instead of holding the tab's PDF prints up), and
// "--window-size=W,H" whenever a size is given; "--no-sandbox" last when this
// process runs as root, which the browser's sandbox refuses.
std::vector<std::string> chromium_args(std::uint16_t port, const std::filesystem::path& profile_dir,
                                       std::optional<WindowSize> window, bool hosted);

// Makes a new owner-only profile directory "quillet-cft-{pid}-{n}" in the
// temporary directory (n from the process-wide counter; a name that already
// exists is skipped for the next number) and starts the browser there in its
// own process group, standard output to the null device, standard error to
// the profile's kOutputFile, TMPDIR set to the profile's kTempFolder. Where the
// temporary directory's path is too long for the browser's own socket path
// below that folder, the profile goes to /tmp instead (see
// `profile_fits_browser_socket`). io "launch bundled chromium: {}"; nothing
// is left behind then.
Result<std::unique_ptr<ChromiumProcess>> launch_chromium(const std::filesystem::path& executable,
                                                         std::uint16_t port,
                                                         std::optional<WindowSize> window,
                                                         bool hosted);
// Whether the browser's socket below the profile's temporary folder
// ("{profile}/tmp/org.chromium.Chromium.XXXXXX/SingletonSocket", with room for
// longer browser names) fits the 107 bytes of a socket path.
bool profile_fits_browser_socket(const std::filesystem::path& profile_dir);

// What a launch hands to the engine's connect step.
struct LaunchedBrowser {
  std::string ws_url;
  std::unique_ptr<ChromiumProcess> process;
  // The client's default command time-out: command_timeout_ms, at least 5000.
  std::uint64_t timeout_ms = 0;
};

// The larger of `command_timeout_ms` and 5000.
std::uint64_t launched_client_timeout_ms(std::uint64_t command_timeout_ms);

// The endpoint a browser announces in its kActivePortFile.
struct ActivePort {
  std::uint16_t port = 0;
  std::string path;  // "/devtools/browser/{id}"
};
// The announcement in `text`: a port of 1 to 65535 in decimal, a line feed,
// then a path that starts with "/" and holds only printable ASCII without
// spaces, "?" or "#" (one trailing line feed allowed). None for anything
// else, a text cut short included.
std::optional<ActivePort> parse_active_port(std::string_view text);
// The announcement in `file`; none while the file is missing, unreadable,
// incomplete or larger than 4 KB. Never blocks on anything but the read.
std::optional<ActivePort> read_active_port(const std::filesystem::path& file);

// Launches the browser on port 0 (it binds a free port itself) and waits up
// to 20 s for its kActivePortFile, woken by a watch on the profile directory
// (in slices of at most 50 ms; looks every 10 ms where no watch can be had).
// The URL is then "ws://127.0.0.1:{port}{path}" and the guard's port() the
// announced port. Fails with navigation "bundled chromium debug endpoint not
// ready" when no complete announcement comes in time or at once when the
// browser exits meanwhile; the message then goes on with how the browser
// ended, " (the browser exited with status 1)", and its last output, "; its
// last output:\n" and output_tail(). The browser is then already gone with its
// profile. Other errors as launch_chromium.
Result<LaunchedBrowser> launch_and_discover(std::filesystem::path executable,
                                            std::optional<WindowSize> window, bool hosted,
                                            std::uint64_t command_timeout_ms);

}  // namespace discovery
}  // namespace quillet
