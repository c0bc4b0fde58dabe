#include "tools/interact.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/handler_timers.h"
#include "engine/keys.h"
#include "engine/page_script.h"
#include "json/debug.h"
#include "page_scripts.h"
#include "tools/page.h"

namespace quillet::interact {
namespace {

// How long hover follows an element that is still moving into place.
constexpr int kHoverSettleMs = 2000;
// The longest timer of the page's pointer handlers that hover waits for (a
// tooltip's delay), and how long past its time one that has not run still
// counts: a busy page runs its timers late.
constexpr std::chrono::milliseconds kHoverTimersMost{1000};
constexpr std::chrono::milliseconds kHoverTimerLate{100};

// The points hover's pointer passes through from `from` to `to`, neither
// included: first within the control it is over, to the point of that
// control's box nearest `to` (hover_way.js), then across in hover_path's
// steps. The first leg is one move: it crosses nothing but the control, and
// steps along it would hold the pointer there long enough for the
// control's own delayed submenu to open. A page that names no such point
// has the straight way.
std::vector<std::pair<double, double>> hover_way(const ToolCtx& ctx, TabId tab,
                                                 std::pair<double, double> from,
                                                 std::pair<double, double> to) {
  if (!std::isfinite(from.first) || !std::isfinite(from.second)) return {};
  std::pair<double, double> at = from;
  std::vector<std::pair<double, double>> points;
  auto edge = ctx.engine().evaluate(tab, interact::hover_way_script(from, to));
  if (edge.ok() && edge->is_object()) {
    auto ex = edge->find("x");
    auto ey = edge->find("y");
    if (ex != edge->end() && ex->is_number() && ey != edge->end() && ey->is_number() &&
        std::isfinite(ex->get<double>()) && std::isfinite(ey->get<double>())) {
      const std::pair<double, double> exit{ex->get<double>(), ey->get<double>()};
      if (std::hypot(exit.first - from.first, exit.second - from.second) >= 1) {
        points.push_back(exit);
        at = exit;
      }
    }
  }
  for (const auto& point : interact::hover_path(at, to)) points.push_back(point);
  return points;
}

using tools::param_schema;
using tools::table;

Json acted(std::string_view key, Json value) {
  Json out = Json::object();
  out[std::string(key)] = std::move(value);
  out["ok"] = true;
  return out;
}

std::pair<double, double> center_of(const Rect& r) {
  return {r.x + r.width * 0.5, r.y + r.height * 0.5};
}

enum class ElementAction { Click, DoubleClick, RightClick, Clear };

Result<Json> element_action(const ToolCtx& ctx, ElementAction action) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(ElementRef ref, ctx.element_ref());
  Engine& engine = ctx.engine();
  switch (action) {
    case ElementAction::Click:
      QUILLET_TRY(engine.click(tab, ref));
      return acted("clicked", ref.value);
    case ElementAction::DoubleClick:
      QUILLET_TRY(engine.double_click(tab, ref));
      return acted("clicked", ref.value);
    case ElementAction::RightClick: {
      QUILLET_TRY(engine.right_click(tab, ref));
      Json out = acted("clicked", ref.value);
      out["button"] = "right";
      return out;
    }
    case ElementAction::Clear:
      QUILLET_TRY(engine.fill(tab, ref, std::string()));
      return acted("cleared", ref.value);
  }
  return err(ErrorKind::Internal, "unknown element action");
}

// The point a page script named for the wheel ({x, y}, both numbers at or
// past the corner), or none where it named no such point.
std::optional<std::pair<double, double>> named_point(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  const auto x = v.find("x");
  const auto y = v.find("y");
  if (x == v.end() || y == v.end() || !x->is_number() || !y->is_number() ||
      !(x->get<double>() >= 0) || !(y->get<double>() >= 0))
    return std::nullopt;
  return std::pair{x->get<double>(), y->get<double>()};
}

}  // namespace

