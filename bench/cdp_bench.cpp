// Timings of the DevTools engine's page operations on a local page of about
// 1500 elements in a headless browser: evaluation round trip, snapshot miss
// and hit, a click on a still button, fill; a cookie set + get round trip on
// a small page served over http from 127.0.0.1, and a new tab opened on it
// and closed; a navigation to a page of
// many scripts served over HTTP, plain beside one with interception on but
// nothing paused and one whose every request is paused and continued by the
// engine; and at an 800x600 viewport the RGBA screenshot (capture and PNG
// decode) beside the browser's own capture time and the PNG decode alone of
// the same picture. Prints the figures; asserts nothing.
// The evaluation is set beside a raw DevTools round trip (Runtime.evaluate of
// the same expression over a second connection of our own client to the same
// page), so the engine's own overhead shows as their difference.
//
// Usage: cdp_bench [rounds] [rows]   (defaults: 30 rounds per operation; 300 rows
// of five elements each)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench_support.h"
#include "cdp/client.h"
#include "cdp/launcher.h"
#include "config/config.h"
#include "engines/cdp/cdp_captures.h"
#include "engines/cdp/cdp_engine.h"
#include "json/base64.h"
#include "png/png.h"

namespace {

using namespace quillet;
using Clock = std::chrono::steady_clock;

std::string big_page(int rows) {
  std::string html =
      "<!doctype html><meta charset=utf-8><title>bench</title><body>"
      "<button id=go onclick='window.clicks=(window.clicks||0)+1'>Go</button>"
      "<input id=field>";
  for (int i = 0; i < rows; ++i) {
    html += "<div class=row><span>Row " + std::to_string(i) + "</span><a href='#r" +
            std::to_string(i) + "'>link</a><p>text <b>bold</b></p></div>";
  }
  return html + "</body>";
}

// Pages over http on 127.0.0.1, served by one thread one connection at a
// time, each answered by `page(path)` with "Connection: close" and
// "Cache-Control: no-store", so that every load asks again.
class LoopbackServer {
 public:
  using Pages = std::function<std::string(std::string_view path)>;
  explicit LoopbackServer(Pages page) : page_(std::move(page)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);  // ends the blocked accept
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return port_ != 0; }
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

