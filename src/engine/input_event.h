// Raw input events: a mouse action, a touch gesture, a key action or a wheel
// turn, as the tools hand them to an engine.
//
// InputEvent is one of four variants (Mouse, Touch, Key, Wheel, in this order;
// InputEvent::data.index() is the variant's number). Input only goes out, so
// there is a writer and no reader: `serialize` appends compact JSON with the
// fields in declaration order, e.g. {"Wheel":{"x":1.0,"y":2.0,...}}; it cannot
// fail. The records are plain values; every function is pure and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quillet {

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool meta = false;

  // {"alt":..,"ctrl":..,"shift":..,"meta":..}
  void serialize(std::string& out) const;
  bool operator==(const Modifiers&) const = default;
};

enum class MouseAction : std::uint8_t { Move = 0, Down, Up, Click, DoubleClick };
enum class MouseButton : std::uint8_t { None = 0, Left, Middle, Right };
enum class KeyAction : std::uint8_t { Down = 0, Up, Press };
enum class TouchKind : std::uint8_t { Start = 0, Move, End, Cancel, Swipe };

// The capitalised variant names ("DoubleClick", "None", "Press", "Swipe", ...).
std::string_view to_string(MouseAction action);
std::string_view to_string(MouseButton button);
std::string_view to_string(KeyAction action);
std::string_view to_string(TouchKind kind);

// Append the name as a JSON string.
void serialize(MouseAction action, std::string& out);
void serialize(MouseButton button, std::string& out);
void serialize(KeyAction action, std::string& out);
void serialize(TouchKind kind, std::string& out);

struct TouchPoint {
  std::uint32_t id = 0;
  double x = 0;
  double y = 0;

  // {"id":..,"x":..,"y":..}
  void serialize(std::string& out) const;
  bool operator==(const TouchPoint&) const = default;
};

struct InputEvent {
  struct Mouse {
    MouseAction kind = MouseAction::Move;
    double x = 0;
    double y = 0;
    MouseButton button = MouseButton::None;
    Modifiers modifiers;
    std::uint8_t click_count = 0;
    bool operator==(const Mouse&) const = default;
  };
  struct Touch {
    TouchKind kind = TouchKind::Start;
    std::vector<TouchPoint> points;
    double dx = 0;
    double dy = 0;
    bool operator==(const Touch&) const = default;
  };
  struct Key {
    KeyAction kind = KeyAction::Down;
    std::string key;
    std::string code;
    Modifiers modifiers;
    std::string text;
    bool operator==(const Key&) const = default;
  };
  struct Wheel {
    double x = 0;
    double y = 0;
    double delta_x = 0;
    double delta_y = 0;
    bool operator==(const Wheel&) const = default;
  };

  using Data = std::variant<Mouse, Touch, Key, Wheel>;

  Data data;

  InputEvent() = default;
  // Implicit from any variant: `InputEvent ev = InputEvent::Wheel{...};`.
  template <class T, std::enable_if_t<std::is_constructible_v<Data, T&&> &&
                                          !std::is_same_v<std::decay_t<T>, InputEvent>,
                                      int> = 0>
  InputEvent(T&& variant_data) : data(std::forward<T>(variant_data)) {}

  // The variant's fields when the event is of variant T, else nullptr.
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&data);
  }

  // "Mouse", "Touch", "Key" or "Wheel".
  std::string_view variant_name() const;

  // {"<Variant>":{<fields in declaration order>}}
  void serialize(std::string& out) const;

  bool operator==(const InputEvent&) const = default;
};

// A mouse event at (x, y) with no modifier held: how the tools and the drags
// move, press and release the pointer.
inline InputEvent::Mouse mouse_event(MouseAction kind, double x, double y, MouseButton button,
                                     std::uint8_t click_count) {
  return InputEvent::Mouse{kind, x, y, button, Modifiers{}, click_count};
}

}  // namespace quillet
