#include "tools/interact.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json.h"
#include "tools/tool_fixture.h"

namespace quillet {
namespace {

using testing::expect_error;
using testing::ToolsTest;

using testing::kLogin;
using testing::kWelcome;

// Answers are compared as written, so 100.0 and 100 differ.
void expect_answer(const Result<Json>& r, std::string_view written) {
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(json::write(r.value()), written);
}

TEST_F(ToolsTest, ElementActionsAnswerWithTheReferenceValue) {
  open(kLogin);
  struct Row {
    const char* tool;
    const char* params;
    const char* written;
  };
  const Row rows[] = {
      {"click", R"({"id": "b"})", R"({"clicked":"b","ok":true})"},
      {"click", R"({"ref": {"kind": "css", "value": "input"}})",
       R"({"clicked":"input","ok":true})"},
      {"click", R"({"ref": {"kind": "role", "value": "BUTTON"}})",
       R"({"clicked":"BUTTON","ok":true})"},
      {"dblclick", R"({"id": "d"})", R"({"clicked":"d","ok":true})"},
      {"right_click", R"({"id": "d"})", R"({"button":"right","clicked":"d","ok":true})"},
      {"clear_input", R"({"ref": {"kind": "snapshot", "value": "b"}})",
       R"({"cleared":"b","ok":true})"},
      {"type", R"({"id": "b", "text": "hello"})", R"({"ok":true,"typed":"hello"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.params);
    expect_answer(call_text(row.tool, row.params), row.written);
  }
}

TEST_F(ToolsTest, ElementActionsReachThePage) {
  const TabId tab = open(kLogin);
  ASSERT_TRUE(call("type", {{"id", "b"}, {"text", "ann"}}).ok());
  EXPECT_EQ(element(tab, 'b')["value"], "ann");
  // "clear" defaults to true; false appends; null counts as absent.
  ASSERT_TRUE(call("type", {{"id", "b"}, {"text", "bob"}}).ok());
  EXPECT_EQ(element(tab, 'b')["value"], "bob");
  ASSERT_TRUE(call("type", {{"id", "b"}, {"text", "by"}, {"clear", false}}).ok());
  EXPECT_EQ(element(tab, 'b')["value"], "bobby");
  ASSERT_TRUE(call("type", {{"id", "b"}, {"text", "c"}, {"clear", nullptr}}).ok());
  EXPECT_EQ(element(tab, 'b')["value"], "c");
  ASSERT_TRUE(call("clear_input", {{"id", "b"}}).ok());
  EXPECT_EQ(element(tab, 'b')["value"], "");

  // The check box: a click toggles it, a double click restores it.
  ASSERT_TRUE(call("click", {{"id", "d"}}).ok());
  EXPECT_EQ(element(tab, 'd')["checked"], true);
  ASSERT_TRUE(call("dblclick", {{"id", "d"}}).ok());
  EXPECT_EQ(element(tab, 'd')["checked"], true);
}

// A name longer than one letter ("email", "bc") is refused before anything
// reaches the page: cut to its first letter it acted on whatever element held
// that letter and answered ok.
TEST_F(ToolsTest, ANameLongerThanALetterIsRefusedBeforeAnythingHappens) {
  const TabId tab = open(kLogin);
  ASSERT_TRUE(call("type", {{"id", "b"}, {"text", "ann"}}).ok());
  const std::string named =
      "' is not a snapshot letter: it names an element by the one letter (a to z) the last "
      "snapshot gave it; ";
  const std::string tail =
      named + "reach other elements with 'ref' {kind: css|xpath|text|role, value}";
  // drag and fill_form have no 'ref' to point to.
  const std::string drag_tail = named + "drag takes no other reference";
  const std::string form_tail =
      named + "fill and type reach other elements with 'ref' {kind: css|xpath|text|role, value}";
  struct Row {
    const char* tool;
    const char* params;
    std::string message;
  };
  const Row rows[] = {
      {"click", R"({"id": "bc"})", "'id' 'bc" + tail},
      {"type", R"({"id": "bob", "text": "x"})", "'id' 'bob" + tail},
      {"clear_input", R"({"ref": {"kind": "snapshot", "value": "bq"}})", "ref.value 'bq" + tail},
      {"drag", R"({"from": "bb", "to": "d"})", "param 'from' 'bb" + drag_tail},
      {"drag", R"({"from": "d", "to": "b1"})", "param 'to' 'b1" + drag_tail},
      // The key that is a letter comes first and is not filled either.
      {"fill_form", R"({"values": {"b": "x", "bob": "y"}})", "fill_form key 'bob" + form_tail},
      {"wait_for_element", R"({"id": "bc", "timeout_ms": 100})", "'id' 'bc" + tail},
      {"assert_element_exists", R"({"id": "bc"})", "'id' 'bc" + tail},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.params);
    expect_error(call_text(row.tool, row.params), ErrorKind::InvalidArgument, row.message);
    EXPECT_EQ(element(tab, 'b')["value"], "ann");
  }
  // A letter of more than one byte is one character.
  expect_error(call_text("click", R"({"id": "é"})"), ErrorKind::Dom,
               "element ElementRef { kind: Snapshot, value: \"\u00e9\" } not found");
}

TEST_F(ToolsTest, InteractionErrors) {
  open(kLogin);
  struct Row {
    const char* tool;
    const char* params;
    ErrorKind kind;
    const char* message;
  };
  const Row rows[] = {
      {"click", R"({})", ErrorKind::InvalidArgument,
       "need either 'id' (snapshot letter) or 'ref' {kind, value}"},
      {"click", R"({"id": ""})", ErrorKind::InvalidArgument, "'id' must be a single letter"},
      {"click", R"({"id": "z"})", ErrorKind::Dom,
       R"(element ElementRef { kind: Snapshot, value: "z" } not found)"},
      {"dblclick", R"({"ref": {"kind": "Css", "value": "a"}})", ErrorKind::InvalidArgument,
       "unknown ref.kind 'Css' (css|xpath|text|role|snapshot)"},
      {"right_click", R"({"ref": {"kind": "css"}})", ErrorKind::InvalidArgument,
       "ref.value missing"},
      {"clear_input", R"({"ref": 7})", ErrorKind::InvalidArgument, "ref.kind missing"},
      // type reads text, then clear, then the reference.
      {"type", R"({})", ErrorKind::InvalidArgument, "missing required param 'text'"},
      {"type", R"({"text": "x", "clear": "no"})", ErrorKind::InvalidArgument,
       "param 'clear': invalid type: string \"no\", expected a boolean"},
      {"type", R"({"text": "x"})", ErrorKind::InvalidArgument,
       "need either 'id' (snapshot letter) or 'ref' {kind, value}"},
      {"press", R"({})", ErrorKind::InvalidArgument, "missing required param 'key'"},
      {"press", R"({"key": 13})", ErrorKind::InvalidArgument,
       "param 'key': invalid type: integer `13`, expected a string"},
      // Only a key name or one character: a combination would be one key without a value.
      {"press", R"({"key": ""})", ErrorKind::InvalidArgument,
       "unknown key '' (a key name such as Enter or a single character; use send_keys for "
       "combinations)"},
      {"press", R"({"key": "Control+b"})", ErrorKind::InvalidArgument,
       "unknown key 'Control+b' (a key name such as Enter or a single character; use send_keys "
       "for combinations)"},
      {"press", R"({"key": "esc"})", ErrorKind::InvalidArgument,
       "unknown key 'esc' (the key named 'Escape'? a key name such as Enter or a single character; "
       "use send_keys for combinations)"},
      {"press", R"({"key": "pagedown"})", ErrorKind::InvalidArgument,
       "unknown key 'pagedown' (the key named 'PageDown'? a key name such as Enter or a single "
       "character; use send_keys for combinations)"},
      {"hover", R"({"id": "q"})", ErrorKind::Dom,
       R"(element ElementRef { kind: Snapshot, value: "q" } not found)"},
      {"hover", R"({"ref": {"kind": "css", "value": "input"}})", ErrorKind::Dom,
       R"(element ElementRef { kind: Css, value: "input" } not found)"},
      {"drag", R"({"to": "a"})", ErrorKind::InvalidArgument, "missing required param 'from'"},
      {"drag", R"({"from": "a"})", ErrorKind::InvalidArgument, "missing required param 'to'"},
      {"drag", R"({"from": "", "to": "a"})", ErrorKind::InvalidArgument, "empty id"},
      {"drag", R"({"from": "a", "to": ""})", ErrorKind::InvalidArgument, "empty id"},
      {"drag", R"({"from": "z", "to": "b"})", ErrorKind::Dom, "element 'z' not found"},
      {"drag", R"({"from": "a", "to": "y"})", ErrorKind::Dom, "element 'y' not found"},
      {"scroll", R"({"dy": "200"})", ErrorKind::InvalidArgument,
       "param 'dy': invalid type: string \"200\", expected f64"},
      // Both coordinates are required: a default would click the page's corner.
      {"click_coords", R"({})", ErrorKind::InvalidArgument, "missing required param 'x'"},
      {"click_coords", R"({"x": 10})", ErrorKind::InvalidArgument, "missing required param 'y'"},
      {"click_coords", R"({"x": null, "y": 1})", ErrorKind::InvalidArgument,
       "param 'x': invalid type: null, expected f64"},
      {"click_coords", R"({"x": 1, "y": true})", ErrorKind::InvalidArgument,
       "param 'y': invalid type: boolean `true`, expected f64"},
      {"swipe", R"({"from_x": 1, "from_y": 2, "to_x": 3})", ErrorKind::InvalidArgument,
       "missing required param 'to_y'"},
      {"swipe", R"({"from_x": 1, "from_y": 2, "to_x": 3, "to_y": null})",
       ErrorKind::InvalidArgument, "param 'to_y': invalid type: null, expected f64"},
      {"focus", R"({"id": "z"})", ErrorKind::Dom,
       R"(element ElementRef { kind: Snapshot, value: "z" } not found)"},
      {"focus", R"({})", ErrorKind::InvalidArgument,
       "need either 'id' (snapshot letter) or 'ref' {kind, value}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.params);
    expect_error(call_text(row.tool, row.params), row.kind, row.message);
  }
  EXPECT_TRUE(engine().inputs().empty()) << "no failing call may send input";
}

TEST_F(ToolsTest, RawInputEvents) {
  open(kLogin);  // a: 0,0 200x40; b: 0,50 200x30
  auto crossing = [](std::pair<double, double> from, std::pair<double, double> to) {
    std::vector<InputEvent> events{
        mouse_event(MouseAction::Move, from.first, from.second, MouseButton::None, 0),
        mouse_event(MouseAction::Down, from.first, from.second, MouseButton::Left, 1)};
    for (int step = 1; step <= 10; ++step) {
      events.emplace_back(
          mouse_event(MouseAction::Move, from.first + (to.first - from.first) * step / 10,
                      from.second + (to.second - from.second) * step / 10, MouseButton::Left, 0));
    }
    events.emplace_back(mouse_event(MouseAction::Move, to.first, to.second, MouseButton::Left, 0));
    events.emplace_back(mouse_event(MouseAction::Up, to.first, to.second, MouseButton::Left, 1));
    return events;
  };
  struct Row {
    const char* tool;
    const char* params;
    const char* written;
    std::vector<InputEvent> events;
  };
  InputEvent::Wheel wheel_default;
  wheel_default.delta_y = 100;
  InputEvent::Wheel wheel_up;
  wheel_up.delta_x = 2.5;
  wheel_up.delta_y = -50;
  InputEvent::Wheel wheel_sideways;
  wheel_sideways.delta_x = 300;
  InputEvent::Touch swipe;
  swipe.kind = TouchKind::Swipe;
  swipe.points = {TouchPoint{0, 400, 400}, TouchPoint{0, 400, 100}};
  swipe.dx = 0;
  swipe.dy = -300;
  const Row rows[] = {
      {"press",
       R"({"key": "Enter"})",
       R"({"key":"Enter","ok":true})",
       {interact::key_press_event("Enter")}},
      {"press",
       R"({"key": "\u00e9"})",
       "{\"key\":\"\xC3\xA9\",\"ok\":true}",
       {interact::key_press_event("\xC3\xA9")}},
      {"hover",
       R"({"id": "b"})",
       R"({"ok":true,"x":100.0,"y":65.0})",
       // From a pixel beside the centre, as a mouse arrives.
       {mouse_event(MouseAction::Move, 99, 65, MouseButton::None, 0),
        mouse_event(MouseAction::Move, 100, 65, MouseButton::None, 0)}},
      {"hover",
       R"({"ref": {"kind": "text", "value": "Register"}})",
       R"({"ok":true,"x":40.0,"y":255.0})",
       {mouse_event(MouseAction::Move, 39, 255, MouseButton::None, 0),
        mouse_event(MouseAction::Move, 40, 255, MouseButton::None, 0)}},
      // The pointer comes to the source, presses, crosses in ten even steps
      // with the button held, moves over the target once more and releases.
      {"drag", R"({"from": "a", "to": "b"})", R"({"from":"a","ok":true,"to":"b"})",
       crossing({100, 20}, {100, 65})},
      {"drag", R"({"from": "a", "to": "a"})", R"({"from":"a","ok":true,"to":"a"})",
       crossing({100, 20}, {100, 20})},
      {"scroll", R"({})", R"({"dx":0.0,"dy":100.0,"ok":true})", {wheel_default}},
      {"scroll", R"({"dx": 2.5, "dy": -50})", R"({"dx":2.5,"dy":-50.0,"ok":true})", {wheel_up}},
      // Sideways alone is sideways only; a dx of 0 keeps the step down.
      {"scroll", R"({"dx": 300})", R"({"dx":300.0,"dy":0.0,"ok":true})", {wheel_sideways}},
      {"scroll", R"({"dx": 0})", R"({"dx":0.0,"dy":100.0,"ok":true})", {wheel_default}},
      {"click_coords",
       R"({"x": 0, "y": 0})",
       R"({"clicked":true,"ok":true,"x":0.0,"y":0.0})",
       {mouse_event(MouseAction::Move, 0, 0, MouseButton::None, 0),
        mouse_event(MouseAction::Down, 0, 0, MouseButton::Left, 1),
        mouse_event(MouseAction::Up, 0, 0, MouseButton::Left, 1)}},
      {"click_coords",
       R"({"x": 120, "y": 80.5})",
       R"({"clicked":true,"ok":true,"x":120.0,"y":80.5})",
       {mouse_event(MouseAction::Move, 120, 80.5, MouseButton::None, 0),
        mouse_event(MouseAction::Down, 120, 80.5, MouseButton::Left, 1),
        mouse_event(MouseAction::Up, 120, 80.5, MouseButton::Left, 1)}},
      {"swipe",
       R"({"from_x": 400, "from_y": 400, "to_x": 400, "to_y": 100})",
       R"({"ok":true})",
       {swipe}},
  };
  std::size_t seen = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.params);
    expect_answer(call_text(row.tool, row.params), row.written);
    const std::vector<InputEvent> inputs = engine().inputs();
    ASSERT_EQ(inputs.size(), seen + row.events.size());
    for (std::size_t i = 0; i < row.events.size(); ++i) {
      std::string got;
      std::string want;
      inputs[seen + i].serialize(got);
      row.events[i].serialize(want);
      EXPECT_EQ(got, want);
    }
    seen = inputs.size();
  }
  const InputEvent enter = interact::key_press_event("Enter");
  const auto* key = enter.get_if<InputEvent::Key>();
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->kind, KeyAction::Press);
  EXPECT_EQ(key->key, "Enter");
  EXPECT_EQ(key->code, "Enter");
  EXPECT_EQ(key->text, "Enter");
  EXPECT_EQ(key->modifiers, Modifiers{});
}

