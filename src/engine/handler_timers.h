// The timers a page's handlers set while some input is dispatched
// (handler_timers.js): a submenu opens from one its hover set, a sortable
// list applies a drop from one its release set. The caller arms the watch
// for the event types of its input, sends the input, and waits for those
// timers to have run, so that the next look finds what they do done. Only
// timers of at most `most` count; the page's own clocks and intervals never.
// Works through Engine::evaluate on the caller's thread; holds no state.
#pragma once

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace quillet {

// The script that puts the watch in place in the page for events of `kinds`
// ("mousemove", "pointerup", ...), noting timers of at most `most`; one that
// has not run `late` past its time counts as done. Evaluated, it answers
// true once the watch is in place. Pure.
std::string handler_timers_watch(std::initializer_list<std::string_view> kinds,
                                 std::chrono::milliseconds most, std::chrono::milliseconds late);

// Takes the watch off and waits, in looks of at most 50 ms each in the page,
// until the timers it noted have run or been cleared, for at most `most`;
// then, where it noted any, for two of the page's frames, for what they
// changed to be drawn. Answers whether it noted any. A page whose handlers
// set none costs one look. Never fails: a page that does not answer ends
// the wait.
bool wait_handler_timers(Engine& engine, TabId tab, std::chrono::milliseconds most);

}  // namespace quillet
