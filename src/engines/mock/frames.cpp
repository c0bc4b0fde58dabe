#include "engines/mock/frames.h"

#include <algorithm>
#include <new>
#include <string>
#include <system_error>

namespace quillet::mock {

namespace {

// Every line ends with a line feed; the cross-reference entries end with a
// blank before it so that each is 20 bytes long.
constexpr std::string_view kFixedPdf =
    "%PDF-1.4\n"
    "1 0 obj\n"
    "<< /Type /Catalog /Pages 2 0 R >>\n"
    "endobj\n"
    "2 0 obj\n"
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n"
    "endobj\n"
    "3 0 obj\n"
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>\n"
    "endobj\n"
    "xref\n"
    "0 4\n"
    "0000000000 65535 f \n"
    "0000000009 00000 n \n"
    "0000000058 00000 n \n"
    "0000000115 00000 n \n"
    "trailer\n"
    "<< /Size 4 /Root 1 0 R >>\n"
    "startxref\n"
    "186\n"
    "%%EOF\n";

static_assert(kFixedPdf.size() == 329);

// Longest single wait between two checks of the running flag; a stop wakes the
// thread at once anyway.
constexpr std::chrono::milliseconds kWaitSlice{50};

EngineError too_large(std::uint32_t width, std::uint32_t height) {
  return EngineError(ErrorKind::View, "viewport " + std::to_string(width) + "x" +
                                          std::to_string(height) + " is too large for a frame");
}

}  // namespace

Result<RgbaImage> render_frame(std::uint64_t url_length, std::uint32_t width,
                               std::uint32_t height) {
  // Both factors fit in 32 bits, so the pixel count fits in 64; the byte count
  // is checked against the cap before it is multiplied by four.
  const std::uint64_t pixels = std::uint64_t{width} * std::uint64_t{height};
  if (pixels > kMaxFrameBytes / 4) return too_large(width, height);

  RgbaImage image;
  image.width = width;
  image.height = height;
  try {
    image.rgba.resize(static_cast<std::size_t>(pixels * 4));
  } catch (const std::bad_alloc&) {
    return too_large(width, height);
  } catch (const std::length_error&) {
    return too_large(width, height);
  }

  std::uint8_t* out = image.rgba.data();
  for (std::uint64_t y = 0; y < height; ++y) {
    const auto green = static_cast<std::uint8_t>((url_length + y) % 256);
    for (std::uint64_t x = 0; x < width; ++x) {
      out[0] = static_cast<std::uint8_t>((url_length + x) % 256);
      out[1] = green;
      out[2] = static_cast<std::uint8_t>((url_length + x + y) % 255);
      out[3] = 255;
      out += 4;
    }
  }
  return image;
}

std::uint64_t frame_interval_ms(std::uint32_t fps) {
  return 1000u / std::max<std::uint32_t>(fps, 1u);
}

std::string_view fixed_pdf() { return kFixedPdf; }

std::vector<std::uint8_t> fixed_pdf_bytes() {
  return std::vector<std::uint8_t>(kFixedPdf.begin(), kFixedPdf.end());
}

FrameStream::FrameStream() : state_(std::make_shared<State>()) {}

FrameStream::~FrameStream() {
  request_stop();
  join();
}

Status FrameStream::start(std::chrono::milliseconds interval, Tick tick) {
  std::lock_guard<std::mutex> guard(join_mu_);
  if (thread_.joinable()) {
    return EngineError(ErrorKind::Internal, "frame stream already started");
  }
  try {
    thread_ = std::thread(&FrameStream::loop, state_, interval, std::move(tick));
  } catch (const std::system_error& e) {
    state_->running.store(false);
    return EngineError(ErrorKind::Internal,
                       std::string("could not start the frame thread: ") + e.what());
  }
  return ok_status();
}

void FrameStream::request_stop() {
  {
    // Taking the mutex orders the store before the thread's next wait, so the
    // wake-up cannot slip in between its check and its sleep.
    std::lock_guard<std::mutex> guard(state_->mu);
    state_->running.store(false);
  }
  state_->wake.notify_all();
}

void FrameStream::join() {
  std::lock_guard<std::mutex> guard(join_mu_);
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    // The thread itself dropped the last owner of its stream; it ends on its
    // own right after this, and joining itself would never return.
    thread_.detach();
    return;
  }
  thread_.join();
}

void FrameStream::loop(std::shared_ptr<State> state, std::chrono::milliseconds interval,
                       Tick tick) {
  while (state->running.load()) {
    tick(state->running);
    if (interval.count() <= 0) continue;
    const auto deadline = std::chrono::steady_clock::now() + interval;
    std::unique_lock<std::mutex> lock(state->mu);
    while (state->running.load()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) break;
      state->wake.wait_for(
          lock, std::min<std::chrono::steady_clock::duration>(deadline - now, kWaitSlice));
    }
  }
  // The tick holds the tab's handle; let it go here rather than whenever the
  // thread's storage is released.
  tick = nullptr;
}

}  // namespace quillet::mock
