/*
 * Checks the screencast code in two layers. The first tests need no browser: they call the helpers
 * with fixed tables, drive the pacer with computed times, and use real threads only for the inbox
 * and the worker. The later ones open pages in a real browser, where callbacks copy frames into a
 * Received that the test thread waits on. A streaming test sets its callback, starts the stream,
 * waits for a few frames, ends the stream by a stop, a tab close or the engine's destruction, and
 * then checks that the count of frames no longer grows.
 */
#include "engines/cdp/cdp_screencast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engines/cdp/page_fixture.h"
#include "json/base64.h"
#include "png/png.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A 2 x 1 RGBA PNG: opaque red, then blue at half alpha.
constexpr const char* kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+"
    "KAAAADklEQVR4nGP4z8AAQg0AD3oDfnfpf5cAAAAASUVORK5CYII=";
// SOI, a baseline frame header of 4 x 3, EOI.
constexpr const char* kJpeg = "/9j/wAARCAADAAQDASIAAhEBAxEB/9k=";
// SOI, EOI: no frame header.
constexpr const char* kJpegWithoutSize = "/9j/2Q==";

FrameStreamOptions options(std::string format, std::uint32_t fps, std::uint32_t max_width,
                           std::uint32_t max_height) {
  FrameStreamOptions o;
  o.format = std::move(format);
  o.fps = fps;
  o.max_width = max_width;
  o.max_height = max_height;
  return o;
}

// The session defaults to "S1" so that most tests can leave it out; std::nullopt stands for an
// event that came without a session.
CdpEvent frame_event(Json params, std::optional<std::string> session = std::string("S1")) {
  return CdpEvent{std::string(screencast::kFrameMethod), std::move(params), std::move(session)};
}

TEST(ScreencastPause, FollowsTheAskedRate) {
  // The pause is 1000 / fps in whole milliseconds, rounded down: 15 gives 66 and 59 gives 16. A
  // rate of 0 counts as 1, and from 60 upwards the pause is 0, not the 16 that the division would
  // give.
  const std::vector<std::pair<std::uint32_t, std::uint64_t>> cases = {
      {0, 1000}, {1, 1000}, {2, 500}, {10, 100}, {15, 66},
      {24, 41},  {30, 33},  {59, 16}, {60, 0},   {240, 0}};
  for (const auto& [fps, pause] : cases)
    EXPECT_EQ(screencast::pause_ms(fps), pause) << "fps " << fps;
}

TEST(ScreencastStart, ParametersFollowFormatAndLimits) {
  struct Case {
    FrameStreamOptions options;
    Json params;
  };
  // Only the exact text "jpeg" selects JPEG; an empty, unknown or upper-case format falls back to
  // PNG. A limit of 0 leaves its key out instead of sending a zero, and quality goes along with
  // JPEG alone.
  const std::vector<Case> cases = {
      {options("jpeg", 10, 640, 480),
       Json{{"format", "jpeg"}, {"maxHeight", 480}, {"maxWidth", 640}, {"quality", 80}}},
      {options("png", 10, 0, 0), Json{{"format", "png"}}},
      {options("", 10, 320, 0), Json{{"format", "png"}, {"maxWidth", 320}}},
      {options("webp", 10, 0, 200), Json{{"format", "png"}, {"maxHeight", 200}}},
      {options("JPEG", 10, 0, 0), Json{{"format", "png"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screencast::start_params(c.options), c.params) << c.options.format;
    // The format sent to the browser and the normalised one must agree, since read_picture picks
    // its way of reading the data by the format it is given.
    EXPECT_EQ(screencast::normalised_format(c.options.format),
              c.params["format"].get<std::string>());
  }
}

TEST(ScreencastFrames, PicturesOfEachFormat) {
  auto png = screencast::read_picture("png", Json{{"data", kPng}, {"sessionId", 1}});
  ASSERT_TRUE(png);
  EXPECT_FALSE(png->encoded);
  EXPECT_EQ(png->width, 2u);
  EXPECT_EQ(png->height, 1u);
  // PNG frames come out as raw RGBA, four bytes a pixel, so 2 x 1 pixels make 8 bytes. The blue
  // pixel keeps its alpha of 128 and its full 255 of blue: colours are not multiplied by alpha.
  EXPECT_EQ(png->bytes, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 128}));

  auto jpeg = screencast::read_picture("jpeg", Json{{"data", kJpeg}});
  ASSERT_TRUE(jpeg);
  EXPECT_TRUE(jpeg->encoded);
  EXPECT_EQ(jpeg->width, 4u);
  EXPECT_EQ(jpeg->height, 3u);
  auto raw = base64::decode(kJpeg);
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(jpeg->bytes, *raw) << "JPEG frames go out as the browser sent them";
}

