// Keyboard keys as a US keyboard makes them: which key names the key tools
// accept, and for a key its physical DOM code, its Windows virtual key code
// (what pages read as keyCode), the sign it gives with Shift held and the
// text a press of it types. Used by the tools to refuse names no key has and
// by the engines to deliver a key the way a keyboard would.
//
// Pure functions over constant tables; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/input_event.h"

namespace quillet::keys {

// A named key of the table (Enter, Tab, Escape, ArrowDown, F5, Control, ...)
// or exactly one printable Unicode character ("a", "é", "中", " "). Control
// characters, invalid UTF-8 and everything longer ("Control+b") are not.
bool is_key_name(std::string_view name);

// For a text that names no key, the key name it most likely means, as the
// key tools take it: a table name in other case ("enter"), a common short or
// other name ("Esc", "Del", "Return", "Up", "Ctrl"), or " " for "Space";
// empty where there is none.
std::string likely_meant(std::string_view name);

// Whether `text` is exactly one Unicode scalar value in valid UTF-8.
bool is_one_character(std::string_view text);

// The key's value with Shift held: a letter in upper case, a digit or a
// punctuation mark of a US keyboard as the sign above it; anything else
// unchanged.
std::string shifted(std::string_view key);

// Whether a US keyboard types `key` only with Shift held: a capital letter,
// a sign above a digit, or the upper sign of a punctuation key.
bool needs_shift(std::string_view key);

// The physical key that makes `key` on a US keyboard ("KeyA" for a or A,
// "Digit1" for 1 or !, "Space", "Enter", "ArrowDown"); empty when there is none.
std::string dom_code(std::string_view key);

// The Windows virtual key code of `key`; 0 when no US keyboard key makes it.
std::uint32_t virtual_key_code(std::string_view key);

// The text a press of `key` types: nothing while Ctrl, Alt or Meta is held
// (that is a shortcut, not typing); otherwise the event's text, shifted when
// Shift is held and the text is one character.
std::string typed_text(const InputEvent::Key& key);

}  // namespace quillet::keys
