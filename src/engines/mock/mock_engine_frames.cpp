// The in-memory engine's captures, frame streams and PDF.
//
// A tab's frame stream is a mock::FrameStream kept in the tab's record; its
// thread runs frame_tick once per interval. The tick holds the tab's write
// lock for the whole tick, callback included, and re-reads the running flag
// under it, so once stop_frame_stream has taken the stream out under that
// lock no further frame of it reaches the callback. The join happens after
// the lock is released.
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "engines/mock/frames.h"
#include "engines/mock/mock_engine.h"

namespace quillet {

namespace {

// The generated image of the tab; the caller holds the tab's lock.
Result<RgbaImage> fake_frame(const MockTab& tab) {
  return mock::render_frame(tab.url.size(), tab.viewport.width, tab.viewport.height);
}

// One tick of the tab's stream: advances frame_seq and, while the stream still
// runs, delivers one frame to the tab's frame callback.
void frame_tick(MockTab& tab, TabId id, const std::atomic<bool>& running) {
  std::unique_lock<std::shared_mutex> lock(tab.lock);
  const std::uint64_t seq = ++tab.frame_seq;
  if (!running.load() || !tab.frame_callback) return;
  // A viewport too large for a frame yields no frame; the stream goes on.
  Result<RgbaImage> image = fake_frame(tab);
  if (!image.ok()) return;
  ViewFrame frame;
  frame.rgba = std::move(image->rgba);
  frame.seq = seq;
  frame.width = image->width;
  frame.height = image->height;
  (*tab.frame_callback)(id, frame);
}

}  // namespace

Result<RgbaImage> MockEngine::capture_rgba(TabId id) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr tab, this->tab(id));
  std::shared_lock<std::shared_mutex> lock(tab->lock);
  return fake_frame(*tab);
}

Result<ViewFrame> MockEngine::capture_view_frame(TabId id) {
  std::uint64_t seq = 0;
  {
    QUILLET_ASSIGN_OR_RETURN(MockTabPtr tab, this->tab(id));
    std::unique_lock<std::shared_mutex> lock(tab->lock);
    seq = ++tab->frame_seq;
  }
  QUILLET_ASSIGN_OR_RETURN(RgbaImage image, capture_rgba(id));
  ViewFrame frame = ViewFrame::of(std::move(image), seq);

  // The tab may have closed meanwhile; then no callback runs.
  Result<MockTabPtr> tab = this->tab(id);
  if (tab.ok()) {
    std::shared_lock<std::shared_mutex> lock((*tab)->lock);
    if ((*tab)->frame_callback) (*(*tab)->frame_callback)(id, frame);
  }
  return frame;
}

Status MockEngine::start_screencast(TabId id, const FrameStreamOptions& options) {
  QUILLET_TRY(stop_screencast(id));
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr tab, this->tab(id));

  auto stream = std::make_unique<mock::FrameStream>();
  const std::chrono::milliseconds interval(mock::frame_interval_ms(options.fps));
  QUILLET_TRY(stream->start(
      interval, [tab, id](const std::atomic<bool>& running) { frame_tick(*tab, id, running); }));

  // Closed between the two lookups: the new stream ends here with it.
  if (!this->tab(id).ok()) return tab_not_found(id);

  std::unique_ptr<mock::FrameStream> displaced;
  {
    std::unique_lock<std::shared_mutex> lock(tab->lock);
    displaced = std::exchange(tab->frame_stream, std::move(stream));
    if (displaced) displaced->request_stop();
  }
  // A stream a concurrent start stored meanwhile is stopped, not leaked; its
  // thread takes the lock we just released.
  if (displaced) displaced->join();

  // close_tab removes the tab from the map before it takes the stream out, so
  // a close that ran after the check above is seen here.
  if (!this->tab(id).ok()) {
    stop_frame_stream(*tab);
    return tab_not_found(id);
  }
  return ok_status();
}

Status MockEngine::stop_screencast(TabId id) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr tab, this->tab(id));
  stop_frame_stream(*tab);
  return ok_status();
}

Result<std::vector<std::uint8_t>> MockEngine::print_pdf(TabId) { return mock::fixed_pdf_bytes(); }

}  // namespace quillet
