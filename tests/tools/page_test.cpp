/*
 * Pins the page tools: screenshots and element crops, page reads, element facts, scripts run in
 * the page, scrolling and the accessibility tree. Most tests open a built-in page on a hooked
 * engine, replace one of its answers or errors, run a tool by name and compare the JSON or the
 * error. Element tools look their target up in the snapshot, script tools go through the evaluate
 * hook, and the engine logs the scripts and encoded formats it was asked for. Cropping, the
 * enabled rule and number formatting are also tested as plain functions. A recurring point is
 * which failures become a fallback value and which stay errors.
 */
#include "tools/page.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/base64.h"
#include "json/json.h"
#include "tools/hook_fixture.h"

namespace quillet {
namespace {

using testing::expect_failure;
using testing::expect_written;
using testing::HookedTest;

using testing::kLogin;
using testing::kWelcome;

// Adds nothing to HookedTest; it gives these tests a suite name of their own.
class PageTools : public HookedTest {};

std::vector<std::uint8_t> decoded(const Json& answer) {
  Result<std::vector<std::uint8_t>> bytes = base64::decode(answer.at("base64").get<std::string>());
  // A fatal ASSERT needs a function returning void, so a bad decode is recorded here without
  // stopping and the caller gets an empty vector, which then fails its size or content check.
  EXPECT_TRUE(bytes.ok());
  return bytes.ok() ? bytes.value() : std::vector<std::uint8_t>{};
}

// --- Captures ------------------------------------------------------------------------

TEST_F(PageTools, ScreenshotDefaultsToRawRgba) {
  const TabId tab = open(kWelcome);
  // Taken straight from the inner engine for the same tab, so the tool's pixels are compared with
  // a capture that did not pass through the tool.
  const RgbaImage expected = engine().inner().capture_rgba(tab).value();
  for (const char* params : {R"({})", R"({"format": null})", R"({"format": "rgba"})"}) {
    SCOPED_TRACE(params);
    const Result<Json> r = call_text("screenshot", params);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->at("format"), "rgba");
    EXPECT_EQ(r->at("width"), expected.width);
    EXPECT_EQ(r->at("height"), expected.height);
    EXPECT_EQ(decoded(*r), expected.rgba);
  }
  // Raw pixels take the other capture path; a default that asked for an encoded image would leave
  // a format in this log.
  EXPECT_TRUE(engine().encoded_formats().empty());
}

TEST_F(PageTools, ScreenshotHandsOtherFormatsToTheEncodedCapture) {
  open(kWelcome);
  // The bytes need not be a complete image and the size may be 0 by 0: the tool puts what the
  // engine gave into base64 and repeats its width and height without decoding the picture.
  engine().encoded_answer = EncodedImage{{0x89, 'P', 'N', 'G', 0, 0xff}, 0, 0};
  expect_written(call_text("screenshot", R"({"format": "png"})"),
                 R"({"base64":"iVBORwD/","format":"png","height":0,"width":0})");
  engine().encoded_answer = EncodedImage{{0xff, 0xd8}, 640, 480};
  expect_written(call_text("screenshot", R"({"format": "jpeg"})"),
                 R"({"base64":"/9g=","format":"jpeg","height":480,"width":640})");
  engine().encoded_answer.reset();
  expect_failure(call_text("screenshot", R"({"format": "png"})"), ErrorKind::Unsupported,
                 "engine 'mock' does not support encoded capture");
  // The third entry is the call that failed: with no encoded answer set, the format still reached
  // the engine, and the Unsupported error is the engine's own.
  EXPECT_EQ(engine().encoded_formats(), (std::vector<std::string>{"png", "jpeg", "png"}));
}

TEST_F(PageTools, ScreenshotRefusesAFormatOutsideItsSetBeforeAnyCapture) {
  open(kWelcome);
  struct Row {
    const char* params;
    const char* message;
  };
  // Format names compare exactly, so "RGBA" is refused where "rgba" works. A value of the wrong
  // type gets the param error instead of the format error.
  const Row rows[] = {
      {R"({"format": "bogus"})", "unsupported capture format 'bogus' (png|jpeg)"},
      {R"({"format": "RGBA"})", "unsupported capture format 'RGBA' (png|jpeg)"},
      {R"({"format": ""})", "unsupported capture format '' (png|jpeg)"},
      {R"({"format": 1})", "param 'format': invalid type: integer `1`, expected a string"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.params);
    expect_failure(call_text("screenshot", row.params), ErrorKind::InvalidArgument, row.message);
  }
  EXPECT_TRUE(engine().encoded_formats().empty()) << "a refused format reaches no capture";
}

TEST_F(PageTools, CaptureToolsNeedTheExtendedCapability) {
  // Goes over the whole tool list, so a tool added later falls under the zero case until it is
  // named here as a capture.
  for (const Tool& t : page::tools()) {
    const bool capture = t.name == "screenshot" || t.name == "screenshot_element";
    EXPECT_EQ(t.requirements.size(), capture ? 1u : 0u) << t.name;
    if (capture) {
      EXPECT_EQ(t.requirements[0], Capability::Extended);
    }
  }
}

// A capture W pixels wide and H high whose pixel (x, y) is (x % 256, y, x / 256, 9).
RgbaImage grid(std::uint32_t w, std::uint32_t h) {
  // Each pixel encodes its own position, so a crop shifted by even one column or row shows. x
  // needs two channels because it can pass 255: x = 1279 is stored as 255 and 4, since 4 * 256 +
  // 255 = 1279. y has a single byte, so rows repeat beyond a height of 256.
  RgbaImage image;
  image.width = w;
  image.height = h;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      image.rgba.insert(image.rgba.end(),
                        {static_cast<std::uint8_t>(x % 256), static_cast<std::uint8_t>(y),
                         static_cast<std::uint8_t>(x / 256), 9});
    }
  }
  return image;
}