TEST_F(ToolsTest, HoverAndDragUseTheTopLevelRectangles) {
  Snapshot snap;
  SnapshotElement a;
  a.id = U'a';
  a.tag = "div";
  a.rect = Rect{10, 20, 100, 40};
  a.refs = {{ElementRefKind::Snapshot, "a"}};
  snap.interactive = {a};
  SnapshotFrame frame;
  SnapshotElement b = a;
  b.id = U'b';
  frame.interactive = {b};
  snap.frames = {frame};
  engine().snapshot_answer = snap;
  open(kWelcome);

  expect_answer(call("hover", {{"id", "a"}}), R"({"ok":true,"x":60.0,"y":40.0})");
  expect_error(call("drag", {{"from", "a"}, {"to", "b"}}), ErrorKind::Dom, "element 'b' not found");
  EXPECT_EQ(engine().inputs().size(), 2u) << "a failed lookup sends nothing";
}

// A pointer moved outside the viewport reaches nothing: a hover there is an
// error, and nothing is sent. A snapshot that tells no viewport is trusted.
// An element outside the viewport is brought into it by the page, which
// names its centre there; a page that cannot (an engine without one, an
// answer outside the viewport) has the hover refused with no input sent. A
// pointer that would reach another element is refused too.
TEST_F(ToolsTest, HoverOutsideTheViewportOrCoveredIsBroughtIntoItOrRefused) {
  Snapshot snap;
  snap.viewport = Viewport{800, 600, 1.0};
  SnapshotElement below;
  below.id = U'a';
  below.tag = "a";
  below.rect = Rect{10, 1500, 100, 20};
  below.refs = {{ElementRefKind::Snapshot, "a"}};
  SnapshotElement inside = below;
  inside.id = U'b';
  inside.rect = Rect{10, 580, 100, 20};
  inside.refs = {{ElementRefKind::Snapshot, "b"}};
  snap.interactive = {below, inside};
  engine().snapshot_answer = snap;
  open(kWelcome);

  const std::string refused =
      "element 'a' is outside the viewport (its centre at 60.0,1510.0 of 800x600): "
      "scroll it into view first";
  expect_error(call("hover", {{"id", "a"}}), ErrorKind::Dom, refused);
  EXPECT_TRUE(engine().inputs().empty());
  EXPECT_EQ(engine().scripts().back(), interact::hover_point_script("a"));
  for (const char* answer : {R"({"x": 60, "y": 600})", R"({"x": 60})", "null"}) {
    SCOPED_TRACE(answer);
    engine().evaluate_hook = [&](const std::string&) -> std::optional<Result<Json>> {
      return Result<Json>(Json::parse(answer));
    };
    expect_error(call("hover", {{"id", "a"}}), ErrorKind::Dom, refused);
    EXPECT_TRUE(engine().inputs().empty());
  }
  engine().evaluate_hook = [](const std::string&) -> std::optional<Result<Json>> {
    return Result<Json>(Json::parse(R"({"x": 60, "y": 300.5})"));
  };
  expect_answer(call("hover", {{"id", "a"}}), R"({"ok":true,"x":60.0,"y":300.5})");
  ASSERT_EQ(engine().inputs().size(), 2u);
  {
    std::string got;
    engine().inputs().back().serialize(got);
    std::string want;
    InputEvent(mouse_event(MouseAction::Move, 60, 300.5, MouseButton::None, 0)).serialize(want);
    EXPECT_EQ(got, want);
  }
  // The page's own viewport, where it tells one, rules over the snapshot's.
  engine().evaluate_hook = [](const std::string&) -> std::optional<Result<Json>> {
    return Result<Json>(Json::parse(R"({"x": 60, "y": 300.5, "vw": 800, "vh": 200})"));
  };
  expect_error(call("hover", {{"id", "a"}}), ErrorKind::Dom,
               "element 'a' is outside the viewport (its centre at 60.0,1510.0 of 800x200): "
               "scroll it into view first");
  EXPECT_EQ(engine().inputs().size(), 2u);
  // An element in view: the page names where the pointer goes, and what it
  // would reach there when that is not the element.
  engine().evaluate_hook = [](const std::string&) -> std::optional<Result<Json>> {
    return Result<Json>(Json::parse(R"({"x": 61, "y": 591, "blocker": null})"));
  };
  expect_answer(call("hover", {{"id", "b"}}), R"({"ok":true,"x":61.0,"y":591.0})");
  // The look is the last script before the moves, which the page watches
  // for the timers they set; after them it is asked where the pointer is.
  ASSERT_GE(engine().scripts().size(), 3u);
  EXPECT_EQ(engine().scripts().end()[-3], interact::hover_point_script("b"));
  EXPECT_EQ(engine().scripts().back(), interact::hover_landed_script("b", 61, 591));
  const std::size_t sent = engine().inputs().size();
  engine().evaluate_hook = [](const std::string&) -> std::optional<Result<Json>> {
    return Result<Json>(Json::parse(
        R"({"x": 61, "y": 591, "blocker": {"tag": "div", "role": "menu", "text": "Alpha"}})"));
  };
  expect_error(call("hover", {{"id", "b"}}), ErrorKind::Dom,
               "element 'b' is covered at its centre by another element: "
               R"({"role":"menu","tag":"div","text":"Alpha"})"
               "; the pointer would reach that instead: close it first");
  EXPECT_EQ(engine().inputs().size(), sent) << "nothing is sent to a covered element";
  // A page that cannot be asked: the snapshot's centre, inside the viewport.
  engine().evaluate_hook = nullptr;
  expect_answer(call("hover", {{"id", "b"}}), R"({"ok":true,"x":60.0,"y":590.0})");

  snap.viewport = Viewport{};
  engine().snapshot_answer = snap;
  expect_answer(call("hover", {{"id", "a"}}), R"({"ok":true,"x":60.0,"y":1510.0})");
}