std::vector<Tool> tools() {
  const Json optional_id = param_schema("string", {{"required", false}});
  const Json required_text = param_schema("string", {{"required", true}});
  const Json required_number = param_schema("number", {{"required", true}});
  return {
      Tool{.params = table({{"id", param_schema("string", {{"description", "snapshot letter"},
                                                           {"required", false}})},
                            {"ref", param_schema("object", {{"description",
                                                             "{kind: css|xpath|text|role, value}"},
                                                            {"required", false}})}}),
           .name = "click",
           .description =
               "Click an interactive element by its snapshot 'id' (letter a..z) or a 'ref'. "
               "Returns clicked element info.",
           .example = R"({"id": "a"})",
           .handler = click,
           .requirements = {}},
      Tool{.params = table({{"id", optional_id}}),
           .name = "dblclick",
           .description = "Double click an element (by 'id' or 'ref').",
           .example = R"({"id": "b"})",
           .handler = dblclick,
           .requirements = {}},
      Tool{.params = table({{"id", optional_id}}),
           .name = "right_click",
           .description = "Right-click an element (by 'id' or 'ref').",
           .example = R"({"id": "d"})",
           .handler = right_click,
           .requirements = {}},
      Tool{
          .params = table({{"clear", param_schema("boolean", {{"default", true}})},
                           {"id", optional_id},
                           {"text", required_text}}),
          .name = "type",
          .description =
              "Type text into an input/textarea element (by 'id' or 'ref'). Uses the browser's "
              "real "
              "keyboard input channel (Input.insertText) so React controlled inputs and IME behave "
              "as if typed by a user. Use 'clear' to clear first.",
          .example = R"({"id": "a", "text": "hello"})",
          .handler = type,
          .requirements = {}},
      Tool{.params = table({{"key", required_text}}),
           .name = "press",
           .description = "Send a keyboard key (e.g. Enter, Tab, Escape, ArrowDown).",
           .example = R"({"key": "Enter"})",
           .handler = press,
           .requirements = {}},
      Tool{.params = table({{"id", optional_id}}),
           .name = "hover",
           .description = "Move the mouse to the center of an element (by 'id' or 'ref').",
           .example = R"({"id": "c"})",
           .handler = hover,
           .requirements = {}},
      Tool{.params = table({{"from", required_text}, {"to", required_text}}),
           .name = "drag",
           .description = "Drag element 'from' to element 'to' (by ids or refs).",
           .example = R"({"from": "a", "to": "b"})",
           .handler = drag,
           .requirements = {}},
      Tool{.params = table({{"dx", param_schema("number", {{"default", 0}})},
                            {"dy", param_schema("number", {{"default", 100}})}}),
           .name = "scroll",
           .description = "Scroll the page by dx/dy (CSS pixels, positive = down/right).",
           .example = R"({"dy": 200})",
           .handler = scroll,
           .requirements = {}},
      Tool{.params = table({{"x", required_number}, {"y", required_number}}),
           .name = "click_coords",
           .description =
               "Click at absolute viewport coordinates (x, y) in CSS pixels. Used by the preview "
               "canvas when the user clicks directly on the page.",
           .example = R"({"x": 120, "y": 80})",
           .handler = click_coords,
           .requirements = {}},
      Tool{.params = table({{"from_x", required_number},
                            {"from_y", required_number},
                            {"to_x", required_number},
                            {"to_y", required_number}}),
           .name = "swipe",
           .description = "Swipe from (from_x, from_y) to (to_x, to_y). Useful on touch platforms.",
           .example = R"({"from_x": 400, "from_y": 400, "to_x": 400, "to_y": 100})",
           .handler = swipe,
           .requirements = {}},
      Tool{.params = table({{"id", optional_id}}),
           .name = "focus",
           .description = "Focus an element (by 'id' or 'ref').",
           .example = R"({"id": "e"})",
           .handler = focus,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "blur",
           .description = "Blur the currently focused element.",
           .example = "{}",
           .handler = blur,
           .requirements = {}},
      Tool{.params = table({{"id", optional_id}}),
           .name = "clear_input",
           .description = "Clear the value of an input/textarea element (by 'id' or 'ref').",
           .example = R"({"id": "e"})",
           .handler = clear_input,
           .requirements = {}},
  };
}