TEST(PageCrop, CutsTheRectOutOfTheCapture) {
  // Wider than 256 so that the third channel takes part, and only 6 high to keep the buffer small.
  const RgbaImage capture = grid(1280, 6);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double huge = 1e300;
  struct Row {
    Rect rect;
    // The part of the capture expected in the crop: its first column and row, then its size in
    // pixels.
    std::uint32_t x0, y0, w, h;
  };
  // A negative start keeps the far edge: -20 plus 100 ends at 80, so 80 columns remain. Fractions
  // are cut from each number separately: x 5.9 with width 2.9 gives 5 and 2, while cutting the
  // right edge 8.8 to 8 would have given a width of 3. NaN counts as 0, and huge sizes stop at the
  // capture's edge, 1280 - 1279 = 1 column in the last row.
  const Row rows[] = {
      {{10, 1, 20, 3}, 10, 1, 20, 3},
      {{-20, 0, 100, 2}, 0, 0, 80, 2},       // starts left of the capture: what shows
      {{2, -3, 4, 5}, 2, 0, 4, 2},           // starts above it
      {{-200, -9, 100, 5}, 0, 0, 0, 0},      // ends before it
      {{1200, 2, 200, 10}, 1200, 2, 80, 4},  // cut at the right and bottom
      {{0, 0, 0, 3}, 0, 0, 0, 3},            // no width: empty, no error
      {{5.9, 1.9, 2.9, 1.9}, 5, 1, 2, 1},    // truncated toward zero
      {{nan, nan, 4, 1}, 0, 0, 4, 1},        // NaN edges start at 0
      {{3, 0, -5, 2}, 3, 0, 0, 2},           // negative sizes clamp to 0
      {{3, 0, nan, huge}, 3, 0, 0, 6},
      {{1279, 5, huge, huge}, 1279, 5, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(json::write(row.rect.serialize_value()));
    const Result<Json> r = page::crop_json(capture, row.rect);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->at("format"), "rgba");
    EXPECT_EQ(r->at("width"), row.w);
    EXPECT_EQ(r->at("height"), row.h);
    const std::vector<std::uint8_t> crop = decoded(*r);
    // Fatal, because the loops below index the crop by this size.
    ASSERT_EQ(crop.size(), std::size_t{row.w} * row.h * 4);
    for (std::uint32_t k = 0; k < row.h; ++k) {
      for (std::uint32_t i = 0; i < row.w; ++i) {
        const std::uint32_t x = row.x0 + i;
        // Rows are packed without gaps, four bytes a pixel, and the row length is that of the
        // crop, not of the capture.
        const std::size_t at = (std::size_t{k} * row.w + i) * 4;
        ASSERT_EQ(crop[at], x % 256);
        ASSERT_EQ(crop[at + 1], row.y0 + k);
        ASSERT_EQ(crop[at + 2], x / 256);
      }
    }
  }
}

