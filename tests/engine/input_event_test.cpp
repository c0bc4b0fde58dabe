/*
 * Pins the exact JSON text that input events write. Each event is built from one of its variants
 * (mouse, key, wheel or touch), goes through serialize into a string and is compared character by
 * character, so key order, number format and escaping all count. The output wraps the fields in an
 * object whose single key names the variant. Enumerators are checked on their own as well, because
 * their names become values inside that text.
 */
#include "engine/input_event.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Starts from an empty string because serialize appends to what the buffer already holds; the
// result is therefore the text of this one event.
std::string text_of(const InputEvent& ev) {
  std::string out;
  ev.serialize(out);
  return out;
}

// The text of a default Modifiers value. The order alt, ctrl, shift, meta matters, since the tests
// compare strings and not parsed objects.
constexpr const char* kNoModifiers = R"({"alt":false,"ctrl":false,"shift":false,"meta":false})";

TEST(InputEvent, VariantsWriteTheirFieldsInDeclarationOrder) {
  struct Case {
    InputEvent event;
    std::string text;
  };
  // Coordinates are floating point and keep a fraction even when whole, so 10 is written as 10.0,
  // while click_count and touch ids are written as integers. The last touch case covers the
  // largest 32-bit id, 4294967295, and a number big enough for exponent form, 1e21. An empty point
  // list is still written, as [].
  const Case cases[] = {
      {InputEvent::Mouse{MouseAction::Click, 10, 20, MouseButton::Left, {}, 1},
       std::string(R"({"Mouse":{"kind":"Click","x":10.0,"y":20.0,"button":"Left","modifiers":)") +
           kNoModifiers + R"(,"click_count":1}})"},
      {InputEvent::Mouse{MouseAction::Move, 5, 0.5, MouseButton::None, {}, 0},
       std::string(R"({"Mouse":{"kind":"Move","x":5.0,"y":0.5,"button":"None","modifiers":)") +
           kNoModifiers + R"(,"click_count":0}})"},
      {InputEvent::Mouse{
           MouseAction::DoubleClick, -1.25, 0, MouseButton::Right, {true, false, true, false}, 2},
       R"({"Mouse":{"kind":"DoubleClick","x":-1.25,"y":0.0,"button":"Right",)"
       R"("modifiers":{"alt":true,"ctrl":false,"shift":true,"meta":false},"click_count":2}})"},
      {InputEvent::Key{KeyAction::Press, "Enter", "Enter", {}, "\r"},
       std::string(R"({"Key":{"kind":"Press","key":"Enter","code":"Enter","modifiers":)") +
           kNoModifiers + R"(,"text":"\r"}})"},
      {InputEvent::Key{KeyAction::Up, "", "", {false, true, false, true}, ""},
       R"({"Key":{"kind":"Up","key":"","code":"",)"
       R"("modifiers":{"alt":false,"ctrl":true,"shift":false,"meta":true},"text":""}})"},
      {InputEvent::Wheel{1, 2, 0, -120.5},
       R"({"Wheel":{"x":1.0,"y":2.0,"delta_x":0.0,"delta_y":-120.5}})"},
      {InputEvent::Touch{TouchKind::Swipe, {}, 30, 0},
       R"({"Touch":{"kind":"Swipe","points":[],"dx":30.0,"dy":0.0}})"},
      {InputEvent::Touch{TouchKind::Start, {{1, 2, 3}, {4294967295u, 0.5, 1e21}}, 0, 0},
       R"({"Touch":{"kind":"Start","points":[{"id":1,"x":2.0,"y":3.0},{"id":4294967295,"x":0.5,"y":1e21}],)"
       R"("dx":0.0,"dy":0.0}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(c.event), c.text);
}

TEST(InputEvent, EnumerationsWriteTheirCapitalisedNames) {
  const std::pair<MouseAction, std::string> mouse[] = {{MouseAction::Move, "Move"},
                                                       {MouseAction::Down, "Down"},
                                                       {MouseAction::Up, "Up"},
                                                       {MouseAction::Click, "Click"},
                                                       {MouseAction::DoubleClick, "DoubleClick"}};
  for (const auto& [v, name] : mouse) EXPECT_EQ(to_string(v), name);
  const std::pair<MouseButton, std::string> buttons[] = {{MouseButton::None, "None"},
                                                         {MouseButton::Left, "Left"},
                                                         {MouseButton::Middle, "Middle"},
                                                         {MouseButton::Right, "Right"}};
  for (const auto& [v, name] : buttons) EXPECT_EQ(to_string(v), name);
  const std::pair<KeyAction, std::string> keys[] = {
      {KeyAction::Down, "Down"}, {KeyAction::Up, "Up"}, {KeyAction::Press, "Press"}};
  for (const auto& [v, name] : keys) EXPECT_EQ(to_string(v), name);
  const std::pair<TouchKind, std::string> touches[] = {{TouchKind::Start, "Start"},
                                                       {TouchKind::Move, "Move"},
                                                       {TouchKind::End, "End"},
                                                       {TouchKind::Cancel, "Cancel"},
                                                       {TouchKind::Swipe, "Swipe"}};
  // Touch kinds are checked through the free serialize function, which adds the JSON quotes
  // itself: Start becomes "Start" with its quotes. The string is made anew in each round, since
  // serialize would otherwise append to the previous name.
  for (const auto& [v, name] : touches) {
    std::string out;
    serialize(v, out);
    EXPECT_EQ(out, "\"" + name + "\"");
  }
}

TEST(InputEvent, NonFiniteNumbersAreNullAndTextsEscaped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // JSON has no notation for NaN or the infinities, so they become null; the finite zero beside
  // them is still written as 0.0.
  EXPECT_EQ(text_of(InputEvent::Wheel{nan, inf, -inf, 0}),
            R"({"Wheel":{"x":null,"y":null,"delta_x":null,"delta_y":0.0}})");
  EXPECT_EQ(text_of(InputEvent::Key{KeyAction::Down, "\"", "\\", {}, "\t\x1f"}),
            std::string(R"({"Key":{"kind":"Down","key":"\"","code":"\\","modifiers":)") +
                kNoModifiers + R"(,"text":"\t\u001f"}})");
}

TEST(InputEvent, SerializeAppendsToTheBuffer) {
  std::string out = "prefix:";
  // An empty initialiser gives a wheel event with four zeros. The prefix must survive, so a caller
  // can build a longer text in one buffer.
  InputEvent(InputEvent::Wheel{}).serialize(out);
  EXPECT_EQ(out, R"(prefix:{"Wheel":{"x":0.0,"y":0.0,"delta_x":0.0,"delta_y":0.0}})");
}

}  // namespace
}  // namespace quillet