// The way there may change the page under the element (a neighbouring menu
// item opening its own submenu closes the element's): a pointer that ends
// over something else fails the hover, naming what it is over.
TEST_F(ToolsTest, HoverFailsWhereThePointerEndsOffTheElement) {
  Snapshot snap;
  SnapshotElement item;
  item.id = U'a';
  item.tag = "li";
  item.rect = Rect{10, 20, 100, 30};
  item.refs = {{ElementRefKind::Snapshot, "a"}};
  snap.interactive = {item};
  engine().snapshot_answer = snap;
  open(kWelcome);
  const std::string landed = interact::hover_landed_script("a", 60, 35);
  const struct {
    const char* answer;  // to the look after the moves
    std::string error;   // empty: ok
  } cases[] = {
      {"null", ""},
      {R"({"gone": false})", ""},
      {R"({"gone": true, "over": {"tag": "li", "role": "menuitem", "text": "Copy link"}})",
       "element 'a' left the page or stopped showing while the pointer moved to it (the way "
       "crossed an element that changed the page, such as a neighbouring menu item opening its "
       "own submenu); the pointer is now over "
       R"({"role":"menuitem","tag":"li","text":"Copy link"})"
       ": take a new snapshot before hovering again"},
      {R"({"away": true, "over": "nonsense"})",
       "element 'a' is no longer under the pointer: the page moved it while the pointer came; "
       "the pointer is now over {}: take a new snapshot before hovering again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    engine().evaluate_hook = [&](const std::string& script) -> std::optional<Result<Json>> {
      if (script == landed) return Result<Json>(Json::parse(c.answer));
      return Result<Json>(Json::parse(R"({"x": 60, "y": 35, "blocker": null})"));
    };
    if (c.error.empty()) {
      expect_answer(call("hover", {{"id", "a"}}), R"({"ok":true,"x":60.0,"y":35.0})");
    } else {
      expect_error(call("hover", {{"id", "a"}}), ErrorKind::Dom, c.error);
    }
  }
}

