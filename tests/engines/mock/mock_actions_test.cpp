/*
 * Checks how MockEngine finds elements and acts on them. The first test calls the static
 * resolve_element on a hand-built list, while the others share a fixture that holds one tab on the
 * login page and address its elements by snapshot letter. Effects are read back from a fresh
 * snapshot, from the tab's URL and history, or from the event queue. Because take_events empties
 * that queue, the place where a test drains it decides which actions an expected event list
 * covers.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engines/mock/mock_engine.h"
#include "engines/mock/mock_test_util.h"

namespace quillet {
namespace {

using mock::MockElement;

using testing::mouse;

using testing::types_of;

TEST(ResolveElement, ByKind) {
  // Positions in this list are the expected answers below. The two buttons differ in class and the
  // div has an empty id, so that near matches can be told apart.
  std::vector<MockElement> elements{
      MockElement("input").with_attr("id", "q"),
      MockElement("button").with_attr("class", "btn primary").with_text("Go").with_role("button"),
      MockElement("div").with_attr("id", ""),
      MockElement("a").with_text("Home"),
      MockElement("button").with_attr("class", "btn"),
  };
  struct Case {
    ElementRefKind kind;
    const char* value;
    std::optional<std::size_t> expected;
  };
  // CSS values are trimmed and compared with case. The class is compared as one whole string, so
  // ".btn" passes over index 1, whose class is "btn primary", and finds index 4. A bare "#" asks
  // for an empty id and finds index 2, not index 1, which has no id. Text is not trimmed. Only the
  // first letter of a snapshot value counts, so "cx" means c, and "f" lies past the five elements.
  // Roles ignore case but must match in full.
  const Case cases[] = {
      {ElementRefKind::Css, "  #q \n", 0},
      {ElementRefKind::Css, "#Q", std::nullopt},
      {ElementRefKind::Css, ".btn", 4},
      {ElementRefKind::Css, ".btn primary", 1},
      {ElementRefKind::Css, "input", 0},
      {ElementRefKind::Css, "INPUT", std::nullopt},
      {ElementRefKind::Css, "#", 2},
      {ElementRefKind::Css, "button", 1},
      {ElementRefKind::Xpath, "//a", 3},
      {ElementRefKind::Xpath, "a", 3},
      {ElementRefKind::Xpath, "/html/body/a", std::nullopt},
      {ElementRefKind::Text, "Home", 3},
      {ElementRefKind::Text, " Home", std::nullopt},
      {ElementRefKind::Snapshot, "c", 2},
      {ElementRefKind::Snapshot, "cx", 2},
      {ElementRefKind::Snapshot, "A", std::nullopt},
      {ElementRefKind::Snapshot, "", std::nullopt},
      {ElementRefKind::Snapshot, "f", std::nullopt},
      {ElementRefKind::Role, "BUTTON", 1},
      {ElementRefKind::Role, "butto", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MockEngine::resolve_element(elements, ElementRef{c.kind, c.value}), c.expected)
        << to_string(c.kind) << " " << c.value;
  }
  // Snapshot letters count visible elements only.
  elements[0].visible = false;
  // Hiding index 0 moves the letters up by one, yet the result is still an index into the full
  // list, so "a" now gives 1.
  EXPECT_EQ(MockEngine::resolve_element(elements, ElementRef{ElementRefKind::Snapshot, "a"}), 1u);
}

class MockActionsTest : public ::testing::Test {
 protected:
  // Opening a tab queues events of its own. They are dropped here so that each test sees just what
  // its actions queue.
  void SetUp() override {
    login = *engine.new_tab("https://a.test/login", {});
    engine.take_events(login);
  }
  // Takes a new snapshot on each call, so the entry shows the state after the latest action. The
  // reference points into last and is overwritten by the next call, so read it before calling
  // again. The letter must belong to an element of the current page, since the index is not
  // range-checked.
  const SnapshotElement& entry(char letter) {
    last = *engine.snapshot(login);
    return last.interactive[static_cast<std::size_t>(letter - 'a')];
  }
  static ElementRef letter(const char* l) { return ElementRef{ElementRefKind::Snapshot, l}; }
  MockEngine engine;
  TabId login = 0;
  Snapshot last;
};

TEST_F(MockActionsTest, ClickTogglesCheckboxAndQueuesDomChanged) {
  ASSERT_TRUE(engine.click(login, letter("d")).ok());
  EXPECT_EQ(entry('d').checked, true);
  ASSERT_TRUE(engine.click(login, letter("d")).ok());
  EXPECT_EQ(entry('d').checked, false);
  EXPECT_EQ(types_of(engine.take_events(login)),
            (std::vector<std::string>{"dom_changed", "dom_changed"}));
  // A double click acts as two clicks: the checkbox flips twice, ends where it began, and two
  // events are queued.
  ASSERT_TRUE(engine.double_click(login, letter("d")).ok());
  EXPECT_EQ(entry('d').checked, false);
  EXPECT_EQ(engine.take_events(login).size(), 2u);
}

TEST_F(MockActionsTest, ClickOnLinkNavigates) {
  ASSERT_TRUE(engine.click(login, letter("g")).ok());
  // The link carries its own host, so the tab leaves a.test instead of resolving the path against
  // it.
  EXPECT_EQ(*engine.url(login), std::string(mock::kDemoHost) + "/register");
  EXPECT_EQ(types_of(engine.take_events(login)),
            (std::vector<std::string>{"navigation_started", "navigation_completed", "loaded",
                                      "title_changed"}));
  EXPECT_EQ(engine.history(login)->size(), 2u);
}

TEST_F(MockActionsTest, FormActions) {
  // The last argument of type_text says whether to clear first: fill gives "a", typing without
  // clearing gives "ab", and typing with clearing leaves "b".
  ASSERT_TRUE(engine.fill(login, letter("b"), "a").ok());
  ASSERT_TRUE(engine.type_text(login, letter("b"), "b", false).ok());
  EXPECT_EQ(entry('b').value, "ab");
  ASSERT_TRUE(engine.type_text(login, letter("b"), "b", true).ok());
  EXPECT_EQ(entry('b').value, "b");
  // An element without value gets the typed text alone.
  ASSERT_TRUE(engine.type_text(login, letter("a"), "x", false).ok());
  EXPECT_EQ(entry('a').value, "x");
  ASSERT_TRUE(engine.select_option(login, letter("e"), "pro").ok());
  EXPECT_EQ(entry('e').selected_option, "pro");
  // Choosing an option is kept apart from the value, which stays unset.
  EXPECT_FALSE(entry('e').value.has_value());
  ASSERT_TRUE(engine.set_checked(login, letter("a"), true).ok());
  ASSERT_TRUE(engine.upload_files(login, letter("b"), {"/tmp/x", "/tmp/y"}).ok());
  // One event for each of the seven actions: one fill, three type_text, one select, one check and
  // one upload. The snapshots taken by entry() add none.
  EXPECT_EQ(engine.take_events(login).size(), 7u);
}

TEST_F(MockActionsTest, ActionErrors) {
  // Compared again at the end: failed actions must neither queue an event nor move the counter, or
  // waiting callers would wake for nothing.
  std::uint64_t seq = engine.tab_change_seq(login);
  auto missing = engine.fill(login, letter("z"), "x");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ErrorKind::Dom);
  EXPECT_EQ(missing.error().message,
            "element ElementRef { kind: Snapshot, value: \"z\" } not found");

  auto not_offered = engine.select_option(login, letter("e"), "gold");
  ASSERT_FALSE(not_offered.ok());
  EXPECT_EQ(not_offered.error().kind, ErrorKind::InvalidArgument);
  EXPECT_EQ(not_offered.error().message, "option 'gold' not in [\"free\", \"pro\", \"team\"]");
  EXPECT_EQ(entry('e').selected_option, "free");

  // An element without options gives the same kind of message with an empty list.
  auto no_options = engine.select_option(login, letter("a"), "x");
  EXPECT_EQ(no_options.error().message, "option 'x' not in []");
  EXPECT_TRUE(engine.take_events(login).empty());
  EXPECT_EQ(engine.tab_change_seq(login), seq);
}

TEST_F(MockActionsTest, RawInput) {
  struct Case {
    const char* what;
    InputEvent event;
    std::vector<std::string> types;
  };
  // The cases share one tab and run in order, so the link click has to stay last: it replaces the
  // page that the checkbox coordinates refer to. Mouse and touch input reports a change even where
  // it hits no element, while key down and key up report none. Unlike double_click(), a raw double
  // click clicks once.
  const std::vector<Case> cases = {
      {"click on checkbox", mouse(MouseAction::Click, 15, 135), {"dom_changed"}},
      {"click outside", mouse(MouseAction::Click, 500, 500), {"dom_changed"}},
      {"double click clicks once", mouse(MouseAction::DoubleClick, 15, 135), {"dom_changed"}},
      {"mouse move", mouse(MouseAction::Move, 1, 1), {"dom_changed"}},
      {"touch", InputEvent::Touch{TouchKind::Start, {}, 0, 0}, {"dom_changed"}},
      {"wheel", InputEvent::Wheel{0, 0, 0, 100}, {"dom_changed"}},
      {"key down", InputEvent::Key{KeyAction::Down, "a", "KeyA", {}, "a"}, {}},
      {"key up", InputEvent::Key{KeyAction::Up, "a", "KeyA", {}, "a"}, {}},
      {"key press", InputEvent::Key{KeyAction::Press, "q", "KeyQ", {}, "hi"}, {"dom_changed"}},
      {"link click",
       mouse(MouseAction::Click, 10, 250),
       {"navigation_started", "navigation_completed", "loaded", "title_changed"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(engine.dispatch_input(login, c.event).ok()) << c.what;
    EXPECT_EQ(types_of(engine.take_events(login)), c.types) << c.what;
  }
}

TEST_F(MockActionsTest, RawInputEffects) {
  ASSERT_TRUE(engine.dispatch_input(login, mouse(MouseAction::Click, 15, 135)).ok());
  EXPECT_EQ(entry('d').checked, true);
  // The text field of the key event is what gets typed, not the key name: "ab" and then "c" give
  // "abc", with no "x".
  ASSERT_TRUE(
      engine.dispatch_input(login, InputEvent::Key{KeyAction::Press, "x", "KeyX", {}, "ab"}).ok());
  ASSERT_TRUE(
      engine.dispatch_input(login, InputEvent::Key{KeyAction::Press, "x", "KeyX", {}, "c"}).ok());
  // The first visible text input gets the text; the password field does not.
  EXPECT_EQ(entry('b').value, "abc");
  EXPECT_EQ(entry('c').value, "");

  // Typed as a keyboard types: a shortcut types nothing, Shift the upper sign.
  const std::pair<Modifiers, std::string> presses[] = {
      {{.ctrl = true}, "abc"},   {{.alt = true}, "abc"}, {{.meta = true}, "abc"},
      {{.shift = true}, "abcD"}, {{}, "abcDd"},
  };
  // The presses build on each other, so each expected value includes what the earlier rows typed.
  for (const auto& [modifiers, value] : presses) {
    ASSERT_TRUE(
        engine.dispatch_input(login, InputEvent::Key{KeyAction::Press, "d", "d", modifiers, "d"})
            .ok());
    EXPECT_EQ(entry('b').value, value);
  }
}

}  // namespace
}  // namespace quillet
