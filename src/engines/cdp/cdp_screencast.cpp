// Frame streams of the DevTools engine: start and stop, the routing of frame
// events to their stream, and the worker thread of each stream.
#include "engines/cdp/cdp_screencast.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>

#include "engines/cdp/cdp_engine.h"
#include "json/base64.h"
#include "png/png.h"

namespace quillet {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The longest single wait of a worker; a stop wakes it at once anyway.
constexpr auto kWorkerSlice = 50ms;

// One frame to the tab's callback: the counter bump and the call are one step
// under the tab's write lock, so frames leave in seq order.
void deliver(TabSession& record, TabId tab, screencast::Picture picture) {
  std::unique_lock lock(record.mu);
  const std::uint64_t seq = ++record.frame_seq;
  try {
    if (picture.encoded) {
      if (!record.encoded_frame_callback) return;
      const EncodedFrame frame{"image/jpeg", std::move(picture.bytes), seq, picture.width,
                               picture.height};
      (*record.encoded_frame_callback)(tab, frame);
    } else {
      if (!record.frame_callback) return;
      const ViewFrame frame{std::move(picture.bytes), seq, picture.width, picture.height};
      (*record.frame_callback)(tab, frame);
    }
  } catch (const std::exception&) {
    // A host callback that fails loses its frame, not the stream.
  }
}

// The body of a stream's thread: runs until the inbox is stopped.
void screencast_frame_loop(CdpClient& client, const TabSessionPtr& record, TabId tab,
                           ScreencastInbox& inbox, std::uint64_t pause, const std::string& format) {
  screencast::AckPacer pacer(std::chrono::milliseconds(pause), Clock::now());
  std::deque<screencast::Ack> unacked;
  while (inbox.running()) {
    Clock::time_point until = Clock::now() + kWorkerSlice;
    if (!unacked.empty()) until = std::min(until, pacer.next());
    for (CdpEvent& frame : inbox.take(until)) {
      if (!inbox.running()) break;
      // Frames that give no picture are still acknowledged, or the stream would stall.
      if (auto picture = screencast::read_picture(format, frame.params))
        deliver(*record, tab, std::move(*picture));
      if (auto ack = screencast::ack_of(frame)) unacked.push_back(std::move(*ack));
    }
    while (!unacked.empty() && inbox.running() && pacer.admit(Clock::now())) {
      screencast::Ack& ack = unacked.front();
      (void)client.call(ack.session, "Page.screencastFrameAck", std::move(ack.params));
      unacked.pop_front();
    }
  }
}

}  // namespace

std::optional<FrameStreamOptions> CdpEngine::screencast_options(const TabSession& tab) {
  std::shared_lock lock(tab.mu);
  if (!tab.screencast) return std::nullopt;
  return tab.screencast->options;
}

// --- ScreencastInbox ---

void ScreencastInbox::post(CdpEvent frame) {
  {
    std::lock_guard lock(mu_);
    if (!running_) return;
    frames_.push_back(std::move(frame));
    while (frames_.size() > kMaxFrames) frames_.pop_front();
  }
  cv_.notify_one();
}

std::vector<CdpEvent> ScreencastInbox::take(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(mu_);
  cv_.wait_until(lock, until, [this] { return !running_ || !frames_.empty(); });
  std::vector<CdpEvent> taken;
  if (!running_) return taken;
  taken.reserve(frames_.size());
  for (auto& frame : frames_) taken.push_back(std::move(frame));
  frames_.clear();
  return taken;
}

void ScreencastInbox::stop() {
  {
    std::lock_guard lock(mu_);
    running_ = false;
    frames_.clear();
  }
  cv_.notify_all();
}

bool ScreencastInbox::running() const {
  std::lock_guard lock(mu_);
  return running_;
}

// --- ScreencastWorker ---

ScreencastWorker::~ScreencastWorker() { stop(); }