// The way hover's pointer takes: small even steps, longer ones past the cap,
// none where it is already there (or where the page told nonsense).
TEST(HoverPath, CrossesTheWayInSmallSteps) {
  using Points = std::vector<std::pair<double, double>>;
  const double nan = std::nan("");
  const struct {
    std::pair<double, double> from, to;
    Points want;
  } cases[] = {
      {{10, 10}, {10.5, 10}, {}},
      {{nan, 0}, {100, 0}, {}},
      {{0, 0}, {20, 0}, {}},
      {{0, 0}, {100, 0}, {{25, 0}, {50, 0}, {75, 0}}},
      {{100, 40}, {40, 120}, {{85, 60}, {70, 80}, {55, 100}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.from) + " to " + ::testing::PrintToString(c.to));
    const Points got = interact::hover_path(c.from, c.to);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].first, c.want[i].first, 1e-9);
      EXPECT_NEAR(got[i].second, c.want[i].second, 1e-9);
    }
  }
  // Across the whole window: the cap, in even steps, short of the end.
  const Points far = interact::hover_path({0, 0}, {1200, 0});
  ASSERT_EQ(far.size(), static_cast<std::size_t>(interact::kHoverPathMostSteps - 1));
  EXPECT_NEAR(far.front().first, 100, 1e-9);
  EXPECT_NEAR(far.back().first, 1100, 1e-9);
}