Result<Json> click(const ToolCtx& ctx) { return element_action(ctx, ElementAction::Click); }
Result<Json> dblclick(const ToolCtx& ctx) {
  return element_action(ctx, ElementAction::DoubleClick);
}
Result<Json> right_click(const ToolCtx& ctx) {
  return element_action(ctx, ElementAction::RightClick);
}
Result<Json> clear_input(const ToolCtx& ctx) { return element_action(ctx, ElementAction::Clear); }

Result<Json> type(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string text, ctx.param<std::string>("text"));
  QUILLET_ASSIGN_OR_RETURN(std::optional<bool> clear, ctx.opt<bool>("clear"));
  QUILLET_ASSIGN_OR_RETURN(ElementRef ref, ctx.element_ref());
  Status typed = ctx.engine().type_text(tab, ref, text, clear.value_or(true));
  // Text typed into a password field is kept masked in the audit log and in
  // the replay script. Typed into, the field has the focus; after a failure
  // where the text went cannot be told, and it is masked all the same.
  if (!typed.ok()) {
    ctx.keep_secret("text", "typed");
    return std::move(typed).error();
  }
  static const std::string password_focus = scripts::fill(
      scripts::tools_password_focus, {{"DEEP_FOCUS", scripts::engines_cdp_deep_focus}});
  if (auto secret = ctx.engine().evaluate(tab, password_focus);
      secret.ok() && *secret == Json(true))
    ctx.keep_secret("text", "typed");
  Json out = Json::object();
  out["ok"] = true;
  out["typed"] = std::move(text);
  return out;
}

InputEvent key_press_event(std::string_view key) {
  InputEvent::Key k;
  k.kind = KeyAction::Press;
  k.key = std::string(key);
  k.code = std::string(key);
  k.text = std::string(key);
  return k;
}

Result<Json> press(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string key, ctx.param<std::string>("key"));
  // A name no key has would reach the page as a key without a value; a
  // combination written here would be pressed as one such key.
  if (!keys::is_key_name(key)) {
    const std::string meant = keys::likely_meant(key);
    return err(ErrorKind::InvalidArgument,
               "unknown key '" + debug::clipped(key) + "' (" +
                   (meant.empty() ? std::string() : "the key named '" + meant + "'? ") +
                   "a key name such as Enter or a single character; use send_keys for "
                   "combinations)");
  }
  QUILLET_TRY(ctx.engine().dispatch_input(tab, key_press_event(key)));
  Json out = Json::object();
  out["key"] = std::move(key);
  out["ok"] = true;
  return out;
}