void ScreencastWorker::stop() {
  inbox->stop();
  if (!thread) return;
  std::thread handle = std::move(*thread);
  thread.reset();
  if (!handle.joinable()) return;
  // The worker's own thread can drop the last share of its tab record.
  if (handle.get_id() == std::this_thread::get_id()) {
    handle.detach();
  } else {
    handle.join();
  }
}

// --- Pure steps ---

namespace screencast {

std::string normalised_format(std::string_view format) { return format == "jpeg" ? "jpeg" : "png"; }

std::uint64_t pause_ms(std::uint32_t fps) {
  if (fps >= 60) return 0;
  return 1000 / std::max<std::uint32_t>(fps, 1);
}

Json start_params(const FrameStreamOptions& options) {
  const std::string format = normalised_format(options.format);
  Json params{{"format", format}};
  if (format == "jpeg") params["quality"] = 80;
  if (options.max_width != 0) params["maxWidth"] = options.max_width;
  if (options.max_height != 0) params["maxHeight"] = options.max_height;
  return params;
}

std::optional<Picture> read_picture(std::string_view format, const Json& params) {
  if (!params.is_object()) return std::nullopt;
  auto data = params.find("data");
  if (data == params.end() || !data->is_string()) return std::nullopt;
  auto bytes = base64::decode(data->get_ref<const std::string&>());
  if (!bytes.ok()) return std::nullopt;
  Picture picture;
  if (format == "jpeg") {
    auto size = png::jpeg_dimensions(*bytes);
    if (!size || size->first == 0 || size->second == 0) return std::nullopt;
    picture.encoded = true;
    picture.bytes = std::move(bytes).value();
    picture.width = size->first;
    picture.height = size->second;
    return picture;
  }
  auto image = png::decode(*bytes);
  if (!image.ok()) return std::nullopt;
  picture.bytes = std::move(image->rgba);
  picture.width = image->width;
  picture.height = image->height;
  return picture;
}

bool AckPacer::admit(Clock::time_point now) {
  if (pause_.count() == 0) return true;
  if (now < next_) return false;
  next_ = now - next_ >= pause_ ? now + pause_ : next_ + pause_;
  return true;
}

std::optional<Ack> ack_of(const CdpEvent& frame) {
  if (!frame.params.is_object()) return std::nullopt;
  auto id = frame.params.find("sessionId");
  if (id == frame.params.end()) return std::nullopt;
  return Ack{frame.session_id, Json{{"sessionId", *id}}};
}

}  // namespace screencast

// --- Engine operations ---

Status CdpEngine::start_screencast(TabId tab, const FrameStreamOptions& options) {
  std::lock_guard control(stream_control_mu_);
  auto found = tab_session(tab);
  if (!found.ok()) return std::move(found).error();
  QUILLET_TRY(stop_screencast_locked(tab));
  const TabSession& session = **found;
  Json params = screencast::start_params(options);
  (void)tab_call(session, "Page.bringToFront", Json::object());
  (void)tab_call(session, "Emulation.setFocusEmulationEnabled", Json{{"enabled", true}});

  // Routed before the browser is asked, so that no early frame is lost.
  auto inbox = std::make_shared<ScreencastInbox>();
  auto worker = std::make_shared<ScreencastWorker>(options, inbox);
  {
    std::lock_guard lock(streams_mu_);
    streams_[tab] = worker;
  }
  auto unroute = [&] {
    std::lock_guard lock(streams_mu_);
    auto it = streams_.find(tab);
    if (it != streams_.end() && it->second == worker) streams_.erase(it);
  };
  auto started = tab_call(session, "Page.startScreencast", std::move(params));
  if (!started.ok()) {
    unroute();
    return std::move(started).error();
  }
  try {
    worker->thread.emplace([client = client_.get(), record = *found, tab, inbox,
                            pause = screencast::pause_ms(options.fps),
                            format = screencast::normalised_format(options.format)] {
      screencast_frame_loop(*client, record, tab, *inbox, pause, format);
    });
  } catch (const std::system_error& e) {
    unroute();
    (void)tab_call(session, "Page.stopScreencast", Json::object());
    return err(ErrorKind::Internal, std::string("failed to spawn screencast thread: ") + e.what());
  }

  auto again = tab_session(tab);
  if (!again.ok()) {
    // Closed meanwhile: its stream must not outlive it.
    unroute();
    worker->stop();
    return std::move(again).error();
  }
  std::shared_ptr<ScreencastWorker> previous;
  {
    std::unique_lock lock((*again)->mu);
    previous = std::exchange((*again)->screencast, worker);
  }
  if (previous) previous->stop();
  return {};
}