// Column 1280 and row 6 are the first ones outside, as counting starts at 0. Such a rect gives 0
// by 0 even if it lies inside on the other axis, unlike a rect of zero width that starts inside,
// which keeps its height.
TEST(PageCrop, RectsStartingOutsideGiveTheEmptyCrop) {
  const RgbaImage capture = grid(1280, 6);
  for (const Rect& rect : {Rect{1300, 0, 10, 10}, Rect{1280, 0, 10, 10}, Rect{0, 6, 10, 10},
                           Rect{1e300, 1e300, 1, 1}}) {
    SCOPED_TRACE(json::write(rect.serialize_value()));
    expect_written(page::crop_json(capture, rect),
                   R"({"base64":"","format":"rgba","height":0,"width":0})");
  }
  expect_written(page::crop_json(RgbaImage{}, Rect{0, 0, 5, 5}),
                 R"({"base64":"","format":"rgba","height":0,"width":0})");
}

TEST(PageCrop, RefusesACaptureShorterThanItsSize) {
  RgbaImage capture = grid(8, 4);
  // An 8 by 4 capture needs 128 bytes and now has 127. The rect below takes the last row, the one
  // with the missing byte.
  capture.rgba.resize(capture.rgba.size() - 1);
  const Result<Json> r = page::crop_json(capture, Rect{0, 3, 8, 1});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::View);
  // A stated size whose byte count overflows is refused too, not read.
  RgbaImage lying = grid(2, 2);
  // The stated size needs about 2^66 bytes, more than 64 bits can count. The rect asks for a pixel
  // that the 16 real bytes do hold, so the refusal rests on the stated size alone.
  lying.width = 0xFFFFFFFFu;
  lying.height = 0xFFFFFFFFu;
  EXPECT_FALSE(page::crop_json(lying, Rect{0, 0, 1, 1}).ok());
}

TEST_F(PageTools, ScreenshotElementCropsTheResolvedElement) {
  // Login page element b: x 0, y 50, 200 by 30.
  const TabId tab = open(kLogin);
  const RgbaImage capture = engine().inner().capture_rgba(tab).value();
  const Result<Json> r = call_text("screenshot_element", R"({"id": "b"})");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->at("width"), 200);
  EXPECT_EQ(r->at("height"), 30);
  const std::vector<std::uint8_t> crop = decoded(*r);
  ASSERT_EQ(crop.size(), 200u * 30 * 4);
  // The first row of the crop is row 50 of the capture, from column 0.
  const auto* row50 = capture.rgba.data() + std::size_t{50} * capture.width * 4;
  // 800 bytes are one crop row, 200 pixels of four bytes. Comparing with row 50 proves the
  // vertical offset, which the size check cannot.
  EXPECT_TRUE(std::equal(crop.begin(), crop.begin() + 800, row50));

  expect_failure(call_text("screenshot_element", R"({"id": "z"})"), ErrorKind::Dom,
                 R"(element ElementRef { kind: Snapshot, value: "z" } not found)");
  // Element b still resolves, so this failure comes from the capture step, and the engine's kind
  // and message are passed on unchanged.
  engine().capture_answer = Result<RgbaImage>(err(ErrorKind::View, "capture failed"));
  expect_failure(call_text("screenshot_element", R"({"id": "b"})"), ErrorKind::View,
                 "capture failed");
}