Result<Json> hover(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(ElementRef ref, ctx.element_ref());
  QUILLET_ASSIGN_OR_RETURN(SnapshotElement element, ctx.resolve_element(tab));
  // Not a structured binding: the lambdas below capture these, which C++20
  // allows only for plain variables.
  double cx = 0;
  double cy = 0;
  std::tie(cx, cy) = center_of(element.rect);
  // The pointer moved to a point outside the viewport reaches nothing (a menu
  // below the fold stays shut), and so does one where another element covers
  // the element (an open menu over it): the hover would read as done. The
  // page brings such an element into view, as a click does, names its centre
  // there and what the pointer reaches; where it cannot, the hover is
  // refused. An engine whose page cannot be asked (or an element gone since
  // the snapshot) has the snapshot's centre taken, inside the viewport.
  Viewport view;
  auto inside = [&](double x, double y) {
    return view.width == 0 || view.height == 0 ||
           (x >= 0 && y >= 0 && x < static_cast<double>(view.width) &&
            y < static_cast<double>(view.height));
  };
  const auto outside = [&] {
    return err(ErrorKind::Dom, "element '" + debug::clipped(ref.value) +
                                   "' is outside the viewport (its centre at " +
                                   json::write(Json(cx)) + "," + json::write(Json(cy)) + " of " +
                                   std::to_string(view.width) + "x" +
                                   std::to_string(view.height) + "): scroll it into view first");
  };
  const std::string look = hover_point_script(element.id_text());
  auto at = ctx.engine().evaluate(tab, look);
  // An element still moving into place (a drawer sliding in) is looked at
  // again, a frame apart, until the pointer would reach it or it stands
  // still: a look mid-way would find it outside the viewport or under
  // another. An engine whose page draws no frames answers no second look.
  const auto number = [](const Json& v, const char* key) {
    auto it = v.find(key);
    return it != v.end() && it->is_number() ? it->get<double>() : -1.0;
  };
  const auto reaches = [&](const Json& v) {
    const double px = number(v, "x"), py = number(v, "y");
    const double vw = number(v, "vw"), vh = number(v, "vh");
    auto blocker = v.find("blocker");
    return (vw <= 0 || vh <= 0 || (px >= 0 && py >= 0 && px < vw && py < vh)) &&
           (blocker == v.end() || blocker->is_null());
  };
  if (at.ok() && at->is_object() && !reaches(*at)) {
    // An animation moves only from one frame to the next, so a look after
    // the timer alone may find a sliding element where it was: it counts as
    // standing still only after two frames, or after several timers with no
    // frame between them (a page in the background draws none). A transition
    // the page has just set starts at the next frame, where it still shows
    // its first place: one frame alone took a drawer about to slide in for
    // one standing outside the viewport on a busy machine.
    static constexpr int kStillFrames = 2;
    static constexpr int kStillTimers = 3;
    int still_frames = 0;
    int still_timers = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHoverSettleMs);
    while (std::chrono::steady_clock::now() < until) {
      auto frame = ctx.engine().evaluate(tab, std::string(scripts::engine_next_frame));
      if (!frame.ok() || !frame->is_string()) break;
      auto again = ctx.engine().evaluate(tab, look);
      if (!again.ok() || !again->is_object()) break;
      const bool moved = std::abs(number(*again, "x") - number(*at, "x")) >= 1 ||
                         std::abs(number(*again, "y") - number(*at, "y")) >= 1;
      at = std::move(again);
      if (reaches(*at)) break;
      if (moved) {
        still_frames = 0;
        still_timers = 0;
      } else if (*frame == Json("frame") ? ++still_frames >= kStillFrames
                                         : ++still_timers >= kStillTimers) {
        break;
      }
    }
  }
  // An element with no box (hidden, or an image map's area) has no point
  // to hover: the snapshot's rectangle of it is empty, and its centre would
  // be a corner of the page.
  if (at.ok() && at->is_object() && at->contains("nobox")) {
    return err(ErrorKind::Dom, "element '" + debug::clipped(ref.value) +
                                   "' has no box to hover (it is hidden, or not drawn): nothing "
                                   "was hovered");
  }
  const Json* x = nullptr;
  const Json* y = nullptr;
  if (at.ok() && at->is_object()) {
    if (auto it = at->find("x"); it != at->end() && it->is_number()) x = &*it;
    if (auto it = at->find("y"); it != at->end() && it->is_number()) y = &*it;
  }
  const auto size = [&](const char* key) -> std::uint32_t {
    auto it = at->find(key);
    if (it == at->end() || !it->is_number() || !(it->get<double>() >= 0) || it->get<double>() > 1e6)
      return 0;
    return static_cast<std::uint32_t>(it->get<double>());
  };
  if (x && y) {
    view.width = size("vw");
    view.height = size("vh");
  }
  if (view.width == 0 || view.height == 0) {
    if (auto snap = ctx.engine().snapshot(tab); snap.ok()) view = snap->viewport;
  }
  if (x && y) {
    if (!inside(x->get<double>(), y->get<double>())) return outside();
    if (auto it = at->find("blocker"); it != at->end() && !it->is_null()) {
      return err(ErrorKind::Dom, "element '" + debug::clipped(ref.value) +
                                     "' is covered at its centre by another element: " +
                                     json::write(*it) +
                                     "; the pointer would reach that instead: close it first");
    }
    std::tie(cx, cy) = std::pair(x->get<double>(), y->get<double>());
  } else if (!inside(cx, cy)) {
    return outside();
  }
  // The pointer comes to the centre from a pixel beside it, as a mouse
  // arrives: a menu that lets the first move over it pass (its items must not
  // light up under a pointer that was already there when it opened) takes
  // the second. It gets there from where it was across the page, not in one
  // jump: the page sees it leave what it was over near that element's edge.
  // A tooltip or a submenu that stays open while the pointer heads its way
  // (the area between the point it left at and itself) closes at the next
  // move outside that area; left at the far end of a jump, it stays open.
  const double approach = cx >= 1 ? cx - 1 : cx + 1;
  std::vector<std::pair<double, double>> path;
  if (auto from = ctx.engine().pointer_position(tab))
    path = hover_way(ctx, tab, *from, {approach, cy});
  path.emplace_back(approach, cy);
  path.emplace_back(cx, cy);
  // What the pointer opens may come from a timer its handlers set (a
  // submenu's delay): the page notes those while the pointer moves.
  static const std::string watch = handler_timers_watch(
      {"pointermove", "pointerover", "pointerout", "pointerenter", "pointerleave", "mousemove",
       "mouseover", "mouseout", "mouseenter", "mouseleave"},
      kHoverTimersMost, kHoverTimerLate);
  auto armed = ctx.engine().evaluate(tab, watch);
  Status moved = ok_status();
  for (const auto& [px, py] : path) {
    moved = ctx.engine().dispatch_input(
        tab, mouse_event(MouseAction::Move, px, py, MouseButton::None, 0));
    if (!moved.ok()) break;
  }
  // Then the page draws two frames, so that what they open is there for the
  // caller's next look.
  if (armed.ok() && *armed == Json(true)) wait_handler_timers(ctx.engine(), tab, kHoverTimersMost);
  QUILLET_TRY(std::move(moved));
  // The way there may have changed the page under it (a neighbouring menu
  // item that opens its own submenu closes the one the element was in): the
  // pointer then rests on something else, which an answer of ok would hide.
  // Asked only of an element the page found before the moves.
  if (x && y) {
    auto landed = ctx.engine().evaluate(tab, hover_landed_script(element.id_text(), cx, cy));
    const auto said = [&](const char* key) {
      auto it = landed->find(key);
      return it != landed->end() && *it == Json(true);
    };
    if (landed.ok() && landed->is_object() && (said("gone") || said("away"))) {
      auto over = landed->find("over");
      const std::string now =
          over != landed->end() && over->is_object() ? json::write(*over) : std::string("{}");
      if (said("gone")) {
        return err(ErrorKind::Dom,
                   "element '" + debug::clipped(ref.value) +
                       "' left the page or stopped showing while the pointer moved to it (the "
                       "way crossed an element that changed the page, such as a neighbouring "
                       "menu item opening its own submenu); the pointer is now over " +
                       now + ": take a new snapshot before hovering again");
      }
      return err(ErrorKind::Dom, "element '" + debug::clipped(ref.value) +
                                     "' is no longer under the pointer: the page moved it while "
                                     "the pointer came; the pointer is now over " +
                                     now + ": take a new snapshot before hovering again");
    }
  }
  Json out = Json::object();
  out["ok"] = true;
  out["x"] = cx;
  out["y"] = cy;
  return out;
}