TEST_F(ToolsTest, DragStopsAtTheFirstFailingDispatch) {
  open(kLogin);
  engine().fail_dispatch_at = 2;
  expect_error(call("drag", {{"from", "a"}, {"to", "b"}}), ErrorKind::Input, "input refused");
  EXPECT_EQ(engine().inputs().size(), 3u);

  const int snapshots = engine().snapshot_calls.load();
  expect_error(call("drag", {{"from", ""}, {"to", "b"}}), ErrorKind::InvalidArgument, "empty id");
  EXPECT_EQ(engine().snapshot_calls.load(), snapshots) << "an empty id fails before any snapshot";
}

TEST_F(ToolsTest, FocusRunsTheElementScriptAndJudgesItsAnswer) {
  open(kWelcome);
  // The in-memory evaluator cannot run the script: the failure is ignored.
  expect_answer(call("focus", {{"id", "e"}}), R"({"focused":"e","ok":true})");
  ASSERT_FALSE(engine().scripts().empty());
  EXPECT_EQ(engine().scripts().back(), interact::focus_script("e"));

  // The reference's value is echoed, the resolved letter goes into the script.
  expect_answer(call("focus", {{"ref", {{"kind", "role"}, {"value", "Button"}}}}),
                R"({"focused":"Button","ok":true})");
  EXPECT_EQ(engine().scripts().back(), interact::focus_script("d"));

  engine().evaluate_hook = [](const std::string&) -> std::optional<Result<Json>> {
    return Result<Json>(Json("notfound"));
  };
  expect_error(call("focus", {{"id", "e"}}), ErrorKind::Dom, "element not found");
  engine().evaluate_hook = [](const std::string&) -> std::optional<Result<Json>> {
    return Result<Json>(Json("ok"));
  };
  expect_answer(call("focus", {{"id", "e"}}), R"({"focused":"e","ok":true})");
  // The page kept the focus where it was: a block that takes none.
  engine().evaluate_hook = [](const std::string&) -> std::optional<Result<Json>> {
    return Result<Json>(Json("unfocused"));
  };
  expect_error(call("focus", {{"id", "e"}}), ErrorKind::Dom,
               "element 'e' did not take the focus (not focusable)");
  // What the page shut off is not focused.
  engine().evaluate_hook = [](const std::string&) -> std::optional<Result<Json>> {
    return Result<Json>(Json("modal"));
  };
  expect_error(call("focus", {{"id", "e"}}), ErrorKind::Dom,
               "element 'e' is behind the page's open modal dialog (close the dialog first): "
               "nothing was focused");
  engine().evaluate_hook = [](const std::string&) -> std::optional<Result<Json>> {
    return Result<Json>(Json("inert"));
  };
  expect_error(call("focus", {{"id", "e"}}), ErrorKind::Dom,
               "element 'e' is inert (the page shut it off, as behind its own modal): nothing was "
               "focused");
}