// --- Page reads and element facts ---------------------------------------------------------

TEST_F(PageTools, PageReads) {
  const TabId tab = open(kLogin);
  expect_written(call("get_page_title"), R"({"title":"Login"})");
  expect_written(call("get_current_url"), R"({"url":"https://example.com/login"})");
  const Result<Json> text = call("get_page_text");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text->at("text"), engine().inner().page_text(tab).value());
  // 7 is a well-formed tab number with no open tab behind it, so the lookup fails. The fraction in
  // the next call is refused earlier, as a param error.
  expect_failure(call("get_page_title", {{"tab", 7}}), ErrorKind::TabNotFound,
                 "tab TabId(7) not found");
  expect_failure(call("get_current_url", {{"tab", 2.5}}), ErrorKind::InvalidArgument,
                 "param 'tab': invalid type: floating point `2.5`, expected u32");
}

// An element with every optional fact set, and one with none.
Snapshot facts_snapshot() {
  SnapshotElement full;
  full.id = U'a';
  full.tag = "select";
  full.role = "combobox";
  full.text = "Plan";
  full.href = "https://example.com/x";
  full.rect = Rect{1, 2.5, 100, 30};
  // The second ref is what lets a lookup by css "#plan" find this element.
  full.refs = {ElementRef{ElementRefKind::Snapshot, "a"}, ElementRef{ElementRefKind::Css, "#plan"}};
  full.attrs = {{"name", "plan"}, {"aria-disabled", "false"}, {"id", "plan"}};
  full.value = "pro";
  full.input_type = "text";
  // Set to false, not left unset, so the answers can show that false and null stay apart.
  full.checked = false;
  full.selectable_options = std::vector<std::string>{"free", "pro"};
  full.selected_option = "pro";
  SnapshotElement bare;
  bare.id = U'b';
  bare.tag = "div";
  // Set by hand because an element counts as visible by default: the full one never sets it and is
  // reported as visible.
  bare.visible = false;
  Snapshot snap;
  snap.interactive = {full, bare};
  return snap;
}