 private:
  void serve() {
    for (;;) {
      const int conn = ::accept(fd_, nullptr, nullptr);
      if (conn < 0) return;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(conn, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      // "GET /path HTTP/1.1": the path is the second word.
      std::string_view line(request);
      line = line.substr(0, line.find("\r\n"));
      const auto from = line.find(' ');
      const auto to = from == std::string_view::npos ? from : line.find(' ', from + 1);
      const std::string body =
          page_(from == std::string_view::npos ? "/" : line.substr(from + 1, to - from - 1));
      const std::string reply =
          "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\n"
          "Connection: close\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\n\r\n" + body;
      std::size_t sent = 0;
      while (sent < reply.size()) {
        const ssize_t n = ::write(conn, reply.data() + sent, reply.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(conn);
    }
  }

  Pages page_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

struct Figures {
  double median_ms = 0;
  double mean_ms = 0;
  double max_ms = 0;
};

Figures summarise(std::vector<double> times);

Figures measure(int rounds, const std::function<bool()>& before, const std::function<bool()>& op) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    if (before && !before()) return {};
    const auto start = Clock::now();
    if (!op()) {
      std::fprintf(stderr, "operation failed in round %d\n", i);
      return {};
    }
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return summarise(std::move(times));
}

Figures summarise(std::vector<double> times) {
  if (times.empty()) return {};
  std::sort(times.begin(), times.end());
  Figures f;
  f.median_ms = times[times.size() / 2];
  for (double t : times) f.mean_ms += t;
  f.mean_ms /= static_cast<double>(times.size());
  f.max_ms = times.back();
  return f;
}

void print(const char* name, const Figures& f) {
  std::printf("%-28s median %7.2f ms   mean %7.2f ms   max %7.2f ms\n", name, f.median_ms,
              f.mean_ms, f.max_ms);
}

// Navigations of the script page in three tabs, interleaved so that load from
// elsewhere weighs on all alike, each round in a different order so that none
// always follows the same one: one tab plain; one with interception on for a
// pattern nothing matches, so that the browser routes every request through
// its interception layer but pauses none; one with credentials stored as well,
// so that every request pauses and the engine continues it on arrival. The
// pages are sent "no-store" over fresh connections, so no tab gains from a
// cache the others lack.
void bench_interception(CdpEngine& e, int rounds) {
  constexpr int kScripts = 20;
  constexpr int kRequests = kScripts + 1;
  // A page of kScripts scripts, each counted in window.n.
  LoopbackServer server([](std::string_view path) {
    if (path != "/net.html") return std::string("window.n=(window.n||0)+1");
    std::string page = "<!doctype html><title>net</title>";
    for (int i = 0; i < kScripts; ++i)
      page += "<script src=/s" + std::to_string(i) + ".js></script>";
    return page;
  });
  if (!server.ok()) {
    std::fprintf(stderr, "script server: cannot listen; no navigation figures\n");
    return;
  }
  auto plain = e.new_tab("about:blank", TabOptions{});
  auto intercepting = e.new_tab("about:blank", TabOptions{});
  auto paused = e.new_tab("about:blank", TabOptions{});
  if (!plain.ok() || !intercepting.ok() || !paused.ok()) {
    std::fprintf(stderr, "navigation tabs could not be opened\n");
    return;
  }
  if (!e.set_interception(*intercepting, {"*/nothing-matches-this"}, true).ok() ||
      !e.set_basic_auth(*paused, "bench", "bench").ok() ||
      !e.set_interception(*paused, {"*/nothing-matches-this"}, true).ok()) {
    std::fprintf(stderr, "interception could not be set\n");
    return;
  }
  const std::string want = std::to_string(kScripts);
  auto load = [&](TabId tab) {
    if (!e.navigate(tab, server.url("/net.html")).ok()) return false;
    auto n = e.evaluate(tab, "window.n");
    return n.ok() && n->dump() == want;
  };
  const TabId tabs[] = {*plain, *intercepting, *paused};
  std::vector<double> times[3];
  for (int i = 0; i < rounds; ++i) {
    for (int k = 0; k < 3; ++k) {
      const int which = (i + k) % 3;
      const auto start = Clock::now();
      if (!load(tabs[which])) {
        std::fprintf(stderr, "navigation failed in round %d\n", i);
        return;
      }
      times[which].push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  const Figures p = summarise(times[0]);
  const Figures n = summarise(times[1]);
  const Figures q = summarise(times[2]);
  print("navigation, 21 requests", p);
  print("  interception, none paused", n);
  print("  every request paused", q);
  std::printf("%-28s %7.3f ms per request (median difference / %d)\n", "  interception adds",
              (q.median_ms - p.median_ms) / kRequests, kRequests);
  std::printf("%-28s %7.3f ms per request (browser's interception layer alone)\n",
              "    of which unpaused", (n.median_ms - p.median_ms) / kRequests);
  std::printf("%-28s %7.3f ms per request (pause and continue)\n", "    of which pausing",
              (q.median_ms - n.median_ms) / kRequests);
  for (TabId tab : tabs) (void)e.close_tab(tab);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const int rows = argc > 2 ? std::max(1, std::atoi(argv[2])) : 300;
  auto exe = discovery::find_chromium();
  if (!exe) {
    std::fprintf(stderr,
                 "no Chromium-family browser found (install chromium or set CHROME_PATH)\n");
    return 1;
  }
  const auto dir =
      std::filesystem::temp_directory_path() / ("quillet-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto page = dir / "page.html";
  std::ofstream(page) << big_page(rows);

  Config config;
  config.engine = "chromium";
  config.viewport = Viewport{1280, 800, 1.0};
  auto launched = discovery::launch_and_discover(*exe, discovery::WindowSize{1280, 800}, false,
                                                 config.command_timeout_ms);
  if (!launched.ok()) {
    std::fprintf(stderr, "launch: %s\n", launched.error().display().c_str());
    return 1;
  }
  const std::string ws_url = launched->ws_url;
  auto engine =
      CdpEngine::connect(ws_url, config, launched->timeout_ms, std::move(launched->process));
  if (!engine.ok()) {
    std::fprintf(stderr, "connect: %s\n", engine.error().display().c_str());
    return 1;
  }
  CdpEngine& e = **engine;
  auto tab = bench::open_ready(e, "file://" + page.string(),
                               "document.readyState==='complete'&&!!document.getElementById('go')");
  if (!tab) return 1;
  auto count = e.evaluate(*tab, "document.querySelectorAll('*').length");
  std::printf("page: %s elements\n", count.ok() ? count->dump().c_str() : "?");

  int mutation = 0;
  auto mutate = [&] {
    return e
        .evaluate(*tab,
                  "document.body.setAttribute('data-round','" + std::to_string(++mutation) + "');1")
        .ok();
  };
  // The raw round trip: our own connection, attached to the same page.
  auto raw = CdpClient::connect(ws_url, 5000);
  std::optional<std::string> raw_session;
  if (raw.ok()) {
    auto targets = (*raw)->call(std::nullopt, "Target.getTargets", Json::object());
    if (targets.ok()) {
      for (const auto& info : (*targets)["result"]["targetInfos"]) {
        if (info.value("type", "") != "page" ||
            info.value("url", "").find("page.html") == std::string::npos)
          continue;
        auto attached =
            (*raw)->call(std::nullopt, "Target.attachToTarget",
                         Json{{"flatten", true}, {"targetId", info.value("targetId", "")}});
        if (attached.ok()) raw_session = (*attached)["result"].value("sessionId", "");
        break;
      }
    }
  }
  if (raw_session) {
    // Interleaved, so that load from elsewhere weighs on both alike. The raw
    // call carries the same parameters as the engine's evaluation.
    std::vector<double> raw_times, engine_times;
    for (int i = 0; i < rounds * 4; ++i) {
      auto start = Clock::now();
      const bool raw_ok =
          (*raw)
              ->call(raw_session, "Runtime.evaluate",
                     Json{{"expression", "1"}, {"returnByValue", true}, {"userGesture", true}})
              .ok();
      raw_times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      start = Clock::now();
      const bool engine_ok = e.evaluate(*tab, "1").ok();
      engine_times.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (!raw_ok || !engine_ok) {
        std::fprintf(stderr, "evaluation failed in round %d\n", i);
        break;
      }
    }
    print("raw Runtime.evaluate", summarise(raw_times));
    print("execute_js round trip", summarise(engine_times));
  } else {
    std::fprintf(stderr, "raw connection to the page failed; no raw round trip\n");
    print("execute_js round trip",
          measure(rounds, nullptr, [&] { return e.evaluate(*tab, "1").ok(); }));
  }
  // Each round follows a change, so each one extracts. One that outlasts the
  // extraction's time-out answers the earlier elements marked stale: it
  // measured the time-out, not the walk, and fails the row.
  print("snapshot miss", measure(rounds, mutate, [&] {
          auto snap = e.snapshot(*tab);
          return snap.ok() && !snap->meta.stale;
        }));
  print("snapshot hit", measure(rounds, nullptr, [&] { return e.snapshot(*tab).ok(); }));
  const ElementRef go{ElementRefKind::Snapshot, "a"};
  const ElementRef field{ElementRefKind::Snapshot, "b"};
  print("click (still button)", measure(rounds, nullptr, [&] { return e.click(*tab, go).ok(); }));
  print("fill", measure(rounds, nullptr, [&] { return e.fill(*tab, field, "hello").ok(); }));
  bench_interception(e, rounds);

  // Cookie set + get: one cookie written, then the page's cookies read back
  // (the read also asks the page for its current address).
  // Cookies need an http address (the big page is a file): one small page,
  // whatever the path.
  LoopbackServer cookie_page([](std::string_view path) {
    return std::string(path == "/dialog"
                           ? "<button id=ask onclick=\"confirm('Sure?')\">Delete</button>"
                           : "<title>cookies</title>ok.");
  });
  std::optional<TabId> cookie_tab;
  if (cookie_page.ok()) {
    if (auto opened = e.new_tab(cookie_page.url("/"), TabOptions{}); opened.ok())
      cookie_tab = *opened;
  }
  if (!cookie_tab) {
    std::fprintf(stderr, "no http page for the cookie figures\n");
  } else {
    int cookie_round = 0;
    print("cookie set + get", measure(rounds, nullptr, [&] {
            Cookie cookie;
            cookie.name = "bench";
            cookie.value = std::to_string(++cookie_round);
            cookie.domain = "127.0.0.1";
            cookie.path = "/";
            if (!e.set_cookie(*cookie_tab, cookie).ok()) return false;
            auto cookies = e.get_cookies(*cookie_tab, std::nullopt);
            return cookies.ok() &&
                   std::any_of(cookies->begin(), cookies->end(), [&](const Cookie& c) {
                     return c.name == cookie.name && c.value == cookie.value;
                   });
          }));
    (void)e.close_tab(*cookie_tab);
    // A click whose handler asks the user: the click ends once the dialog
    // shows (it is dismissed between rounds, untimed).
    if (auto asking = e.new_tab(cookie_page.url("/dialog"), TabOptions{}); asking.ok()) {
      const ElementRef ask{ElementRefKind::Css, "#ask"};
      print("click opening a dialog", measure(
                                          rounds,
                                          [&] {
                                            if (e.pending_dialog(*asking))
                                              return e.dismiss_dialog(*asking).ok();
                                            return true;
                                          },
                                          [&] {
                                            return e.click(*asking, ask).ok() &&
                                                   e.pending_dialog(*asking).has_value();
                                          }));
      (void)e.close_tab(*asking);
    }
    // A tab's whole life on a small page: what every target the browser
    // reports costs the engine shows here.
    print("new tab + close (small http page)", measure(rounds, nullptr, [&] {
            auto opened = e.new_tab(cookie_page.url("/tab"), TabOptions{});
            return opened.ok() && e.close_tab(*opened).ok();
          }));
  }

  // Screenshots at 800x600: the engine's whole capture beside the browser's
  // own time (the same command over the raw connection, interleaved), then the
  // decoding alone of the very picture the engine asks the browser for.
  if (!e.set_viewport(*tab, Viewport{800, 600, 1.0}).ok())
    std::fprintf(stderr, "set_viewport failed\n");
  std::vector<std::uint8_t> png_file;
  std::vector<double> raw_shots, engine_shots;
  for (int i = 0; i < rounds; ++i) {
    if (raw_session) {
      auto start = Clock::now();
      auto shot =
          (*raw)->call(raw_session, "Page.captureScreenshot", capture::rgba_screenshot_params());
      raw_shots.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (shot.ok() && png_file.empty()) {
        auto bytes = capture::reply_bytes(*shot, "no data", "screenshot");
        if (bytes.ok()) png_file = std::move(bytes).value();
      }
    }
    auto start = Clock::now();
    auto image = e.capture_rgba(*tab);
    engine_shots.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!image.ok() || image->width != 800 || image->height != 600) {
      std::fprintf(stderr, "screenshot failed in round %d\n", i);
      break;
    }
  }
  if (!raw_shots.empty()) print("raw captureScreenshot png", summarise(raw_shots));
  print("screenshot rgba 800x600", summarise(engine_shots));
  if (png_file.empty()) {
    std::fprintf(stderr, "no PNG from the raw connection; no decode figure\n");
  } else {
    std::printf("png file: %zu bytes\n", png_file.size());
    print("png decode only", measure(rounds, nullptr, [&] { return png::decode(png_file).ok(); }));
  }

  if (raw.ok()) raw->reset();
  engine->reset();
  std::filesystem::remove_all(dir);
  return 0;
}