TEST(ScreencastFrames, UnusableDataGivesNoPicture) {
  struct Case {
    const char* name;
    const char* format;
    Json params;
  };
  // Each case must end in an empty result and not in an exception, even where params is an array
  // or data is a number.
  const std::vector<Case> cases = {
      {"no data", "png", Json{{"sessionId", 1}}},
      {"data not a text", "png", Json{{"data", 12}}},
      {"params not an object", "png", Json::array()},
      {"bad base64", "png", Json{{"data", "iVBOR*=="}}},
      {"unpadded base64", "jpeg", Json{{"data", "/9j/2Q"}}},
      {"a PNG that does not decode", "png", Json{{"data", kJpeg}}},
      {"a JPEG without frame header", "jpeg", Json{{"data", kJpegWithoutSize}}},
      {"a PNG read as JPEG", "jpeg", Json{{"data", kPng}}},
  };
  for (const auto& c : cases) EXPECT_FALSE(screencast::read_picture(c.format, c.params)) << c.name;
}

TEST(ScreencastFrames, AcknowledgementCopiesTheFramesSessionId) {
  auto numbered = screencast::ack_of(frame_event(Json{{"data", ""}, {"sessionId", 7}}));
  ASSERT_TRUE(numbered);
  EXPECT_EQ(numbered->session, "S1");
  // Comparing the whole object shows that data is left out: the acknowledgement carries the
  // session id and nothing else.
  EXPECT_EQ(numbered->params, (Json{{"sessionId", 7}}));
  // Copied unchanged, whatever its type.
  auto texted = screencast::ack_of(frame_event(Json{{"sessionId", "x"}}, std::nullopt));
  ASSERT_TRUE(texted);
  EXPECT_EQ(texted->session, std::nullopt);
  EXPECT_EQ(texted->params, (Json{{"sessionId", "x"}}));
  // Without a sessionId there is nothing to acknowledge, so the result is empty, even though the
  // picture itself is usable.
  EXPECT_FALSE(screencast::ack_of(frame_event(Json{{"data", kPng}})));
  EXPECT_FALSE(screencast::ack_of(frame_event(Json("not an object"))));
}

TEST(ScreencastPacer, LetsOneAcknowledgementOutPerPause) {
  // All times are computed from t0 and handed in, so the pacer is tested without sleeping and a
  // slow machine cannot change the outcome.
  const auto t0 = Clock::now();
  screencast::AckPacer pacer(100ms, t0);
  EXPECT_TRUE(pacer.admit(t0 + 30ms));
  EXPECT_FALSE(pacer.admit(t0 + 30ms)) << "a second one in the same pause";
  EXPECT_FALSE(pacer.admit(t0 + 99ms));
  EXPECT_EQ(pacer.next(), t0 + 100ms) << "paced from the schedule, not from the late first one";
  // The slot at 100 ms is used 1 ms late, yet the next one stays at 200 ms and not 201, so small
  // delays do not add up and lower the rate.
  EXPECT_TRUE(pacer.admit(t0 + 101ms));
  EXPECT_EQ(pacer.next(), t0 + 200ms);
  // Far behind (a slow callback): one at once, then a full pause, no burst.
  EXPECT_TRUE(pacer.admit(t0 + 550ms));
  // The slot due at 200 ms was used at 550 ms. Stepping on from the old schedule would give 300 ms
  // and admit this call too; the schedule restarts from 550 ms instead, so the next slot is at 650
  // ms.
  EXPECT_FALSE(pacer.admit(t0 + 560ms));
  EXPECT_EQ(pacer.next(), t0 + 650ms);

  // With no pause every call is admitted, even several at the same instant.
  screencast::AckPacer unpaced(0ms, t0);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(unpaced.admit(t0));
}