// The viewport, where the engine can tell it, bounds the points a click
// reaches: one outside it would reach nothing and read as done.
TEST_F(ToolsTest, ClickCoordsRefusesAPointOutsideTheViewport) {
  open(kWelcome);
  engine().evaluate_hook = [](const std::string& script) -> std::optional<Result<Json>> {
    if (script != "[window.innerWidth,window.innerHeight]") return std::nullopt;
    return Result<Json>(Json::array({800, 600}));
  };
  const auto before = engine().inputs().size();
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{
           {800, 10}, {10, 600}, {-1, 10}, {10, -0.5}, {5000, 5000}}) {
    const auto r = call("click_coords", {{"x", x}, {"y", y}});
    ASSERT_FALSE(r.ok()) << x << "," << y;
    EXPECT_EQ(r.error().kind, ErrorKind::Dom);
    EXPECT_NE(r.error().message.find("is outside the viewport (800x600)"), std::string::npos)
        << r.error().message;
  }
  EXPECT_EQ(engine().inputs().size(), before) << "nothing is pressed outside the viewport";
  expect_answer(call("click_coords", {{"x", 799.5}, {"y", 0}}),
                R"({"clicked":true,"ok":true,"x":799.5,"y":0.0})");
  EXPECT_EQ(engine().inputs().size(), before + 3);
}

