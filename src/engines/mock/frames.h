// Generated frames, the frame-stream thread and the fixed PDF of the in-memory
// engine.
//
// The in-memory engine renders no pages; its captures are images whose pixels
// follow a formula of the tab's URL length and the pixel position, and its PDF
// is one fixed one-page document. `render_frame` and `fixed_pdf` are pure and
// thread-safe. A frame that cannot be allocated (a product of the sizes that
// overflows, or more than `kMaxFrameBytes`) is answered as kind view instead of
// being attempted.
//
// `FrameStream` owns one frame thread: it calls a tick function at once and
// then once per interval until stopped. Between ticks the thread waits on a
// condition variable that `request_stop` wakes, so stopping never waits out a
// whole interval. The owner of a stream keeps it in a slot guarded by the tab's
// lock; `stop_and_join` takes it out under that lock and joins after releasing
// the lock, because the tick takes the same lock. Destroying a stream stops and
// joins it; on its own thread (the last tab handle dropped by the thread
// itself) it detaches instead of joining itself. `request_stop` and `join` are
// thread-safe; `start` is called once, by the creator.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/error.h"
#include "engine/images.h"

namespace quillet::mock {

// The largest generated frame: 256 MiB of RGBA (8192 x 8192 pixels), well above
// any real screen and small enough to allocate and fill.
inline constexpr std::uint64_t kMaxFrameBytes = std::uint64_t{256} << 20;

// The image of a tab whose URL is `url_length` bytes long and whose viewport is
// `width` x `height`: pixel (x, y) is red (k + x) mod 256, green (k + y) mod 256,
// blue (k + x + y) mod 255, alpha 255, with k the URL length. A zero width or
// height gives an empty buffer that still reports the sizes. Fails with kind
// view when the frame cannot be allocated.
Result<RgbaImage> render_frame(std::uint64_t url_length, std::uint32_t width, std::uint32_t height);

// The pause between two ticks of a stream asked to run at `fps` frames per
// second: 1000 / max(fps, 1) milliseconds, remainder dropped (0 above 1000 fps).
std::uint64_t frame_interval_ms(std::uint32_t fps);

// The fixed one-page PDF 1.4 document, 329 bytes.
std::string_view fixed_pdf();
std::vector<std::uint8_t> fixed_pdf_bytes();

class FrameStream {
 public:
  // Called once per tick on the stream's thread with the running flag, which
  // the tick re-reads under its own lock before it delivers anything.
  using Tick = std::function<void(const std::atomic<bool>& running)>;

  FrameStream();
  ~FrameStream();
  FrameStream(const FrameStream&) = delete;
  FrameStream& operator=(const FrameStream&) = delete;

  // Starts the thread: the first tick comes at once, then each following tick
  // `interval` after the end of the previous one (no catching up). Fails with
  // kind internal when the operating system refuses the thread.
  Status start(std::chrono::milliseconds interval, Tick tick);

  // Clears the running flag and wakes the thread; returns at once. A tick that
  // already holds its lock finishes but sees the flag clear.
  void request_stop();

  // Waits until the thread has ended; at once when it never started or was
  // already joined. Called on the stream's own thread it detaches instead.
  void join();

  bool running() const { return state_->running.load(); }

 private:
  struct State {
    std::atomic<bool> running{true};
    std::mutex mu;
    std::condition_variable wake;
  };
  static void loop(std::shared_ptr<State> state, std::chrono::milliseconds interval, Tick tick);

  std::shared_ptr<State> state_;
  std::mutex join_mu_;
  std::thread thread_;
};

// Takes the stream out of `slot` under an exclusive hold of `tab_mutex`, stops
// it, releases the lock and then joins it. Does nothing for an empty slot. The
// caller must not hold `tab_mutex`.
template <class Mutex>
void stop_and_join(Mutex& tab_mutex, std::unique_ptr<FrameStream>& slot) {
  std::unique_ptr<FrameStream> taken;
  {
    std::unique_lock<Mutex> lock(tab_mutex);
    taken = std::move(slot);
    if (taken) taken->request_stop();
  }
  if (taken) taken->join();
}

}  // namespace quillet::mock
