#include "tools/misc.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "engine/keys.h"
#include "json/debug.h"

namespace quillet::misc {
namespace {

using tools::param_schema;
using tools::table;

// Sets the flag a modifier word names; false for other words, which change
// nothing.
bool apply_modifier_word(std::string_view word, Modifiers& m) {
  if (word == "Alt" || word == "alt" || word == "Option") {
    m.alt = true;
  } else if (word == "Ctrl" || word == "ctrl" || word == "Control") {
    m.ctrl = true;
  } else if (word == "Shift" || word == "shift") {
    m.shift = true;
  } else if (word == "Meta" || word == "meta" || word == "Cmd" || word == "Command" ||
             word == "Super") {
    m.meta = true;
  } else {
    return false;
  }
  return true;
}

// Splits a combination text as key_combo_events does: the modifier words,
// then the main key.
std::pair<std::vector<std::string_view>, std::string_view> combo_parts(std::string_view keys) {
  const bool plus_key = keys == "+" || keys.ends_with("++");
  const std::size_t main_at = plus_key ? keys.size() - 1 : keys.rfind('+') + 1;
  std::vector<std::string_view> words;
  if (main_at > 0) {
    const std::string_view joined = keys.substr(0, main_at - 1);
    std::size_t start = 0;
    for (std::size_t plus = joined.find('+');; plus = joined.find('+', start)) {
      words.push_back(joined.substr(start, plus - start));
      if (plus == std::string_view::npos) break;
      start = plus + 1;
    }
  }
  return {std::move(words), keys.substr(main_at)};
}

// Why a combination text would not reach the page as written, or none. A word
// no modifier has ("CTRL") would be dropped, and "CTRL+A" would type an A over
// a selection; a main key without a name ("Esc", "Tab,Tab") would go out as a
// key with no value, which no page acts on.
std::optional<std::string> combo_refusal(std::string_view keys) {
  const auto [words, main] = combo_parts(keys);
  Modifiers ignored;
  for (std::string_view word : words) {
    if (!apply_modifier_word(word, ignored)) {
      return "unknown modifier '" + debug::clipped(word) + "' in '" + debug::clipped(keys) +
             "' (Ctrl, Alt, Shift or Meta, as written here): nothing was sent";
    }
  }
  if (!keys::is_key_name(main)) {
    const std::string meant = keys::likely_meant(main);
    return "unknown key '" + debug::clipped(main) + "' in '" + debug::clipped(keys) + "' (" +
           (meant.empty() ? std::string() : "the key named '" + meant + "'? ") +
           "a key name such as Escape, Enter or ArrowDown, or a single character): nothing "
           "was sent";
  }
  return std::nullopt;
}

// Whether a character is one a key types: any but a blank, a control or
// format character, or a code point with no character. Letters and digits
// alone would leave out the symbols a key may also stand for (an emoji, a
// currency sign), whose press was answered as sent with nothing typed.
bool typed_character(UChar32 c) {
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    default:
      return true;
  }
}

// The text a key press produces: the key itself when it is one character
// that types; empty for named keys, blanks and controls.
std::string key_text(std::string_view key) {
  if (key.empty() || key.size() > 4) return {};
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(key.size());
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(key.data()), i, length, c);
  if (c < 0 || i != length) return {};
  if (typed_character(c)) return std::string(key);
  return {};
}

InputEvent key_event(KeyAction kind, std::string_view key, std::string_view code,
                     const Modifiers& modifiers, std::string text) {
  InputEvent::Key k;
  k.kind = kind;
  k.key = std::string(key);
  k.code = std::string(code);
  k.modifiers = modifiers;
  k.text = std::move(text);
  return k;
}

}  // namespace

