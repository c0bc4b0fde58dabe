// Interaction tools: acting on a page as a user would.
//
// Element actions (click, dblclick, right_click, type, clear_input) hand the
// parsed element reference to one engine operation; raw input (press, hover,
// drag, scroll, click_coords, swipe) is built here as InputEvent values and sent
// with Engine::dispatch_input; focus and blur run short page scripts. Every
// handler picks its tab first, stops at its first failing step and returns that
// error unchanged; nothing done before is undone. Handlers keep no state and may
// run on several threads at once.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/input_event.h"
#include "json/json.h"
#include "tools/tool.h"

namespace quillet::interact {

// The interaction family, in catalogue order.
std::vector<Tool> tools();

Result<Json> click(const ToolCtx& ctx);
Result<Json> dblclick(const ToolCtx& ctx);
Result<Json> right_click(const ToolCtx& ctx);
Result<Json> type(const ToolCtx& ctx);
Result<Json> press(const ToolCtx& ctx);
Result<Json> hover(const ToolCtx& ctx);
Result<Json> drag(const ToolCtx& ctx);
Result<Json> scroll(const ToolCtx& ctx);
Result<Json> click_coords(const ToolCtx& ctx);
Result<Json> swipe(const ToolCtx& ctx);
Result<Json> focus(const ToolCtx& ctx);
Result<Json> blur(const ToolCtx& ctx);
Result<Json> clear_input(const ToolCtx& ctx);

// The centre of the top-level snapshot element whose letter is the first
// character of `text`: invalid_argument "empty id" for an empty text, dom
// "element '{}' not found" (the whole text) when no element has it.
Result<std::pair<double, double>> element_center(Engine& engine, TabId tab, std::string_view text);

// Key {Press, key, code and text all `key`, no modifiers}.
InputEvent key_press_event(std::string_view key);

// The page script that focuses the element carrying `letter`, answering
// "notfound" when none does; the letter enters as a JSON string literal.
std::string focus_script(std::string_view letter);

// The points hover's pointer passes through on its way from `from` to `to`,
// neither included: one every kHoverPathStepPx, at most kHoverPathMostSteps
// steps in all (a longer way takes longer steps), none for a way shorter than
// a pixel. Pure.
inline constexpr double kHoverPathStepPx = 25;
inline constexpr int kHoverPathMostSteps = 12;
std::vector<std::pair<double, double>> hover_path(std::pair<double, double> from,
                                                  std::pair<double, double> to);

// The page script that names where hover's pointer, at `from`, leaves the
// control it is over on its way to `to` (top window coordinates): {x, y} of
// that control's box nearest `to`, a pixel inside, or null.
std::string hover_way_script(std::pair<double, double> from, std::pair<double, double> to);

// The page script that tells, after hover's moves, whether the pointer at
// (x, y) is still over the element carrying `letter`: null when it is, else
// {gone: true, over} (removed or no longer shown) or {away: true, over}
// (moved off), `over` naming what the pointer is over as an error does.
std::string hover_landed_script(std::string_view letter, double x, double y);

// The page script that scrolls the element carrying `letter` into view and
// answers its centre {x, y} in the top window's coordinates, or null.
std::string hover_point_script(std::string_view letter);

}  // namespace quillet::interact
