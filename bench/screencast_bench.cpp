// Frame streams of the DevTools engine on an animated local page in a
// headless browser: whether a stream keeps its asked rate with a callback that
// returns at once, how evenly frames come, and what a frame costs to decode.
// Prints the figures; asserts nothing.
//
// Usage: screencast_bench [seconds] [fps] [width] [height]
//   (defaults: 10 s at 10 fps on an 800 x 600 viewport, frames unscaled); then
//   shorter runs at 30 and 60 fps and a JPEG run, for comparison.
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "cdp/client.h"
#include "cdp/launcher.h"
#include "config/config.h"
#include "engines/cdp/cdp_engine.h"
#include "engines/cdp/cdp_launch.h"
#include "json/base64.h"
#include "png/png.h"

namespace {

using namespace quillet;
using Clock = std::chrono::steady_clock;

// The box moves and changes colour on each animation frame, so the page keeps giving the browser
// something new to draw. The left edge wraps at 600 px: step 160 gives 640 % 600 = 40 px, and the
// largest value, 596, plus the box's 160 px still fits the default width of 800.
constexpr const char* kPage =
    "<!doctype html><title>stream</title><style>html,body{margin:0;height:100%;background:#0a5}"
    "#box{position:absolute;top:100px;width:160px;height:160px;background:red}</style><div "
    "id=box></div>"
    "<script>let t=0;(function step(){t++;box.style.left=(t*4%600)+'px';"
    "box.style.background='hsl('+(t*5%360)+',90%,50%)';requestAnimationFrame(step)})()</script>";

// Filled by the frame callbacks and read by run, hence the mutex. Both vectors grow together under
// one lock, so index i means the same frame in each; the size is that of the latest frame.
struct Arrivals {
  std::mutex mu;
  std::vector<Clock::time_point> times;
  std::vector<std::uint64_t> seqs;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  // The clock is read before the lock is taken, so a wait for the mutex does not count as lateness
  // of the frame.
  void note(std::uint64_t seq, std::uint32_t w, std::uint32_t h) {
    const auto now = Clock::now();
    std::lock_guard lock(mu);
    times.push_back(now);
    seqs.push_back(seq);
    width = w;
    height = h;
  }
  // Takes the lock itself, and std::mutex is not recursive: call it only while not holding mu, as
  // run does before it locks for its final reading.
  std::size_t size() {
    std::lock_guard lock(mu);
    return times.size();
  }
};

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// One run: a stream of `seconds` at `fps`; prints its figures.
void run(CdpEngine& engine, TabId tab, const char* label, const std::string& format,
         std::uint32_t fps, std::uint32_t max_width, std::uint32_t max_height, int seconds) {
  // Both the decoded and the encoded callback feed this one record, so the figures are worked out
  // alike for PNG and JPEG runs.
  Arrivals got;
  (void)engine.set_frame_callback(tab, FrameCallback([&got](TabId, const ViewFrame& f) {
                                    got.note(f.seq, f.width, f.height);
                                  }));
  (void)engine.set_encoded_frame_callback(
      tab, EncodedFrameCallback(
               [&got](TabId, const EncodedFrame& f) { got.note(f.seq, f.width, f.height); }));
  FrameStreamOptions options;
  options.format = format;
  options.fps = fps;
  options.max_width = max_width;
  options.max_height = max_height;
  // Taken before the start call, so the cost of starting counts in the first frame's delay and in
  // the overall rate.
  const auto begin = Clock::now();
  if (auto started = engine.start_screencast(tab, options); !started.ok()) {
    std::fprintf(stderr, "%s: start: %s\n", label, started.error().display().c_str());
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  // Ends the span of the overall rate and begins the timing of the stop call, so a slow stop does
  // not lower the rate.
  const auto stop_at = Clock::now();
  (void)engine.stop_screencast(tab);
  const double stop_ms = ms_between(stop_at, Clock::now());
  // Counted once the stop has returned: whatever arrives in the 300 ms after it is reported as a
  // frame after stop, 0 when the stream ended with the call.
  const std::size_t at_stop = got.size();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::size_t late = got.size() - at_stop;

  std::lock_guard lock(got.mu);
  const auto& t = got.times;
  // One frame has no gap, and the rate after the first frame divides by the span from first to
  // last, so two are the least that give figures.
  if (t.size() < 2) {
    std::printf("%-22s %zu frames: no rate\n", label, t.size());
    return;
  }
  // Frames per whole second of the run; the first second includes the start.
  std::vector<int> per_second(static_cast<std::size_t>(seconds), 0);
  // A frame 2350 ms after the start falls in bucket 2. In a run of 3 s one at 3005 ms would fall
  // in bucket 3, which does not exist, and is left out of the per-second counts.
  for (const auto& when : t) {
    const auto second = static_cast<std::size_t>(ms_between(begin, when) / 1000.0);
    if (second < per_second.size()) ++per_second[second];
  }
  std::vector<double> gaps;
  for (std::size_t i = 1; i < t.size(); ++i) gaps.push_back(ms_between(t[i - 1], t[i]));
  std::sort(gaps.begin(), gaps.end());
  // Strictly rising: a repeated number fails as much as a swapped pair, while skipped numbers
  // pass.
  bool rising = true;
  for (std::size_t i = 1; i < got.seqs.size(); ++i)
    rising = rising && got.seqs[i] > got.seqs[i - 1];
  // The first second is left out because starting up shortens it, except in a run of one second,
  // where it is the only bucket and the range must not be empty.
  const auto [low, high] =
      std::minmax_element(per_second.begin() + (seconds > 1 ? 1 : 0), per_second.end());
  std::printf(
      "%-22s %4zu frames %ux%u  %6.2f fps overall (%.2f after the first frame)  per second min %d "
      "max %d\n",
      label, t.size(), got.width, got.height,
      static_cast<double>(t.size()) * 1000.0 / ms_between(begin, stop_at),
      static_cast<double>(t.size() - 1) * 1000.0 / ms_between(t.front(), t.back()), *low, *high);
  // The gaps are sorted, so percentiles are plain indexes: 100 frames give 99 gaps, the median at
  // index 49 and p95 at 99 * 95 / 100 = 94.
  std::printf(
      "%-22s gaps median %6.1f ms  p95 %6.1f ms  max %6.1f ms  first frame after %6.1f ms  seq %s  "
      "stop %5.1f ms  "
      "frames after stop %zu\n",
      "", gaps[gaps.size() / 2], gaps[gaps.size() * 95 / 100], gaps.back(),
      ms_between(begin, t.front()), rising ? "rising" : "NOT RISING", stop_ms, late);
}

// The worker's per-frame work alone (base64, then PNG to RGBA) on one frame
// of the stream, taken over a second connection of our own to the same page.
void decode_cost(CdpEngine& engine, TabId tab, std::uint32_t width, std::uint32_t height) {
  auto endpoint = engine.devtools_endpoint();
  std::string target;
  // The raw connection knows the page by the browser's target id, not by the engine's TabId, so
  // the id is looked up here; without it no decode figure is printed.
  for (const auto& info : engine.list_tabs()) {
    if (info.id == tab && info.target_id) target = *info.target_id;
  }
  if (!endpoint || target.empty()) return;
  auto raw = CdpClient::connect(*endpoint, 5000);
  if (!raw.ok()) return;
  // Attaching in flat mode answers a session id; the later calls carry it to reach the page over
  // this same connection.
  auto attached = (*raw)->call(std::nullopt, "Target.attachToTarget",
                               Json{{"flatten", true}, {"targetId", target}});
  if (!attached.ok()) return;
  const std::string session = (*attached)["result"].value("sessionId", "");
  (void)(*raw)->call(session, "Page.startScreencast",
                     Json{{"format", "png"}, {"maxHeight", height}, {"maxWidth", width}});
  std::string data;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  // Only the first frame's data is kept, and later ones are taken and dropped. No frame is
  // acknowledged, as a single one is enough.
  while (data.empty() && Clock::now() < deadline) {
    for (auto& event : (*raw)->take_events()) {
      if (event.method == "Page.screencastFrame" && event.params.contains("data") && data.empty()) {
        data = event.params["data"].get<std::string>();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  (void)(*raw)->call(session, "Page.stopScreencast", Json::object());
  if (data.empty()) {
    std::fprintf(stderr, "no frame for the decode measurement\n");
    return;
  }
  constexpr int kRounds = 30;
  std::vector<double> base64_ms, png_ms;
  std::uint32_t w = 0, h = 0;
  // The same frame is decoded in every round, so the spread shows timing noise and not differing
  // pictures. A failed decode ends the function without figures.
  for (int i = 0; i < kRounds; ++i) {
    auto start = Clock::now();
    auto bytes = base64::decode(data);
    base64_ms.push_back(ms_between(start, Clock::now()));
    if (!bytes.ok()) return;
    start = Clock::now();
    auto image = png::decode(*bytes);
    png_ms.push_back(ms_between(start, Clock::now()));
    if (!image.ok()) return;
    w = image->width;
    h = image->height;
  }
  std::sort(base64_ms.begin(), base64_ms.end());
  std::sort(png_ms.begin(), png_ms.end());
  std::printf(
      "per frame %ux%u (%zu bytes of base64): base64 median %.2f ms, PNG to RGBA median %.2f ms "
      "(max %.2f)\n",
      w, h, data.size(), base64_ms[kRounds / 2], png_ms[kRounds / 2], png_ms.back());
}

}  // namespace

// Numbers below the minimum are raised to it, and atoi answers 0 for text that is no number: "abc"
// as seconds runs for 1 s, not for the default 10.
int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const auto fps = static_cast<std::uint32_t>(argc > 2 ? std::max(1, std::atoi(argv[2])) : 10);
  const auto width = static_cast<std::uint32_t>(argc > 3 ? std::max(100, std::atoi(argv[3])) : 800);
  const auto height =
      static_cast<std::uint32_t>(argc > 4 ? std::max(100, std::atoi(argv[4])) : 600);
  auto exe = discovery::find_chromium();
  if (!exe) {
    std::fprintf(stderr,
                 "no Chromium-family browser found (install chromium or set CHROME_PATH)\n");
    return 1;
  }
  const auto dir = std::filesystem::temp_directory_path() /
                   ("quillet-stream-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto page = dir / "stream.html";
  // The temporary stream closes at the end of this statement, so the page is completely written
  // before the browser opens it.
  std::ofstream(page) << kPage;

  Config config;
  config.engine = "chromium";
  config.viewport = Viewport{width, height, 1.0};
  auto engine = discovery::launch_and_connect(*exe, config);
  if (!engine.ok()) {
    std::fprintf(stderr, "launch: %s\n", engine.error().display().c_str());
    return 1;
  }
  CdpEngine& e = **engine;
  auto tab = bench::open_ready(e, "file://" + page.string(), "document.readyState==='complete'");
  if (!tab) return 1;
  auto inner = e.evaluate(*tab, "innerWidth+'x'+innerHeight");
  std::printf("page viewport %s; stream of %d s at %u fps, PNG, frames up to %ux%u\n",
              inner.ok() ? inner->get<std::string>().c_str() : "?", seconds, fps, width, height);

  // The runs follow one another on the same tab; each sets its own callbacks and stops its stream
  // before the next starts. The decode measurement comes last, when no stream of the engine
  // competes with it.
  run(e, *tab, "png", "png", fps, width, height, seconds);
  run(e, *tab, "png 30 fps", "png", 30, width, height, 3);
  run(e, *tab, "png 60 fps", "png", 60, width, height, 3);
  run(e, *tab, "jpeg", "jpeg", fps, width, height, 3);
  decode_cost(e, *tab, width, height);

  // The engine is let go before the directory is removed, so the page's file outlasts its use.
  engine->reset();
  std::filesystem::remove_all(dir);
  return 0;
}