Result<std::pair<double, double>> element_center(Engine& engine, TabId tab, std::string_view text) {
  if (text.empty()) return err(ErrorKind::InvalidArgument, "empty id");
  // The element the caller's snapshot gave the letter (a snapshot taken
  // here would letter a changed page anew).
  const ElementRef ref{ElementRefKind::Snapshot, std::string(text)};
  auto found = engine.locate_element(tab, ref);
  if (found.ok()) return center_of(found->rect);
  // The engine's bare "not found" names the reference in its debug form; one
  // that says more (a letter the last snapshot never gave) is passed on, as
  // click passes it on.
  if (found.error().kind != ErrorKind::Dom ||
      found.error().message != "element " + ref.debug() + " not found") {
    return std::move(found).error();
  }
  return err(ErrorKind::Dom, "element '" + debug::clipped(text) + "' not found");
}

Result<Json> drag(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string from, ctx.param<std::string>("from"));
  QUILLET_ASSIGN_OR_RETURN(std::string to, ctx.param<std::string>("to"));
  // drag has no reference parameter: pointing there would send the agent
  // after one it does not have.
  constexpr std::string_view kOnlyLetters = "drag takes no other reference";
  QUILLET_ASSIGN_OR_RETURN(std::string from_letter,
                           tools::snapshot_letter(from, "param 'from'", kOnlyLetters));
  QUILLET_ASSIGN_OR_RETURN(std::string to_letter,
                           tools::snapshot_letter(to, "param 'to'", kOnlyLetters));
  Engine& engine = ctx.engine();
  // Both letters are checked before any input goes out.
  QUILLET_TRY(element_center(engine, tab, from_letter));
  QUILLET_TRY(element_center(engine, tab, to_letter));
  QUILLET_TRY(engine.drag(tab, ElementRef{ElementRefKind::Snapshot, std::move(from_letter)},
                          ElementRef{ElementRefKind::Snapshot, std::move(to_letter)}));
  Json out = Json::object();
  out["from"] = std::move(from);
  out["ok"] = true;
  out["to"] = std::move(to);
  return out;
}

