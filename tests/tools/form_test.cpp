/*
 * Checks the tools that change form controls, by filling, selecting, ticking and uploading, and
 * the one that lists a page's controls. The changing tools are judged three ways: by their JSON
 * answer, by the engine's log of actions, and by the state of the element on the page afterwards.
 * The log grows through a test and also holds attempts that failed, so it shows how far a call got
 * before it stopped. The listing tests mostly plant a snapshot and compare the written JSON
 * exactly. A last test looks at the catalogue entries of two tools.
 */
#include "tools/form.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json.h"
#include "tools/hook_fixture.h"

namespace quillet {
namespace {

using testing::expect_failure;
using testing::expect_written;
using testing::HookedTest;

// The login page: a heading, b user name, c password, d check box "remember",
// e select (free, pro, team), f button, g link.
using testing::kLogin;
using testing::kWelcome;

using Actions = std::vector<std::string>;

// Adds nothing to the fixture. It gives these tests a suite name of their own.
class FormTools : public HookedTest {};

TEST_F(FormTools, FillFormFillsInKeyOrder) {
  const TabId tab = open(kLogin);
  // The caller writes "c" before "b", yet "b" is filled first and listed first: the order is that
  // of the sorted keys, not of the text.
  expect_written(call_text("fill_form", R"({"values": {"c": "secret", "b": "ann"}})"),
                 R"({"filled":["b","c"],"ok":true})");
  // A log entry reads as the action, the element's letter, then the value.
  EXPECT_EQ(engine().actions(), (Actions{"fill b=ann", "fill c=secret"}));
  EXPECT_EQ(element(tab, 'b')["value"], "ann");
  EXPECT_EQ(element(tab, 'c')["value"], "secret");
}

TEST_F(FormTools, FillFormNamesEachFieldByItsLetter) {
  open(kLogin);
  // Keys in byte order: "C" before "b"; upper-case C names no element of the page.
  expect_failure(call_text("fill_form", R"({"values": {"b": "ann", "C": "x"}})"), ErrorKind::Dom,
                 R"(element ElementRef { kind: Snapshot, value: "C" } not found)");
  // "C" (0x43) sorts before "b" (0x62), so it is tried first and its failure ends the call. The
  // log holds the attempt although no element was found, and "b" was never reached.
  EXPECT_EQ(engine().actions(), (Actions{"fill C=x"}));
  // A key longer than a letter is refused before any field is filled.
  expect_failure(call_text("fill_form", R"({"values": {"b": "ann", "c\u00e9": "pw"}})"),
                 ErrorKind::InvalidArgument,
                 "fill_form key 'c\u00e9' is not a snapshot letter: it names an element by the "
                 "one letter (a to z) the last snapshot gave it; fill and type reach other "
                 "elements with 'ref' {kind: css|xpath|text|role, value}");
  // "b" is a good key and sorts before the bad one, but the log has not grown: key lengths are
  // checked for the whole map before the first fill.
  EXPECT_EQ(engine().actions(), (Actions{"fill C=x"}));
  expect_written(call_text("fill_form", R"({"values": {"b": "ann", "c": "pw"}})"),
                 R"({"filled":["b","c"],"ok":true})");
  // The entry of the failed call is still in front, because the log is not cleared between calls.
  EXPECT_EQ(engine().actions(), (Actions{"fill C=x", "fill b=ann", "fill c=pw"}));
}

// An empty map is a valid request that succeeds with an empty list, unlike a missing or null one.
TEST_F(FormTools, FillFormWithNoValuesTouchesNothing) {
  open(kLogin);
  expect_written(call_text("fill_form", R"({"values": {}})"), R"({"filled":[],"ok":true})");
  EXPECT_TRUE(engine().actions().empty());
}

TEST_F(FormTools, FillFormStopsAtTheFirstBadMember) {
  const TabId tab = open(kLogin);
  // Values, in contrast to keys, are checked one by one while filling. "b" is filled, the number
  // for "c" stops the call, and "d" is never tried, so a failed call can leave the form partly
  // filled.
  expect_failure(call_text("fill_form", R"({"values": {"b": "ann", "c": 5, "d": "x"}})"),
                 ErrorKind::InvalidArgument,
                 "fill_form value for 'c' must be a string, got Number(5)");
  // The member before stays filled; the later one is not attempted.
  EXPECT_EQ(engine().actions(), (Actions{"fill b=ann"}));
  EXPECT_EQ(element(tab, 'b')["value"], "ann");
}

// An empty key passes the length check, as it is not longer than a letter. It reaches the engine
// as "?", which matches no element, so the error is a Dom error and not one about the argument.
TEST_F(FormTools, FillFormEmptyKeyNamesNoElement) {
  open(kLogin);
  expect_failure(call_text("fill_form", R"({"values": {"": "x"}})"), ErrorKind::Dom,
                 R"(element ElementRef { kind: Snapshot, value: "?" } not found)");
  EXPECT_EQ(engine().actions(), (Actions{"fill ?=x"}));
}

TEST_F(FormTools, FillFormErrors) {
  open(kLogin);
  struct Row {
    const char* params;
    const char* message;
  };
  // The first rows fail on the map itself, the others on a member's value, which the message
  // spells out with its type. 2.0 keeps its fraction, and the members of an object are shown in
  // key order, "a" before "k".
  const Row rows[] = {
      {R"({})", "missing required param 'values'"},
      {R"({"values": null})", "param 'values': invalid type: null, expected a map"},
      {R"({"values": ["a"]})", "param 'values': invalid type: sequence, expected a map"},
      {R"({"values": "a"})", "param 'values': invalid type: string \"a\", expected a map"},
      {R"({"values": {"b": null}})", "fill_form value for 'b' must be a string, got Null"},
      {R"({"values": {"b": true}})", "fill_form value for 'b' must be a string, got Bool(true)"},
      {R"({"values": {"b": 2.0}})", "fill_form value for 'b' must be a string, got Number(2.0)"},
      {R"({"values": {"b": [1, null, "q\""]}})",
       R"(fill_form value for 'b' must be a string, got Array [Number(1), Null, String("q\"")])"},
      {R"({"values": {"b": {"k": "v", "a": {}}}})",
       R"(fill_form value for 'b' must be a string, got Object {"a": Object {}, "k": String("v")})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.params);
    expect_failure(call_text("fill_form", row.params), ErrorKind::InvalidArgument, row.message);
  }
  // Each bad value is the only member of its map, so no good field comes before it and nothing may
  // be filled.
  EXPECT_TRUE(engine().actions().empty());
  // Parameters that are no object at all are refused before the tool runs.
  expect_failure(call("fill_form", Json::array()), ErrorKind::InvalidArgument,
                 "invalid params: invalid type: sequence, expected a map");
}

