#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engines/mock/frames.h"

namespace quillet::mock {
namespace {

using namespace std::chrono_literals;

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
  const Case cases[] = {
      {0, 0, {11, 11, 11, 255}},
      {244, 0, {255, 11, 0, 255}},  // blue wraps at 255, red at 256
      {245, 0, {0, 11, 1, 255}},
      {0, 245, {11, 0, 1, 255}},
      {799, 599, {42, 98, 134, 255}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pixel(*image, c.x, c.y), c.rgba) << "pixel (" << c.x << ", " << c.y << ")";
  }
}

TEST(GeneratedFrame, BlueNeverReaches255) {
  auto image = render_frame(0, 300, 300);
  ASSERT_TRUE(image.ok());
  for (std::size_t at = 2; at < image->rgba.size(); at += 4) {
    ASSERT_NE(image->rgba[at], 255) << "byte " << at;
  }
}

TEST(GeneratedFrame, LongUrlLengthsWrap) {
  // A length past 32 bits still reduces in 64-bit arithmetic.
  const std::uint64_t k = (std::uint64_t{1} << 32) + 3;
  auto image = render_frame(k, 2, 1);
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(pixel(*image, 1, 0), (std::array<std::uint8_t, 4>{4, 3, static_cast<std::uint8_t>((k + 1) % 255), 255}));
}

TEST(GeneratedFrame, ZeroSizeGivesEmptyBufferWithReportedSize) {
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
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {65535, 65535}, {max, max}, {max, 2}, {8193, 8192}};
  for (auto [w, h] : sizes) {
    auto image = render_frame(11, w, h);
    ASSERT_FALSE(image.ok()) << w << "x" << h;
    EXPECT_EQ(image.error().kind, ErrorKind::View);
    EXPECT_EQ(image.error().message,
              "viewport " + std::to_string(w) + "x" + std::to_string(h) + " is too large for a frame");
  }
}

TEST(FrameInterval, IsThousandDividedByFps) {
  const std::pair<std::uint32_t, std::uint64_t> cases[] = {
      {0, 1000}, {1, 1000}, {3, 333}, {30, 33}, {60, 16}, {1000, 1}, {1001, 0},
      {std::numeric_limits<std::uint32_t>::max(), 0}};
  for (auto [fps, ms] : cases) EXPECT_EQ(frame_interval_ms(fps), ms) << "fps " << fps;
}

TEST(FixedPdf, LinesStartAtTheirOffsets) {
  const std::string_view pdf = fixed_pdf();
  ASSERT_EQ(pdf.size(), 329u);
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
  std::size_t at = 0;
  for (const Line& line : lines) {
    EXPECT_EQ(at, line.offset) << line.text;
    const std::size_t end = pdf.find('\n', at);
    ASSERT_NE(end, std::string_view::npos);
    EXPECT_EQ(pdf.substr(at, end - at), line.text);
    at = end + 1;
  }
  EXPECT_EQ(at, pdf.size());

  // The cross-reference entries and startxref point where they claim.
  EXPECT_EQ(pdf.substr(9, 7), "1 0 obj");
  EXPECT_EQ(pdf.substr(58, 7), "2 0 obj");
  EXPECT_EQ(pdf.substr(115, 7), "3 0 obj");
  EXPECT_EQ(pdf.substr(186, 4), "xref");

  const std::vector<std::uint8_t> bytes = fixed_pdf_bytes();
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), pdf);
}

// A tick that counts and notes the time of each call.
struct TickLog {
  std::mutex mu;
  std::vector<std::chrono::steady_clock::time_point> times;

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
  stream.request_stop();
  stream.join();
  const std::size_t after_join = log.count();

  ASSERT_GE(after_join, 1u);
  EXPECT_LT(log.times.front() - started, 100ms) << "first tick comes at once";
  // About 300 / 20 ticks; generous bounds for a loaded machine.
  EXPECT_GE(after_join, 5u);
  EXPECT_LE(after_join, 17u);
  for (std::size_t i = 1; i < log.times.size(); ++i) {
    EXPECT_GE(log.times[i] - log.times[i - 1], 19ms) << "tick " << i << " came early";
  }

  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(log.count(), after_join) << "no tick after join";
  EXPECT_FALSE(stream.running());
}

TEST(FrameStreamThread, StopWakesALongWait) {
  TickLog log;
  FrameStream stream;
  ASSERT_TRUE(stream.start(10'000ms, log.tick()).ok());
  while (log.count() == 0) std::this_thread::sleep_for(1ms);
  const auto asked = std::chrono::steady_clock::now();
  stream.request_stop();
  stream.join();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  EXPECT_EQ(log.count(), 1u);
}

TEST(FrameStreamThread, DestroyingARunningStreamJoinsIt) {
  TickLog log;
  {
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
  ASSERT_TRUE(slot->start(1ms, [&](const std::atomic<bool>&) {
                    std::unique_lock<std::shared_mutex> lock(tab_mutex);
                    ++ticks;
                  })
                  .ok());
  while (ticks.load() < 3) std::this_thread::yield();
  stop_and_join(tab_mutex, slot);
  EXPECT_EQ(slot, nullptr);
  const int after = ticks.load();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ticks.load(), after);
}

TEST(FrameStreamThread, StartingTwiceFails) {
  FrameStream stream;
  ASSERT_TRUE(stream.start(1000ms, [](const std::atomic<bool>&) {}).ok());
  auto again = stream.start(1000ms, [](const std::atomic<bool>&) {});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind, ErrorKind::Internal);
}

}  // namespace
}  // namespace quillet::mock
