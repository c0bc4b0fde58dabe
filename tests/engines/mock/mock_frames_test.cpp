/*
 * Checks the mock engine's generated pictures, its fixed PDF and the timed frame streams, from the
 * free functions up to the whole engine. The first tests call render_frame, frame_interval_ms and
 * fixed_pdf directly; the next drive a bare FrameStream, whose thread calls a tick and then
 * pauses; the fixture at the end reaches the same behaviour through a tab. TickLog and FrameLog
 * gather what the stream threads do, under a mutex. The timing tests share one order: start, wait
 * for activity, stop, and then check that nothing more arrives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engines/mock/frames.h"
#include "engines/mock/mock_engine.h"

namespace quillet::mock {
namespace {

using namespace std::chrono_literals;

// Rows are packed without padding at four bytes a pixel, so (799, 599) in an 800-wide image starts
// at (599 * 800 + 799) * 4 = 1,919,996, the last pixel of 1,920,000 bytes. Widening y first keeps
// the product out of 32-bit arithmetic. Nothing checks the range: x and y must lie inside the
// image.
std::array<std::uint8_t, 4> pixel(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (std::size_t{y} * image.width + x) * 4;
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

TEST(GeneratedFrame, PixelsFollowUrlLengthAndPosition) {
  // "about:blank" is 11 bytes long.
  auto image = render_frame(11, 800, 600);
  ASSERT_TRUE(image.ok()) << image.error().message;
  EXPECT_EQ(image->width, 800u);
  EXPECT_EQ(image->height, 600u);
  ASSERT_EQ(image->rgba.size(), 1'920'000u);

  struct Case {
    std::uint32_t x, y;
    std::array<std::uint8_t, 4> rgba;
  };
  // Red is length + x and green length + y, both modulo 256; blue is length + x + y modulo 255.
  // For (799, 599) that is 810 % 256 = 42, 610 % 256 = 98 and 1409 % 255 = 134. The pixels at 244
  // and 245 sit on either side of the wraps.
  const Case cases[] = {
      {0, 0, {11, 11, 11, 255}}, {244, 0, {255, 11, 0, 255}},  // blue wraps at 255, red at 256
      {245, 0, {0, 11, 1, 255}}, {0, 245, {11, 0, 1, 255}},   {799, 599, {42, 98, 134, 255}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pixel(*image, c.x, c.y), c.rgba) << "pixel (" << c.x << ", " << c.y << ")";
  }
}

TEST(GeneratedFrame, BlueNeverReaches255) {
  // With length 0 the sum x + y runs from 0 to 598, so blue passes its wrap at both 255 and 510.
  auto image = render_frame(0, 300, 300);
  ASSERT_TRUE(image.ok());
  // Blue is the third byte of a pixel, hence the start at 2 and the step of 4.
  for (std::size_t at = 2; at < image->rgba.size(); at += 4) {
    ASSERT_NE(image->rgba[at], 255) << "byte " << at;
  }
}

TEST(GeneratedFrame, LongUrlLengthsWrap) {
  // A length past 32 bits still reduces in 64-bit arithmetic.
  const std::uint64_t k = (std::uint64_t{1} << 32) + 3;
  // Only blue can reveal a length cut to 32 bits. 2^32 is a multiple of 256, so red and green come
  // out as 4 and 3 either way, but 2^32 % 255 is 1, which makes blue 5 where a truncated length
  // would give 4.
  auto image = render_frame(k, 2, 1);
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(pixel(*image, 1, 0),
            (std::array<std::uint8_t, 4>{4, 3, static_cast<std::uint8_t>((k + 1) % 255), 255}));
}

TEST(GeneratedFrame, ZeroSizeGivesEmptyBufferWithReportedSize) {
  // A zero in either dimension is a success, not an error: the buffer is empty while the requested
  // width and height are still reported, so a caller must not infer the size from the buffer.
  for (auto [w, h] : {std::pair<std::uint32_t, std::uint32_t>{0, 600}, {800, 0}, {0, 0}}) {
    auto image = render_frame(11, w, h);
    ASSERT_TRUE(image.ok());
    EXPECT_TRUE(image->rgba.empty());
    EXPECT_EQ(image->width, w);
    EXPECT_EQ(image->height, h);
  }
}

TEST(GeneratedFrame, FrameTooLargeToAllocateIsViewError) {
  const std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
  // The sizes probe the arithmetic as well as the limit: 65535 x 65535 fits 32 bits as a pixel
  // count but not once multiplied by 4, and max x max x 4 exceeds 64 bits. 8193 x 8192 needs
  // 268,468,224 bytes, just over 256 MiB, and must already be refused.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {65535, 65535}, {max, max}, {max, 2}, {8193, 8192}};
  for (auto [w, h] : sizes) {
    auto image = render_frame(11, w, h);
    ASSERT_FALSE(image.ok()) << w << "x" << h;
    EXPECT_EQ(image.error().kind, ErrorKind::View);
    EXPECT_EQ(image.error().message, "viewport " + std::to_string(w) + "x" + std::to_string(h) +
                                         " is too large for a frame");
  }
}

TEST(FrameInterval, IsThousandDividedByFps) {
  // The division drops the fraction, so 60 fps gives 16 ms. Zero fps is treated like 1 instead of
  // dividing by zero, and above 1000 fps the interval becomes 0, meaning no pause between ticks.
  const std::pair<std::uint32_t, std::uint64_t> cases[] = {
      {0, 1000}, {1, 1000}, {3, 333},  {30, 33},
      {60, 16},  {1000, 1}, {1001, 0}, {std::numeric_limits<std::uint32_t>::max(), 0}};
  for (auto [fps, ms] : cases) EXPECT_EQ(frame_interval_ms(fps), ms) << "fps " << fps;
}

TEST(FixedPdf, LinesStartAtTheirOffsets) {
  const std::string_view pdf = fixed_pdf();
  ASSERT_EQ(pdf.size(), 329u);
  // The offsets count one byte per line end, so a carriage return slipped in anywhere would shift
  // what follows and break the cross-reference table.
  EXPECT_EQ(pdf.find('\r'), std::string_view::npos);
  ASSERT_EQ(pdf.back(), '\n');

  struct Line {
    std::size_t offset;
    std::string_view text;
  };
  const Line lines[] = {
      {0, "%PDF-1.4"},
      {9, "1 0 obj"},
      {17, "<< /Type /Catalog /Pages 2 0 R >>"},
      {51, "endobj"},
      {58, "2 0 obj"},
      {66, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {108, "endobj"},
      {115, "3 0 obj"},
      {123, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
      {179, "endobj"},
      {186, "xref"},
      {191, "0 4"},
      {195, "0000000000 65535 f "},
      {215, "0000000009 00000 n "},
      {235, "0000000058 00000 n "},
      {255, "0000000115 00000 n "},
      {275, "trailer"},
      {283, "<< /Size 4 /Root 1 0 R >>"},
      {309, "startxref"},
      {319, "186"},
      {323, "%%EOF"},
  };
  // Walks the document line by line, so a changed length shows up at the first line after it. "1 0
  // obj" at 9 has 7 characters and a newline, which puts the next line at 17. The cross-reference
  // entries end in a space because the format wants exactly 20 bytes apiece, newline included:
  // 195, 215, 235, 255.
  std::size_t at = 0;
  for (const Line& line : lines) {
    EXPECT_EQ(at, line.offset) << line.text;
    const std::size_t end = pdf.find('\n', at);
    ASSERT_NE(end, std::string_view::npos);
    EXPECT_EQ(pdf.substr(at, end - at), line.text);
    at = end + 1;
  }
  // The last line starts at 323 and takes 6 bytes with its newline, giving 329: nothing may follow
  // it.
  EXPECT_EQ(at, pdf.size());

  // The cross-reference entries and startxref point where they claim.
  EXPECT_EQ(pdf.substr(9, 7), "1 0 obj");
  EXPECT_EQ(pdf.substr(58, 7), "2 0 obj");
  EXPECT_EQ(pdf.substr(115, 7), "3 0 obj");
  EXPECT_EQ(pdf.substr(186, 4), "xref");

  // The byte form must be the same document, since it is what print_pdf is compared with further
  // down.
  const std::vector<std::uint8_t> bytes = fixed_pdf_bytes();
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), pdf);
}

// A tick that counts and notes the time of each call.
struct TickLog {
  // Guards times, which the stream's thread appends to while the test thread counts.
  std::mutex mu;
  std::vector<std::chrono::steady_clock::time_point> times;

  // The returned tick points at this log, so the log must outlive the stream. The tests declare
  // the log first, which makes the stream go first on the way out.
  FrameStream::Tick tick() {
    return [this](const std::atomic<bool>&) {
      std::lock_guard<std::mutex> guard(mu);
      times.push_back(std::chrono::steady_clock::now());
    };
  }
  std::size_t count() {
    std::lock_guard<std::mutex> guard(mu);
    return times.size();
  }
};

TEST(FrameStreamThread, TicksAtOnceThenPerIntervalAndStopsOnJoin) {
  TickLog log;
  const auto started = std::chrono::steady_clock::now();
  FrameStream stream;
  ASSERT_TRUE(stream.start(20ms, log.tick()).ok());
  std::this_thread::sleep_for(300ms);
  // request_stop merely asks; join is what guarantees the thread is done. From there on the test
  // can read log.times without the lock.
  stream.request_stop();
  stream.join();
  const std::size_t after_join = log.count();

  ASSERT_GE(after_join, 1u);
  EXPECT_LT(log.times.front() - started, 100ms) << "first tick comes at once";
  // About 300 / 20 ticks; generous bounds for a loaded machine.
  EXPECT_GE(after_join, 5u);
  // One tick at once plus 300 / 20 = 15 more makes 16, with one to spare.
  EXPECT_LE(after_join, 17u);
  // The pause follows the tick, so a slow machine can widen a gap but not shrink it. The lower
  // bound therefore holds under load, with 1 ms of slack.
  for (std::size_t i = 1; i < log.times.size(); ++i) {
    EXPECT_GE(log.times[i] - log.times[i - 1], 19ms) << "tick " << i << " came early";
  }

  // Three intervals long, so a thread that had survived the join would show itself.
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(log.count(), after_join) << "no tick after join";
  EXPECT_FALSE(stream.running());
}

TEST(FrameStreamThread, StopWakesALongWait) {
  TickLog log;
  FrameStream stream;
  // The loop below waits for the first tick, after which the thread has a 10 s pause ahead of it.
  // Joining within 1 s is possible only if request_stop cuts that pause short.
  ASSERT_TRUE(stream.start(10'000ms, log.tick()).ok());
  while (log.count() == 0) std::this_thread::sleep_for(1ms);
  const auto asked = std::chrono::steady_clock::now();
  stream.request_stop();
  stream.join();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  // Being woken by a stop must not count as the pause running out, which would add a second tick.
  EXPECT_EQ(log.count(), 1u);
}

TEST(FrameStreamThread, DestroyingARunningStreamJoinsIt) {
  TickLog log;
  {
    // An interval of 0 ticks back to back, so the destructor has to end a thread that is hardly
    // ever waiting. The inner scope destroys the stream while the log is still there to be
    // counted.
    FrameStream stream;
    ASSERT_TRUE(stream.start(0ms, log.tick()).ok());
    while (log.count() < 3) std::this_thread::yield();
  }
  const std::size_t after = log.count();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(log.count(), after);
}

TEST(FrameStreamThread, StopAndJoinEmptiesTheSlotUnderTheLock) {
  std::shared_mutex tab_mutex;
  std::unique_ptr<FrameStream> slot;
  stop_and_join(tab_mutex, slot);  // an empty slot is fine
  EXPECT_EQ(slot, nullptr);

  // The tick takes the same lock, as a tab's frame tick does.
  std::atomic<int> ticks{0};
  slot = std::make_unique<FrameStream>();
  ASSERT_TRUE(slot->start(1ms,
                          [&](const std::atomic<bool>&) {
                            // A tick can be blocked here at the moment the stream is being
                            // stopped. stop_and_join must therefore not hold the tab's lock while
                            // it joins, or the two threads would wait for each other for good.
                            std::unique_lock<std::shared_mutex> lock(tab_mutex);
                            ++ticks;
                          })
                  .ok());
  while (ticks.load() < 3) std::this_thread::yield();
  stop_and_join(tab_mutex, slot);
  EXPECT_EQ(slot, nullptr);
  // The count is atomic because the test reads it without taking tab_mutex.
  const int after = ticks.load();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ticks.load(), after);
}

TEST(FrameStreamThread, StartingTwiceFails) {
  FrameStream stream;
  ASSERT_TRUE(stream.start(1000ms, [](const std::atomic<bool>&) {}).ok());
  // A bare FrameStream refuses a second start while it runs. Replacing a running stream is the
  // engine's job, as start_screencast shows further down.
  auto again = stream.start(1000ms, [](const std::atomic<bool>&) {});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind, ErrorKind::Internal);
}

// --- The engine's captures, streams and PDF. ---

TabOptions activate() {
  TabOptions options;
  options.activate = true;
  return options;
}

FrameStreamOptions at_fps(std::uint32_t fps) {
  FrameStreamOptions options;
  options.fps = fps;
  options.format = "png";
  return options;
}

// Frames delivered to a tab's frame callback, with the moment each arrived and
// whether it arrived after the test declared the stream stopped.
struct FrameLog {
  // Guards seqs and times; stopped and late are atomics so that they can be used without it.
  std::mutex mu;
  std::vector<std::uint64_t> seqs;
  std::vector<std::chrono::steady_clock::time_point> times;
  std::atomic<bool> stopped{false};
  std::atomic<int> late{0};

  // The callback points at this log, a local of the test body, which is destroyed before the
  // fixture's engine. A stream that uses it has to be stopped before the body ends.
  FrameCallback callback() {
    return FrameCallback([this](TabId, const ViewFrame& frame) {
      // Tested before the lock is taken, so waiting for the mutex cannot turn a frame that came in
      // time into a late one.
      if (stopped.load()) ++late;
      std::lock_guard<std::mutex> guard(mu);
      seqs.push_back(frame.seq);
      times.push_back(std::chrono::steady_clock::now());
    });
  }
  std::size_t count() {
    std::lock_guard<std::mutex> guard(mu);
    return seqs.size();
  }
  // Here n is a total, not an increase, so callers add to count(). Running out of time is not
  // reported: the wait simply ends after 5 s, and the checks that follow must notice missing
  // frames.
  void wait_for(std::size_t n) {
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    while (count() < n && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(1ms);
  }
};

// Gives each test its own engine with one active tab on "about:blank", whose 11 bytes are the
// length the pixel expectations build on. The engine sits behind a pointer so that a test can
// destroy it early and look at what happens afterwards.
class MockFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    auto id = engine_->new_tab("about:blank", activate());
    ASSERT_TRUE(id.ok());
    tab_ = *id;
  }
  // Runs the tab's stream at 1000 fps for a moment, stops it, calls
  // `after_stop` and captures. True once that capture's number is above the
  // count of captures made (`captures`, which it keeps up), so the stream's
  // ticks took numbers too. A starved machine may not have run the stream's
  // thread yet: then it tries again, `before_start` first, for at most 10 s.
  template <class Before, class After>
  bool ticks_took_numbers(std::uint64_t& captures, Before before_start, After after_stop) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    do {
      // before_start runs again on each attempt because after_stop may have changed what the
      // stream needs, such as the viewport.
      if (!before_start().ok() || !engine_->start_screencast(tab_, at_fps(1000)).ok())
        return false;
      // 1000 fps means a 1 ms pause, so this leaves room for many ticks, though one is enough.
      std::this_thread::sleep_for(30ms);
      if (!engine_->stop_screencast(tab_).ok() || !after_stop().ok()) return false;
      auto frame = engine_->capture_view_frame(tab_);
      if (!frame.ok()) return false;
      // Without ticks the capture's number equals the captures made. Starting from 0, the first
      // capture gets 1, and 1 > 1 fails; a single tick before it makes that 2 > 1. Incrementing
      // first counts this capture too, which keeps the comparison right on a retry.
      if (frame->seq > ++captures) return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  std::unique_ptr<MockEngine> engine_ = std::make_unique<MockEngine>();
  TabId tab_ = 0;
};

TEST_F(MockFrames, CaptureFollowsUrlLengthAndViewport) {
  auto image = engine_->capture_rgba(tab_);
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image->rgba.size(), 1'920'000u);
  EXPECT_EQ(pixel(*image, 0, 0), (std::array<std::uint8_t, 4>{11, 11, 11, 255}));
  EXPECT_EQ(pixel(*image, 799, 599), (std::array<std::uint8_t, 4>{42, 98, 134, 255}));

  ASSERT_TRUE(engine_->navigate(tab_, "https://example.com/x").ok());  // 21 bytes
  image = engine_->capture_rgba(tab_);
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(pixel(*image, 0, 0), (std::array<std::uint8_t, 4>{21, 21, 21, 255}));

  // A zero-width viewport is accepted, and the capture then follows the empty-buffer rule of
  // render_frame.
  ASSERT_TRUE(engine_->set_viewport(tab_, Viewport{0, 600, 1.0}).ok());
  image = engine_->capture_rgba(tab_);
  ASSERT_TRUE(image.ok());
  EXPECT_TRUE(image->rgba.empty());
  EXPECT_EQ(image->width, 0u);
  EXPECT_EQ(image->height, 600u);
}

// The engines' shared default: the capture, copied into the caller's buffer
// only when that is exactly its size; a missing tab fails at the capture.
TEST_F(MockFrames, DeferredCaptureWritesTheSamePicture) {
  auto deferred = engine_->capture_rgba_deferred(tab_);
  ASSERT_TRUE(deferred.ok());
  EXPECT_EQ(deferred->width, 800u);
  EXPECT_EQ(deferred->height, 600u);
  // One byte short of 800 * 600 * 4. The filler 7 makes a partial write visible: a refused write
  // must leave the buffer exactly as it was.
  std::vector<std::uint8_t> short_target(1'919'999, 7);
  Status refused = deferred->write(short_target);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::View);
  EXPECT_EQ(short_target, std::vector<std::uint8_t>(1'919'999, 7));
  std::vector<std::uint8_t> target(1'920'000, 7);
  ASSERT_TRUE(deferred->write(target).ok());
  EXPECT_EQ(target, engine_->capture_rgba(tab_)->rgba);

  auto missing = engine_->capture_rgba_deferred(TabId{99});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ErrorKind::TabNotFound);
}

TEST_F(MockFrames, ViewFramesCountUpAndReachTheCallback) {
  FrameLog log;
  ASSERT_TRUE(engine_->set_frame_callback(tab_, log.callback()).ok());

  auto first = engine_->capture_view_frame(tab_);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(engine_->capture_rgba(tab_).ok());  // takes no frame number
  auto second = engine_->capture_view_frame(tab_);
  ASSERT_TRUE(second.ok());

  EXPECT_EQ(first->seq, 1u);
  EXPECT_EQ(second->seq, 2u);
  EXPECT_EQ(second->width, 800u);
  EXPECT_EQ(second->height, 600u);
  EXPECT_EQ(second->rgba, engine_->capture_rgba(tab_)->rgba);
  // Read with no wait, so the callback must have run by the time capture_view_frame returns.
  EXPECT_EQ(log.seqs, (std::vector<std::uint64_t>{1, 2}));
}

TEST_F(MockFrames, MissingTabIsNamedByItsDebugForm) {
  const TabId missing = 7;
  // Captures return a picture and the stream calls a bare Status, so the first two are reduced to
  // a Status and one loop can check them together.
  const std::vector<std::pair<std::string, std::function<Status()>>> ops = {
      {"capture_rgba",
       [&] {
         auto r = engine_->capture_rgba(missing);
         return r.ok() ? Status() : Status(r.error());
       }},
      {"capture_view_frame",
       [&] {
         auto r = engine_->capture_view_frame(missing);
         return r.ok() ? Status() : Status(r.error());
       }},
      {"start_screencast", [&] { return engine_->start_screencast(missing, at_fps(10)); }},
      {"stop_screencast", [&] { return engine_->stop_screencast(missing); }},
  };
  for (const auto& [name, op] : ops) {
    Status status = op();
    ASSERT_FALSE(status.ok()) << name;
    EXPECT_EQ(status.error().kind, ErrorKind::TabNotFound) << name;
    EXPECT_EQ(status.error().message, "tab TabId(7) not found") << name;
  }
}

TEST_F(MockFrames, ViewportTooLargeForAFrameIsViewError) {
  FrameLog log;
  ASSERT_TRUE(engine_->set_frame_callback(tab_, log.callback()).ok());
  // Setting the size succeeds; the limit is applied when a frame is rendered.
  ASSERT_TRUE(engine_->set_viewport(tab_, Viewport{65535, 65535, 1.0}).ok());

  auto image = engine_->capture_rgba(tab_);
  ASSERT_FALSE(image.ok());
  EXPECT_EQ(image.error().kind, ErrorKind::View);
  auto frame = engine_->capture_view_frame(tab_);
  ASSERT_FALSE(frame.ok());
  EXPECT_EQ(frame.error().kind, ErrorKind::View);

  // The stream skips such frames instead of failing, and its ticks still take
  // numbers: the next capture's number is above those of the captures alone.
  // (A capture that succeeds reaches the callback too.)
  std::uint64_t captures = 1;  // the failed one took a number too
  std::size_t delivered = 0;
  EXPECT_TRUE(ticks_took_numbers(
      captures,
      [&] {
        // Taken afresh on each attempt, because the 4 x 4 capture that ends a failed attempt also
        // reaches the callback and raises the count by one.
        delivered = log.count();
        return engine_->set_viewport(tab_, Viewport{65535, 65535, 1.0});
      },
      [&] {
        // Runs after the stop and before the next capture, so it sees what the stream alone
        // delivered: nothing.
        EXPECT_EQ(log.count(), delivered);
        return engine_->set_viewport(tab_, Viewport{4, 4, 1.0});
      }));
}

TEST_F(MockFrames, StreamWithoutCallbackStillAdvancesTheFrameNumber) {
  std::uint64_t captures = 0;
  // No callback is set here, so the numbers are the only trace the ticks leave. Nothing needs
  // changing around the stream, hence the two empty steps.
  EXPECT_TRUE(ticks_took_numbers(captures, [] { return Status(); }, [] { return Status(); }));
}

TEST_F(MockFrames, StreamDeliversAtTheFpsAndStopsWithTheStreamOrTheTab) {
  FrameLog log;
  ASSERT_TRUE(engine_->set_frame_callback(tab_, log.callback()).ok());
  // Small frames keep a tick short, so the timing reflects the pauses alone.
  ASSERT_TRUE(engine_->set_viewport(tab_, Viewport{16, 16, 1.0}).ok());
  ASSERT_TRUE(engine_->stop_screencast(tab_).ok());  // no stream yet: fine

  // 50 fps is a 20 ms pause after each tick; the first tick comes at once
  // (the bound leaves room for a loaded machine).
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(engine_->start_screencast(tab_, at_fps(50)).ok());
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(engine_->stop_screencast(tab_).ok());
  log.stopped = true;
  {
    std::lock_guard<std::mutex> guard(log.mu);
    ASSERT_FALSE(log.seqs.empty());
    EXPECT_LT(log.times.front() - started, 250ms);
    EXPECT_GE(log.seqs.size(), 5u);
    EXPECT_LE(log.seqs.size(), 17u);
    EXPECT_TRUE(std::is_sorted(log.seqs.begin(), log.seqs.end()));
    // Sorted with no equal neighbours means strictly rising: no frame is delivered twice or out of
    // order.
    EXPECT_EQ(std::adjacent_find(log.seqs.begin(), log.seqs.end()), log.seqs.end());
    for (std::size_t i = 1; i < log.times.size(); ++i) {
      EXPECT_GE(log.times[i] - log.times[i - 1], 19ms);
    }
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(log.late.load(), 0) << "a frame arrived after stop_screencast returned";

  // Starting twice replaces the first stream; one stop ends everything.
  log.stopped = false;
  ASSERT_TRUE(engine_->start_screencast(tab_, at_fps(200)).ok());
  ASSERT_TRUE(engine_->start_screencast(tab_, at_fps(200)).ok());
  // Had the second start left the first stream running, the single stop below would end just one
  // of them, and the other would deliver about ten late frames in the 50 ms wait.
  log.wait_for(log.count() + 3);
  ASSERT_TRUE(engine_->stop_screencast(tab_).ok());
  log.stopped = true;
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(log.late.load(), 0);

  // A slow stream (fps 0: one frame a second) stops without waiting out its pause.
  log.stopped = false;
  // Read before the start, because the first frame may arrive before start_screencast has
  // returned.
  const std::size_t before = log.count();
  ASSERT_TRUE(engine_->start_screencast(tab_, at_fps(0)).ok());
  log.wait_for(before + 1);
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(engine_->stop_screencast(tab_).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms);
  // Just the immediate frame: the stop interrupts the 1000 ms pause without letting another frame
  // out.
  EXPECT_EQ(log.count(), before + 1);

  // Closing the tab stops and joins its stream.
  log.stopped = false;
  ASSERT_TRUE(engine_->start_screencast(tab_, at_fps(200)).ok());
  log.wait_for(log.count() + 2);
  ASSERT_TRUE(engine_->close_tab(tab_).ok());
  log.stopped = true;
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(log.late.load(), 0) << "a frame arrived after close_tab returned";
  // Stopping is harmless on an open tab without a stream, as checked near the top, but a closed
  // tab is an error.
  auto gone = engine_->stop_screencast(tab_);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().message, "tab TabId(1) not found");
}

TEST_F(MockFrames, DestroyingTheEngineStopsItsStreams) {
  FrameLog log;
  ASSERT_TRUE(engine_->set_frame_callback(tab_, log.callback()).ok());
  ASSERT_TRUE(engine_->start_screencast(tab_, at_fps(200)).ok());
  log.wait_for(2);
  // Destroying the engine must join the stream threads before it returns, since their ticks work
  // on the engine's tabs.
  engine_.reset();
  log.stopped = true;
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(log.late.load(), 0) << "a frame arrived after the engine was destroyed";
}

TEST_F(MockFrames, PdfIsTheFixedDocumentForAnyTab) {
  // Tab 99 was never opened, yet printing succeeds: unlike the captures, this call does not
  // require the tab to exist.
  for (TabId id : {tab_, TabId{99}}) {
    auto pdf = engine_->print_pdf(id);
    ASSERT_TRUE(pdf.ok());
    EXPECT_EQ(*pdf, fixed_pdf_bytes());
  }
}

}  // namespace
}  // namespace quillet::mock