std::vector<Tool> tools() {
  return {
      Tool{
          .params = table(
              {{"answer",
                param_schema("string", {{"description", "Final answer summarizing what was done"},
                                        {"required", true}})}}),
          .name = "done",
          .description =
              "Signal the end of a task and return the final answer to the user. Use this when the "
              "task is complete.",
          .example = R"({"answer": "Compared prices: the lowest was Store A at $199."})",
          .handler = done,
          .requirements = {},
          .reaches_engine = false},
      Tool{.params = table(
               {{"keys", param_schema("string", {{"description", "Key or combo, e.g. \"Ctrl+a\""},
                                                 {"required", true}})}}),
           .name = "send_keys",
           .description =
               "Send a key or a key-combo to the active tab. Supports modifiers: Ctrl, Alt, Shift, "
               "Meta (e.g. \"Ctrl+a\", \"Shift+Enter\", \"Enter\").",
           .example = R"({"keys": "Ctrl+a"})",
           .handler = send_keys,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "export_replay",
           .description = "Export the action audit trail as a replayable Python script (successful "
                          "actions only; "
                          "sensitive values are redacted).",
           .example = "{}",
           .handler = export_replay,
           .requirements = {},
           .reaches_engine = false},
  };
}

std::vector<std::pair<std::string_view, std::string_view>> modifier_key(const Modifiers& m) {
  std::vector<std::pair<std::string_view, std::string_view>> held;
  if (m.alt) held.emplace_back("Alt", "AltLeft");
  if (m.ctrl) held.emplace_back("Control", "ControlLeft");
  if (m.meta) held.emplace_back("Meta", "MetaLeft");
  if (m.shift) held.emplace_back("Shift", "ShiftLeft");
  return held;
}

std::vector<InputEvent> key_combo_events(std::string_view keys) {
  // A "+" alone, or after the "+" that ends the modifiers ("Control++"), is
  // the plus key itself: splitting it away would send a key without a name.
  const auto [words, main] = combo_parts(keys);
  Modifiers flags;
  for (std::string_view word : words) (void)apply_modifier_word(word, flags);
  // A capital or an upper sign alone is typed with Shift, as on a keyboard;
  // with a modifier written it is a shortcut as written ("Ctrl+A").
  if (words.empty() && keys::needs_shift(main)) flags.shift = true;
  const auto held = modifier_key(flags);
  const Modifiers none;
  std::vector<InputEvent> events;
  events.reserve(held.size() * 2 + 3);
  for (const auto& [key, code] : held)
    events.push_back(key_event(KeyAction::Down, key, code, none, {}));
  events.push_back(key_event(KeyAction::Down, main, main, flags, {}));
  events.push_back(key_event(KeyAction::Press, main, main, flags, key_text(main)));
  events.push_back(key_event(KeyAction::Up, main, main, flags, {}));
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    events.push_back(key_event(KeyAction::Up, it->first, it->second, none, {}));
  }
  return events;
}

Result<Json> done(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(std::string answer, ctx.param<std::string>("answer"));
  Json out = Json::object();
  out["answer"] = std::move(answer);
  out["done"] = true;
  return out;
}

Result<Json> send_keys(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string keys, ctx.param<std::string>("keys"));
  if (auto refusal = combo_refusal(keys)) return err(ErrorKind::InvalidArgument, *refusal);
  Engine& engine = ctx.engine();
  // After a failure only the keys that went down are released: one left
  // down for the page would turn every later key into a combination with it.
  std::optional<EngineError> failed;
  std::vector<std::string> down;
  for (const InputEvent& event : key_combo_events(keys)) {
    const auto* key = event.get_if<InputEvent::Key>();
    const bool release = key && key->kind == KeyAction::Up;
    if (failed && !(release && std::find(down.begin(), down.end(), key->key) != down.end()))
      continue;
    Status sent = engine.dispatch_input(tab, event);
    if (!sent.ok() && !failed) failed = std::move(sent).error();
    if (sent.ok() && key && key->kind == KeyAction::Down) down.push_back(key->key);
  }
  if (failed) return std::move(*failed);
  Json out = Json::object();
  out["keys"] = std::move(keys);
  out["ok"] = true;
  return out;
}

Result<Json> export_replay(const ToolCtx& ctx) {
  Json out = Json::object();
  out["script"] = ctx.kernel().export_replay();
  return out;
}

}  // namespace quillet::misc