Status CdpEngine::stop_screencast(TabId tab) {
  std::lock_guard control(stream_control_mu_);
  return stop_screencast_locked(tab);
}

Status CdpEngine::stop_screencast_locked(TabId tab) {
  auto found = tab_session(tab);
  // A browser that is gone sends no more frames, but the stream's thread
  // still runs: it is stopped all the same, and the loss then answered.
  const TabSessionPtr record = found.ok() ? *found : held_tab(tab);
  if (!record || (!found.ok() && !connection_error())) return std::move(found).error();
  // The browser's refusal leaves nothing to undo here; its loss is answered
  // below, once the stream is stopped, so that a stop sent as it went is not
  // taken for one it did.
  std::optional<EngineError> lost_on_stop;
  if (found.ok()) {
    auto stopped = tab_call(*record, "Page.stopScreencast", Json::object());
    if (!stopped.ok()) lost_on_stop = connection_error();
  }
  std::shared_ptr<ScreencastWorker> held;
  {
    std::unique_lock lock(record->mu);
    held = std::move(record->screencast);
    record->screencast.reset();
  }
  std::shared_ptr<ScreencastWorker> routed;
  {
    std::lock_guard lock(streams_mu_);
    auto it = streams_.find(tab);
    if (it != streams_.end()) {
      routed = std::move(it->second);
      streams_.erase(it);
    }
  }
  // Joined with no lock held but the control one: the worker needs the tab's lock.
  if (held) held->stop();
  if (routed) routed->stop();
  if (!found.ok()) return std::move(found).error();
  if (lost_on_stop) return std::move(*lost_on_stop);
  return {};
}

void CdpEngine::stop_streams_of(TabId tab) {
  std::lock_guard control(stream_control_mu_);
  std::shared_ptr<ScreencastWorker> routed;
  {
    std::lock_guard lock(streams_mu_);
    auto it = streams_.find(tab);
    if (it == streams_.end()) return;
    routed = std::move(it->second);
    streams_.erase(it);
  }
  // The tab may still be listed (its context is being disposed): its slot must
  // not show a stream that no longer runs.
  if (auto found = tab_session(tab); found.ok()) {
    std::unique_lock lock((*found)->mu);
    if ((*found)->screencast == routed) (*found)->screencast.reset();
  }
  routed->stop();
}

void CdpEngine::stop_all_streams() {
  std::lock_guard control(stream_control_mu_);
  std::unordered_map<TabId, std::shared_ptr<ScreencastWorker>> routed;
  {
    std::lock_guard lock(streams_mu_);
    routed.swap(streams_);
  }
  for (auto& [tab, worker] : routed) worker->stop();
}

void CdpEngine::route_screencast_frame(CdpEvent frame) {
  // A page-level connection's frames carry no session: they are its one tab's.
  auto tab = tab_for_session(frame.session_id.value_or(std::string()));
  if (!tab) return;
  std::shared_ptr<ScreencastInbox> inbox;
  {
    std::lock_guard lock(streams_mu_);
    auto it = streams_.find(*tab);
    if (it == streams_.end()) return;
    inbox = it->second->inbox;
  }
  inbox->post(std::move(frame));
}

}  // namespace quillet