TEST(ScreencastInbox, HandsFramesOverInOrderAndEndsAtStop) {
  ScreencastInbox inbox;
  inbox.post(frame_event(Json{{"sessionId", 1}}));
  inbox.post(frame_event(Json{{"sessionId", 2}}));
  // A deadline that has already come still hands over what is queued; it only rules out waiting.
  // The take also empties the queue, which the next check relies on.
  auto taken = inbox.take(Clock::now());
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].params["sessionId"], 1);
  EXPECT_EQ(taken[1].params["sessionId"], 2);

  // Nothing queued: waits until the time given.
  const auto before = Clock::now();
  EXPECT_TRUE(inbox.take(before + 60ms).empty());
  EXPECT_GE(Clock::now() - before, 60ms);

  // A post wakes a waiting take long before its time.
  std::thread poster([&] {
    // The sleep lets the main thread get into its wait first. Should the post win the race, take
    // finds the frame queued and the checks hold all the same.
    std::this_thread::sleep_for(20ms);
    inbox.post(frame_event(Json{{"sessionId", 3}}));
  });
  const auto waited_from = Clock::now();
  taken = inbox.take(waited_from + 5s);
  // The join comes before the ASSERT because a failed ASSERT returns from the test, and destroying
  // a thread that is still joinable ends the whole process.
  poster.join();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_LT(Clock::now() - waited_from, 2s);

  // Beyond the bound the oldest go.
  for (int i = 0; i < static_cast<int>(ScreencastInbox::kMaxFrames) + 4; ++i)
    inbox.post(frame_event(Json{{"sessionId", i}}));
  taken = inbox.take(Clock::now());
  ASSERT_EQ(taken.size(), ScreencastInbox::kMaxFrames);
  // Ids 0 to kMaxFrames + 3 were posted, four more than fit, so 0 to 3 were dropped and 4 is now
  // the oldest.
  EXPECT_EQ(taken.front().params["sessionId"], 4);

  // A stop wakes a waiting take, which then answers nothing.
  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);
    inbox.stop();
  });
  const auto stop_wait = Clock::now();
  EXPECT_TRUE(inbox.take(stop_wait + 5s).empty());
  stopper.join();
  EXPECT_LT(Clock::now() - stop_wait, 2s);
  EXPECT_FALSE(inbox.running());
  // Once stopped, posts are dropped.
  inbox.post(frame_event(Json{{"sessionId", 100}}));
  EXPECT_TRUE(inbox.take(Clock::now() + 10ms).empty());

  // Frames still queued at the stop are not handed out.
  ScreencastInbox queued;
  // Here the frame is queued before the stop, so an empty take shows that stopping discards the
  // backlog as well as later posts.
  queued.post(frame_event(Json{{"sessionId", 1}}));
  queued.stop();
  EXPECT_TRUE(queued.take(Clock::now()).empty());
}

TEST(ScreencastWorker, StopJoinsTheThreadOnceAndDestructionStops) {
  auto inbox = std::make_shared<ScreencastInbox>();
  // Declared outside the block so that it outlives the worker's thread, which writes to it last.
  std::atomic<bool> ended{false};
  {
    ScreencastWorker worker(options("png", 10, 0, 0), inbox);
    // The thread holds its own shared_ptr to the inbox, so the inbox lives as long as the loop
    // uses it. The loop ends only when running() turns false, which the worker has to bring about
    // by stopping the inbox.
    worker.thread.emplace([inbox, &ended] {
      while (inbox->running()) (void)inbox->take(Clock::now() + 50ms);
      ended = true;
    });
    worker.stop();
    EXPECT_TRUE(ended) << "stop returned before the thread ended";
    // The optional is emptied after the join; this is how a second stop can tell that no thread is
    // left to join.
    EXPECT_FALSE(worker.thread);
    worker.stop();  // nothing left to stop
  }
  auto second = std::make_shared<ScreencastInbox>();
  std::atomic<bool> second_ended{false};
  {
    ScreencastWorker worker(options("jpeg", 5, 10, 10), second);
    EXPECT_EQ(worker.options, options("jpeg", 5, 10, 10));
    worker.thread.emplace([second, &second_ended] {
      while (second->running()) (void)second->take(Clock::now() + 50ms);
      second_ended = true;
    });
  }
  // Nothing in this block calls stop, so only the destructor can have ended the loop, and it must
  // have waited for the thread.
  EXPECT_TRUE(second_ended) << "a dropped worker left its thread running";
}

