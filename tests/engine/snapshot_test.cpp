/*
 * Pins how snapshot records are written out and how they are built from the JSON text a page
 * extraction returns. Writing has two forms: serialize fills a string with fields in a fixed
 * order, while serialize_value builds a Json whose keys come out sorted, so the exact strings
 * below fail when a field is renamed, moved or added. Reading goes through Snapshot::from_extract
 * for the whole result and SnapshotElement::from_extract for a single element; mistyped members
 * fall back to defaults, and errors are kept for results that are no string or no JSON. The
 * fixtures return new objects on each call, so a test may change what it gets.
 */
#include "engine/snapshot.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "json/json.h"

namespace quillet {
namespace {

template <class T>
std::string text_of(const T& record) {
  // Starts from an empty string because serialize writes into a string the caller owns; the result
  // is then the text of this one record.
  std::string out;
  record.serialize(out);
  return out;
}

// An element with every optional field absent.
SnapshotElement bare_element() {
  // visible is left unset here, yet the expected strings further down show true, so they also pin
  // that member's default.
  SnapshotElement e;
  e.id = U'a';
  e.tag = "button";
  e.rect = {1, 2, 3, 4};
  return e;
}

// A snapshot that fills every field, with non-empty lists at every level.
Snapshot full_snapshot() {
  SnapshotElement e;
  e.id = U'b';
  e.tag = "INPUT";
  e.role = "textbox";
  e.text = "Name";
  e.href = "https://x.test/";
  // Mixes whole, fractional and zero sizes, so the number format is exercised: 10 must be written
  // as 10.0 and 30.5 as it stands.
  e.rect = {10, 20, 30.5, 0};
  e.refs = {{ElementRefKind::Snapshot, "b"}, {ElementRefKind::Css, "#n"}};
  // Two pairs in an unordered map have no fixed order in the text form. A test that compares exact
  // text has to cut this down to one pair first.
  e.attrs = {{"placeholder", "Your name"}, {"name", "n"}};
  e.value = "Ann";
  e.input_type = "text";
  // A present false, unlike an absent value: it must be written as false, where bare_element gives
  // null.
  e.checked = false;
  e.selectable_options = std::vector<std::string>{"x", "y"};
  e.selected_option = "y";
  e.visible = false;

  SnapshotFrame f;
  f.url = "https://f.test/";
  f.name = "ad";
  // Frames hold elements of the same type as the page does, so this nested one checks that the
  // frame's own list is written too.
  f.interactive = {bare_element()};
  f.text = "frame text";
  f.cross_origin = true;
  f.total = 3;
  f.truncated = true;

  Snapshot s;
  s.title = "T";
  s.url = "https://x.test/";
  s.viewport.width = 800;
  s.viewport.height = 600;
  s.viewport.device_scale_factor = 2;
  s.interactive = {e, bare_element()};
  s.frames = {f};
  // Larger than 32 bits can hold, so a narrowed timestamp would show up in the written text.
  s.timestamp_ms = 1700000000123;
  // Positional: total, truncated, viewport_h, scroll_h, scroll_y, stale. The three middle numbers
  // differ (600, 2400, 120), so swapped fields cannot go unnoticed.
  s.meta = {5, true, 600, 2400, 120, false};
  return s;
}

TEST(Rect, WritesBothFormsWithWholeNumbersAsDoubles) {
  Rect r{10, 20, 30.5, 0};
  EXPECT_EQ(text_of(r), R"({"x":10.0,"y":20.0,"width":30.5,"height":0.0})");
  EXPECT_EQ(json::write(r.serialize_value()), R"({"height":0.0,"width":30.5,"x":10.0,"y":20.0})");
  // JSON has no spelling for NaN or infinity, so both forms must give null for them and leave the
  // finite members as they were.
  r.width = std::numeric_limits<double>::quiet_NaN();
  r.x = -std::numeric_limits<double>::infinity();
  EXPECT_EQ(text_of(r), R"({"x":null,"y":20.0,"width":null,"height":0.0})");
  EXPECT_EQ(json::write(r.serialize_value()), R"({"height":0.0,"width":null,"x":null,"y":20.0})");
}

TEST(ElementRef, WritesKindAsCapitalisedName) {
  const std::pair<ElementRefKind, std::string> cases[] = {
      {ElementRefKind::Css, "Css"},   {ElementRefKind::Xpath, "Xpath"},
      {ElementRefKind::Text, "Text"}, {ElementRefKind::Snapshot, "Snapshot"},
      {ElementRefKind::Role, "Role"},
  };
  for (const auto& [kind, name] : cases) {
    // In this ordinary literal \" is a bare quote, while in the raw literal below the backslash is
    // part of the expected text. The pair therefore checks that the writer escapes quotes inside a
    // value.
    ElementRef ref{kind, "//a[@x=\"1\"]"};
    const std::string expected = R"({"kind":")" + name + R"(","value":"//a[@x=\"1\"]"})";
    EXPECT_EQ(text_of(ref), expected);
    // One expected string serves both forms here, because kind sorts before value and the fixed
    // order is already the sorted one.
    EXPECT_EQ(json::write(ref.serialize_value()), expected);
    EXPECT_EQ(serialize_value(kind), Json(name));
  }
}

TEST(ElementRef, DebugFormQuotesAndEscapesTheValue) {
  EXPECT_EQ((ElementRef{ElementRefKind::Snapshot, "q"}).debug(),
            R"(ElementRef { kind: Snapshot, value: "q" })");
  EXPECT_EQ((ElementRef{ElementRefKind::Css, "a[title=\"x\"]\\"}).debug(),
            R"(ElementRef { kind: Css, value: "a[title=\"x\"]\\" })");
  EXPECT_EQ((ElementRef{ElementRefKind::Role, ""}).debug(),
            R"(ElementRef { kind: Role, value: "" })");
}

TEST(SnapshotElement, AbsentOptionalsAreWrittenAsNullInBothForms) {
  // Absent optionals are written as null and not left out, so the set of keys is the same for
  // every element. Lists and maps differ: when empty they are written as [] and {}.
  const SnapshotElement e = bare_element();
  EXPECT_EQ(
      text_of(e),
      R"({"id":"a","tag":"button","role":null,"text":null,"href":null,)"
      R"("rect":{"x":1.0,"y":2.0,"width":3.0,"height":4.0},"refs":[],"attrs":{},"value":null,)"
      R"("input_type":null,"checked":null,"selectable_options":null,"selected_option":null,"visible":true})");
  EXPECT_EQ(
      json::write(e.serialize_value()),
      R"({"attrs":{},"checked":null,"href":null,"id":"a","input_type":null,)"
      R"("rect":{"height":4.0,"width":3.0,"x":1.0,"y":2.0},"refs":[],"role":null,"selectable_options":null,)"
      R"("selected_option":null,"tag":"button","text":null,"value":null,"visible":true})");
}

TEST(SnapshotElement, MultiByteIdIsWrittenWhole) {
  SnapshotElement e = bare_element();
  // The id is one code point, not a byte. This one takes two bytes in UTF-8 and the next takes
  // four, so a writer that narrowed the id to a char would fail on both.
  e.id = U'\u00e9';
  EXPECT_EQ(e.id_text(), "\u00e9");
  e.id = U'\U0001F600';
  EXPECT_EQ(e.serialize_value()["id"], "\U0001F600");
  // A value that is no Unicode scalar still writes valid UTF-8.
  e.id = static_cast<char32_t>(0xD800);
  EXPECT_EQ(e.id_text(), "\uFFFD");
}

// A role reference names what the accessibility tree names: the role
// attribute where there is one, else the role the browser gives the tag.
TEST(SnapshotElement, HasTheRoleOfItsAttributeOrElseOfItsTag) {
  // Empty braces in the table mean the attribute is absent, which is not the same as an empty
  // text.
  struct Case {
    const char* tag;
    std::optional<std::string> role;
    std::optional<std::string> type;
    std::optional<std::string> href;
    const char* wanted;
    bool has;
  };
  // Roles match as whole words without regard to case: BUTTON matches button, but buttons does
  // not. Some tags depend on more than their name: a link needs an href, and an input goes by its
  // type, with textbox when it has none. The last two rows show that a tag without a role matches
  // neither its own tag name nor an empty wanted text.
  const Case cases[] = {
      {"div", "button", {}, {}, "BUTTON", true},
      {"div", "button", {}, {}, "buttons", false},
      {"button", {}, {}, {}, "button", true},
      {"BUTTON", {}, {}, {}, "Button", true},
      // The attribute decides where there is one.
      {"button", "tab", {}, {}, "button", false},
      {"button", "tab", {}, {}, "tab", true},
      {"a", {}, {}, "/x", "link", true},
      {"a", {}, {}, {}, "link", false},
      {"input", {}, {}, {}, "textbox", true},
      {"input", {}, "email", {}, "textbox", true},
      {"input", {}, "checkbox", {}, "checkbox", true},
      {"input", {}, "radio", {}, "radio", true},
      {"input", {}, "submit", {}, "button", true},
      {"input", {}, "search", {}, "searchbox", true},
      {"input", {}, "range", {}, "slider", true},
      {"input", {}, "number", {}, "spinbutton", true},
      {"input", {}, "file", {}, "textbox", false},
      {"textarea", {}, {}, {}, "textbox", true},
      {"select", {}, {}, {}, "combobox", true},
      {"label", {}, {}, {}, "label", false},
      {"span", {}, {}, {}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " " + c.wanted);
    // A new element for each row, so nothing set by an earlier row can influence has_role; the
    // members not assigned below keep their defaults.
    SnapshotElement el;
    el.tag = c.tag;
    el.role = c.role;
    el.input_type = c.type;
    el.href = c.href;
    EXPECT_EQ(el.has_role(c.wanted), c.has);
  }
}

TEST(Snapshot, EmptySnapshotWritesEmptyListsAndViewport) {
  // Sets the viewport alone, so the other values in the expected text are the defaults. The lists
  // must appear as [] and the counters as 0, never as null or missing keys.
  Snapshot s;
  s.viewport.width = 1280;
  s.viewport.height = 720;
  s.viewport.device_scale_factor = 1;
  EXPECT_EQ(
      text_of(s),
      R"({"title":"","url":"","viewport":{"width":1280,"height":720,"device_scale_factor":1.0},)"
      R"("interactive":[],"frames":[],"timestamp_ms":0,)"
      R"("meta":{"total":0,"truncated":false,"viewport_h":0,"scroll_h":0,"scroll_y":0,"stale":false}})");
  EXPECT_EQ(
      json::write(s.serialize_value()),
      R"({"frames":[],"interactive":[],)"
      R"("meta":{"scroll_h":0,"scroll_y":0,"stale":false,"total":0,"truncated":false,"viewport_h":0},)"
      R"("timestamp_ms":0,"title":"","url":"","viewport":{"device_scale_factor":1.0,"height":720,"width":1280}})");
}

TEST(Snapshot, FullSnapshotTextFormKeepsFieldOrder) {
  Snapshot s = full_snapshot();
  // Drops the second, bare element to keep the expected text short; the same bare element is still
  // covered inside the frame.
  s.interactive.resize(1);
  s.interactive[0].attrs = {{"name", "n"}};  // one pair: the map's order cannot matter
  EXPECT_EQ(
      text_of(s),
      R"({"title":"T","url":"https://x.test/","viewport":{"width":800,"height":600,"device_scale_factor":2.0},)"
      R"("interactive":[{"id":"b","tag":"INPUT","role":"textbox","text":"Name","href":"https://x.test/",)"
      R"("rect":{"x":10.0,"y":20.0,"width":30.5,"height":0.0},)"
      R"("refs":[{"kind":"Snapshot","value":"b"},{"kind":"Css","value":"#n"}],"attrs":{"name":"n"},)"
      R"("value":"Ann","input_type":"text","checked":false,"selectable_options":["x","y"],)"
      R"("selected_option":"y","visible":false}],)"
      R"("frames":[{"url":"https://f.test/","name":"ad","interactive":[{"id":"a","tag":"button","role":null,)"
      R"("text":null,"href":null,"rect":{"x":1.0,"y":2.0,"width":3.0,"height":4.0},"refs":[],"attrs":{},)"
      R"("value":null,"input_type":null,"checked":null,"selectable_options":null,"selected_option":null,)"
      R"("visible":true}],"text":"frame text","cross_origin":true,"total":3,"truncated":true}],)"
      R"("timestamp_ms":1700000000123,)"
      R"("meta":{"total":5,"truncated":true,"viewport_h":600,"scroll_h":2400,"scroll_y":120,"stale":false}})");
}

TEST(Snapshot, FrameWithoutTextWritesNull) {
  // text is the one member of a frame that can be absent. The url and name are plain strings and
  // so come out as empty texts instead of null.
  SnapshotFrame f;
  EXPECT_EQ(
      text_of(f),
      R"({"url":"","name":"","interactive":[],"text":null,"cross_origin":false,"total":0,"truncated":false})");
  EXPECT_EQ(
      json::write(f.serialize_value()),
      R"({"cross_origin":false,"interactive":[],"name":"","text":null,"total":0,"truncated":false,"url":""})");
}

TEST(Snapshot, BothFormsHoldTheSameValue) {
  const Snapshot s = full_snapshot();
  std::string text;
  s.serialize(text);
  // Parsing the text form makes the two forms comparable: equality of Json objects ignores key
  // order, so the fixed order of one and the sorted order of the other no longer matter. This also
  // lets the test keep both attrs pairs.
  auto parsed = json::parse(text);
  // Stops the test on a parse failure, since the next line dereferences the result.
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  EXPECT_EQ(*parsed, s.serialize_value());
  // The value form sorts attrs by name whatever the map's order.
  EXPECT_EQ(json::write(s.serialize_value()["interactive"][0]["attrs"]),
            R"({"name":"n","placeholder":"Your name"})");
}

TEST(Snapshot, CopiesAreDeep) {
  const Snapshot original = full_snapshot();
  // Copies by two routes, the whole snapshot by assignment and one element by clone, then changes
  // a map, a nested list and the refs. The original must keep its values, so no container may be
  // shared between copies.
  Snapshot copy = original;
  SnapshotElement taken = original.interactive[0].clone();
  copy.interactive[0].attrs["name"] = "changed";
  copy.frames[0].interactive.clear();
  taken.refs.clear();
  EXPECT_EQ(original.interactive[0].attrs.at("name"), "n");
  EXPECT_EQ(original.frames[0].interactive.size(), 1u);
  EXPECT_EQ(original.interactive[0].refs.size(), 2u);
}

// ---- Extraction -------------------------------------------------------------------

SnapshotElement element_from(const char* json_text) {
  // ASSERT_TRUE cannot be used in a function that returns a value. A parse failure is recorded and
  // the helper goes on with a null Json, so a failed result is never dereferenced.
  auto v = json::parse(json_text);
  EXPECT_TRUE(v.ok()) << json_text;
  return SnapshotElement::from_extract(v.ok() ? *v : Json());
}

Result<SnapshotParts> parts_from(const std::string& extraction_text) {
  // The text becomes a Json string and is not parsed here. That is the shape from_extract expects:
  // a string whose content is itself JSON.
  return Snapshot::from_extract(Json(extraction_text));
}

TEST(SnapshotExtract, ReadsAFullElement) {
  // The x of 99 outside rect must have no effect, as coordinates are read from rect alone. A
  // disabled of true becomes the attribute text "true", and an empty name is still kept as an
  // attribute.
  const SnapshotElement e = element_from(
      R"({"id":"c","tag":"BUTTON","text":"Go","rect":{"x":1,"y":2,"width":3.5,"height":4},)"
      R"("disabled":true,"name":"","x":99})");
  EXPECT_EQ(e.id, U'c');
  EXPECT_EQ(e.tag, "BUTTON");
  EXPECT_EQ(e.text, "Go");
  EXPECT_EQ(e.rect, (Rect{1, 2, 3.5, 4}));
  EXPECT_EQ(e.attrs,
            (std::unordered_map<std::string, std::string>{{"disabled", "true"}, {"name", ""}}));
  // The extraction carries no refs; the reader makes this one from the element's id.
  EXPECT_EQ(e.refs, (std::vector<ElementRef>{{ElementRefKind::Snapshot, "c"}}));
  EXPECT_TRUE(e.visible);
  EXPECT_FALSE(e.checked);
  EXPECT_FALSE(e.role);
  EXPECT_FALSE(e.href);
  EXPECT_FALSE(e.value);
  EXPECT_FALSE(e.input_type);
  EXPECT_FALSE(e.selectable_options);
  EXPECT_FALSE(e.selected_option);
}

TEST(SnapshotExtract, ReadsStringFieldsAndAttributes) {
  // The placeholder, aria_label and name members are gathered into attrs under these same keys,
  // while the others here fill fields of their own and must not show up in attrs as well.
  const SnapshotElement e = element_from(
      R"({"id":"d","tag":"INPUT","role":"checkbox","href":"/h","value":"v","input_type":"checkbox",)"
      R"("checked":true,"visible":false,"placeholder":"P","aria_label":"L","name":"n",)"
      R"("selectable_options":["a"],"selected_option":"a"})");
  EXPECT_EQ(e.role, "checkbox");
  EXPECT_EQ(e.href, "/h");
  EXPECT_EQ(e.value, "v");
  EXPECT_EQ(e.input_type, "checkbox");
  EXPECT_EQ(e.checked, true);
  EXPECT_FALSE(e.visible);
  EXPECT_EQ(e.attrs, (std::unordered_map<std::string, std::string>{
                         {"placeholder", "P"}, {"aria_label", "L"}, {"name", "n"}}));
  EXPECT_EQ(e.selectable_options, (std::vector<std::string>{"a"}));
  EXPECT_EQ(e.selected_option, "a");
}

TEST(SnapshotExtract, OptionsKeepTheirTextsOnly) {
  // Entries that are not strings are dropped one by one, so ["x",1,null,"y"] gives x and y. When
  // nothing remains, as with [2], the list is absent, just as for an empty list.
  const std::pair<const char*, std::optional<std::vector<std::string>>> cases[] = {
      {R"({"selectable_options":["x",1,null,"y"]})", std::vector<std::string>{"x", "y"}},
      {R"({"selectable_options":[]})", std::nullopt},
      {R"({"selectable_options":[2]})", std::nullopt},
      {R"({"selectable_options":"x"})", std::nullopt},
  };
  for (const auto& [text, options] : cases)
    EXPECT_EQ(element_from(text).selectable_options, options) << text;
  EXPECT_FALSE(element_from(R"({"selected_option":null})").selected_option);
  EXPECT_FALSE(element_from(R"({"selected_option":3})").selected_option);
}

TEST(SnapshotExtract, IdTakesTheFirstWholeCharacterOrQuestionMark) {
  const std::pair<const char*, char32_t> cases[] = {
      {R"({"id":"abc"})", U'a'},
      {R"({"id":""})", U'?'},
      {R"({})", U'?'},
      {R"({"id":7})", U'?'},
      {R"({"id":"\u00e9x"})", U'\u00e9'},
      {R"({"id":"\ud83d\ude00"})", U'\U0001F600'},
      {R"(7)", U'?'},
  };
  for (const auto& [text, id] : cases) {
    const SnapshotElement e = element_from(text);
    EXPECT_EQ(e.id, id) << text;
    ASSERT_EQ(e.refs.size(), 1u) << text;
    // The reference must be built from the id after the fallback, so an element without a usable
    // id is referred to by "?".
    EXPECT_EQ(e.refs[0], (ElementRef{ElementRefKind::Snapshot, e.id_text()})) << text;
  }
}

TEST(SnapshotExtract, MistypedFieldsFallBackToDefaults) {
  struct Case {
    const char* text;
    Rect rect;
    bool visible;
    std::optional<bool> checked;
    std::size_t attr_count;
  };
  // Each member falls back on its own: a text for x gives 0 while y, width and height keep their
  // values. There is no conversion between types, so "no" leaves visible at true, 1 leaves checked
  // absent, and the text "true" does not set disabled. A disabled of false adds no attribute, but
  // a checked of false is kept as a present value.
  const Case cases[] = {
      {R"({"rect":{"x":"1","y":2,"width":3,"height":4}})", {0, 2, 3, 4}, true, std::nullopt, 0},
      {R"({"rect":[1,2,3,4]})", {0, 0, 0, 0}, true, std::nullopt, 0},
      {R"({"rect":{"x":-3,"y":18446744073709551615}})",
       {-3, 18446744073709551615.0, 0, 0},
       true,
       std::nullopt,
       0},
      {R"({"x":5,"y":6,"visible":"no","checked":1})", {0, 0, 0, 0}, true, std::nullopt, 0},
      {R"({"disabled":false,"name":3})", {0, 0, 0, 0}, true, std::nullopt, 0},
      {R"({"disabled":"true","tag":5,"role":null})", {0, 0, 0, 0}, true, std::nullopt, 0},
      {R"({"visible":false,"checked":false})", {0, 0, 0, 0}, false, false, 0},
  };
  for (const auto& c : cases) {
    const SnapshotElement e = element_from(c.text);
    EXPECT_EQ(e.rect, c.rect) << c.text;
    EXPECT_EQ(e.visible, c.visible) << c.text;
    EXPECT_EQ(e.checked, c.checked) << c.text;
    EXPECT_EQ(e.attrs.size(), c.attr_count) << c.text;
    EXPECT_EQ(e.tag, "") << c.text;
    EXPECT_FALSE(e.role) << c.text;
  }
}

TEST(SnapshotExtract, RejectsResultsThatAreNotReadableStrings) {
  // An object or array that is already parsed is refused as well, even an array whose one item
  // would be readable text.
  for (const Json& v : {Json(7), Json::object(), Json(nullptr), Json::array({"[]"})}) {
    auto r = Snapshot::from_extract(v);
    ASSERT_FALSE(r.ok()) << json::write(v);
    EXPECT_EQ(r.error(), EngineError(ErrorKind::Snapshot, "extract returned non-string"));
  }
  for (const std::string text : {"{", "", "[] x"}) {
    auto r = parts_from(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error().kind, ErrorKind::Snapshot);
    // Parses the same text directly to get the expected message, so this test pins the prefix and
    // not the parser's wording.
    auto reader = json::parse(text);
    ASSERT_FALSE(reader.ok());
    EXPECT_EQ(r.error().message, "extract json: " + reader.error().message);
  }
}

TEST(SnapshotExtract, ElementListComesFromElementsKeyOrTheRootArray) {
  struct Case {
    const char* text;
    std::vector<char32_t> ids;
  };
  // Items that are no objects, such as 7 and null, still count and become elements with the id
  // "?". A root object without an elements list yields no elements; it is not taken as an element
  // itself, even when it has an id.
  const Case cases[] = {
      {"[]", {}},
      {R"([{"id":"a"},{"id":"b"}])", {U'a', U'b'}},
      {R"( {"elements":[{"id":"x"},7,null]} )", {U'x', U'?', U'?'}},
      {R"({"elements":{"id":"a"}})", {}},
      {R"({"elements":null})", {}},
      {R"({"id":"a"})", {}},
      {R"("text")", {}},
  };
  for (const auto& c : cases) {
    auto r = parts_from(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message;
    // Comparing the ids as a list checks the number of elements and their order in one step.
    std::vector<char32_t> ids;
    for (const auto& e : r->interactive) ids.push_back(e.id);
    EXPECT_EQ(ids, c.ids) << c.text;
  }
}

TEST(SnapshotExtract, ReadsMetaWithFallbacks) {
  struct Case {
    const char* text;
    SnapshotMeta meta;
  };
  // An incoming stale of true is not taken over, so the result stays false. The total holds the
  // full 64-bit range, while scroll_h keeps the low 32 bits: 4294967297 is 2^32 + 1 and reads as
  // 1. Negative and fractional numbers give 0.
  const Case cases[] = {
      {"[]", {}},
      {R"({"meta":{"total":12,"truncated":true,"viewport_h":800,"scroll_h":3000,"scroll_y":40,"stale":true}})",
       {12, true, 800, 3000, 40, false}},
      {R"({"meta":{"total":-1,"scroll_y":10.5,"viewport_h":800,"truncated":"yes"}})",
       {0, false, 800, 0, 0, false}},
      {R"({"meta":{"total":18446744073709551615,"scroll_h":4294967297}})",
       {18446744073709551615ull, false, 0, 1, 0, false}},
      {R"({"meta":[1,2]})", {}},
  };
  for (const auto& c : cases) {
    auto r = parts_from(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(r->meta, c.meta) << c.text;
  }
}

TEST(SnapshotExtract, ReadsFrames) {
  // A frame takes total and truncated from its own meta object, and its text member is not read,
  // so text stays absent.
  auto r = parts_from(
      R"({"elements":[],"frames":[{"url":"https://f.test/","name":"n","cross_origin":true,)"
      R"("elements":[{"id":"a"}],"meta":{"total":4,"truncated":true},"text":"ignored"},{},)"
      R"([{"id":"z"}]]})");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->frames.size(), 3u);
  const SnapshotFrame& first = r->frames[0];
  EXPECT_EQ(first.url, "https://f.test/");
  EXPECT_EQ(first.name, "n");
  EXPECT_TRUE(first.cross_origin);
  ASSERT_EQ(first.interactive.size(), 1u);
  EXPECT_EQ(first.interactive[0].id, U'a');
  EXPECT_EQ(first.total, 4u);
  EXPECT_TRUE(first.truncated);
  EXPECT_FALSE(first.text);
  // An empty object and a non-object item both give default frames; a frame
  // does not fall back to itself as its element list.
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(r->frames[i], SnapshotFrame()) << i;
  }

  // An empty list, a value that is no list and a root array without keys all give no frames, and
  // none of them is an error.
  for (const char* text : {R"({"frames":[]})", R"({"frames":{"url":"x"}})", "[]"}) {
    auto none = parts_from(text);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->frames.empty()) << text;
  }
}

}  // namespace
}  // namespace quillet
