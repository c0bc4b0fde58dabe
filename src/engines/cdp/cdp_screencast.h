// The DevTools engine's frame streams: one `ScreencastWorker` per streaming
// tab, and the pure steps its thread is made of.
//
// The browser pushes "Page.screencastFrame" events and sends the next one only
// once earlier ones are acknowledged, so a frame that nobody acknowledges stalls
// the stream for good. The engine's intake therefore takes every frame event
// out of the client's queue as it arrives and posts it, by the event's session,
// into the `ScreencastInbox` of that tab's worker; the event pump never sees
// frames. The worker thread waits on its inbox, decodes each frame (PNG to RGBA
// for the frame callback; JPEG stays encoded for the encoded-frame callback),
// calls the tab's callback under the tab's write lock and acknowledges the frame
// afterwards. Acknowledgements are let out at most one per 1000 / fps ms, which
// is what paces the browser: frames themselves are handed on the moment they
// arrive, so a slow stream is not also a stale one.
//
// Thread-safety: `ScreencastInbox` may be used from any thread. A
// `ScreencastWorker` is changed only by the engine's stream operations, which
// run one at a time, and by its own destruction. `stop` joins the worker's
// thread; it must not run while holding the tab's lock (the worker needs that
// lock to deliver a frame), and a frame callback must not stop its own stream.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cdp/event.h"
#include "engine/records.h"
#include "json/json.h"

namespace quillet {

// The frame events routed to one running stream, oldest first, and the stream's
// running flag. Filled by the engine's intake, emptied by the worker.
class ScreencastInbox {
 public:
  // The browser keeps only a couple of frames unacknowledged, so a longer
  // queue means a misbehaving peer: the oldest frames are dropped beyond this.
  static constexpr std::size_t kMaxFrames = 16;

  // Appends one frame event and wakes the worker; dropped once stopped.
  void post(CdpEvent frame);
  // Waits until frames are queued, the stream is stopped, or `until`, and
  // answers the frames queued by then (none once stopped).
  std::vector<CdpEvent> take(std::chrono::steady_clock::time_point until);
  // Clears the running flag and wakes a waiting `take`.
  void stop();
  bool running() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<CdpEvent> frames_;
  bool running_ = true;
};

// The running frame stream of one tab, held in its record's `screencast` slot.
struct ScreencastWorker {
  ScreencastWorker(FrameStreamOptions stream_options, std::shared_ptr<ScreencastInbox> stream_inbox)
      : options(std::move(stream_options)), inbox(std::move(stream_inbox)) {}
  // Stops the stream as `stop` does.
  ~ScreencastWorker();
  ScreencastWorker(const ScreencastWorker&) = delete;
  ScreencastWorker& operator=(const ScreencastWorker&) = delete;

  // Clears the running flag and joins the thread (taken out of `thread`).
  // Idempotent. Called on the worker's own thread it detaches instead.
  void stop();

  // As the caller passed them (format unnormalised); a restart reuses them.
  const FrameStreamOptions options;
  // Shared with the worker thread.
  const std::shared_ptr<ScreencastInbox> inbox;
  std::optional<std::thread> thread;
};

namespace screencast {

inline constexpr std::string_view kFrameMethod = "Page.screencastFrame";

// "jpeg" for exactly "jpeg", "png" for every other text.
std::string normalised_format(std::string_view format);

// The pause between acknowledgements in milliseconds: 1000 / max(fps, 1) for
// fps under 60 (integer division), none from 60 up.
std::uint64_t pause_ms(std::uint32_t fps);

// The parameters of "Page.startScreencast": "format", "quality" 80 for jpeg
// only, "maxWidth" / "maxHeight" only when not 0.
Json start_params(const FrameStreamOptions& options);

// The picture of one frame event: for "jpeg" the JPEG bytes as sent (never
// decoded), for "png" the decoded RGBA pixels; with their size.
struct Picture {
  bool encoded = false;
  std::vector<std::uint8_t> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Reads a "Page.screencastFrame" event's params in the stream's normalised
// format. None for a missing or non-text "data", bad base64, a JPEG without a
// readable non-zero size, or a PNG that does not decode.
std::optional<Picture> read_picture(std::string_view format, const Json& params);

// Lets acknowledgements out at most one per pause (any number at pause 0).
// Falling behind by more than a pause does not earn a burst: the next one may
// go at once, the one after a full pause later.
class AckPacer {
 public:
  using Clock = std::chrono::steady_clock;
  AckPacer(std::chrono::milliseconds pause, Clock::time_point start)
      : pause_(pause), next_(start) {}
  // Whether one may go out at `now`; if so it is counted.
  bool admit(Clock::time_point now);
  // When the next one may go out.
  Clock::time_point next() const { return next_; }

 private:
  std::chrono::milliseconds pause_;
  Clock::time_point next_;
};

// What acknowledging a frame takes: the event's session and its "sessionId"
// parameter, copied unchanged. None for a frame without one.
struct Ack {
  std::optional<std::string> session;
  Json params;
};
std::optional<Ack> ack_of(const CdpEvent& frame);

}  // namespace screencast
}  // namespace quillet