// --- On a real browser ----------------------------------------------------------

constexpr const char* kAnimated =
    "<!doctype html><style>html,body{margin:0;height:100%;background:#080}"
    "#box{position:absolute;top:20px;width:60px;height:60px;background:red}</style><div "
    "id=box></div>"
    "<script>let t=0;(function step(){t++;box.style.left=(t*3%300)+'px';"
    "box.style.background='hsl('+(t*7%360)+',90%,50%)';requestAnimationFrame(step)})()</script>";

// Frames of both kinds, counted per tab; lets a test wait for a number of them.
struct Received {
  // Guards both vectors: callbacks fill them while the test thread reads them.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<TabId, ViewFrame>> decoded;
  std::vector<std::pair<TabId, EncodedFrame>> encoded;

  // The callback keeps a plain pointer to this object, so the stream must have ended before the
  // object goes out of scope.
  FrameCallback frame_callback() {
    return FrameCallback([this](TabId tab, const ViewFrame& frame) {
      std::lock_guard lock(mu);
      decoded.emplace_back(tab, frame);
      cv.notify_all();
    });
  }
  EncodedFrameCallback encoded_callback() {
    return EncodedFrameCallback([this](TabId tab, const EncodedFrame& frame) {
      std::lock_guard lock(mu);
      encoded.emplace_back(tab, frame);
      cv.notify_all();
    });
  }
  // Returns what pred says once it holds or after 10 s. It runs with mu held, so it must read the
  // vectors directly: calling total() from it would lock the same mutex twice.
  template <class Pred>
  bool wait(Pred pred) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 10s, [&] { return pred(*this); });
  }
  std::size_t total() {
    std::lock_guard lock(mu);
    return decoded.size() + encoded.size();
  }
};

using ScreencastTest = testing::PageTest;

TEST_F(ScreencastTest, JpegStreamDeliversOnlyEncodedFramesWithinTheLimits) {
  const TabId tab = open(kAnimated);
  Received got;
  // Both callbacks are set so that a frame sent down the decoded path would be recorded and fail
  // the test instead of going unnoticed.
  ASSERT_TRUE(engine_->set_frame_callback(tab, got.frame_callback()).ok());
  ASSERT_TRUE(engine_->set_encoded_frame_callback(tab, got.encoded_callback()).ok());
  ASSERT_TRUE(engine_->start_screencast(tab, options("jpeg", 30, 300, 200)).ok());
  EXPECT_TRUE(got.wait([](Received& r) { return r.encoded.size() >= 4; }));
  ASSERT_TRUE(engine_->stop_screencast(tab).ok());
  // Counted only after stop_screencast has returned, so frames delivered during the stop are
  // allowed. At 30 frames a second, the 500 ms that follow would show about 15 more from a stream
  // still running.
  const std::size_t at_stop = got.total();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(got.total(), at_stop) << "frames after stop_screencast";

  std::lock_guard lock(got.mu);
  EXPECT_TRUE(got.decoded.empty()) << "JPEG frames are never decoded";
  std::uint64_t last_seq = 0;
  for (const auto& [from, frame] : got.encoded) {
    EXPECT_EQ(from, tab);
    EXPECT_EQ(frame.mime, "image/jpeg");
    // Numbers start above 0 and rise strictly; gaps are accepted, since a skipped frame is no
    // error.
    EXPECT_GT(frame.seq, last_seq);
    last_seq = frame.seq;
    EXPECT_LE(frame.width, 300u);
    EXPECT_LE(frame.height, 200u);
    // Reads the size out of the JPEG bytes themselves, so the announced width and height must
    // match the picture sent.
    EXPECT_EQ(png::jpeg_dimensions(frame.data), (png::ImageSize{frame.width, frame.height}));
  }
}