TEST_F(PageTools, ElementFactsComeFromTheSnapshot) {
  open(kWelcome);
  // Replaces the open page's own elements, so the facts below can only come from this snapshot.
  engine().snapshot_answer = facts_snapshot();
  expect_written(
      call_text("get_element_info", R"({"ref": {"kind": "css", "value": "#plan"}})"),
      R"({"attrs":{"aria-disabled":"false","id":"plan","name":"plan"},"checked":false,)"
      R"("href":"https://example.com/x","id":"a","input_type":"text","options":["free","pro"],)"
      R"("rect":{"height":30.0,"width":100.0,"x":1.0,"y":2.5},)"
      R"("refs":[{"kind":"Snapshot","value":"a"},{"kind":"Css","value":"#plan"}],)"
      R"("role":"combobox","selected":"pro","tag":"select","text":"Plan","value":"pro","visible":true})");
  // Unset facts are written as null, not left out, so the answer has the same keys for each
  // element; attrs and refs become an empty object and an empty list.
  expect_written(
      call_text("get_element_info", R"({"id": "b"})"),
      R"({"attrs":{},"checked":null,"href":null,"id":"b","input_type":null,"options":null,)"
      R"("rect":{"height":0.0,"width":0.0,"x":0.0,"y":0.0},"refs":[],"role":null,"selected":null,)"
      R"("tag":"div","text":null,"value":null,"visible":false})");
  expect_written(call_text("get_element_text", R"({"id": "a"})"), R"({"id":"a","text":"Plan"})");
  // This tool answers an unset text as an empty string, whereas get_element_info gives null for
  // the same element.
  expect_written(call_text("get_element_text", R"({"id": "b"})"), R"({"id":"b","text":""})");
  // Role lookup ignores case: "COMBOBOX" finds the element whose role is "combobox".
  expect_written(call_text("get_attributes", R"({"ref": {"kind": "role", "value": "COMBOBOX"}})"),
                 R"({"attrs":{"aria-disabled":"false","id":"plan","name":"plan"},"id":"a"})");
  expect_written(call_text("is_visible", R"({"id": "a"})"), R"({"id":"a","visible":true})");
  expect_written(call_text("is_visible", R"({"id": "b"})"), R"({"id":"b","visible":false})");
  expect_written(call_text("is_enabled", R"({"id": "a"})"), R"({"enabled":true,"id":"a"})");
  // Element b has no attributes at all; it counts as not enabled because it is not visible.
  expect_written(call_text("is_enabled", R"({"id": "b"})"), R"({"enabled":false,"id":"b"})");
}

TEST(PageEnabled, DisabledAttributesAndVisibility) {
  struct Row {
    bool visible;
    std::unordered_map<std::string, std::string> attrs;
    bool enabled;
  };
  // An element is enabled when it is visible, has no attribute named "disabled" and its
  // aria-disabled is not exactly "true". For "disabled" presence alone decides, as for boolean
  // attributes in HTML, so even the value "false" disables. For aria-disabled the value decides,
  // and "TRUE" does not match.
  const Row rows[] = {
      {true, {}, true},
      {false, {}, false},
      {true, {{"disabled", ""}}, false},
      {true, {{"disabled", "false"}}, false},
      {true, {{"aria-disabled", "true"}}, false},
      {true, {{"aria-disabled", "false"}}, true},
      {true, {{"aria-disabled", "TRUE"}}, true},
      {true, {{"Disabled", ""}}, true},  // names compare exactly
  };
  for (const Row& row : rows) {
    SnapshotElement el;
    el.visible = row.visible;
    el.attrs = row.attrs;
    EXPECT_EQ(page::enabled(el), row.enabled) << row.visible << " " << json::write(Json(row.attrs));
  }
}

TEST_F(PageTools, ElementToolErrors) {
  open(kLogin);
  for (const char* tool :
       {"get_element_info", "get_element_text", "get_attributes", "is_visible", "is_enabled"}) {
    SCOPED_TRACE(tool);
    expect_failure(call_text(tool, R"({})"), ErrorKind::InvalidArgument,
                   "need either 'id' (snapshot letter) or 'ref' {kind, value}");
    expect_failure(call_text(tool, R"({"id": "q"})"), ErrorKind::Dom,
                   R"(element ElementRef { kind: Snapshot, value: "q" } not found)");
  }
  // Elements are looked up in the snapshot, so when it cannot be taken its error becomes the
  // tool's, and no "not found" is reported.
  engine().snapshot_error = err(ErrorKind::Snapshot, "extract json: bad");
  expect_failure(call_text("is_enabled", R"({"id": "a"})"), ErrorKind::Snapshot,
                 "extract json: bad");
}

// --- Page scripts --------------------------------------------------------------------------

TEST_F(PageTools, PageScriptsReportTheirValue) {
  open(kWelcome);
  const Json focused = {{"id", nullptr}, {"tag", "INPUT"}, {"text", ""}};
  const Json meta = {{"canonical", nullptr}, {"description", nullptr}, {"keywords", nullptr},
                     {"og_image", nullptr},  {"og_title", "OG"},       {"title", "Doc"}};
  const Json scroll = {{"height", 2000}, {"x", 0}, {"y", 120}};
  // The durations agree with the absolute times, 1040 - 1000 = 40 and 1090 - 1000 = 90, but the
  // page script does the subtraction; the tool passes the object on.
  const Json metrics = {{"domContentLoaded", 40},
                        {"domContentLoadedEnd", 1040},
                        {"load", 90},
                        {"loadEventEnd", 1090},
                        {"navigationStart", 1000}};
  engine().evaluate_hook = [&](const std::string& script) -> std::optional<Result<Json>> {
    // Has to be tested before activeElement: the selection script also follows the focus and
    // contains that word, so the other order would answer it with the focused element.
    if (script.find("getSelection") != std::string::npos) return Result<Json>(Json("picked"));
    if (script.find("activeElement") != std::string::npos) return Result<Json>(focused);
    if (script.find("og:") != std::string::npos) return Result<Json>(meta);
    if (script.find("scrollHeight") != std::string::npos) return Result<Json>(scroll);
    if (script.find("performance") != std::string::npos) return Result<Json>(metrics);
    return std::nullopt;
  };
  struct Row {
    const char* tool;
    const char* key;
    Json value;
  };
  const Row rows[] = {
      {"get_focused_element", "focused", focused},
      {"get_selected_text", "text", "picked"},
      {"get_page_meta", "meta", meta},
      {"get_scroll_position", "scroll", scroll},
      {"get_performance_metrics", "metrics", metrics},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tool);
    const Result<Json> r = call(row.tool);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(*r, Json({{row.key, row.value}}));
  }
  // The exact scripts the page runs.
  const std::vector<std::string> scripts = engine().scripts();
  // One script for each tool, in the order of the rows above. The fixed indexes below depend on
  // both, so a wrong count stops the test.
  ASSERT_EQ(scripts.size(), 5u);
  // The focus is followed into shadow roots and frames.
  EXPECT_NE(scripts[0].find("a.shadowRoot ? a.shadowRoot.activeElement"), std::string::npos)
      << scripts[0];
  EXPECT_TRUE(scripts[0].ends_with(
      "const e=focused();if(!e)return null;return {tag:e.tagName,id:e.id||null,"
      "text:(e.innerText||'').trim().slice(0,100)};})()"))
      << scripts[0];
  // The selection is read in the top document, then in the one the focus is
  // followed into.
  EXPECT_NE(scripts[1].find("var s = window.getSelection();"), std::string::npos) << scripts[1];
  EXPECT_NE(scripts[1].find("a.contentDocument ? a.contentDocument.activeElement"),
            std::string::npos)
      << scripts[1];
  EXPECT_EQ(scripts[3],
            "({x: window.scrollX||0, y: window.scrollY||0, height: "
            "document.documentElement.scrollHeight||0})");
  // A load event that has not ended reads 0 in the timing object, so the difference would be a
  // large negative number; Math.max turns it into 0.
  EXPECT_EQ(scripts[4],
            "(()=>{if(!window.performance||!window.performance.timing)return null;const "
            "t=window.performance.timing;"
            "return {navigationStart:t.navigationStart,domContentLoadedEnd:t."
            "domContentLoadedEventEnd,loadEventEnd:t.loadEventEnd,domContentLoaded:Math.max(0,t."
            "domContentLoadedEventEnd-t.navigationStart),"
            "load:Math.max(0,t.loadEventEnd-t.navigationStart)};})()");
}

