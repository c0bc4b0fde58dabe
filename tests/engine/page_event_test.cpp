/*
 * Checks that each page event reports the right kind and turns into the right JSON. An event is
 * built from one of its variants, serialize_value makes a Json value of it, and json::write turns
 * that into text. The "type" entry in the object tells a reader which variant it was. Unlike input
 * events, the fields sit flat beside the type, and keys come out in alphabetical order, so "type"
 * has no fixed position.
 */
#include "engine/page_event.h"

#include <gtest/gtest.h>

#include "json/json.h"

namespace quillet {
namespace {

TEST(PageEvent, EveryKindWritesItsTypeAndFieldsWithSortedKeys) {
  struct Case {
    PageEvent event;
    PageEventKind kind;
    std::string text;
  };
  // The numbers cover the edges: status 0 is written as 0 and not left out, 65535 and 4294967295
  // are the largest 16-bit and 32-bit unsigned values. An empty message is kept as "", and
  // DomChanged, which has no fields, writes only its type.
  const Case cases[] = {
      {PageEvent::NavigationStarted{"https://a.test/"}, PageEventKind::NavigationStarted,
       R"({"type":"navigation_started","url":"https://a.test/"})"},
      {PageEvent::NavigationCompleted{"https://a.test/", 200}, PageEventKind::NavigationCompleted,
       R"({"status":200,"type":"navigation_completed","url":"https://a.test/"})"},
      {PageEvent::NavigationCompleted{"u", 0}, PageEventKind::NavigationCompleted,
       R"({"status":0,"type":"navigation_completed","url":"u"})"},
      {PageEvent::Loaded{"u"}, PageEventKind::Loaded, R"({"type":"loaded","url":"u"})"},
      {PageEvent::TitleChanged{"Home"}, PageEventKind::TitleChanged,
       R"({"title":"Home","type":"title_changed"})"},
      {PageEvent::DomChanged{}, PageEventKind::DomChanged, R"({"type":"dom_changed"})"},
      {PageEvent::Console{ConsoleLevel::Info, "hi"}, PageEventKind::Console,
       R"({"level":"info","message":"hi","type":"console"})"},
      {PageEvent::Console{ConsoleLevel::Warning, ""}, PageEventKind::Console,
       R"({"level":"warning","message":"","type":"console"})"},
      {PageEvent::Request{"u", "POST"}, PageEventKind::Request,
       R"({"method":"POST","type":"request","url":"u"})"},
      {PageEvent::Response{"u", 65535}, PageEventKind::Response,
       R"({"status":65535,"type":"response","url":"u"})"},
      {PageEvent::TabOpened{7}, PageEventKind::TabOpened, R"({"tab":7,"type":"tab_opened"})"},
      {PageEvent::TabClosed{4294967295u}, PageEventKind::TabClosed,
       R"({"tab":4294967295,"type":"tab_closed"})"},
      {PageEvent::Download{"f.zip"}, PageEventKind::Download,
       R"({"type":"download","url":"f.zip"})"},
      {PageEvent::Dialog{"Sure?", "confirm"}, PageEventKind::Dialog,
       R"({"kind":"confirm","message":"Sure?","type":"dialog"})"},
      {PageEvent::Error{"boom"}, PageEventKind::Error, R"({"message":"boom","type":"error"})"},
  };
  // The kind is checked separately from the text, because kind() and the "type" string are two
  // answers about the same variant and must agree.
  for (const auto& c : cases) {
    EXPECT_EQ(c.event.kind(), c.kind) << c.text;
    EXPECT_EQ(json::write(c.event.serialize_value()), c.text);
  }
}

TEST(PageEvent, NumbersAreIntegersNotFloats) {
  // Looks at the Json value before it is written, where an integer and a float are still distinct
  // types.
  Json v = PageEvent(PageEvent::NavigationCompleted{"u", 404}).serialize_value();
  EXPECT_TRUE(v["status"].is_number_integer());
  v = PageEvent(PageEvent::TabOpened{3}).serialize_value();
  EXPECT_TRUE(v["tab"].is_number_integer());
}

TEST(PageEvent, ConsoleLevelsHaveTheirNames) {
  const std::pair<ConsoleLevel, std::string> cases[] = {
      {ConsoleLevel::Log, "log"},     {ConsoleLevel::Warning, "warning"},
      {ConsoleLevel::Error, "error"}, {ConsoleLevel::Debug, "debug"},
      {ConsoleLevel::Info, "info"},
  };
  for (const auto& [level, name] : cases) {
    EXPECT_EQ(PageEvent(PageEvent::Console{level, "m"}).serialize_value()["level"], name);
  }
}

TEST(PageEvent, TextsAreEscapedByTheWriter) {
  PageEvent ev = PageEvent::Error{"a\"b\\c\n\x01/é"};
  EXPECT_EQ(json::write(ev.serialize_value()),
            "{\"message\":\"a\\\"b\\\\c\\n\\u0001/é\",\"type\":\"error\"}");
}

TEST(PageEvent, CopiesOwnTheirTexts) {
  PageEvent a = PageEvent::Console{ConsoleLevel::Log, "first"};
  PageEvent b = a;
  // Changes the original after the copy was made; if both shared one text, b would now read
  // "changed".
  std::get<PageEvent::Console>(a.data).message = "changed";
  // Asserts before the pointer is used, since get_if gives null when the event holds another
  // variant, as the Loaded query below shows.
  ASSERT_NE(b.get_if<PageEvent::Console>(), nullptr);
  EXPECT_EQ(b.get_if<PageEvent::Console>()->message, "first");
  EXPECT_EQ(b.get_if<PageEvent::Loaded>(), nullptr);
}

}  // namespace
}  // namespace quillet
