// Raw input of the DevTools engine: one InputEvent becomes the input commands
// a real device would cause.
//
// Keys: a press types its text once (a keyDown that carries the text; no
// separate char event, which would type it a second time) and every key
// carries its virtual key code, without which the page's default actions
// (Enter submitting a form, Backspace, arrows) and its own handlers (keyCode)
// see nothing. Mouse: the buttons held down by earlier raw presses of the tab
// go with every later event until their release, so a move between a press
// and a release is a drag. Touch: a swipe is one finger that starts at the
// first point, moves through the others and lifts.
#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

#include "engines/cdp/cdp_engine.h"
#include "engines/cdp/cdp_input_delivery.h"

namespace quillet {

Result<InputDelivery> deliver_input(const InputChannel& channel, std::uint64_t timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  auto reply = channel.send(std::min(timeout_ms, kInputReplyFirstWaitMs));
  if (reply.ok()) return InputDelivery::Answered;
  // The command gives up as soon as a dialog opens; the input that opened it
  // was delivered.
  if (channel.dialog_open()) return InputDelivery::DialogOpened;
  if (reply.error().kind != ErrorKind::Timeout) return std::move(reply).error();
  // The reply is late: either a dialog holds it, or a handler is still busy.
  while (Clock::now() < deadline) {
    if (channel.dialog_open()) return InputDelivery::DialogOpened;
    auto probe = channel.page_answers(kPageAnswerProbeMs);
    if (channel.dialog_open()) return InputDelivery::DialogOpened;
    if (probe.ok()) return InputDelivery::Answered;
    // A lost connection or a refusal is final; only a slow page is waited for.
    if (probe.error().kind != ErrorKind::Timeout) return std::move(probe).error();
  }
  if (channel.dialog_open()) return InputDelivery::DialogOpened;
  return std::move(reply).error();
}

namespace {

// The "buttons" bit of a mouse button, as the protocol counts them.
std::uint32_t button_bit(MouseButton button) {
  switch (button) {
    case MouseButton::Left:
      return 1;
    case MouseButton::Right:
      return 2;
    case MouseButton::Middle:
      return 4;
    case MouseButton::None:
      return 0;
  }
  return 0;
}

std::string_view button_name(MouseButton button) {
  switch (button) {
    case MouseButton::None:
      return "none";
    case MouseButton::Left:
      return "left";
    case MouseButton::Middle:
      return "middle";
    case MouseButton::Right:
      return "right";
  }
  return "none";
}

// The button a move reports while buttons are held: the first of left,
// right, middle that is down.
MouseButton first_held(std::uint32_t held) {
  if (held & 1) return MouseButton::Left;
  if (held & 2) return MouseButton::Right;
  if (held & 4) return MouseButton::Middle;
  return MouseButton::None;
}

std::string_view touch_type(TouchKind kind) {
  switch (kind) {
    case TouchKind::Start:
      return "touchStart";
    case TouchKind::Move:
      return "touchMove";
    case TouchKind::End:
      return "touchEnd";
    case TouchKind::Cancel:
      return "touchCancel";
    case TouchKind::Swipe:
      return "touchStart";
  }
  return "touchStart";
}

std::uint32_t modifier_bits(const Modifiers& m) {
  return (m.alt ? 1u : 0u) + (m.ctrl ? 2u : 0u) + (m.meta ? 4u : 0u) + (m.shift ? 8u : 0u);
}

// Windows virtual key codes (what the page reads as keyCode) of the named keys.
struct NamedKey {
  std::string_view name;
  std::uint32_t code;
};
constexpr std::array<NamedKey, 35> kNamedKeys{{
    {"Backspace", 8},   {"Tab", 9},          {"Enter", 13},     {"Shift", 16},
    {"Control", 17},    {"Alt", 18},         {"Pause", 19},     {"CapsLock", 20},
    {"Escape", 27},     {" ", 32},           {"PageUp", 33},    {"PageDown", 34},
    {"End", 35},        {"Home", 36},        {"ArrowLeft", 37}, {"ArrowUp", 38},
    {"ArrowRight", 39}, {"ArrowDown", 40},   {"Insert", 45},    {"Delete", 46},
    {"Meta", 91},       {"ContextMenu", 93}, {"NumLock", 144},  {"ScrollLock", 145},
    {"F1", 112},        {"F2", 113},         {"F3", 114},       {"F4", 115},
    {"F5", 116},        {"F6", 117},         {"F7", 118},       {"F8", 119},
    {"F9", 120},        {"F10", 121},        {"F11", 122},
}};

// The key code of a key name: the named keys above, F12, and the printable
// ASCII characters of a US keyboard (letters and digits by their own code,
// punctuation, shifted or not, by the key that produces it). 0 when unknown.
std::uint32_t virtual_key_code(std::string_view key) {
  for (const auto& named : kNamedKeys) {
    if (named.name == key) return named.code;
  }
  if (key == "F12") return 123;
  if (key.size() != 1) return 0;
  const char c = key[0];
  if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c);
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c);
  constexpr std::string_view kShiftedDigits = ")!@#$%^&*(";
  if (auto pos = kShiftedDigits.find(c); pos != std::string_view::npos)
    return static_cast<std::uint32_t>('0' + pos);
  switch (c) {
    case ';':
    case ':':
      return 186;
    case '=':
    case '+':
      return 187;
    case ',':
    case '<':
      return 188;
    case '-':
    case '_':
      return 189;
    case '.':
    case '>':
      return 190;
    case '/':
    case '?':
      return 191;
    case '`':
    case '~':
      return 192;
    case '[':
    case '{':
      return 219;
    case '\\':
    case '|':
      return 220;
    case ']':
    case '}':
      return 221;
    case '\'':
    case '"':
      return 222;
    default:
      return 0;
  }
}