TEST_F(ScreencastTest, TwoTabsStreamAtOnceEachToItsOwnCallback) {
  const TabId first = open(kAnimated);
  const TabId second = open(kAnimated);
  Received got;
  for (TabId tab : {first, second}) {
    ASSERT_TRUE(engine_->set_frame_callback(tab, got.frame_callback()).ok());
    ASSERT_TRUE(engine_->start_screencast(tab, options("png", 20, 160, 120)).ok());
  }
  // Takes no lock of its own: callers hold mu, either through wait or through a lock_guard.
  auto count_of = [](Received& r, TabId tab) {
    return static_cast<std::size_t>(std::count_if(r.decoded.begin(), r.decoded.end(),
                                                  [tab](const auto& e) { return e.first == tab; }));
  };
  EXPECT_TRUE(got.wait([&](Received& r) {
    return count_of(r, first) >= 4 && count_of(r, second) >= 4;
  })) << "one tab's stream starved the other";
  // Closing one tab ends its stream only.
  ASSERT_TRUE(engine_->close_tab(first).ok());
  std::size_t first_at_close = 0;
  std::size_t second_at_close = 0;
  {
    std::lock_guard lock(got.mu);
    first_at_close = count_of(got, first);
    second_at_close = count_of(got, second);
  }
  // Four frames beyond the count at the close prove that the second stream still runs, and give a
  // late frame of the first tab time to show up before its count is compared.
  EXPECT_TRUE(got.wait([&](Received& r) { return count_of(r, second) >= second_at_close + 4; }));
  {
    std::lock_guard lock(got.mu);
    EXPECT_EQ(count_of(got, first), first_at_close) << "a closed tab's frames";
  }
  ASSERT_TRUE(engine_->stop_screencast(second).ok());
}

TEST_F(ScreencastTest, ConcurrentStartsLeaveOneStreamThatOneStopEnds) {
  const TabId tab = open(kAnimated);
  Received got;
  ASSERT_TRUE(engine_->set_frame_callback(tab, got.frame_callback()).ok());
  std::vector<std::thread> starters;
  // The four starts race on one tab and each must succeed. If one left its stream behind, the
  // single stop below would miss it and the count would go on rising.
  for (int i = 0; i < 4; ++i) {
    starters.emplace_back(
        [&] { EXPECT_TRUE(engine_->start_screencast(tab, options("png", 30, 120, 90)).ok()); });
  }
  for (auto& t : starters) t.join();
  EXPECT_TRUE(got.wait([](Received& r) { return r.decoded.size() >= 3; }));
  ASSERT_TRUE(engine_->stop_screencast(tab).ok());
  const std::size_t at_stop = got.total();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(got.total(), at_stop) << "a stream survived the stop";
}

TEST_F(ScreencastTest, MissingTabsAreRefusedAndAStoppedTabStopsAgain) {
  const EngineError missing(ErrorKind::TabNotFound, "tab TabId(77) not found");
  // Comparing whole errors checks kind and message together, and both calls must refuse an unknown
  // tab in the same words.
  EXPECT_EQ(engine_->start_screencast(77, options("png", 10, 0, 0)).error(), missing);
  EXPECT_EQ(engine_->stop_screencast(77).error(), missing);
  const TabId tab = open("<title>still</title>");
  // No stream was ever started on this tab: stopping is a success when there is nothing to stop,
  // however often it is repeated.
  EXPECT_TRUE(engine_->stop_screencast(tab).ok());
  EXPECT_TRUE(engine_->stop_screencast(tab).ok());
}

TEST_F(ScreencastTest, TeardownWithRunningStreamsCallsNothingAfterwards) {
  const TabId tab = open(kAnimated);
  Received got;
  ASSERT_TRUE(engine_->set_frame_callback(tab, got.frame_callback()).ok());
  ASSERT_TRUE(engine_->start_screencast(tab, options("png", 60, 120, 90)).ok());
  EXPECT_TRUE(got.wait([](Received& r) { return r.decoded.size() >= 3; }));
  // The engine is destroyed with the stream still running and no stop before it. Since got
  // outlives the engine, a late callback would raise the count and be noticed.
  engine_.reset();
  const std::size_t at_teardown = got.total();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(got.total(), at_teardown);
}

}  // namespace
}  // namespace quillet
