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
//
// The wait loop `nav::poll_until` blocks on the tab's change notifier in slices
// of at most 50 ms; it never sleeps blindly and never overflows its deadline,
// and it ends at once with the engine's `connection_error` when there is one.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// The wait loop shared by every wait: evaluates `predicate` at least once, then
// again after every change of the tab (and at least every 50 ms) until it holds
// or fails (its error is returned unchanged), until the engine reports a
// `connection_error` (answered then), or until `timeout_ms` has passed:
// kind timeout, "{label} timed out after {duration}". The deadline saturates, so
// a time-out near the u64 maximum waits until the predicate holds.
Status poll_until(Engine& engine, TabId tab, std::uint64_t timeout_ms, std::string_view label,
                  const tools::WaitPredicate& predicate);

// --- Wait predicates: true when the condition holds this pass. ---

// The page text contains `text`; a failing page read counts as the empty text.
Result<bool> wait_text_loop(Engine& engine, TabId tab, const std::string& text);
// Whether the page's text holds `text` as a reader sees both: composed
// (NFC), with no-break spaces as spaces and without the marks that show
// nothing (soft hyphen, zero-width space, word joiner, byte-order mark).
bool shown_text_contains(const std::string& page, const std::string& text);
// The script's value is truthy; a failed evaluation, or one that threw, is not.
// `failure`, when given, takes the text of the last exception the script threw.
Result<bool> wait_condition_loop(Engine& engine, TabId tab, const std::string& script,
                                 std::string* failure = nullptr);
// The document is complete, or a navigation_completed event was queued (the
// tab's queued events are taken and dropped).
Result<bool> wait_navigation_loop(Engine& engine, TabId tab);
// How long the page's network must have been still for "networkidle" (on an
// engine that follows it): the usual half second, so that a request a page
// sends once typing pauses or a timer fires is not missed.
inline constexpr std::chrono::milliseconds kNetworkQuiet{500};
// What a wait for "networkidle" carries from pass to pass: when it began
// (the quiet is counted from then at the earliest), and the address of a
// request the last pass found under way, for the time-out's message.
struct IdleWatch {
  std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
  std::string waiting_on;
};
// The document reached `state`; `ready` receives this pass's readyState.
// For "networkidle" on an engine that follows the page's requests, also none
// is under way and the network has been still for kNetworkQuiet since `idle`
// began (from the last activity alone, without one).
Result<bool> wait_load_state_loop(Engine& engine, TabId tab, const std::string& state,
                                  std::string& ready, IdleWatch* idle = nullptr);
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
