/*
 * Answers each question about a key from constant tables of named keys, punctuation signs and the
 * signs above the digits, and from ASCII arithmetic for letters and digits. The lookups try named
 * keys first, then single bytes; ICU serves only to decode, classify and upper-case Unicode
 * characters. Names match in exact case, except in likely_meant, which folds ASCII case to find a
 * suggestion. typed_text combines is_one_character and shifted with the event's modifiers.
 */
#include "engine/keys.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quillet::keys {
namespace {

struct NamedKey {
  std::string_view name;
  std::string_view code;
  std::uint32_t virtual_code;
};

// The named keys a keyboard has (DOM key values), with the physical key that
// makes each: a modifier by its left-hand key.
constexpr std::array<NamedKey, 36> kNamedKeys{{
    {"Backspace", "Backspace", 8},
    {"Tab", "Tab", 9},
    {"Enter", "Enter", 13},
    {"Shift", "ShiftLeft", 16},
    {"Control", "ControlLeft", 17},
    {"Alt", "AltLeft", 18},
    {"Pause", "Pause", 19},
    {"CapsLock", "CapsLock", 20},
    {"Escape", "Escape", 27},
    {"PageUp", "PageUp", 33},
    {"PageDown", "PageDown", 34},
    {"End", "End", 35},
    {"Home", "Home", 36},
    {"ArrowLeft", "ArrowLeft", 37},
    {"ArrowUp", "ArrowUp", 38},
    {"ArrowRight", "ArrowRight", 39},
    {"ArrowDown", "ArrowDown", 40},
    {"PrintScreen", "PrintScreen", 44},
    {"Insert", "Insert", 45},
    {"Delete", "Delete", 46},
    {"Meta", "MetaLeft", 91},
    {"ContextMenu", "ContextMenu", 93},
    {"F1", "F1", 112},
    {"F2", "F2", 113},
    {"F3", "F3", 114},
    {"F4", "F4", 115},
    {"F5", "F5", 116},
    {"F6", "F6", 117},
    {"F7", "F7", 118},
    {"F8", "F8", 119},
    {"F9", "F9", 120},
    {"F10", "F10", 121},
    {"F11", "F11", 122},
    {"F12", "F12", 123},
    {"NumLock", "NumLock", 144},
    {"ScrollLock", "ScrollLock", 145},
}};

// The match is exact, so "enter" gives null. The pointer leads into the constant table and stays
// valid for the whole run.
const NamedKey* named_key(std::string_view name) {
  for (const auto& key : kNamedKeys) {
    if (key.name == name) return &key;
  }
  return nullptr;
}

// The punctuation keys of a US keyboard: the sign without and with Shift,
// the physical key and its virtual key code.
struct SignKey {
  char plain;
  char shifted;
  std::string_view code;
  std::uint32_t virtual_code;
};
constexpr std::array<SignKey, 11> kSignKeys{{
    {'`', '~', "Backquote", 192},
    {'-', '_', "Minus", 189},
    {'=', '+', "Equal", 187},
    {'[', '{', "BracketLeft", 219},
    {']', '}', "BracketRight", 221},
    {'\\', '|', "Backslash", 220},
    {';', ':', "Semicolon", 186},
    {'\'', '"', "Quote", 222},
    {',', '<', "Comma", 188},
    {'.', '>', "Period", 190},
    {'/', '?', "Slash", 191},
}};

// The signs above the digits 0 to 9.
constexpr std::string_view kShiftedDigits = ")!@#$%^&*(";

// The one code point of `text`, or a negative value when `text` is not
// exactly one valid character.
UChar32 sole_code_point(std::string_view text) {
  // UTF-8 uses at most four bytes for a code point, so longer text is refused before its length is
  // narrowed to 32 bits.
  if (text.empty() || text.size() > 4) return -1;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  UChar32 c = 0;
  // U8_NEXT moves i past one sequence and makes c negative when it is malformed. For "é" i ends at
  // 2, the full length, and the text is accepted; for "ab" it stops at 1 and the text is refused.
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, length, c);
  if (c < 0 || i != length) return -1;
  return c;
}

std::string utf8(UChar32 c) {
  std::uint8_t buffer[U8_MAX_LENGTH];
  std::int32_t length = 0;
  UBool error = false;
  U8_APPEND(buffer, length, U8_MAX_LENGTH, c, error);
  // A value that UTF-8 cannot encode gives an empty string.
  if (error) return {};
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

}  // namespace

bool is_one_character(std::string_view text) { return sole_code_point(text) >= 0; }

bool is_key_name(std::string_view name) {
  if (named_key(name) != nullptr) return true;
  const UChar32 c = sole_code_point(name);
  // A raw tab character is refused here, while the name "Tab" has already passed through the
  // table.
  return c >= 0 && u_charType(c) != U_CONTROL_CHAR;
}