// After the find prelude, which defines the lookup that also looks into
// shadow roots and frames.
// The prelude is one function called at once, whose body ends the first line
// that starts with its closing.
std::string without_prelude(const std::string& script) {
  const std::string defined = "window.__zqFind = zqFind;";
  const std::string closed = "\n})();";
  const std::size_t at = script.find(defined);
  const std::size_t end = at == std::string::npos ? at : script.find(closed, at);
  EXPECT_NE(end, std::string::npos) << script;
  if (end == std::string::npos) return script;
  const std::size_t rest = script.find_first_not_of('\n', end + closed.size());
  return rest == std::string::npos ? std::string() : script.substr(rest);
}

TEST_F(ToolsTest, FocusScriptCarriesTheLetterAsLiterals) {
  const std::string focusing = without_prelude(interact::focus_script("e"));
  EXPECT_EQ(
      focusing.rfind(
          R"((function(){var el=window.__zqFind?window.__zqFind("e"):document.querySelector("[data-zq=\"e\"]");)"
          R"(if(!el)return 'notfound';)",
          0),
      0u)
      << focusing;
  // What the page shut off is not focused.
  EXPECT_NE(focusing.find("var shut=isInert(el);if(shut)return shut;"), std::string::npos)
      << focusing;
  // A focus a trap took back names where it went.
  EXPECT_TRUE(focusing.ends_with(
      R"(var a=el.getRootNode().activeElement;if(a&&(a===el||a===el.control||el.contains(a)))return 'ok';)"
      "\nvar now=doc.activeElement;\n"
      R"(return moved&&now&&now!==doc.body?{elsewhere:now.localName}:'unfocused';})())"))
      << focusing;

  // An element whose letter is a double quote still yields a well-formed script.
  Snapshot snap;
  SnapshotElement quote;
  quote.id = U'"';
  quote.tag = "input";
  snap.interactive = {quote};
  engine().snapshot_answer = snap;
  open(kWelcome);
  engine().evaluate_hook = [](const std::string&) -> std::optional<Result<Json>> {
    return Result<Json>(Json("ok"));
  };
  expect_answer(call("focus", {{"id", "\""}}), R"({"focused":"\"","ok":true})");
  const std::string script = without_prelude(engine().scripts().back());
  const std::string head = "(function(){var el=window.__zqFind?window.__zqFind(";
  const std::string middle = "):document.querySelector(";
  const std::string tail = ");if(!el)return 'notfound';";
  ASSERT_EQ(script.rfind(head, 0), 0u) << script;
  const std::size_t mid = script.find(middle, head.size());
  ASSERT_NE(mid, std::string::npos) << script;
  const std::size_t end = script.find(tail, mid + middle.size());
  ASSERT_NE(end, std::string::npos) << script;
  Result<Json> letter = json::parse(script.substr(head.size(), mid - head.size()));
  Result<Json> selector =
      json::parse(script.substr(mid + middle.size(), end - mid - middle.size()));
  ASSERT_TRUE(letter.ok()) << script;
  ASSERT_TRUE(selector.ok()) << script;
  EXPECT_EQ(letter.value(), "\"");
  EXPECT_EQ(selector.value(), R"([data-zq="\""])");
}