// Whether `text` is exactly one Unicode scalar value in UTF-8.
bool is_one_character(std::string_view text) {
  if (text.empty()) return false;
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t len = 0;
  if (lead < 0x80)
    len = 1;
  else if ((lead & 0xE0) == 0xC0)
    len = 2;
  else if ((lead & 0xF0) == 0xE0)
    len = 3;
  else if ((lead & 0xF8) == 0xF0)
    len = 4;
  else
    return false;
  if (text.size() != len) return false;
  for (std::size_t i = 1; i < len; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return false;
  }
  return true;
}

Json key_params(std::string_view type, const InputEvent::Key& key) {
  Json p = Json::object();
  p["type"] = std::string(type);
  p["key"] = key.key;
  p["code"] = key.code;
  p["modifiers"] = modifier_bits(key.modifiers);
  if (const auto vk = virtual_key_code(key.key); vk != 0) p["windowsVirtualKeyCode"] = vk;
  return p;
}

Json point_list(const std::vector<TouchPoint>& points) {
  Json list = Json::array();
  for (const auto& p : points) list.push_back(Json{{"x", p.x}, {"y", p.y}});
  return list;
}

Json mouse_params(std::string_view type, double x, double y, MouseButton button,
                  std::uint8_t click_count, std::uint32_t buttons) {
  Json p = Json::object();
  p["type"] = std::string(type);
  p["x"] = x;
  p["y"] = y;
  p["button"] = std::string(button_name(button));
  p["clickCount"] = static_cast<std::uint64_t>(click_count);
  if (buttons != 0) p["buttons"] = buttons;
  return p;
}

}  // namespace

Result<InputDelivery> CdpEngine::deliver_page_input(const TabSession& session,
                                                    const std::string& method, const Json& params) {
  InputChannel channel{
      [&](std::uint64_t timeout_ms) { return page_call(session, method, params, timeout_ms); },
      [&] { return session.dialog_open.load(std::memory_order_acquire); },
      [&](std::uint64_t timeout_ms) -> Status {
        auto r = page_call(session, "Runtime.evaluate",
                           Json{{"expression", "1"}, {"returnByValue", true}}, timeout_ms);
        if (!r.ok()) return std::move(r).error();
        return {};
      },
  };
  return deliver_input(channel, client_->timeout_ms());
}