TEST_F(PageTools, PageScriptFailuresGiveFallbackValues) {
  open(kWelcome);
  // The script fails but the engine is not marked unreadable, so the failure is put down to the
  // script and each tool gives its empty value instead of an error.
  engine().evaluate_hook = [](const std::string&) -> std::optional<Result<Json>> {
    return Result<Json>(err(ErrorKind::Evaluate, "js error: boom"));
  };
  expect_written(call("get_focused_element"), R"({"focused":null})");
  expect_written(call("get_selected_text"), R"({"text":""})");
  expect_written(call("get_page_meta"), R"({"meta":null})");
  expect_written(call("get_scroll_position"), R"({"scroll":null})");
  expect_written(call("get_performance_metrics"), R"({"metrics":null})");
  // A selection that is not text reads as none.
  engine().evaluate_hook = [](const std::string&) -> std::optional<Result<Json>> {
    return Result<Json>(Json(5));
  };
  expect_written(call("get_selected_text"), R"({"text":""})");
  // A tab error is still the tool's error.
  expect_failure(call("get_page_meta", {{"tab", "1"}}), ErrorKind::InvalidArgument,
                 R"(param 'tab': invalid type: string "1", expected u32)");
}

// A page that cannot be read (a dialog open on it, its renderer gone) or that
// gave no answer is not a page with nothing focused, selected or timed: the
// tools fail with the engine's error.
TEST_F(PageTools, PageScriptsFailWhenThePageCannotBeRead) {
  open(kWelcome);
  const EngineError dialog(ErrorKind::Evaluate,
                           "javascript dialog is open; accept or dismiss it first");
  const EngineError crashed(ErrorKind::Evaluate,
                            "the page crashed (its renderer ended: crashed); navigate or reload "
                            "the tab to go on");
  const EngineError late(ErrorKind::Timeout, "cdp command 'Runtime.evaluate' timed out");
  // The first field is what running the script returns, the second what the engine reports about
  // the page itself. An Evaluate error needs the second to become the tool's error, as the
  // fallback test shows; a timeout is enough alone, so its row leaves the second unset.
  struct Case {
    EngineError evaluated;
    std::optional<EngineError> unreadable;
  };
  const Case cases[] = {{dialog, dialog}, {crashed, crashed}, {late, std::nullopt}};
  const char* const tools[] = {"get_focused_element", "get_selected_text", "get_page_meta",
                               "get_scroll_position", "get_performance_metrics"};
  for (const Case& c : cases) {
    // The hook holds a reference into the cases array, which outlives the loop, and it is replaced
    // on each round together with unreadable.
    engine().evaluate_hook = [&c](const std::string&) -> std::optional<Result<Json>> {
      return Result<Json>(c.evaluated);
    };
    engine().unreadable = c.unreadable;
    for (const char* tool : tools) {
      SCOPED_TRACE(std::string(tool) + ": " + c.evaluated.message);
      expect_failure(call(tool), c.evaluated.kind, c.evaluated.message);
    }
  }
}