// The wheel turns over the top left corner unless the page names a point
// over a pane that moves; anything else it answers keeps the corner.
TEST_F(ToolsTest, ScrollTurnsTheWheelWhereThePageSaysItMoves) {
  open(kWelcome);
  const std::pair<Result<Json>, std::pair<double, double>> cases[] = {
      {Result<Json>(Json::parse(R"({"x": 390, "y": 218.5})")), {390, 218.5}},
      {Result<Json>(Json(nullptr)), {0, 0}},
      {Result<Json>(Json::parse(R"({"x": -1, "y": 20})")), {0, 0}},
      {Result<Json>(Json::parse(R"({"x": "390", "y": 20})")), {0, 0}},
      {Result<Json>(err(ErrorKind::Evaluate, "js error: boom")), {0, 0}},
  };
  for (const auto& c : cases) {
    const Result<Json>& answer = c.first;
    const std::pair<double, double>& point = c.second;
    SCOPED_TRACE(answer.ok() ? json::write(*answer) : answer.error().display());
    // The page is asked after the wheel whether it moved anything, once it
    // could say where the wheel goes.
    engine().evaluate_hook = [&](const std::string& script) -> std::optional<Result<Json>> {
      if (script.find("__zqWheelHeld=null") != std::string::npos)
        return Result<Json>(Json::parse(R"({"moved": false})"));
      EXPECT_NE(script.find("})(0.0, 300.0)"), std::string::npos) << "the wheel's turn is passed";
      return answer;
    };
    expect_answer(call("scroll", {{"dy", 300}}),
                  answer.ok() ? R"({"dx":0.0,"dy":300.0,"moved":false,"ok":true})"
                              : R"({"dx":0.0,"dy":300.0,"ok":true})");
    const std::vector<InputEvent> inputs = engine().inputs();
    ASSERT_FALSE(inputs.empty());
    const auto* wheel = inputs.back().get_if<InputEvent::Wheel>();
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(std::make_pair(wheel->x, wheel->y), point);
    EXPECT_EQ(wheel->delta_y, 300);
  }
}

TEST_F(ToolsTest, ScrollTurnsTheWheelAgainWhereThePageSaysAWidgetTookIt) {
  open(kWelcome);
  struct Row {
    const char* first;  // the page's answer after the turn at the corner
    std::vector<std::pair<double, double>> wheels;
    const char* written;
  };
  const Row rows[] = {
      {R"({"moved": false, "taken_by": "div#map", "retry": {"x": 700, "y": 400}})",
       {{0, 0}, {700, 400}},
       R"({"dx":0.0,"dy":300.0,"moved":true,"ok":true,"taken_by":"div#map"})"},
      // Nowhere else to turn it, or a point the page cannot give.
      {R"({"moved": false, "taken_by": "div#map"})",
       {{0, 0}},
       R"({"dx":0.0,"dy":300.0,"moved":false,"ok":true,"taken_by":"div#map"})"},
      {R"({"moved": false, "taken_by": "div#map", "retry": {"x": "700", "y": -1}})",
       {{0, 0}},
       R"({"dx":0.0,"dy":300.0,"moved":false,"ok":true,"taken_by":"div#map"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.first);
    engine().evaluate_hook = [&](const std::string& script) -> std::optional<Result<Json>> {
      if (script.ends_with("(true)")) return Result<Json>(Json::parse(row.first));
      if (script.ends_with("(false)")) return Result<Json>(Json::parse(R"({"moved": true})"));
      return Result<Json>(Json(nullptr));
    };
    const size_t before = engine().inputs().size();
    expect_answer(call("scroll", {{"dy", 300}}), row.written);
    const std::vector<InputEvent> inputs = engine().inputs();
    std::vector<std::pair<double, double>> wheels;
    for (size_t i = before; i < inputs.size(); ++i) {
      if (const auto* wheel = inputs[i].get_if<InputEvent::Wheel>()) {
        wheels.emplace_back(wheel->x, wheel->y);
      }
    }
    EXPECT_EQ(wheels, row.wheels);
  }
}

TEST_F(ToolsTest, BlurAlwaysAnswersBlurred) {
  open(kWelcome);
  const size_t before = engine().scripts().size();
  expect_answer(call("blur"), R"({"blurred":true})");
  // One evaluation takes the focus and tells the page, whatever it holds.
  ASSERT_EQ(engine().scripts().size(), before + 1);
  EXPECT_NE(engine().scripts().back().find(".blur()"), std::string::npos);
  engine().evaluate_hook = [](const std::string&) -> std::optional<Result<Json>> {
    return Result<Json>(err(ErrorKind::Evaluate, "js error: boom"));
  };
  expect_answer(call("blur"), R"({"blurred":true})");
  expect_error(call("blur", {{"tab", "1"}}), ErrorKind::InvalidArgument,
               "param 'tab': invalid type: string \"1\", expected u32");
}

}  // namespace
}  // namespace quillet
