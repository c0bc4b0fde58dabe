// Navigation tools (navigate, back, forward, reload, stop, get_history) and the
// wait and assertion tools (five waits over `nav::poll_until`, four one-shot
// assertions).
//
// Every handler picks its tab by the target-tab rule, calls engine operations
// and answers a small JSON object; the first failing step ends the call with its
// error unchanged. Handlers keep no state and may run on several threads at
// once; a wait blocks only its caller, on the tab's change notifier. The wait
// predicates are exposed for the waits' own tests; each is evaluated once per
// pass of the loop and changes nothing but what it names (event draining).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/error.h"
#include "json/json.h"
#include "tools/tool.h"

namespace quillet::nav {

// The navigation family, in catalogue order.
std::vector<Tool> tools();
// The wait and assertion family, in catalogue order.
std::vector<Tool> wait_tools();

Result<Json> navigate(const ToolCtx& ctx);
Result<Json> back(const ToolCtx& ctx);
Result<Json> forward(const ToolCtx& ctx);
Result<Json> reload(const ToolCtx& ctx);
Result<Json> stop(const ToolCtx& ctx);
Result<Json> get_history(const ToolCtx& ctx);

Result<Json> wait_for_element(const ToolCtx& ctx);
Result<Json> wait_for_navigation(const ToolCtx& ctx);
Result<Json> wait_for_load_state(const ToolCtx& ctx);
Result<Json> wait_for_condition(const ToolCtx& ctx);
Result<Json> wait_for_text(const ToolCtx& ctx);
Result<Json> assert_element_exists(const ToolCtx& ctx);
Result<Json> assert_text_contains(const ToolCtx& ctx);
Result<Json> assert_url_contains(const ToolCtx& ctx);
Result<Json> assert_title(const ToolCtx& ctx);

// --- Wait predicates: true when the condition holds this pass. ---

// The page text contains `text`; a failing page read counts as the empty text.
Result<bool> wait_text_loop(Engine& engine, TabId tab, const std::string& text);
// The script's value is truthy; a failed evaluation is not.
Result<bool> wait_condition_loop(Engine& engine, TabId tab, const std::string& script);
// The document is complete, or a navigation_completed event was queued (the
// tab's queued events are taken and dropped).
Result<bool> wait_navigation_loop(Engine& engine, TabId tab);
// The document reached `state`; `ready` receives this pass's readyState.
Result<bool> wait_load_state_loop(Engine& engine, TabId tab, const std::string& state,
                                  std::string& ready);
// The element named by the letter `id`, else by `selector`, is on the page;
// once the page query fails, `fallback` stays set and the snapshot is searched.
Result<bool> wait_element_loop(Engine& engine, TabId tab, const std::optional<std::string>& id,
                               const std::optional<std::string>& selector, bool& fallback);

// JavaScript truthiness of a JSON value (arrays and objects are truthy).
bool js_truthy(const Json& value);

// The page script that tells whether an element carries the snapshot letter
// (the first character of `id`, ? when empty); the letter enters as a JSON
// string literal.
std::string letter_probe_script(const std::string& id);
// The page script that tests a CSS selector, null when it is not valid.
std::string selector_probe_script(const std::string& selector);

}  // namespace quillet::nav
