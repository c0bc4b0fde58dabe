// Raw input of the DevTools engine: one InputEvent becomes the input commands
// a real device would cause.
//
// Keys: each key goes down once and up once, as on a keyboard. A press on its
// own is a whole keystroke that types its text once (a keyDown that carries
// the text; no separate char event, which would type it a second time); a
// press of a key that went down with its own event only types (a char event).
// The tab remembers the keys held down, so modifiers held apply to the keys
// pressed meanwhile; a shortcut (Ctrl, Alt or Meta held) types nothing. Every
// key carries its physical code and virtual key code, without which the
// page's default actions (Enter submitting a form, Backspace, arrows) and its
// own handlers (keyCode) see nothing.
//
// Mouse: the buttons held down by earlier raw presses of the tab go with
// every later event until their release, so a move between a press and a
// release is a drag. Touch: a swipe is one finger that starts at the first
// point, moves through the others and lifts.
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

#include "engine/command_deadline.h"
#include "engine/keys.h"
#include "engine/page_script.h"
#include "engines/cdp/cdp_engine.h"
#include "engines/cdp/cdp_input_delivery.h"
#include "json/utf8.h"
#include "page_scripts.h"

namespace quillet {

Result<InputDelivery> deliver_input(const InputChannel& channel, std::uint64_t timeout_ms) {
  using Clock = std::chrono::steady_clock;
  // A deadline the caller set ends the wait too: past it every question to
  // the page fails at once, and asking on would spin until this one's end.
  const auto deadline =
      CommandDeadline::bound(Clock::now() + std::chrono::milliseconds(timeout_ms));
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

// A key event as a keyboard sends it: the key value as Shift makes it, the
// physical key's code when the caller named the key itself, and the virtual
// key code the page reads as keyCode.
Json key_params(std::string_view type, const InputEvent::Key& key, std::uint32_t modifiers) {
  const std::string value = key.modifiers.shift ? keys::shifted(key.key) : key.key;
  std::string code = key.code;
  if (code == key.key) {
    if (std::string physical = keys::dom_code(key.key); !physical.empty()) code = physical;
  }
  Json p = Json::object();
  p["type"] = std::string(type);
  p["key"] = value;
  p["code"] = code;
  p["modifiers"] = modifiers;
  if (const auto vk = keys::virtual_key_code(key.key); vk != 0) p["windowsVirtualKeyCode"] = vk;
  return p;
}

// The modifier bit a modifier key holds down; 0 for other keys.
std::uint32_t modifier_key_bit(std::string_view key) {
  if (key == "Alt") return 1;
  if (key == "Control") return 2;
  if (key == "Meta") return 4;
  if (key == "Shift") return 8;
  return 0;
}

Json point_list(const std::vector<TouchPoint>& points) {
  Json list = Json::array();
  for (const auto& p : points) list.push_back(Json{{"x", p.x}, {"y", p.y}});
  return list;
}

}  // namespace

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

Result<InputDelivery> CdpEngine::deliver_page_input(const TabSession& session,
                                                    const std::string& method, const Json& params) {
  // Every mouse event of the engine's comes this way. The pointer counts as
  // there once the event was attempted: a reply lost to a time-out may still
  // have moved it. A wheel turns where it is given and leaves the pointer.
  if (method == "Input.dispatchMouseEvent" && params.is_object()) {
    const auto type = params.find("type");
    const auto x = params.find("x");
    const auto y = params.find("y");
    if (type != params.end() && *type != Json("mouseWheel") && x != params.end() &&
        y != params.end() && x->is_number() && y->is_number()) {
      std::unique_lock lock(session.mu);
      session.pointer_at = std::pair(x->get<double>(), y->get<double>());
    }
  }
  InputChannel channel{
      // A dialog the input opens holds its reply: the wait ends when it opens.
      [&](std::uint64_t timeout_ms) -> Result<Json> {
        auto reply = page_call_until_dialog(session, method, params, timeout_ms);
        if (!reply.ok()) return std::move(reply).error();
        if (!*reply) return err(ErrorKind::Timeout, "cdp command '" + method + "' cut by a dialog");
        return std::move(**reply);
      },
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

std::optional<Json> CdpEngine::page_round_trip(const TabSession& session, Json params) {
  params["returnByValue"] = true;
  // A dialog opening meanwhile ends the wait: the page answers nothing then.
  auto reply =
      page_call_until_dialog(session, "Runtime.evaluate", std::move(params), kPageAnswerProbeMs);
  intake();
  return reply.ok() && *reply ? event::evaluate_result(**reply) : std::nullopt;
}

std::optional<Json> CdpEngine::settle_after_input(const TabSession& session,
                                                  std::string_view expression) {
  if (session.dialog_open.load(std::memory_order_acquire)) return std::nullopt;
  // The page sends its replies and its events in order, so once this one is
  // answered a navigation the input started has been reported. The input's
  // own reply comes by another way and may overtake that report. Navigations
  // a handler puts off to a later task are left to the next load-state wait
  // (run_queued_tasks): waiting for them here would double a click's time.
  auto value = page_round_trip(session, Json{{"expression", expression}});
  session.input_tasks_pending.store(true, std::memory_order_release);
  session.input_unsettled.store(true, std::memory_order_release);
  session.dialog_unsettled.store(true, std::memory_order_release);
  return value;
}

bool CdpEngine::watch_next_wheel(const TabSession& session) {
  static const std::string watch = scripts::fill(
      scripts::engines_cdp_wheel_watch, {{"NONE_MS", std::to_string(kWheelUnseenMs)},
                                         {"NATIVE_PROMISE", scripts::engines_cdp_native_promise},
                                         {"FRAME_MS", "100"},
                                         {"FRAMES", std::to_string(kWheelStillFrames)},
                                         {"OWN_VIEWS", scripts::engines_cdp_own_views}});
  auto armed = page_call(session, "Runtime.evaluate",
                         Json{{"expression", watch}, {"returnByValue", true}}, kShortEvalMs);
  if (!armed.ok()) return false;
  auto value = event::evaluate_result(*armed);
  return value && value->is_boolean() && value->get<bool>();
}

void CdpEngine::run_queued_tasks(const TabSession& session) {
  if (session.dialog_open.load(std::memory_order_acquire)) return;
  static const std::string posted = unless_scripts_off(
      "new Promise(r=>{const c=new MessageChannel();"
      "c.port1.onmessage=()=>r(0);c.port2.postMessage(0)})");
  page_round_trip(session, Json{{"awaitPromise", true}, {"expression", posted}});
}

namespace {

// A key the browser scrolls the page with, when nothing the focus is in
// takes it first (the page glides there over a few frames).
bool scrolls_by_key(const InputEvent& event) {
  const auto* key = event.get_if<InputEvent::Key>();
  if (!key || key->kind == KeyAction::Up) return false;
  for (std::string_view name : {"PageDown", "PageUp", "Home", "End", " ", "Space", "ArrowDown",
                                "ArrowUp", "ArrowLeft", "ArrowRight"}) {
    if (key->key == name) return true;
  }
  return false;
}

// Input after which a page may move the focus a frame or two later: a press
// let go, a finger lifted, a named key (not a character typed), or any key
// held with Control, Alt or Meta.
bool may_move_focus(const InputEvent& event) {
  if (const auto* mouse = event.get_if<InputEvent::Mouse>())
    return mouse->kind == MouseAction::Up || mouse->kind == MouseAction::Click;
  if (const auto* key = event.get_if<InputEvent::Key>()) {
    if (key->kind == KeyAction::Down) return false;
    return key->key.empty() || decode_utf8(key->key, 0).len < key->key.size() ||
           key->modifiers.ctrl || key->modifiers.alt || key->modifiers.meta;
  }
  if (const auto* touch = event.get_if<InputEvent::Touch>())
    return touch->kind == TouchKind::End || touch->kind == TouchKind::Swipe;
  return false;
}

// Input that completes a gesture a page acts on: a button or key let go, a
// keystroke, a finger lifted.
bool ends_gesture(const InputEvent& event) {
  if (const auto* mouse = event.get_if<InputEvent::Mouse>())
    return mouse->kind != MouseAction::Move && mouse->kind != MouseAction::Down;
  if (const auto* key = event.get_if<InputEvent::Key>()) return key->kind != KeyAction::Down;
  if (const auto* touch = event.get_if<InputEvent::Touch>())
    return touch->kind == TouchKind::End || touch->kind == TouchKind::Swipe;
  return false;
}

}  // namespace

std::optional<std::pair<double, double>> CdpEngine::pointer_position(TabId tab) {
  auto found = tab_session(tab);
  if (!found.ok()) return std::nullopt;
  std::shared_lock lock((*found)->mu);
  return (*found)->pointer_at;
}

Status CdpEngine::dispatch_input(TabId tab, const InputEvent& event) {
  auto looked_up = tab_session(tab);
  if (!looked_up.ok()) return std::move(looked_up).error();
  // An Enter sends the form the focus is in, unless the browser's own checks
  // stop it; that sends nothing, and says so nowhere the caller looks.
  const auto* key = event.get_if<InputEvent::Key>();
  const bool watched = key && key->kind == KeyAction::Press && key->key == "Enter" &&
                       !(*looked_up)->dialog_open.load(std::memory_order_acquire) &&
                       watches_form_before_enter(**looked_up);
  // A wheel is answered before the page has it, and its scroll lands a frame
  // or two later: the caller's next read would find the page where it was.
  const bool wheel = event.get_if<InputEvent::Wheel>() != nullptr &&
                     !(*looked_up)->dialog_open.load(std::memory_order_acquire) &&
                     watch_next_wheel(**looked_up);
  if (key && key->kind != KeyAction::Up &&
      (*looked_up)->focus_unsettled.exchange(false, std::memory_order_acq_rel) &&
      !(*looked_up)->dialog_open.load(std::memory_order_acquire)) {
    // Two frames, or a timer in a page that draws none.
    static const std::string two_frames = unless_scripts_off(
        "new Promise(function(r){requestAnimationFrame(function(){"
        "requestAnimationFrame(function(){r(0)})});setTimeout(function(){r(0)},100)})");
    page_round_trip(**looked_up, Json{{"awaitPromise", true}, {"expression", two_frames}});
  }
  Status sent = dispatch_input_to(**looked_up, event);
  if (sent.ok() && ends_gesture(event)) settle_after_input(**looked_up);
  if (sent.ok() && may_move_focus(event))
    (*looked_up)->focus_unsettled.store(true, std::memory_order_release);
  if (sent.ok() && wheel) {
    (void)page_call_until_dialog(
        **looked_up, "Runtime.evaluate",
        Json{{"awaitPromise", true},
             {"expression", "window.__zqWheelLanded?window.__zqWheelLanded():true"},
             {"returnByValue", true}},
        kWheelLandsMs);
  }
  // A finger lifted after a flick leaves the page scrolling on for a while,
  // and a key such as PageDown glides it there: the input is done where the
  // page comes to rest.
  const auto* touch = event.get_if<InputEvent::Touch>();
  const bool glides =
      (touch && (touch->kind == TouchKind::End || touch->kind == TouchKind::Swipe)) ||
      scrolls_by_key(event);
  if (sent.ok() && glides && !(*looked_up)->dialog_open.load(std::memory_order_acquire)) {
    auto rest = [](bool by_key) {
      return scripts::fill(scripts::engines_cdp_scroll_rest,
                           {{"MOST_MS", std::to_string(kFlickMostMs)},
                            {"NATIVE_PROMISE", scripts::engines_cdp_native_promise},
                            {"BY_KEY", by_key ? "true" : "false"},
                            {"DEEP_FOCUS", scripts::engines_cdp_deep_focus},
                            {"OWN_VIEWS", scripts::engines_cdp_own_views}});
    };
    static const std::string after_touch = rest(false);
    static const std::string after_key = rest(true);
    (void)page_call_until_dialog(
        **looked_up, "Runtime.evaluate",
        Json{{"awaitPromise", true},
             {"expression", touch ? after_touch : after_key},
             {"returnByValue", true}},
        kFlickMostMs + 1000);
  }
  // Input changes what the page shows without a mutation the change
  // observer would count (a :hover menu, the focus a key moved), even when
  // part of it failed.
  drop_snapshot(tab);
  if (sent.ok() && watched && !(*looked_up)->dialog_open.load(std::memory_order_acquire)) {
    if (auto stop = stopped_form(**looked_up)) {
      return err(ErrorKind::Dom, "the Enter sent no form: the browser stopped it at " + *stop);
    }
  }
  return sent;
}

Status CdpEngine::dispatch_input_to(TabSession& session, const InputEvent& event) {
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
    // It glides from each point to the next in a few even steps, as a finger
    // does: a carousel takes the first move for working out the direction
    // and follows only the moves after it. The browser hands the page one
    // move a frame, so the steps are few enough that the whole stroke stays
    // a quick swipe (about a tenth of a second), not a slow drag that the
    // carousel lets spring back.
    //
    // Each event carries its own time, a frame after the one before: the
    // browser works out the flick's speed from those times, and from when it
    // got each event otherwise, so on a busy machine the same swipe would
    // glide less, or not at all.
    const auto& points = touch->points;
    const double started =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    int sent_events = 0;
    auto at_time = [&](Json params) {
      params["timestamp"] = started + kSwipeStepSeconds * sent_events++;
      return params;
    };
    auto r =
        send("Input.dispatchTouchEvent",
             at_time(Json{{"type", "touchStart"}, {"touchPoints", point_list({points.front()})}}));
    if (!r.ok()) return std::move(r).error();
    if (*r) return {};
    for (std::size_t i = 1; i < points.size(); ++i) {
      for (int step = 1; step <= kSwipeSteps; ++step) {
        const double part = static_cast<double>(step) / kSwipeSteps;
        TouchPoint at = points[i];
        at.x = points[i - 1].x + (points[i].x - points[i - 1].x) * part;
        at.y = points[i - 1].y + (points[i].y - points[i - 1].y) * part;
        r = send("Input.dispatchTouchEvent",
                 at_time(Json{{"type", "touchMove"}, {"touchPoints", point_list({at})}}));
        if (!r.ok()) return std::move(r).error();
        if (*r) return {};
      }
    }
    r = send("Input.dispatchTouchEvent",
             at_time(Json{{"type", "touchEnd"}, {"touchPoints", Json::array()}}));
    if (!r.ok()) return std::move(r).error();
    return {};
  }

  if (const auto* key = event.get_if<InputEvent::Key>()) {
    // The keys the tab holds down decide what this one does: modifiers held
    // apply to it, and a press of a key already down only types.
    bool already_down = false;
    std::uint32_t bits = modifier_bits(key->modifiers);
    {
      std::shared_lock lock(session.mu);
      for (const auto& held : session.held_keys) {
        if (held == key->key) already_down = true;
        bits |= modifier_key_bit(held);
      }
    }
    const std::uint32_t own_bit = modifier_key_bit(key->key);
    auto with_bits = [&](std::uint32_t b) {
      InputEvent::Key effective = *key;
      effective.modifiers = Modifiers{
          .alt = (b & 1) != 0, .ctrl = (b & 2) != 0, .shift = (b & 8) != 0, .meta = (b & 4) != 0};
      return effective;
    };
    switch (key->kind) {
      case KeyAction::Down: {
        // A modifier key's own keydown already reports it held, as a keyboard's does.
        const std::uint32_t down_bits = bits | own_bit;
        auto r = send("Input.dispatchKeyEvent",
                      key_params("rawKeyDown", with_bits(down_bits), down_bits));
        if (!r.ok()) return std::move(r).error();
        std::unique_lock lock(session.mu);
        if (std::find(session.held_keys.begin(), session.held_keys.end(), key->key) ==
            session.held_keys.end()) {
          session.held_keys.push_back(key->key);
        }
        return {};
      }
      case KeyAction::Up: {
        // The key counts as up once its release was attempted, as a button does.
        {
          std::unique_lock lock(session.mu);
          std::erase(session.held_keys, key->key);
        }
        const std::uint32_t up_bits = bits & ~own_bit;
        auto r = send("Input.dispatchKeyEvent", key_params("keyUp", with_bits(up_bits), up_bits));
        if (!r.ok()) return std::move(r).error();
        return {};
      }
      case KeyAction::Press: {
        // A capital or a sign a keyboard types only with Shift goes out as
        // the keyboard sends it, Shift held around the key: pages' shortcuts
        // for "?" or "A" ("shift+/") read shiftKey and the Shift key itself.
        // Any modifier held already says how the key is meant ("Ctrl+A" is
        // select-all, not Ctrl+Shift+A).
        const bool add_shift = bits == 0 && !already_down && keys::needs_shift(key->key);
        const InputEvent::Key shift_key{KeyAction::Down, "Shift", "ShiftLeft",
                                        Modifiers{.shift = true}, ""};
        if (add_shift) {
          auto r = send("Input.dispatchKeyEvent", key_params("rawKeyDown", shift_key, 8));
          if (!r.ok()) return std::move(r).error();
          if (*r) return {};
          bits = 8;
        }
        const InputEvent::Key effective = with_bits(bits);
        // What the keyboard types: nothing for a shortcut (Ctrl, Alt or Meta
        // held), a tab or a carriage return for those keys, else one character.
        std::string typed;
        if ((bits & 7u) == 0) {
          if (key->key == "Tab")
            typed = "\t";
          else if (key->key == "Enter")
            typed = "\r";
          else if (keys::is_one_character(key->text))
            typed = keys::typed_text(effective);
        }
        if (already_down) {
          // The key went down with its own event: the press adds the typing
          // only, or the page would see the key go down twice.
          if (typed.empty()) return {};
          Json typing = key_params("char", effective, bits);
          typing["text"] = typed;
          typing["unmodifiedText"] = typed;
          auto r = send("Input.dispatchKeyEvent", std::move(typing));
          if (!r.ok()) return std::move(r).error();
          return {};
        }
        // A keyDown that carries text both presses the key and types the
        // text; the browser makes the keypress of it by itself.
        Json down = key_params("keyDown", effective, bits);
        down["text"] = typed;
        down["unmodifiedText"] = typed;
        auto r = send("Input.dispatchKeyEvent", std::move(down));
        if (!r.ok()) return std::move(r).error();
        if (*r) return {};
        r = send("Input.dispatchKeyEvent", key_params("keyUp", effective, bits));
        if (!r.ok()) return std::move(r).error();
        if (*r || !add_shift) return {};
        r = send("Input.dispatchKeyEvent", key_params("keyUp", shift_key, 0));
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
