/*
 * Supplies the default behaviour of the abstract Engine and the list filters for patterns and
 * cookies. Some defaults just answer none, empty or success; others are built from the engine's
 * own virtual operations, so overriding `snapshot`, `dispatch_input` or `pending_dialog` also
 * changes what rests on them. Composed operations that answer a Result or Status stop at the first
 * failing call and pass its error on. No state is kept between calls.
 */
#include "engine/engine.h"

#include <algorithm>

namespace quillet {

std::string tab_id_debug(TabId tab) { return "TabId(" + std::to_string(tab) + ")"; }

EngineError tab_not_found(TabId tab) {
  return EngineError(ErrorKind::TabNotFound, "tab " + tab_id_debug(tab) + " not found");
}

Capabilities Capabilities::all() {
  Capabilities c;
  c.flags.fill(true);
  return c;
}

bool Capabilities::reports(Capability capability) const {
  // Extended (0) picks flag 0 and Interception (1) picks flag 8, the last of nine. A value of 2
  // would give 16, which the bounds check below turns into false.
  const std::size_t position = 8 * static_cast<std::size_t>(capability);
  return position < flags.size() && flags[position];
}

bool Capabilities::satisfies(std::span<const Capability> required) const {
  return std::all_of(required.begin(), required.end(), [this](Capability c) { return reports(c); });
}

Engine::~Engine() = default;

Capabilities Engine::capabilities() const { return Capabilities::all(); }

std::optional<std::string> Engine::devtools_page_url(TabId) { return std::nullopt; }

std::optional<std::string> Engine::devtools_endpoint() { return std::nullopt; }

Result<std::pair<std::string, std::string>> Engine::url_and_title(TabId tab) {
  QUILLET_ASSIGN_OR_RETURN(std::string now_url, url(tab));
  QUILLET_ASSIGN_OR_RETURN(std::string now_title, title(tab));
  return std::pair<std::string, std::string>(std::move(now_url), std::move(now_title));
}

std::string Engine::ready_state(TabId tab) {
  Result<Json> value = evaluate(tab, "document.readyState||''");
  // A failed evaluation and a value that is not a string both end as the empty text, so callers
  // cannot tell the two apart.
  if (value.ok() && value->is_string()) return value->get<std::string>();
  return {};
}

NetworkActivity Engine::network_activity(TabId) { return {}; }

Result<SnapshotElement> Engine::locate_element(TabId tab, const ElementRef& target) {
  // Other reference kinds and an empty value go straight to the error, sparing the cost of a
  // snapshot.
  if (target.kind == ElementRefKind::Snapshot && !target.value.empty()) {
    QUILLET_ASSIGN_OR_RETURN(Snapshot snap, snapshot(tab));
    for (const SnapshotElement& el : snap.interactive) {
      // The snapshot is local to this block, so the caller is given a clone that outlives it.
      if (el.id_text() == target.value) return el.clone();
    }
  }
  return err(ErrorKind::Dom, "element " + target.debug() + " not found");
}

Status Engine::drag(TabId tab, const ElementRef& from, const ElementRef& to) {
  // One snapshot serves both lookups, and both centres are found before any input is sent, so an
  // unknown element fails without the button having been pressed.
  QUILLET_ASSIGN_OR_RETURN(Snapshot snap, snapshot(tab));
  auto centre = [&](const ElementRef& ref) -> Result<std::pair<double, double>> {
    for (const SnapshotElement& el : snap.interactive) {
      // Only snapshot references can match. A box at x 100 with width 40 gives a centre x of 120.
      if (ref.kind == ElementRefKind::Snapshot && el.id_text() == ref.value)
        return std::pair<double, double>(el.rect.x + el.rect.width * 0.5,
                                         el.rect.y + el.rect.height * 0.5);
    }
    return err(ErrorKind::Dom, "element " + ref.debug() + " not found");
  };
  QUILLET_ASSIGN_OR_RETURN(auto start, centre(from));
  QUILLET_ASSIGN_OR_RETURN(auto end, centre(to));
  auto mouse = [](MouseAction kind, std::pair<double, double> at, MouseButton button,
                  std::uint8_t clicks) {
    return InputEvent(mouse_event(kind, at.first, at.second, button, clicks));
  };
  // Moves to the start with no button held, so that the press that follows lands with the pointer
  // already over the element.
  QUILLET_TRY(dispatch_input(tab, mouse(MouseAction::Move, start, MouseButton::None, 0)));
  QUILLET_TRY(dispatch_input(tab, mouse(MouseAction::Down, start, MouseButton::Left, 1)));
  // The left button stays named in these moves, which marks them as a drag and not a hover. The
  // click count is 0 here and 1 only for the press and the release.
  for (const auto& point : engine::drag_path(start, end))
    QUILLET_TRY(dispatch_input(tab, mouse(MouseAction::Move, point, MouseButton::Left, 0)));
  return dispatch_input(tab, mouse(MouseAction::Up, end, MouseButton::Left, 1));
}

Result<DeferredRgba> Engine::capture_rgba_deferred(TabId tab) {
  QUILLET_ASSIGN_OR_RETURN(RgbaImage image, capture_rgba(tab));
  DeferredRgba out;
  out.width = image.width;
  out.height = image.height;
  // The closure takes over the pixel buffer, so `write` works after this function has returned. It
  // copies from the buffer without consuming it, so a second call writes the same pixels.
  out.write = [pixels = std::move(image.rgba)](std::span<std::uint8_t> target) -> Status {
    // The sizes must be equal: a shorter target would be overrun by the copy, and a longer one
    // would keep stale bytes at its end.
    if (target.size() != pixels.size()) {
      return err(ErrorKind::View, "screenshot target of " + std::to_string(target.size()) +
                                      " bytes for " + std::to_string(pixels.size()));
    }
    std::copy(pixels.begin(), pixels.end(), target.begin());
    return ok_status();
  };
  return out;
}

std::optional<EngineError> Engine::connection_error() { return std::nullopt; }

std::optional<EngineError> Engine::page_unreadable(TabId tab) {
  // Asks the virtual `pending_dialog`, so an engine that overrides only that query gets a matching
  // answer here.
  if (!pending_dialog(tab)) return std::nullopt;
  return err(ErrorKind::Evaluate, "javascript dialog is open; accept or dismiss it first");
}

std::optional<PendingDialog> Engine::pending_dialog(TabId) { return std::nullopt; }

std::optional<std::pair<double, double>> Engine::pointer_position(TabId) { return std::nullopt; }

Status Engine::accept_dialog(TabId, const std::optional<std::string>&) { return ok_status(); }

Status Engine::dismiss_dialog(TabId) { return ok_status(); }

std::optional<std::string> Engine::browser_context_devtools_id(ContextId) { return std::nullopt; }

std::vector<Json> Engine::pending_requests(TabId) { return {}; }

namespace engine {

std::vector<std::pair<double, double>> drag_path(std::pair<double, double> from,
                                                 std::pair<double, double> to) {
  std::vector<std::pair<double, double>> points;
  points.reserve(kDragSteps + 1);
  // Starts at 1 because the pointer is already at `from`. Going from (0, 0) to (100, 50), the
  // first point is (10, 5) and the fifth is (50, 25).
  for (int i = 1; i <= kDragSteps; ++i) {
    const double t = static_cast<double>(i) / kDragSteps;
    points.emplace_back(from.first + (to.first - from.first) * t,
                        from.second + (to.second - from.second) * t);
  }
  // Taken from `to` itself, so the final point is exact whatever rounding the last computed step
  // picked up.
  points.push_back(to);
  return points;
}

// std::erase_if is the single in-place pass the filters need: each entry is
// tested once, kept entries move forward in order, the tail is cut.

void add_patterns(std::vector<std::string>& patterns, const std::vector<std::string>& given) {
  for (const std::string& p : given) {
    // The search also covers entries appended by this same call: a list holding "a", given "b",
    // "b", "a", ends as "a", "b".
    if (std::find(patterns.begin(), patterns.end(), p) == patterns.end()) patterns.push_back(p);
  }
}

void drop_patterns(std::vector<std::string>& patterns, const std::vector<std::string>& given) {
  if (given.empty()) return;
  // `given` must be a different list from `patterns`, since entries are moved within `patterns`
  // while `given` is still being searched.
  std::erase_if(patterns, [&given](const std::string& p) {
    return std::find(given.begin(), given.end(), p) != given.end();
  });
}

bool cookie_matches(const Cookie& cookie, const std::optional<std::string>& domain,
                    const std::optional<std::string>& name) {
  // A criterion that is absent counts as met, so with neither given `drop_matching_cookies`
  // empties the list.
  return (!domain || cookie.domain == *domain) && (!name || cookie.name == *name);
}

void drop_matching_cookies(std::vector<Cookie>& cookies, const std::optional<std::string>& domain,
                           const std::optional<std::string>& name) {
  std::erase_if(cookies, [&](const Cookie& c) { return cookie_matches(c, domain, name); });
}

void drop_same_cookie(std::vector<Cookie>& cookies, const Cookie& cookie) {
  // `cookie` is held by reference, so it must not be an element of `cookies`: the pass moves
  // entries and could change it midway.
  std::erase_if(cookies, [&cookie](const Cookie& c) {
    return c.name == cookie.name && c.domain == cookie.domain;
  });
}

}  // namespace engine

}  // namespace quillet
