/*
 * Checks the tables that relate key names, typed characters, physical keys and numeric key codes.
 * The functions under test take plain strings, apart from typed_text, which takes a whole key
 * event and decides from its modifiers what text the press enters.
 */
#include "engine/keys.h"

#include <string>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(Keys, KeyNamesAreNamedKeysOrOneCharacter) {
  struct Case {
    std::string name;
    bool known;
  };
  // A name counts by code points, not bytes: the four-byte emoji is one character and passes,
  // while "ab" fails. Named keys are case-sensitive, control characters such as newline and 0x7F
  // are refused, and so is a combination like "Control+b".
  const Case cases[] = {
      {"Enter", true},
      {"Tab", true},
      {"ArrowDown", true},
      {"F12", true},
      {"Control", true},
      {"a", true},
      {"Z", true},
      {" ", true},
      {"+", true},
      {"\xC3\xA9", true},          // é: one code point in two bytes
      {"\xE4\xB8\xAD", true},      // 中
      {"\xF0\x9F\x98\x80", true},  // an emoji: four bytes
      {"", false},
      {"Control+b", false},
      {"Ctrl", false},
      {"enter", false},
      {"ab", false},
      {"F13", false},
      {"\n", false},
      {"\x7F", false},
      {"\xC3", false},  // cut UTF-8
      {"\xC3\xA9x", false},
      {"e\xCC\x81", false},  // e + combining accent: two code points
  };
  for (const auto& c : cases) EXPECT_EQ(keys::is_key_name(c.name), c.known) << c.name;
}

TEST(Keys, ShiftGivesTheUpperSignOfAUsKeyboard) {
  const std::pair<std::string, std::string> cases[] = {
      {"a", "A"},         {"A", "A"}, {"1", "!"},   {"0", ")"},
      {"-", "_"},         {"/", "?"}, {"'", "\""},  {"\xC3\xA9", "\xC3\x89"},  // é -> É
      {"Enter", "Enter"}, {"!", "!"}, {"ab", "ab"},
  };
  // A character without a shifted form, a named key and a text of several characters come back
  // unchanged.
  for (const auto& [key, upper] : cases) EXPECT_EQ(keys::shifted(key), upper) << key;
}

TEST(Keys, CharactersMapToThePhysicalKeyAndItsKeyCode) {
  struct Case {
    std::string key;
    std::string code;
    std::uint32_t virtual_code;
  };
  // Both signs of one physical key share its code: "7" and "&" give Digit7 and 55, "b" and "B"
  // give KeyB and 66. An input that maps to no key yields an empty code and 0, not an error.
  const Case cases[] = {
      {"b", "KeyB", 66},
      {"B", "KeyB", 66},
      {"7", "Digit7", 55},
      {"&", "Digit7", 55},
      {" ", "Space", 32},
      {"?", "Slash", 191},
      {"Enter", "Enter", 13},
      {"Control", "ControlLeft", 17},
      {"ArrowLeft", "ArrowLeft", 37},
      {"F5", "F5", 116},
      {"\xC3\xA9", "", 0},
      {"Control+b", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keys::dom_code(c.key), c.code) << c.key;
    EXPECT_EQ(keys::virtual_key_code(c.key), c.virtual_code) << c.key;
  }
}

TEST(Keys, ShortcutsTypeNothingAndShiftTypesTheUpperSign) {
  struct Case {
    Modifiers modifiers;
    std::string text;
    std::string typed;
  };
  // Ctrl, alt or meta suppresses the text, even when shift is held too; shift alone turns "2" into
  // "@".
  const Case cases[] = {
      {{}, "a", "a"},
      {{.shift = true}, "a", "A"},
      {{.shift = true}, "2", "@"},
      {{.ctrl = true}, "b", ""},
      {{.alt = true}, "b", ""},
      {{.meta = true}, "b", ""},
      {{.ctrl = true, .shift = true}, "b", ""},
      {{.shift = true}, "", ""},
      // Several characters are the caller's text, typed as given.
      {{.shift = true}, "hi", "hi"},
  };
  for (const auto& c : cases) {
    InputEvent::Key key{KeyAction::Press, c.text, c.text, c.modifiers, c.text};
    EXPECT_EQ(keys::typed_text(key), c.typed) << c.text;
  }
}

}  // namespace
}  // namespace quillet