TEST_F(FormTools, ElementToolsReachThePage) {
  const TabId tab = open(kLogin);
  expect_written(call_text("select_option", R"({"id": "e", "value": "pro"})"),
                 R"({"ok":true,"selected":"pro"})");
  EXPECT_EQ(element(tab, 'e')["selected_option"], "pro");

  // With "checked" left out, the tool ticks the box. An explicit null further down does the same.
  expect_written(call_text("checkbox", R"({"id": "d"})"), R"({"checked":true,"ok":true})");
  EXPECT_EQ(element(tab, 'd')["checked"], true);
  expect_written(call_text("checkbox", R"({"id": "d", "checked": false})"),
                 R"({"checked":false,"ok":true})");
  EXPECT_EQ(element(tab, 'd')["checked"], false);
  expect_written(
      call_text("checkbox", R"({"ref": {"kind": "snapshot", "value": "d"}, "checked": null})"),
      R"({"checked":true,"ok":true})");
  EXPECT_EQ(element(tab, 'd')["checked"], true);

  // radio only ever selects; a "checked" it is given is ignored.
  ASSERT_TRUE(call_text("checkbox", R"({"id": "d", "checked": false})").ok());
  // The box was cleared just before. Had it still been ticked, a radio call that did nothing would
  // look the same as one that selects.
  expect_written(call_text("radio", R"({"id": "d", "checked": false})"),
                 R"({"checked":true,"ok":true})");
  EXPECT_EQ(element(tab, 'd')["checked"], true);

  // The paths are handed on as written: the relative one stays relative, and the answer repeats
  // both.
  expect_written(call_text("upload_file", R"({"id": "c", "paths": ["/tmp/a.pdf", "rel/b.txt"]})"),
                 R"({"files":["/tmp/a.pdf","rel/b.txt"],"ok":true})");
  // An empty list is accepted, and the element may be given by role instead of by letter.
  expect_written(
      call_text("upload_file", R"({"ref": {"kind": "role", "value": "BUTTON"}, "paths": []})"),
      R"({"files":[],"ok":true})");
  // The eight entries cover the whole test. The fifth is the clearing step before the radio call,
  // and radio itself is logged as a plain "check d=true". For an element given by "ref", the log
  // shows the reference's value, here BUTTON.
  EXPECT_EQ(engine().actions(), (Actions{"select e=pro", "check d=true", "check d=false",
                                         "check d=true", "check d=false", "check d=true",
                                         "upload c=[/tmp/a.pdf,rel/b.txt]", "upload BUTTON=[]"}));
}