std::string likely_meant(std::string_view name) {
  std::string lower(name);
  // The cast keeps bytes above 127 from reaching tolower as negative values, for which its
  // behaviour is undefined.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& key : kNamedKeys) {
    // Equal sizes are checked first because std::equal is given no end for the second range and
    // would read past a shorter name. "ENTER" folds to "enter" and returns the table's "Enter".
    if (key.name.size() == lower.size() &&
        std::equal(lower.begin(), lower.end(), key.name.begin(), [](char a, char b) {
          return a == std::tolower(static_cast<unsigned char>(b));
        })) {
      return std::string(key.name);
    }
  }
  // Other names agents and other libraries give keys.
  static constexpr std::pair<std::string_view, std::string_view> kOtherNames[] = {
      {"space", " "},        {"spacebar", " "},     {"esc", "Escape"},
      {"del", "Delete"},     {"return", "Enter"},   {"up", "ArrowUp"},
      {"down", "ArrowDown"}, {"left", "ArrowLeft"}, {"right", "ArrowRight"},
      {"ctrl", "Control"},   {"cmd", "Meta"},       {"command", "Meta"},
      {"option", "Alt"},     {"pgup", "PageUp"},    {"pgdn", "PageDown"},
      {"ins", "Insert"},     {"bksp", "Backspace"}, {"menu", "ContextMenu"},
  };
  // These names are compared with the folded text, so each must be written in lower case to be
  // found.
  for (const auto& [other, meant] : kOtherNames) {
    if (lower == other) return std::string(meant);
  }
  return {};
}

std::string shifted(std::string_view key) {
  if (key.size() == 1) {
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
    // The digit is the index into the signs: '1' gives index 1, which is '!'.
    if (c >= '0' && c <= '9') return std::string(1, kShiftedDigits[c - '0']);
    for (const auto& sign : kSignKeys) {
      if (sign.plain == c) return std::string(1, sign.shifted);
    }
    // Capitals and upper signs come back as they are, so shifting twice equals shifting once: '1'
    // becomes '!', and '!' stays.
    return std::string(key);
  }
  // Only texts of other than one byte get here. "é" becomes "É", while "Enter" is not a single
  // code point and is returned unchanged.
  const UChar32 c = sole_code_point(key);
  if (c < 0) return std::string(key);
  const UChar32 upper = u_toupper(c);
  return upper == c ? std::string(key) : utf8(upper);
}

bool needs_shift(std::string_view key) {
  // The size is in bytes, so "É" answers false, as do named keys such as "Shift".
  if (key.size() != 1) return false;
  const char c = key[0];
  if (c >= 'A' && c <= 'Z') return true;
  if (kShiftedDigits.find(c) != std::string_view::npos) return true;
  return std::any_of(kSignKeys.begin(), kSignKeys.end(),
                     [c](const SignKey& sign) { return sign.shifted == c; });
}

std::string dom_code(std::string_view key) {
  if (const NamedKey* named = named_key(key)) return std::string(named->code);
  if (key.size() != 1) return {};
  const char c = key[0];
  if (c >= 'a' && c <= 'z') return std::string("Key") + static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return std::string("Key") + c;
  if (c >= '0' && c <= '9') return std::string("Digit") + c;
  // The position in the string is the digit itself: '!' stands at 1 and gives "Digit1", the same
  // key as '1'.
  if (auto pos = kShiftedDigits.find(c); pos != std::string_view::npos)
    return std::string("Digit") + static_cast<char>('0' + pos);
  if (c == ' ') return "Space";
  for (const auto& sign : kSignKeys) {
    if (sign.plain == c || sign.shifted == c) return std::string(sign.code);
  }
  return {};
}

std::uint32_t virtual_key_code(std::string_view key) {
  if (const NamedKey* named = named_key(key)) return named->virtual_code;
  if (key.size() != 1) return 0;
  const char c = key[0];
  // A letter's code is the ASCII value of its capital, so 'a' and 'A' both give 65.
  if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c);
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c);
  if (c == ' ') return 32;
  // A sign above a digit takes that digit's code: '!' at position 1 gives 48 + 1 = 49, the same as
  // '1'.
  if (auto pos = kShiftedDigits.find(c); pos != std::string_view::npos)
    return static_cast<std::uint32_t>('0' + pos);
  for (const auto& sign : kSignKeys) {
    if (sign.plain == c || sign.shifted == c) return sign.virtual_code;
  }
  return 0;
}

std::string typed_text(const InputEvent::Key& key) {
  const Modifiers& m = key.modifiers;
  // This comes before the Shift test, so Ctrl+Shift+a types nothing rather than "A".
  if (m.ctrl || m.alt || m.meta) return {};
  // Text that already carries its shifted form is unharmed, since shifted leaves "A" or "!" alone;
  // text of several characters is passed on without shifting.
  if (m.shift && is_one_character(key.text)) return shifted(key.text);
  return key.text;
}

}  // namespace quillet::keys
