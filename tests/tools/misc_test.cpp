#include "tools/misc.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <algorithm>

#include "json/json.h"
#include "tools/tool_fixture.h"

namespace quillet {
namespace {

using testing::expect_error;
using testing::ToolsTest;

using testing::kLogin;

// One key event as "Kind key/code [flags] text" with flags in the order
// alt ctrl shift meta, so a sequence reads as one line.
std::string describe(const InputEvent& event) {
  const InputEvent::Key* k = event.get_if<InputEvent::Key>();
  if (!k) return "not a key";
  std::string flags;
  if (k->modifiers.alt) flags += "A";
  if (k->modifiers.ctrl) flags += "C";
  if (k->modifiers.shift) flags += "S";
  if (k->modifiers.meta) flags += "M";
  std::string out = std::string(to_string(k->kind)) + " " + k->key;
  if (k->code != k->key) out += "/" + k->code;
  return out + " [" + flags + "] '" + k->text + "'";
}

std::string describe(const std::vector<InputEvent>& events) {
  std::string out;
  for (const InputEvent& e : events) out += describe(e) + "; ";
  return out;
}

TEST(KeyCombos, EventSequences) {
  struct Row {
    const char* keys;
    const char* events;
  };
  const Row rows[] = {
      {"Ctrl+a",
       "Down Control/ControlLeft [] ''; Down a [C] ''; Press a [C] 'a'; Up a [C] ''; "
       "Up Control/ControlLeft [] ''; "},
      {"Shift+Enter",
       "Down Shift/ShiftLeft [] ''; Down Enter [S] ''; Press Enter [S] ''; Up Enter [S] ''; "
       "Up Shift/ShiftLeft [] ''; "},
      {"Enter", "Down Enter [] ''; Press Enter [] ''; Up Enter [] ''; "},
      {"Meta+Shift+Alt+x",
       "Down Alt/AltLeft [] ''; Down Meta/MetaLeft [] ''; Down Shift/ShiftLeft [] ''; "
       "Down x [ASM] ''; Press x [ASM] 'x'; Up x [ASM] ''; Up Shift/ShiftLeft [] ''; "
       "Up Meta/MetaLeft [] ''; Up Alt/AltLeft [] ''; "},
      // Lower-case "control" is no modifier word.
      {"control+a", "Down a [] ''; Press a [] 'a'; Up a [] ''; "},
      {"a+Ctrl", "Down Ctrl [] ''; Press Ctrl [] ''; Up Ctrl [] ''; "},
      // A "+" alone or after the last separator is the plus key itself.
      {"Ctrl++",
       "Down Control/ControlLeft [] ''; Down + [C] ''; Press + [C] '+'; Up + [C] ''; "
       "Up Control/ControlLeft [] ''; "},
      {"Shift++",
       "Down Shift/ShiftLeft [] ''; Down + [S] ''; Press + [S] '+'; Up + [S] ''; "
       "Up Shift/ShiftLeft [] ''; "},
      {"Control+Alt++",
       "Down Alt/AltLeft [] ''; Down Control/ControlLeft [] ''; Down + [AC] ''; "
       "Press + [AC] '+'; Up + [AC] ''; Up Control/ControlLeft [] ''; Up Alt/AltLeft [] ''; "},
      {"+",
       "Down Shift/ShiftLeft [] ''; Down + [S] ''; Press + [S] '+'; Up + [S] ''; "
       "Up Shift/ShiftLeft [] ''; "},
      {"++", "Down + [] ''; Press + [] '+'; Up + [] ''; "},
      {"Control+=",
       "Down Control/ControlLeft [] ''; Down = [C] ''; Press = [C] '='; Up = [C] ''; "
       "Up Control/ControlLeft [] ''; "},
      // A "+" at the end of a word is a separator before an empty main key.
      {"Ctrl+",
       "Down Control/ControlLeft [] ''; Down  [C] ''; Press  [C] ''; Up  [C] ''; "
       "Up Control/ControlLeft [] ''; "},
      {"", "Down  [] ''; Press  [] ''; Up  [] ''; "},
      {"Shift+é",
       "Down Shift/ShiftLeft [] ''; Down é [S] ''; Press é [S] 'é'; Up é [S] ''; "
       "Up Shift/ShiftLeft [] ''; "},
      {"Shift+ ",
       "Down Shift/ShiftLeft [] ''; Down   [S] ''; Press   [S] ''; Up   [S] ''; "
       "Up Shift/ShiftLeft [] ''; "},
      {"Alt+Alt+q",
       "Down Alt/AltLeft [] ''; Down q [A] ''; Press q [A] 'q'; Up q [A] ''; Up Alt/AltLeft [] "
       "''; "},
      {"Option+Command+Super+z",
       "Down Alt/AltLeft [] ''; Down Meta/MetaLeft [] ''; Down z [AM] ''; "
       "Press z [AM] 'z'; Up z [AM] ''; Up Meta/MetaLeft [] ''; Up Alt/AltLeft [] ''; "},
      // A capital or an upper sign alone is typed with Shift, as a keyboard
      // does; written with a modifier it is the shortcut as written.
      {"?",
       "Down Shift/ShiftLeft [] ''; Down ? [S] ''; Press ? [S] '?'; Up ? [S] ''; "
       "Up Shift/ShiftLeft [] ''; "},
      {"A",
       "Down Shift/ShiftLeft [] ''; Down A [S] ''; Press A [S] 'A'; Up A [S] ''; "
       "Up Shift/ShiftLeft [] ''; "},
      {"Ctrl+A",
       "Down Control/ControlLeft [] ''; Down A [C] ''; Press A [C] 'A'; Up A [C] ''; "
       "Up Control/ControlLeft [] ''; "},
      {"é", "Down é [] ''; Press é [] 'é'; Up é [] ''; "},
      // Unknown words, capitals and blanks are ignored.
      {"ALT+Opt+ Ctrl+cmd+7", "Down 7 [] ''; Press 7 [] '7'; Up 7 [] ''; "},
      {"ctrl+shift+alt+meta+Cmd+Control+/",
       "Down Alt/AltLeft [] ''; Down Control/ControlLeft [] ''; Down Meta/MetaLeft [] ''; "
       "Down Shift/ShiftLeft [] ''; Down / [ACSM] ''; Press / [ACSM] '/'; Up / [ACSM] ''; "
       "Up Shift/ShiftLeft [] ''; Up Meta/MetaLeft [] ''; Up Control/ControlLeft [] ''; Up "
       "Alt/AltLeft [] ''; "},
  };
  for (const Row& row : rows)
    EXPECT_EQ(describe(misc::key_combo_events(row.keys)), row.events) << row.keys;
}

TEST(KeyCombos, PressTextOfTheMainKey) {
  struct Row {
    const char* key;
    const char* text;
  };
  const Row rows[] = {
      {"a", "a"},
      {"Z", "Z"},
      {"5", "5"},
      {"~", "~"},
      {"!", "!"},
      {"é", "é"},
      {"日", "日"},
      {"٣", "٣"},
      {"Ⅻ", "Ⅻ"},
      {"½", "½"},
      {"\t", ""},
      {" ", ""},
      {"Tab", ""},
      {"\x7f", ""},
      {"\xc3", ""},
      {"ab", ""},
      // Symbols type too: an emoji or a currency sign was sent without its
      // text, answered as sent with nothing typed. Blanks, format characters
      // and a code point with no character do not.
      {"€", "€"},
      {"😀", "😀"},
      {"❤", "❤"},
      {"→", "→"},
      {"\u0301", "\u0301"},
      {"\u00a0", ""},
      {"\u200d", ""},
      {"\U000e0001", ""},
      {"\U0010fffd", "\U0010fffd"},
  };
  for (const Row& row : rows) {
    const std::vector<InputEvent> events = misc::key_combo_events(row.key);
    const auto press = std::find_if(events.begin(), events.end(), [](const InputEvent& e) {
      const auto* key = e.get_if<InputEvent::Key>();
      return key && key->kind == KeyAction::Press;
    });
    ASSERT_NE(press, events.end()) << row.key;
    EXPECT_EQ(press->get_if<InputEvent::Key>()->text, row.text) << row.key;
  }
}

TEST_F(ToolsTest, SendKeysDispatchesTheSequence) {
  open(kLogin);
  Result<Json> r = call("send_keys", {{"keys", "Ctrl+a"}});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(json::write(r.value()), R"({"keys":"Ctrl+a","ok":true})");
  EXPECT_EQ(describe(engine().inputs()), describe(misc::key_combo_events("Ctrl+a")));
  EXPECT_EQ(engine().inputs().size(), 5u);
}

// A text whose words do not all name keys is refused before any key goes
// out: an unknown modifier was dropped ("CTRL+A" typed an A over the
// selection) and an unknown main key went out as a key with no value.
TEST_F(ToolsTest, SendKeysRefusesWhatNamesNoKey) {
  open(kLogin);
  struct Row {
    const char* keys;
    const char* message;
  };
  const Row rows[] = {
      {"CTRL+A",
       "unknown modifier 'CTRL' in 'CTRL+A' (Ctrl, Alt, Shift or Meta, as written "
       "here): nothing was sent"},
      {"a+b",
       "unknown modifier 'a' in 'a+b' (Ctrl, Alt, Shift or Meta, as written here): "
       "nothing was sent"},
      {" Ctrl+c",
       "unknown modifier ' Ctrl' in ' Ctrl+c' (Ctrl, Alt, Shift or Meta, as written "
       "here): nothing was sent"},
      {"Esc",
       "unknown key 'Esc' in 'Esc' (the key named 'Escape'? a key name such as Escape, Enter or "
       "ArrowDown, or a single character): nothing was sent"},
      {"Ctrl+space",
       "unknown key 'space' in 'Ctrl+space' (the key named ' '? a key name such as Escape, Enter "
       "or ArrowDown, or a single character): nothing was sent"},
      {"Tab,Tab",
       "unknown key 'Tab,Tab' in 'Tab,Tab' (a key name such as Escape, Enter or "
       "ArrowDown, or a single character): nothing was sent"},
      {"",
       "unknown key '' in '' (a key name such as Escape, Enter or ArrowDown, or a single "
       "character): nothing was sent"},
      {"Ctrl+",
       "unknown key '' in 'Ctrl+' (a key name such as Escape, Enter or ArrowDown, or "
       "a single character): nothing was sent"},
  };
  for (const Row& row : rows) {
    expect_error(call("send_keys", {{"keys", row.keys}}), ErrorKind::InvalidArgument, row.message);
  }
  EXPECT_TRUE(engine().inputs().empty());
  // Named keys, characters and the plus key itself go out.
  for (const char* keys : {"Escape", "Shift+Tab", "Control++", "+", "Meta+Shift+Alt+x"})
    ASSERT_TRUE(call("send_keys", {{"keys", keys}}).ok()) << keys;
}

TEST_F(ToolsTest, SendKeysReleasesWhatWentDownAfterARefusedEvent) {
  open(kLogin);
  engine().fail_dispatch_at = 2;
  expect_error(call("send_keys", {{"keys", "Ctrl+Shift+a"}}), ErrorKind::Input, "input refused");
  // Nothing but releases follows the refused key-down: the keys that went
  // down are let go, so that none stays down for the page.
  EXPECT_EQ(describe(engine().inputs()),
            "Down Control/ControlLeft [] ''; Down Shift/ShiftLeft [] ''; Down a [CS] ''; "
            "Up Shift/ShiftLeft [] ''; Up Control/ControlLeft [] ''; ");
}

TEST_F(ToolsTest, SendKeysErrors) {
  expect_error(call("send_keys"), ErrorKind::InvalidArgument, "missing required param 'keys'");
  EXPECT_EQ(engine().new_tab_calls.load(), 1);  // the tab is picked first
  expect_error(call("send_keys", {{"keys", 5}}), ErrorKind::InvalidArgument,
               "param 'keys': invalid type: integer `5`, expected a string");
  expect_error(call("send_keys", {{"tab", 2.5}}), ErrorKind::InvalidArgument,
               "param 'tab': invalid type: floating point `2.5`, expected u32");
  EXPECT_TRUE(engine().inputs().empty());
  // The in-memory engine looks the tab up only for the press: the downs went
  // out, and after the refused press the ups were tried.
  expect_error(call("send_keys", {{"tab", 42}, {"keys", "Shift+a"}}), ErrorKind::TabNotFound,
               "tab TabId(42) not found");
  EXPECT_EQ(describe(engine().inputs()),
            "Down Shift/ShiftLeft [] ''; Down a [S] ''; Press a [S] 'a'; Up a [S] ''; "
            "Up Shift/ShiftLeft [] ''; ");
}

TEST_F(ToolsTest, DoneEchoesTheAnswerAndTouchesNoTab) {
  Result<Json> r = call("done", {{"answer", "Store A at $199."}, {"tab", 7}});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(json::write(r.value()), R"({"answer":"Store A at $199.","done":true})");
  EXPECT_EQ(engine().new_tab_calls.load(), 0);
  EXPECT_TRUE(engine().list_tabs().empty());
  expect_error(call("done"), ErrorKind::InvalidArgument, "missing required param 'answer'");
  expect_error(call("done", {{"answer", nullptr}}), ErrorKind::InvalidArgument,
               "param 'answer': invalid type: null, expected a string");
  // Nothing stops: later calls work as before.
  EXPECT_TRUE(call("navigate", {{"url", kLogin}}).ok());
}

TEST_F(ToolsTest, ExportReplayRepeatsTheSuccessfulCalls) {
  const std::string head = "import quillet as zq\nb = zq.Quillet()\nb.init()\n\n";
  const std::string tail = "\nb.shutdown()\n";
  Result<Json> empty = call("export_replay", {{"tab", "ignored"}});
  ASSERT_TRUE(empty.ok()) << empty.error().message;
  EXPECT_EQ(json::write(empty.value()), json::write(Json{{"script", head + tail}}));
  EXPECT_TRUE(engine().list_tabs().empty());

  ASSERT_TRUE(call("navigate", {{"url", kLogin}}).ok());
  // A failed call makes no line.
  ASSERT_FALSE(call("click", {{"id", "z"}}).ok());
  Result<Json> r = call("export_replay");
  ASSERT_TRUE(r.ok());
  // The script holds what was recorded before this call: the first export
  // and the navigation.
  const std::string lines =
      "b.tool_call(\"export_replay\", {\"tab\":\"ignored\"})\n"
      "b.tool_call(\"navigate\", {\"url\":\"https://example.com/login\"})\n";
  EXPECT_EQ(r.value()["script"], head + lines + tail);
  EXPECT_EQ(call("export_replay").value()["script"],
            head + lines + "b.tool_call(\"export_replay\", {})\n" + tail);
}

}  // namespace
}  // namespace quillet