Result<Json> scroll(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::optional<double> dx_given, ctx.opt<double>("dx"));
  QUILLET_ASSIGN_OR_RETURN(std::optional<double> dy_given, ctx.opt<double>("dy"));
  const double dx = dx_given.value_or(0.0);
  // A sideways scroll asked for alone is sideways only: the default step
  // down would move the row the caller is reading out of the view.
  const double dy = dy_given.value_or(dx != 0.0 ? 0.0 : 100.0);
  InputEvent::Wheel wheel;
  wheel.delta_x = dx;
  wheel.delta_y = dy;
  // The wheel turns over the top left corner unless nothing there can move
  // that way (a page whose content scrolls in a pane of its own): the page
  // then names a point over a pane that can. An engine that cannot tell
  // keeps the corner.
  auto at = ctx.engine().evaluate(
      tab, scripts::fill(scripts::tools_wheel_point,
                         {{"DX", json::write(Json(dx))},
                          {"DY", json::write(Json(dy))},
                          {"POINTER_REACH", scripts::tools_pointer_reach}}));
  if (at.ok()) {
    if (const auto point = named_point(*at)) std::tie(wheel.x, wheel.y) = *point;
  }
  QUILLET_TRY(ctx.engine().dispatch_input(tab, wheel));
  Json out = Json::object();
  out["dx"] = dx;
  out["dy"] = dy;
  // Whether the wheel moved the window or a box under it: at the end of the
  // page (or of a pane) it moves nothing, and a loop that scrolls until
  // something shows must be able to tell. Left out where the page cannot
  // tell (a wheel over a frame).
  if (at.ok()) {
    static constexpr const char* kSettle =
        "(function(again){var h=window.__zqWheelHeld;window.__zqWheelHeld=null;"
        "return h&&typeof h.settle==='function'?h.settle(again):null})";
    auto settled = ctx.engine().evaluate(tab, std::string(kSettle) + "(true)");
    if (settled.ok() && settled->is_object()) {
      const Json& first = *settled;
      if (const auto moved = first.find("moved"); moved != first.end() && moved->is_boolean()) {
        out["moved"] = *moved;
      }
      // A widget under the corner (a map) took the wheel for itself and
      // nothing moved, on a page that can: the wheel turns once more where
      // the page takes it, and the answer names the widget either way.
      if (const auto by = first.find("taken_by"); by != first.end() && by->is_string()) {
        out["taken_by"] = *by;
      }
      const auto retry = first.find("retry");
      if (retry != first.end()) {
        if (const auto point = named_point(*retry)) {
          std::tie(wheel.x, wheel.y) = *point;
          QUILLET_TRY(ctx.engine().dispatch_input(tab, wheel));
          auto second = ctx.engine().evaluate(tab, std::string(kSettle) + "(false)");
          if (second.ok() && second->is_object()) {
            if (const auto moved = second->find("moved");
                moved != second->end() && moved->is_boolean()) {
              out["moved"] = *moved;
            }
          }
        }
      }
    }
  }
  out["ok"] = true;
  return out;
}