Status CdpEngine::dispatch_input(TabId tab, const InputEvent& event) {
  auto looked_up = tab_session(tab);
  if (!looked_up.ok()) return std::move(looked_up).error();
  TabSession& session = **looked_up;

  // Sends one command; answers whether a dialog opened, so that the rest of
  // the event (which the page could not take now) is not sent.
  auto send = [&](const std::string& method, const Json& params) -> Result<bool> {
    auto delivered = deliver_page_input(session, method, params);
    if (!delivered.ok()) return std::move(delivered).error();
    return *delivered == InputDelivery::DialogOpened;
  };

  if (const auto* mouse = event.get_if<InputEvent::Mouse>()) {
    const std::uint32_t held = [&] {
      std::shared_lock lock(session.mu);
      return session.held_mouse_buttons;
    }();
    auto set_held = [&](std::uint32_t value) {
      std::unique_lock lock(session.mu);
      session.held_mouse_buttons = value;
    };
    const std::uint32_t bit = button_bit(mouse->button);
    const double x = mouse->x;
    const double y = mouse->y;
    switch (mouse->kind) {
      case MouseAction::Move: {
        // A move while a button is down reports it, or the page sees no drag.
        const MouseButton button =
            held != 0 && mouse->button == MouseButton::None ? first_held(held) : mouse->button;
        auto r = send("Input.dispatchMouseEvent",
                      mouse_params("mouseMoved", x, y, button, mouse->click_count, held));
        if (!r.ok()) return std::move(r).error();
        return {};
      }
      case MouseAction::Down: {
        auto r = send("Input.dispatchMouseEvent", mouse_params("mousePressed", x, y, mouse->button,
                                                               mouse->click_count, held | bit));
        if (!r.ok()) return std::move(r).error();
        set_held(held | bit);
        return {};
      }
      case MouseAction::Up: {
        // The button counts as up once the release was attempted: a failed
        // release must not turn every later move into a drag.
        set_held(held & ~bit);
        auto r = send("Input.dispatchMouseEvent", mouse_params("mouseReleased", x, y, mouse->button,
                                                               mouse->click_count, held & ~bit));
        if (!r.ok()) return std::move(r).error();
        return {};
      }
      case MouseAction::Click:
      case MouseAction::DoubleClick: {
        auto pressed =
            send("Input.dispatchMouseEvent",
                 mouse_params("mousePressed", x, y, mouse->button, mouse->click_count, held | bit));
        if (!pressed.ok()) return std::move(pressed).error();
        if (*pressed) {
          // The press opened a dialog: the button stays down for the page
          // until a release comes.
          set_held(held | bit);
          return {};
        }
        auto released =
            send("Input.dispatchMouseEvent",
                 mouse_params("mouseReleased", x, y, mouse->button, mouse->click_count, held));
        if (!released.ok()) return std::move(released).error();
        return {};
      }
    }
    return {};
  }

  if (const auto* touch = event.get_if<InputEvent::Touch>()) {
    if (touch->kind != TouchKind::Swipe || touch->points.empty()) {
      auto r = send("Input.dispatchTouchEvent", Json{{"type", std::string(touch_type(touch->kind))},
                                                     {"touchPoints", point_list(touch->points)}});
      if (!r.ok()) return std::move(r).error();
      return {};
    }
    // One finger: down at the first point, through the others, then lifted.
    const auto& points = touch->points;
    auto r = send("Input.dispatchTouchEvent",
                  Json{{"type", "touchStart"}, {"touchPoints", point_list({points.front()})}});
    if (!r.ok()) return std::move(r).error();
    if (*r) return {};
    for (std::size_t i = 1; i < points.size(); ++i) {
      r = send("Input.dispatchTouchEvent",
               Json{{"type", "touchMove"}, {"touchPoints", point_list({points[i]})}});
      if (!r.ok()) return std::move(r).error();
      if (*r) return {};
    }
    r = send("Input.dispatchTouchEvent",
             Json{{"type", "touchEnd"}, {"touchPoints", Json::array()}});
    if (!r.ok()) return std::move(r).error();
    return {};
  }

  if (const auto* key = event.get_if<InputEvent::Key>()) {
    switch (key->kind) {
      case KeyAction::Down:
      case KeyAction::Up: {
        auto r = send("Input.dispatchKeyEvent",
                      key_params(key->kind == KeyAction::Down ? "keyDown" : "keyUp", *key));
        if (!r.ok()) return std::move(r).error();
        return {};
      }
      case KeyAction::Press: {
        std::string typed;
        if (key->key == "Tab")
          typed = "\t";
        else if (key->key == "Enter")
          typed = "\r";
        else if (is_one_character(key->text))
          typed = key->text;
        // A keyDown that carries text both presses the key and types the
        // text; the browser makes the keypress of it by itself.
        Json down = key_params("keyDown", *key);
        down["text"] = typed;
        down["unmodifiedText"] = typed;
        auto r = send("Input.dispatchKeyEvent", std::move(down));
        if (!r.ok()) return std::move(r).error();
        if (*r) return {};
        r = send("Input.dispatchKeyEvent", key_params("keyUp", *key));
        if (!r.ok()) return std::move(r).error();
        return {};
      }
    }
    return {};
  }

  if (const auto* wheel = event.get_if<InputEvent::Wheel>()) {
    auto r = send("Input.dispatchMouseEvent", Json{{"type", "mouseWheel"},
                                                   {"x", wheel->x},
                                                   {"y", wheel->y},
                                                   {"deltaX", wheel->delta_x},
                                                   {"deltaY", wheel->delta_y}});
    if (!r.ok()) return std::move(r).error();
    return {};
  }
  return {};
}

}  // namespace quillet