TEST(PageNumbers, PlainShortestDecimal) {
  // No exponent at either end of the range, no trailing ".0", and no more digits than are needed
  // to name the double, so 0.1 stays "0.1".
  const std::pair<double, const char*> rows[] = {
      {0.0, "0"},
      {400.0, "400"},
      {12.5, "12.5"},
      {-3.0, "-3"},
      {0.1, "0.1"},
      {1e21, "1000000000000000000000"},
      {1.5e-7, "0.00000015"},
      {123456789.125, "123456789.125"},
  };
  for (const auto& [value, text] : rows) EXPECT_EQ(page::plain_number(value), text) << value;
}

TEST_F(PageTools, SetScrollPositionEchoesThePositionAskedForOnceThePageScrolls) {
  open(kWelcome);
  // A coordinate that is absent or null becomes 0, so setting y alone also scrolls back to the
  // left edge.
  expect_written(call_text("set_scroll_position", R"({"y": 400})"),
                 R"({"ok":true,"x":0.0,"y":400.0})");
  expect_written(call_text("set_scroll_position", R"({"x": 12.5, "y": null})"),
                 R"({"ok":true,"x":12.5,"y":0.0})");
  expect_written(call_text("set_scroll_position", R"({"x": -3, "y": 1e21})"),
                 R"({"ok":true,"x":-3.0,"y":1e21})");
  // The script gets the plain decimal form, 400 and the written-out 1e21, while the JSON answer
  // echoes the same doubles as 400.0 and 1e21.
  EXPECT_EQ(engine().scripts(),
            (std::vector<std::string>{
                "window.scrollTo({left:0,top:400,behavior:'instant'})",
                "window.scrollTo({left:12.5,top:0,behavior:'instant'})",
                "window.scrollTo({left:-3,top:1000000000000000000000,behavior:'instant'})"}));
  // A scroll that did not reach the page is not answered as done.
  engine().evaluate_hook = [](const std::string&) -> std::optional<Result<Json>> {
    return Result<Json>(err(ErrorKind::Evaluate, "javascript dialog is open"));
  };
  expect_failure(call_text("set_scroll_position", R"({"y": 10})"), ErrorKind::Evaluate,
                 "javascript dialog is open");
  expect_failure(call_text("set_scroll_position", R"({"x": "5"})"), ErrorKind::InvalidArgument,
                 R"(param 'x': invalid type: string "5", expected f64)");
}