TEST_F(FormTools, ElementToolErrors) {
  open(kLogin);
  // The kind is part of the row because the failures come from different stages: reading the
  // parameters, finding the element and finding the tab.
  struct Row {
    const char* tool;
    const char* params;
    ErrorKind kind;
    const char* message;
  };
  // An empty id is a bad argument, whereas "z" is well formed but names no element and gives a Dom
  // error. An unknown option is reported with the options the element does offer. An upload
  // without a reference fails even when its list of paths is empty.
  const Row rows[] = {
      // The value is read before the reference.
      {"select_option", R"({})", ErrorKind::InvalidArgument, "missing required param 'value'"},
      {"select_option", R"({"id": "e", "value": null})", ErrorKind::InvalidArgument,
       "param 'value': invalid type: null, expected a string"},
      {"select_option", R"({"value": "pro"})", ErrorKind::InvalidArgument,
       "need either 'id' (snapshot letter) or 'ref' {kind, value}"},
      {"select_option", R"({"id": "e", "value": "gold"})", ErrorKind::InvalidArgument,
       R"(option 'gold' not in ["free", "pro", "team"])"},
      {"upload_file", R"({"id": "c"})", ErrorKind::InvalidArgument,
       "missing required param 'paths'"},
      {"upload_file", R"({"id": "c", "paths": "/tmp/a.pdf"})", ErrorKind::InvalidArgument,
       R"(param 'paths': invalid type: string "/tmp/a.pdf", expected a sequence)"},
      {"upload_file", R"({"id": "c", "paths": ["/a", 3]})", ErrorKind::InvalidArgument,
       "param 'paths': invalid type: integer `3`, expected a string"},
      {"upload_file", R"({"paths": []})", ErrorKind::InvalidArgument,
       "need either 'id' (snapshot letter) or 'ref' {kind, value}"},
      {"checkbox", R"({"id": "d", "checked": "false"})", ErrorKind::InvalidArgument,
       R"(param 'checked': invalid type: string "false", expected a boolean)"},
      {"checkbox", R"({"id": ""})", ErrorKind::InvalidArgument, "'id' must be a single letter"},
      {"checkbox", R"({"id": "z"})", ErrorKind::Dom,
       R"(element ElementRef { kind: Snapshot, value: "z" } not found)"},
      {"radio", R"({"ref": {"kind": "id", "value": "d"}})", ErrorKind::InvalidArgument,
       "unknown ref.kind 'id' (css|xpath|text|role|snapshot)"},
      {"radio", R"({"tab": 9, "id": "d"})", ErrorKind::TabNotFound, "tab TabId(9) not found"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.params);
    expect_failure(call_text(row.tool, row.params), row.kind, row.message);
  }
}

TEST_F(FormTools, TheTabIsPickedBeforeParametersAreRead) {
  // Without a tab the first call opens one, even when its parameters then fail.
  expect_failure(call_text("select_option", R"({})"), ErrorKind::InvalidArgument,
                 "missing required param 'value'");
  // The tab must exist although the call failed, which shows that it was opened before "value" was
  // looked for.
  ASSERT_EQ(tab_ids().size(), 1u);
  EXPECT_EQ(engine().inner().url(tab_ids()[0]).value(), "about:blank");
}

TEST_F(FormTools, ExtractFormsListsTheLoginPageControls) {
  open(kLogin);
  // Five of the page's elements count as controls, b to f; the heading and the link are left out.
  // The members are written in alphabetical order and compared as text. A control without a name
  // gets "", while other things that do not apply are null: "checked" is set just for the check
  // box, "options" and "selected" for the select.
  const std::string expected =
      R"({"count":5,"forms":[)"
      R"({"checked":null,"id":"b","input_type":"text","name":"username","options":null,"placeholder":"Username","selected":null,"tag":"input","value":""},)"
      R"({"checked":null,"id":"c","input_type":"password","name":"password","options":null,"placeholder":"Password","selected":null,"tag":"input","value":""},)"
      R"({"checked":false,"id":"d","input_type":"checkbox","name":"remember","options":null,"placeholder":null,"selected":null,"tag":"input","value":""},)"
      R"({"checked":null,"id":"e","input_type":null,"name":"","options":["free","pro","team"],"placeholder":null,"selected":"free","tag":"select","value":null},)"
      R"({"checked":null,"id":"f","input_type":null,"name":"","options":null,"placeholder":null,"selected":null,"tag":"button","value":null}]})";
  expect_written(call("extract_forms"), expected);
}

// Builds an element with nothing but its letter and tag. What a test does not set afterwards is
// listed as null, or as "" for the name.
SnapshotElement control(char32_t id, std::string tag) {
  SnapshotElement el;
  el.id = id;
  el.tag = std::move(tag);
  return el;
}