Result<Json> click_coords(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  // Required: a missing coordinate would click the page's corner.
  QUILLET_ASSIGN_OR_RETURN(const double x, ctx.param<double>("x"));
  QUILLET_ASSIGN_OR_RETURN(const double y, ctx.param<double>("y"));
  Engine& engine = ctx.engine();
  // A point outside the viewport reaches nothing, and the click would read
  // as done. An engine that cannot tell its viewport clicks as asked.
  if (auto size = engine.evaluate(tab, "[window.innerWidth,window.innerHeight]");
      size.ok() && size->is_array() && size->size() == 2 && (*size)[0].is_number() &&
      (*size)[1].is_number()) {
    const double width = (*size)[0].get<double>();
    const double height = (*size)[1].get<double>();
    if (!(x >= 0 && y >= 0 && x < width && y < height)) {
      return err(ErrorKind::Dom, "point " + page::plain_number(x) + "," + page::plain_number(y) +
                                     " is outside the viewport (" + page::plain_number(width) +
                                     "x" + page::plain_number(height) +
                                     "): nothing there takes the click");
    }
  }
  // The pointer comes to the point before it presses there, as a mouse's
  // does: a canvas or a menu acts on the item its mousemove marked.
  QUILLET_TRY(
      engine.dispatch_input(tab, mouse_event(MouseAction::Move, x, y, MouseButton::None, 0)));
  QUILLET_TRY(
      engine.dispatch_input(tab, mouse_event(MouseAction::Down, x, y, MouseButton::Left, 1)));
  QUILLET_TRY(engine.dispatch_input(tab, mouse_event(MouseAction::Up, x, y, MouseButton::Left, 1)));
  Json out = Json::object();
  out["clicked"] = true;
  out["ok"] = true;
  out["x"] = x;
  out["y"] = y;
  return out;
}

Result<Json> swipe(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(double from_x, ctx.param<double>("from_x"));
  QUILLET_ASSIGN_OR_RETURN(double from_y, ctx.param<double>("from_y"));
  QUILLET_ASSIGN_OR_RETURN(double to_x, ctx.param<double>("to_x"));
  QUILLET_ASSIGN_OR_RETURN(double to_y, ctx.param<double>("to_y"));
  InputEvent::Touch touch;
  touch.kind = TouchKind::Swipe;
  touch.points = {TouchPoint{0, from_x, from_y}, TouchPoint{0, to_x, to_y}};
  touch.dx = to_x - from_x;
  touch.dy = to_y - from_y;
  QUILLET_TRY(ctx.engine().dispatch_input(tab, touch));
  Json out = Json::object();
  out["ok"] = true;
  return out;
}

std::vector<std::pair<double, double>> hover_path(std::pair<double, double> from,
                                                  std::pair<double, double> to) {
  std::vector<std::pair<double, double>> points;
  const double dx = to.first - from.first;
  const double dy = to.second - from.second;
  const double distance = std::hypot(dx, dy);
  if (!std::isfinite(distance) || distance < 1) return points;
  const int steps = static_cast<int>(
      std::min<double>(kHoverPathMostSteps, std::ceil(distance / kHoverPathStepPx)));
  for (int i = 1; i < steps; ++i) {
    const double part = static_cast<double>(i) / steps;
    points.emplace_back(from.first + dx * part, from.second + dy * part);
  }
  return points;
}

std::string hover_way_script(std::pair<double, double> from, std::pair<double, double> to) {
  return scripts::fill(scripts::tools_hover_way,
                       {{"FROM_X", json::write(Json(from.first))},
                        {"FROM_Y", json::write(Json(from.second))},
                        {"TO_X", json::write(Json(to.first))},
                        {"TO_Y", json::write(Json(to.second))},
                        {"FRAME_OFFSET", scripts::engines_cdp_frame_offset},
                        {"POINTER_REACH", scripts::tools_pointer_reach},
                        {"INTERACTIVE_ROLES", scripts::engines_cdp_interactive_roles}});
}