// --- Accessibility --------------------------------------------------------------------------

TEST_F(PageTools, AccessibilityTreeIsTheEnginesWhenItHasOne) {
  const TabId tab = open(kLogin);
  const Result<Json> r = call("get_accessibility_tree");
  ASSERT_TRUE(r.ok()) << r.error().message;
  // The engine's tree is passed on whole; the "fallback" key is the sign by which a caller tells a
  // tree built from the snapshot.
  EXPECT_EQ(*r, engine().inner().accessibility_tree(tab).value());
  EXPECT_FALSE(r->contains("fallback"));
}

TEST_F(PageTools, AccessibilityTreeFallsBackToTheSnapshot) {
  open(kLogin);
  engine().accessibility_error = err(ErrorKind::Unsupported, "no AX");
  Snapshot snap = facts_snapshot();
  // The frame repeats element a, and the count below stays 2, so the fallback lists the top
  // document's elements and not those of its frames.
  SnapshotFrame frame;
  frame.interactive = {snap.interactive[0]};
  snap.frames.push_back(frame);
  engine().snapshot_answer = snap;
  // An element without a role is listed under its tag, hence "div" for b, where get_element_info
  // answers null. The entries are shorter than the element facts: attrs, refs, rect, value and
  // options are left out.
  expect_written(
      call("get_accessibility_tree"),
      R"({"count":2,"fallback":true,"tree":[)"
      R"({"checked":false,"href":"https://example.com/x","id":"a","input_type":"text","role":"combobox",)"
      R"("selected":"pro","tag":"select","text":"Plan","visible":true},)"
      R"({"checked":null,"href":null,"id":"b","input_type":null,"role":"div","selected":null,"tag":"div",)"
      R"("text":null,"visible":false}]})");
  // A snapshot the page was too busy to take anew answers the tree's error.
  engine().snapshot_answer->meta.stale = true;
  expect_failure(call("get_accessibility_tree"), ErrorKind::Unsupported, "no AX");
  // Once the fallback is tried and the snapshot itself fails, its error is the one reported, in
  // place of the tree's "no AX".
  engine().snapshot_error = err(ErrorKind::Snapshot, "page busy");
  expect_failure(call("get_accessibility_tree"), ErrorKind::Snapshot, "page busy");
}

// A page that cannot be read gives no tree of either kind: its own error.
TEST_F(PageTools, AccessibilityTreeOfAnUnreadablePageIsItsError) {
  open(kLogin);
  const EngineError crashed(ErrorKind::Evaluate, "the page crashed");
  engine().accessibility_error = crashed;
  engine().unreadable = crashed;
  // A usable snapshot is in place on purpose: the fallback would succeed with it, so getting the
  // error proves that it was not used.
  engine().snapshot_answer = facts_snapshot();
  expect_failure(call("get_accessibility_tree"), ErrorKind::Evaluate, "the page crashed");
}

}  // namespace
}  // namespace quillet