TEST_F(FormTools, ExtractFormsTakesControlsWithExactTagsThenThoseOfEachFrame) {
  Snapshot snap;
  // Tags are compared exactly, so "INPUT" is passed over along with "option" and "div". That
  // leaves "c" and "é" from the main page, the latter showing that a letter need not be ASCII.
  snap.interactive = {control(U'a', "INPUT"), control(U'b', "option"), control(U'c', "textarea"),
                      control(U'd', "div"), control(U'é', "input")};
  // Attribute names are matched exactly as well: "Name" does not supply the name, which stays "".
  // The "id" attribute "t" does not replace the snapshot letter c.
  snap.interactive[2].attrs = {{"placeholder", "Say"}, {"id", "t"}, {"Name", "x"}};
  // An empty list of options is written as [], which keeps it apart from the null of a control
  // that has none set.
  snap.interactive[2].selectable_options = std::vector<std::string>{};
  SnapshotFrame frame;
  // The link "g" is filtered out by the same tag rule as on the main page.
  frame.interactive = {control(U'f', "input"), control(U'g', "a"), control(U'h', "select")};
  frame.interactive[0].attrs = {{"name", "card"}};
  snap.frames.push_back(std::move(frame));
  SnapshotFrame other_site;
  // This frame lists no elements. It adds nothing to the answer and must not keep the frame after
  // it from being read.
  other_site.cross_origin = true;
  snap.frames.push_back(std::move(other_site));
  SnapshotFrame last;
  last.interactive = {control(U'i', "button")};
  snap.frames.push_back(std::move(last));
  engine().snapshot_answer = std::move(snap);
  // Two controls come from the main page, two from the first frame, none from the second and one
  // from the last, which makes 5, in that order.
  expect_written(
      call("extract_forms"),
      R"({"count":5,"forms":[)"
      R"({"checked":null,"id":"c","input_type":null,"name":"","options":[],"placeholder":"Say","selected":null,"tag":"textarea","value":null},)"
      R"({"checked":null,"id":"é","input_type":null,"name":"","options":null,"placeholder":null,"selected":null,"tag":"input","value":null},)"
      R"({"checked":null,"id":"f","input_type":null,"name":"card","options":null,"placeholder":null,"selected":null,"tag":"input","value":null},)"
      R"({"checked":null,"id":"h","input_type":null,"name":"","options":null,"placeholder":null,"selected":null,"tag":"select","value":null},)"
      R"({"checked":null,"id":"i","input_type":null,"name":"","options":null,"placeholder":null,"selected":null,"tag":"button","value":null}]})");
}

// Finding no controls is a success with an empty list, not an error.
TEST_F(FormTools, ExtractFormsOnAPageWithoutControls) {
  Snapshot snap;
  snap.interactive = {control(U'a', "h1"), control(U'b', "a")};
  engine().snapshot_answer = std::move(snap);
  expect_written(call("extract_forms"), R"({"count":0,"forms":[]})");
}

TEST_F(FormTools, ExtractFormsPassesTheSnapshotErrorOn) {
  open(kWelcome);
  // A snapshot that cannot be taken must not look like a page without controls, so its kind and
  // message come through unchanged.
  engine().snapshot_error = err(ErrorKind::Snapshot, "extract returned non-string");
  expect_failure(call("extract_forms"), ErrorKind::Snapshot, "extract returned non-string");
}

// Needs no engine or page, since the entries are looked up in the catalogue by name.
TEST(FormCatalogue, ListEntriesOfTheArrayAndMapParameters) {
  const Tool* upload = tools::find("upload_file");
  // Asserted, not just expected, because the pointer is dereferenced next.
  ASSERT_NE(upload, nullptr);
  const Json entry = upload->serialize_value();
  // The entry describes a parameter twice. Under "params" the required flag sits on the parameter
  // itself, while "schema" gathers the required names in a list beside the properties. "id" is
  // missing from that list, as a call may give a "ref" instead.
  EXPECT_EQ(entry["params"]["paths"],
            Json::parse(R"({"items": {"type": "string"}, "required": true, "type": "array"})"));
  EXPECT_EQ(entry["schema"], Json::parse(R"({"properties": {"id": {"type": "string"},
      "paths": {"items": {"type": "string"}, "type": "array"}}, "required": ["paths"], "type": "object"})"));
  const Tool* fill = tools::find("fill_form");
  ASSERT_NE(fill, nullptr);
  // The example is a string that holds JSON text, not a nested object.
  EXPECT_EQ(fill->serialize_value()["example"], R"({"values": {"a": "alice", "b": "plover"}})");
  EXPECT_EQ(
      fill->description,
      R"(Fill multiple fields at once. 'values' maps snapshot ids to text, e.g. {"a":"alice","b":"fq"}.)");
}

}  // namespace
}  // namespace quillet
