// Task end, key combination and replay tools: done, send_keys, export_replay.
//
// done only echoes the caller's answer (no tab is chosen). send_keys turns a
// combination such as "Ctrl+a" into raw key events (modifier downs, the main
// key's down, press and up, modifier ups in reverse) sent one after another
// with Engine::dispatch_input; the first failing dispatch ends the call and
// later events are not sent. export_replay hands out the kernel's replay
// script. The handlers keep no state and take no lock of their own (the
// kernel's audit lock guards the replay).
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "engine/error.h"
#include "engine/input_event.h"
#include "json/json.h"
#include "tools/tool.h"

namespace quillet::misc {

// The misc family, in catalogue order.
std::vector<Tool> tools();

Result<Json> done(const ToolCtx& ctx);
Result<Json> send_keys(const ToolCtx& ctx);
Result<Json> export_replay(const ToolCtx& ctx);

// The keys to hold for the set flags, as (DOM key, DOM code), in the order
// alt, ctrl, meta, shift.
std::vector<std::pair<std::string_view, std::string_view>> modifier_key(const Modifiers& modifiers);

// The key events a combination text stands for, in sending order. Words
// between "+" before the last are modifier words (unknown ones are ignored);
// the last word is the main key, sent as both key and code. A "+" alone or
// right after the last separator ("Control++") is that main key.
std::vector<InputEvent> key_combo_events(std::string_view keys);

}  // namespace quillet::misc