std::string hover_landed_script(std::string_view letter, double x, double y) {
  static const std::string script = scripts::fill(
      scripts::tools_hover_landed, {{"FRAME_OFFSET", scripts::engines_cdp_frame_offset},
                                    {"POINTER_REACH", scripts::tools_pointer_reach},
                                    {"DESCRIBED", scripts::engines_cdp_described},
                                    {"DRAWN_TEXT", scripts::engines_cdp_drawn_text}});
  return tools::element_script(
      scripts::fill(script, {{"X", json::write(Json(x))}, {"Y", json::write(Json(y))}}), letter);
}

std::string hover_point_script(std::string_view letter) {
  static const std::string script = scripts::fill(
      scripts::tools_hover_point, {{"POINTER_REACH", scripts::tools_pointer_reach},
                                   {"DESCRIBED", scripts::engines_cdp_described},
                                   {"DRAWN_TEXT", scripts::engines_cdp_drawn_text},
                                   {"FRAME_OFFSET", scripts::engines_cdp_frame_offset},
                                   {"VISIBLE_PART", scripts::engines_cdp_visible_part}});
  return tools::element_script(script, letter);
}

std::string focus_script(std::string_view letter) {
  static const std::string script = scripts::fill(
      scripts::tools_focus_element, {{"SHADOW_MODAL", scripts::engines_cdp_shadow_modal},
                                     {"INERT_CHECK", scripts::engines_cdp_inert_check}});
  return tools::element_script(script, letter);
}

Result<Json> focus(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(ElementRef ref, ctx.element_ref());
  Engine& engine = ctx.engine();
  QUILLET_ASSIGN_OR_RETURN(SnapshotElement element, ctx.resolve_element(tab));
  // A failed evaluation is not a missing element: only "notfound" is.
  Result<Json> outcome = engine.evaluate(tab, focus_script(element.id_text()));
  if (outcome.ok() && outcome->is_string() &&
      outcome->get_ref<const std::string&>() == "notfound") {
    return err(ErrorKind::Dom, "element not found");
  }
  if (outcome.ok() && outcome->is_string() &&
      (outcome->get_ref<const std::string&>() == "modal" ||
       outcome->get_ref<const std::string&>() == "inert")) {
    const bool modal = outcome->get_ref<const std::string&>() == "modal";
    return err(ErrorKind::Dom,
               "element '" + debug::clipped(ref.value) + "' is " +
                   (modal ? "behind the page's open modal dialog (close the dialog "
                            "first)"
                          : "inert (the page shut it off, as behind its own modal)") +
                   ": nothing was focused");
  }
  // A plain block takes no focus: the call would read as done while the
  // focus stays where it was.
  // A trap of a dialog over the element took the focus straight back: the
  // element takes the focus, no user reaches it while the dialog is open.
  if (outcome.ok() && outcome->is_object()) {
    if (auto to = outcome->find("elsewhere"); to != outcome->end()) {
      const std::string tag = to->is_string() ? debug::clipped(to->get<std::string>()) : "?";
      return err(ErrorKind::Dom, "element '" + debug::clipped(ref.value) +
                                     "' did not take the focus: the page gave it to a <" + tag +
                                     "> instead (a dialog open over it?): nothing was focused");
    }
  }
  if (outcome.ok() && outcome->is_string() &&
      outcome->get_ref<const std::string&>() == "unfocused") {
    return err(ErrorKind::Dom, "element '" + debug::clipped(ref.value) +
                                   "' did not take the focus (not focusable)");
  }
  return acted("focused", ref.value);
}

Result<Json> blur(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  static const std::string script = scripts::fill(
      scripts::tools_blur_focused, {{"NATIVE_CLASSES", scripts::engines_cdp_native_classes},
                                    {"DEEP_FOCUS", scripts::engines_cdp_deep_focus}});
  // The page may have nothing focused or refuse the script; blur answers alike.
  (void)ctx.engine().evaluate(tab, script);
  Json out = Json::object();
  out["blurred"] = true;
  return out;
}

}  // namespace quillet::interact
