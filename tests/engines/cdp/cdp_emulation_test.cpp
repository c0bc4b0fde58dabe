// Emulation and captures of the DevTools engine against a real headless
// browser: the remembered viewport, view frames and their numbers, encoded
// captures and their sizes, and the operations of a tab the engine does not
// hold.
#include <gtest/gtest.h>

#include <string>

#include "engines/cdp/page_fixture.h"

namespace quillet::testing {
namespace {

class CdpEmulation : public PageTest {};

TEST_F(CdpEmulation, ASetViewportIsTheTabsAndEveryLaterTabs) {
  const TabId first = open("<p>first</p>");
  EXPECT_EQ(eval(first, "[innerWidth,innerHeight,devicePixelRatio]"), Json::parse("[1000,700,1]"));
  ASSERT_TRUE(engine_->set_viewport(first, Viewport{333, 222, 2.0}).ok());
  EXPECT_EQ(eval(first, "[innerWidth,innerHeight,devicePixelRatio]"), Json::parse("[333,222,2]"));
  auto image = engine_->capture_rgba(first);
  ASSERT_TRUE(image.ok()) << image.error().display();
  EXPECT_EQ(image->width, 666u);
  EXPECT_EQ(image->height, 444u);
  EXPECT_EQ(image->rgba.size(), 666u * 444u * 4u);
  // Decoded into the caller's buffer instead: the same picture.
  auto deferred = engine_->capture_rgba_deferred(first);
  ASSERT_TRUE(deferred.ok()) << deferred.error().display();
  EXPECT_EQ(deferred->width, 666u);
  EXPECT_EQ(deferred->height, 444u);
  std::vector<std::uint8_t> pixels(666u * 444u * 4u, 0xAB);
  ASSERT_TRUE(deferred->write(pixels).ok());
  EXPECT_EQ(pixels, image->rgba);

  const TabId later = open("<p>later</p>");
  EXPECT_EQ(eval(later, "[innerWidth,innerHeight,devicePixelRatio]"), Json::parse("[333,222,2]"));
  const auto snap = engine_->snapshot(later);
  ASSERT_TRUE(snap.ok()) << snap.error().display();
  EXPECT_EQ(snap->viewport.width, 333u);
  EXPECT_EQ(snap->viewport.height, 222u);
  EXPECT_EQ(snap->viewport.device_scale_factor, 2.0);
}

// The page lays itself out anew without a change of its own, so a snapshot
// taken before would hold the old viewport and the old rectangles.
TEST_F(CdpEmulation, ASnapshotAfterSetViewportIsOfTheNewLayout) {
  const TabId tab = open("<button style='width:50%;height:40px'>half</button>");
  auto before = engine_->snapshot(tab);
  ASSERT_TRUE(before.ok()) << before.error().display();
  ASSERT_EQ(before->interactive.size(), 1u);
  EXPECT_EQ(before->interactive[0].rect.width, 500 - 8);
  ASSERT_TRUE(engine_->set_viewport(tab, Viewport{600, 400, 1.0}).ok());
  auto after = engine_->snapshot(tab);
  ASSERT_TRUE(after.ok()) << after.error().display();
  EXPECT_EQ(after->viewport.width, 600u);
  EXPECT_EQ(after->viewport.height, 400u);
  ASSERT_EQ(after->interactive.size(), 1u);
  EXPECT_EQ(after->interactive[0].rect.width, 300 - 8);
}

TEST_F(CdpEmulation, EncodedCapturesCarryTheirSize) {
  const TabId tab = open("<body style='background:#123456'><h1>Picture</h1></body>");
  for (const char* format : {"png", "jpeg"}) {
    SCOPED_TRACE(format);
    auto image = engine_->capture_encoded(tab, format);
    ASSERT_TRUE(image.ok()) << image.error().display();
    EXPECT_EQ(image->width, 1000u);
    EXPECT_EQ(image->height, 700u);
    ASSERT_GT(image->bytes.size(), 4u);
    EXPECT_EQ(image->bytes[0], std::string(format) == "png" ? 0x89 : 0xFF);
  }
  for (const char* format : {"jpg", "PNG", "webp", ""}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(engine_->capture_encoded(tab, format).error(),
              EngineError(ErrorKind::InvalidArgument,
                          "unsupported capture format '" + std::string(format) + "' (png|jpeg)"));
  }
  auto pdf = engine_->print_pdf(tab);
  ASSERT_TRUE(pdf.ok()) << pdf.error().display();
  EXPECT_EQ(std::string(pdf->begin(), pdf->begin() + 5), "%PDF-");
}

// A page's own print request never holds up the tab's PDF prints: the browser
// answers it as a print dialog cancelled at once.
TEST_F(CdpEmulation, APagesOwnPrintRequestIsAnsweredAndLeavesPdfPrintsWorking) {
  const TabId tab = open(
      "<h1>Invoice</h1><script>window.heard = [];"
      "addEventListener('beforeprint', () => heard.push('beforeprint'));"
      "addEventListener('afterprint', () => heard.push('afterprint'));</script>");
  EXPECT_EQ(eval(tab, "window.print(); heard.push('returned'); heard"),
            Json::parse(R"(["beforeprint","afterprint","returned"])"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto pdf = engine_->print_pdf(tab);
    ASSERT_TRUE(pdf.ok()) << pdf.error().display();
    EXPECT_EQ(std::string(pdf->begin(), pdf->begin() + 5), "%PDF-");
  }
}

TEST_F(CdpEmulation, ViewFramesAreNumberedByTheTabsCounter) {
  const TabId tab = open("<body style='margin:0;background:#00ff00'></body>");
  auto first = engine_->capture_view_frame(tab);
  auto second = engine_->capture_view_frame(tab);
  ASSERT_TRUE(first.ok()) << first.error().display();
  ASSERT_TRUE(second.ok()) << second.error().display();
  EXPECT_EQ(first->seq, 1u);
  EXPECT_EQ(second->seq, 2u);
  EXPECT_EQ(second->width, 1000u);
  EXPECT_EQ(second->height, 700u);
  ASSERT_EQ(second->rgba.size(), 1000u * 700u * 4u);
  EXPECT_EQ(second->rgba[0], 0);
  EXPECT_EQ(second->rgba[1], 255);
  EXPECT_EQ(second->rgba[2], 0);
  EXPECT_EQ(second->rgba[3], 255);
  // Each tab counts its own frames.
  const TabId other = open("<p>other</p>");
  EXPECT_EQ(engine_->capture_view_frame(other)->seq, 1u);
}

TEST_F(CdpEmulation, OperationsOnATabTheEngineDoesNotHoldFailFirst) {
  const EngineError missing(ErrorKind::TabNotFound, "tab TabId(77) not found");
  EXPECT_EQ(engine_->set_viewport(77, Viewport{10, 10, 1.0}).error(), missing);
  EXPECT_EQ(engine_->capture_rgba(77).error(), missing);
  EXPECT_EQ(engine_->capture_rgba_deferred(77).error(), missing);
  EXPECT_EQ(engine_->capture_view_frame(77).error(), missing);
  // The tab is looked up before the format is.
  EXPECT_EQ(engine_->capture_encoded(77, "gif").error(), missing);
  EXPECT_EQ(engine_->print_pdf(77).error(), missing);
  EXPECT_EQ(engine_->set_touch_emulation(77, true).error(), missing);
  EXPECT_EQ(engine_->set_geolocation(77, 1, 2, 3).error(), missing);
  EXPECT_EQ(engine_->set_timezone(77, "UTC").error(), missing);
  EXPECT_EQ(engine_->accessibility_tree(77).error(), missing);
  EXPECT_FALSE(engine_->view_handle(77));
  const TabId tab = open("<p>x</p>");
  EXPECT_FALSE(engine_->view_handle(tab));
}

}  // namespace
}  // namespace quillet::testing
