/*
 * Checks the tools from three sides: the catalogue they are listed from, the reading of their
 * parameters, and the text helpers their page scripts use. The catalogue and text tests are plain
 * tests over static data, while the others run on a kernel over the recording engine. Some of
 * those go through a whole tool call, and others build a ToolCtx directly over parsed parameters,
 * so that no handler or tab choice gets in the way. Most cases are rows of a table run by one
 * loop, and the expected error messages are compared word for word, so rewording a message means
 * changing its row too.
 */
#include "tools/tool.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json.h"
#include "tools/tool_fixture.h"

namespace quillet {
namespace {

using testing::expect_error;
using testing::ToolsTest;

// Bad JSON marks the test as failed but does not stop it: the caller gets a default Json and goes
// on. This lets it be used inside expressions and table loops, where a fatal assertion could not
// return a value.
Json parse(std::string_view text) {
  Result<Json> v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? v.value() : Json();
}

// --- Catalogue ---------------------------------------------------------------------

// Every tool of the catalogue, in its fixed order.
const std::vector<std::string> kCatalogueOrder = {
    "navigate",
    "back",
    "forward",
    "reload",
    "stop",
    "get_history",
    "click",
    "dblclick",
    "right_click",
    "type",
    "press",
    "hover",
    "drag",
    "scroll",
    "click_coords",
    "swipe",
    "focus",
    "blur",
    "clear_input",
    "extract_text",
    "extract_html",
    "extract_links",
    "extract_images",
    "extract_table",
    "extract_json",
    "search",
    "find_elements",
    "wait_for_element",
    "wait_for_navigation",
    "wait_for_load_state",
    "wait_for_condition",
    "wait_for_text",
    "assert_element_exists",
    "assert_text_contains",
    "assert_url_contains",
    "assert_title",
    "fill_form",
    "select_option",
    "upload_file",
    "checkbox",
    "radio",
    "extract_forms",
    "screenshot",
    "screenshot_element",
    "get_page_title",
    "get_current_url",
    "get_page_text",
    "get_element_info",
    "get_element_text",
    "get_attributes",
    "is_visible",
    "is_enabled",
    "get_focused_element",
    "get_selected_text",
    "get_page_meta",
    "get_scroll_position",
    "set_scroll_position",
    "get_performance_metrics",
    "get_accessibility_tree",
    "cookie_get",
    "cookie_set",
    "cookie_clear",
    "clear_cookies",
    "storage_get",
    "storage_set",
    "storage_get_all",
    "clear_storage",
    "execute_js",
    "evaluate_xpath",
    "inject_css",
    "block_request",
    "intercept_request",
    "set_basic_auth",
    "new_tab",
    "new_window",
    "close_tab",
    "switch_tab",
    "list_tabs",
    "get_active_tab",
    "get_tab",
    "duplicate_tab",
    "close_other_tabs",
    "done",
    "send_keys",
    "export_replay",
    "pending_dialog",
    "dialog_accept",
    "dialog_dismiss",
    "list_pending_requests",
    "fulfill_request",
    "modify_response",
    "continue_request",
    "abort_request",
    "save_as_pdf",
    "set_touch_emulation",
    "set_geolocation",
    "set_timezone",
};

// Pins the registry to the list above in two steps: a walk that proves the order but tolerates
// gaps, then checks that leave no gaps. It ends with the capabilities each tool asks for.
TEST(ToolCatalogue, KeepsTheFixedOrderAndHoldsTheBuiltFamiliesWhole) {
  // Guards the expected list itself: a tool added or removed must change this number as well as
  // the list, so an entry cannot slip out of both the list and the registry unnoticed.
  ASSERT_EQ(kCatalogueOrder.size(), 97u);
  std::vector<std::string> names;
  for (const Tool& t : tools::registry()) names.push_back(t.name);

  // The registry is the catalogue order with the families not yet present left out.
  std::size_t pos = 0;
  // Walks both lists at once, with pos moving only forward. If the registry began "navigate",
  // "forward", the first would match at 0, pos would step to 1, pass over "back", and match at 2.
  // A name that comes too late in the registry finds its place already passed, so pos runs to the
  // end.
  for (const std::string& name : names) {
    while (pos < kCatalogueOrder.size() && kCatalogueOrder[pos] != name) ++pos;
    // Fatal, because once pos has run off the end every later name would fail too and hide the one
    // that caused it.
    ASSERT_LT(pos, kCatalogueOrder.size()) << name << " is out of order or not in the catalogue";
    ++pos;
  }
  // A set drops repeats, so equal sizes mean that no name occurs twice. The walk above would let a
  // repeat through if the expected list held the same repeat.
  const std::set<std::string> present(names.begin(), names.end());
  EXPECT_EQ(present.size(), names.size()) << "a name appears twice";
  // Closes the gaps the walk allows. With the order proved, no repeats and equal sizes, the
  // registry's names are exactly the expected list.
  for (const std::string& name : kCatalogueOrder) EXPECT_TRUE(present.count(name)) << name;
  EXPECT_EQ(names.size(), kCatalogueOrder.size());
  // Only these tools need more than the basic engine.
  const std::map<std::string, Capability> needs = {
      {"screenshot", Capability::Extended},
      {"screenshot_element", Capability::Extended},
      {"save_as_pdf", Capability::Extended},
      {"set_touch_emulation", Capability::Extended},
      {"set_geolocation", Capability::Extended},
      {"set_timezone", Capability::Extended},
      {"set_basic_auth", Capability::Extended},
      {"block_request", Capability::Interception},
      {"intercept_request", Capability::Interception},
      {"list_pending_requests", Capability::Interception},
      {"fulfill_request", Capability::Interception},
      {"modify_response", Capability::Interception},
      {"continue_request", Capability::Interception},
      {"abort_request", Capability::Interception},
  };
  // Each tool is checked against the table in both directions: one that is absent from it must
  // require nothing, and one that is present must require just the capability given. A tool that
  // gains a requirement therefore needs a row here.
  for (const Tool& t : tools::registry()) {
    EXPECT_TRUE(t.params.is_object()) << t.name;
    EXPECT_NE(t.handler, nullptr) << t.name;
    auto it = needs.find(t.name);
    if (it == needs.end()) {
      EXPECT_TRUE(t.requirements.empty()) << t.name;
    } else {
      // Must be fatal, since the next line reads element 0 of a list that could be empty.
      ASSERT_EQ(t.requirements.size(), 1u) << t.name;
      EXPECT_EQ(t.requirements[0], it->second) << t.name;
    }
  }
}

// Compares whole serialized entries with their expected JSON. Both sides are Json values, so the
// line breaks and indentation in the raw strings below carry no meaning.
TEST(ToolCatalogue, EntriesOfTheToolList) {
  struct Row {
    const char* tool;
    const char* entry;
  };
  // The rows cover the shapes an entry can take. "params" marks each parameter itself with
  // "required" true or false, or gives it a default instead. "schema" drops those marks and
  // gathers the required names in one list: "type" has an optional id, a required text and a
  // defaulted clear, so its list is ["text"]. With nothing required, as for "click", the list is
  // left out, and with no parameters at all, as for "back", "properties" is left out too.
  const Row rows[] = {
      {"back",
       R"({"description": "Go back in the active tab's history. No-op at the first entry.", "example": "{}",
           "name": "back", "params": {}, "schema": {"type": "object"}})"},
      {"type",
       R"({"description": "Type text into an input/textarea element (by 'id' or 'ref'). Uses the browser's real keyboard input channel (Input.insertText) so React controlled inputs and IME behave as if typed by a user. Use 'clear' to clear first.",
           "example": "{\"id\": \"a\", \"text\": \"hello\"}", "name": "type",
           "params": {"clear": {"default": true, "type": "boolean"}, "id": {"required": false, "type": "string"},
                      "text": {"required": true, "type": "string"}},
           "schema": {"properties": {"clear": {"default": true, "type": "boolean"}, "id": {"type": "string"},
                                     "text": {"type": "string"}},
                      "required": ["text"], "type": "object"}})"},
      {"swipe",
       R"({"description": "Swipe from (from_x, from_y) to (to_x, to_y). Useful on touch platforms.",
           "example": "{\"from_x\": 400, \"from_y\": 400, \"to_x\": 400, \"to_y\": 100}", "name": "swipe",
           "params": {"from_x": {"required": true, "type": "number"}, "from_y": {"required": true, "type": "number"},
                      "to_x": {"required": true, "type": "number"}, "to_y": {"required": true, "type": "number"}},
           "schema": {"properties": {"from_x": {"type": "number"}, "from_y": {"type": "number"},
                                     "to_x": {"type": "number"}, "to_y": {"type": "number"}},
                      "required": ["from_x", "from_y", "to_x", "to_y"], "type": "object"}})"},
      {"wait_for_load_state",
       R"({"description": "Wait until the page reaches a load state: 'load' | 'domcontentloaded' | 'networkidle'.",
           "example": "{\"state\": \"networkidle\", \"timeout_ms\": 5000}", "name": "wait_for_load_state",
           "params": {"state": {"default": "load", "enum": ["load", "domcontentloaded", "networkidle"], "type": "string"},
                      "timeout_ms": {"default": 10000, "type": "number"}},
           "schema": {"properties": {"state": {"default": "load", "enum": ["load", "domcontentloaded", "networkidle"], "type": "string"},
                                     "timeout_ms": {"default": 10000, "type": "number"}},
                      "type": "object"}})"},
      {"click",
       R"({"description": "Click an interactive element by its snapshot 'id' (letter a..z) or a 'ref'. Returns clicked element info.",
           "example": "{\"id\": \"a\"}", "name": "click",
           "params": {"id": {"description": "snapshot letter", "required": false, "type": "string"},
                      "ref": {"description": "{kind: css|xpath|text|role, value}", "required": false, "type": "object"}},
           "schema": {"properties": {"id": {"description": "snapshot letter", "type": "string"},
                                     "ref": {"description": "{kind: css|xpath|text|role, value}", "type": "object"}},
                      "type": "object"}})"},
  };
  for (const Row& row : rows) {
    const Tool* t = tools::find(row.tool);
    // Stops on an unknown name, because the pointer is dereferenced next.
    ASSERT_NE(t, nullptr) << row.tool;
    EXPECT_EQ(t->serialize_value(), parse(row.entry))
        << row.tool << ": " << json::write(t->serialize_value());
  }
}

// Uses a small catalogue of its own instead of the registry, so the outcome depends on the filter
// alone. Listing a tool does not run it, so the entries can do without a handler.
TEST(ToolCatalogue, CapabilityFilterHidesWhatTheEngineLacks) {
  // Static storage keeps these arrays alive for as long as an entry may refer to them.
  static constexpr std::array<Capability, 1> kExtended{Capability::Extended};
  static constexpr std::array<Capability, 1> kInterception{Capability::Interception};
  const std::vector<Tool> catalogue = {
      Tool{.params = Json::object(),
           .name = "plain",
           .description = "",
           .example = "{}",
           .handler = nullptr,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "shot",
           .description = "",
           .example = "{}",
           .handler = nullptr,
           .requirements = kExtended},
      Tool{.params = Json::object(),
           .name = "block",
           .description = "",
           .example = "{}",
           .handler = nullptr,
           .requirements = kInterception},
  };
  // Gives the names that remain for a set of capabilities, in listed order, so the comparisons
  // below check the order as well as the selection.
  const auto names = [&](const Capabilities& caps) {
    std::vector<std::string> out;
    for (const Json& entry : tools::list_json(catalogue, caps)) out.push_back(entry["name"]);
    return out;
  };
  // Each set starts with everything on and has flags taken away. Flag 0 is the one that "shot"
  // depends on through Extended, and flag 8 is the one that "block" depends on through
  // Interception.
  Capabilities no_first = Capabilities::all();
  no_first.flags[0] = false;
  Capabilities no_last = Capabilities::all();
  no_last.flags[8] = false;
  // Clears flags 1 to 7 and leaves both ends on. None of the three entries needs a flag in
  // between, so none may disappear, which shows that the filter looks at the required flag and not
  // at whether the set is complete.
  Capabilities middle_cleared = Capabilities::all();
  for (std::size_t i = 1; i < 8; ++i) middle_cleared.flags[i] = false;

  // "plain" requires nothing and so stays in all four results. Losing one flag hides one entry and
  // leaves the others in their places.
  EXPECT_EQ(names(Capabilities::all()), (std::vector<std::string>{"plain", "shot", "block"}));
  EXPECT_EQ(names(no_first), (std::vector<std::string>{"plain", "block"}));
  EXPECT_EQ(names(no_last), (std::vector<std::string>{"plain", "shot"}));
  EXPECT_EQ(names(middle_cleared), (std::vector<std::string>{"plain", "shot", "block"}));
}

// Holds the secret declarations of the whole registry to a short list. A tool that starts or stops
// declaring a secret fails here until the list is changed to match.
TEST(ToolCatalogue, OnlyToolsThatTakeAPageSecretDeclareIt) {
  using Names = std::vector<std::string_view>;
  // The two kinds are kept apart because a tool declares them in separate lists: params is
  // compared with secret_params and maps with secret_maps.
  struct Secrets {
    Names params;
    Names maps;
  };
  const std::map<std::string_view, Secrets> declared = {
      {"cookie_set", {.params = {"value"}, .maps = {}}},
      {"storage_set", {.params = {"value"}, .maps = {}}},
      {"fill_form", {.params = {}, .maps = {"values"}}},
  };
  for (const Tool& t : tools::registry()) {
    const auto it = declared.find(t.name);
    // A tool without a row is expected to declare nothing. For "click" the lookup ends at end(),
    // so both of its lists are compared with empty ones.
    const Secrets expected = it == declared.end() ? Secrets{} : it->second;
    // Copies the declared names into vectors of string views, which compare by content and can be
    // printed when they differ.
    EXPECT_EQ(Names(t.secret_params.begin(), t.secret_params.end()), expected.params) << t.name;
    EXPECT_EQ(Names(t.secret_maps.begin(), t.secret_maps.end()), expected.maps) << t.name;
  }
}

// Tries a different case, a trailing space, a prefix and the empty name. The parameters would be
// valid for "navigate", so the name is the one thing that can be refused.
TEST_F(ToolsTest, ToolNamesMatchExactly) {
  for (const char* name : {"Navigate", "navigate ", "nav", ""}) {
    expect_error(call(name, parse(R"({"url": "https://example.com"})")), ErrorKind::InvalidArgument,
                 "unknown tool '" + std::string(name) + "'");
  }
  // A lenient match would have run "navigate" and left a tab behind, so an empty tab list shows
  // that the call stopped at the name.
  EXPECT_TRUE(engine().list_tabs().empty()) << "no handler may run for an unknown name";
  // No capabilities are set on the probe, so those of the wrapped engine apply, and with them the
  // filter hides no tool.
  EXPECT_EQ(kernel().tool_list().size(), tools::registry().size());
}

// --- Strict parameter reading -----------------------------------------------------------

// Reads the member "x" (or "tab") with the named getter; an absent optional
// reads as the string "<none>".
Result<Json> read_with(const ToolCtx& ctx, std::string_view getter) {
  // Generic lambdas, since the getters return results of different types. An error passes through
  // as it is, so the rows see the getter's own message.
  const auto wrap = [](auto r) -> Result<Json> {
    if (!r.ok()) return r.error();
    return Json(r.value());
  };
  // Keeps three outcomes apart: an error, an absent value and a present one. The presence test has
  // to come before the dereference in the last line.
  const auto wrap_opt = [](auto r) -> Result<Json> {
    if (!r.ok()) return r.error();
    if (!r.value()) return Json("<none>");
    return Json(*r.value());
  };
  // A template argument cannot be chosen from a string at run time, so each getter a row may name
  // has its own line here. A new getter needs a line before a row can use it.
  if (getter == "param<double>") return wrap(ctx.param<double>("x"));
  if (getter == "param<StringList>") return wrap(ctx.param<StringList>("x"));
  if (getter == "param<bool>") return wrap(ctx.param<bool>("x"));
  if (getter == "param<u32>") return wrap(ctx.param<std::uint32_t>("x"));
  if (getter == "param<String>") return wrap(ctx.param<std::string>("x"));
  if (getter == "opt<i64>") return wrap_opt(ctx.opt<std::int64_t>("x"));
  if (getter == "opt<double>") return wrap_opt(ctx.opt<double>("x"));
  if (getter == "opt<bool>") return wrap_opt(ctx.opt<bool>("x"));
  if (getter == "opt<String>") return wrap_opt(ctx.opt<std::string>("x"));
  if (getter == "opt<u16>") return wrap_opt(ctx.opt<std::uint16_t>("x"));
  if (getter == "opt<usize>") return wrap_opt(ctx.opt_usize("x"));
  if (getter == "opt<u64>") return wrap_opt(ctx.opt<std::uint64_t>("x"));
  if (getter == "opt<Json>") return wrap_opt(ctx.opt<Json>("x"));
  if (getter == "opt_tab") return wrap_opt(ctx.opt_tab());
  // The kind is Internal on purpose: the error rows expect InvalidArgument, so a misspelt getter
  // name in a row cannot pass for the refusal that the row is about.
  return err(ErrorKind::Internal, "no getter " + std::string(getter));
}

// Checks that values are not converted to fit: a string of digits is no number, 1 is no boolean,
// and 1.0 is no integer. The one widening allowed is an integer read as a double.
TEST_F(ToolsTest, StrictParameterReading) {
  struct Row {
    const char* getter;
    const char* params;
    const char* want;  // the value as JSON text, or "!" and the error message
  };
  // The messages tell two failures apart. "invalid type" means the wrong sort of JSON value, and
  // "invalid value" means an integer outside the range, so 4294967295 fits u32 and 4294967296 does
  // not. Floats are quoted in their parsed form, so 1e2 appears as 100.0. A null is a type error
  // for param but counts as absent for opt. Parameters that are not an object, such as an array,
  // read as if the name were missing.
  const Row rows[] = {
      {"param<u32>", R"({"x": 3})", "3"},
      {"param<u32>", R"({"x": 4294967295})", "4294967295"},
      {"param<u32>", R"({"x": 2.5})",
       "!param 'x': invalid type: floating point `2.5`, expected u32"},
      {"param<u32>", R"({"x": 1.0})",
       "!param 'x': invalid type: floating point `1.0`, expected u32"},
      {"param<u32>", R"({"x": 1e2})",
       "!param 'x': invalid type: floating point `100.0`, expected u32"},
      {"param<u32>", R"({"x": 4294967296})",
       "!param 'x': invalid value: integer `4294967296`, expected u32"},
      {"param<u32>", R"({"x": -1})", "!param 'x': invalid value: integer `-1`, expected u32"},
      {"param<u32>", R"({"x": "2"})", "!param 'x': invalid type: string \"2\", expected u32"},
      {"param<u32>", R"({"x": null})", "!param 'x': invalid type: null, expected u32"},
      {"param<u32>", R"({})", "!missing required param 'x'"},
      {"param<u32>", R"([{"x": 1}])", "!missing required param 'x'"},
      {"param<String>", R"({"x": "hi"})", R"("hi")"},
      {"param<String>", R"({"x": null})", "!param 'x': invalid type: null, expected a string"},
      {"param<String>", R"({"x": {"a": 1}})", "!param 'x': invalid type: map, expected a string"},
      {"param<String>", R"({"x": [1]})", "!param 'x': invalid type: sequence, expected a string"},
      {"param<double>", R"({"x": 5})", "5.0"},
      {"param<double>", R"({"x": -1.5})", "-1.5"},
      {"param<double>", R"({"x": true})", "!param 'x': invalid type: boolean `true`, expected f64"},
      {"param<bool>", R"({"x": false})", "false"},
      {"param<bool>", R"({"x": "true"})",
       "!param 'x': invalid type: string \"true\", expected a boolean"},
      {"param<StringList>", R"({"x": ["a", "b"]})", R"(["a", "b"])"},
      {"param<StringList>", R"({"x": []})", "[]"},
      {"param<StringList>", R"({"x": "a"})",
       "!param 'x': invalid type: string \"a\", expected a sequence"},
      {"param<StringList>", R"({"x": ["a", 1]})",
       "!param 'x': invalid type: integer `1`, expected a string"},
      {"opt<u64>", R"({"x": 18446744073709551615})", "18446744073709551615"},
      {"opt<u64>", R"({"x": -5})", "!param 'x': invalid value: integer `-5`, expected u64"},
      {"opt<u64>", R"({"x": null})", R"("<none>")"},
      {"opt<u64>", R"({})", R"("<none>")"},
      {"opt<i64>", R"({"x": -9223372036854775808})", "-9223372036854775808"},
      {"opt<i64>", R"({"x": 9223372036854775808})",
       "!param 'x': invalid value: integer `9223372036854775808`, expected i64"},
      {"opt<u16>", R"({"x": 65535})", "65535"},
      {"opt<u16>", R"({"x": 65536})", "!param 'x': invalid value: integer `65536`, expected u16"},
      {"opt<usize>", R"({"x": -1})", "!param 'x': invalid value: integer `-1`, expected usize"},
      {"opt<double>", R"({"x": "5"})", "!param 'x': invalid type: string \"5\", expected f64"},
      {"opt<double>", R"({"x": null})", R"("<none>")"},
      {"opt<bool>", R"({"x": 1})", "!param 'x': invalid type: integer `1`, expected a boolean"},
      {"opt<String>", R"({"x": {}})", "!param 'x': invalid type: map, expected a string"},
      {"opt<Json>", R"({"x": [1, {"a": null}]})", R"([1, {"a": null}])"},
      {"opt<Json>", R"({"x": null})", R"("<none>")"},
      {"opt_tab", R"({"tab": 7})", "7"},
      {"opt_tab", R"({"tab": null})", R"("<none>")"},
      {"opt_tab", R"({"tab": -1})", "!param 'tab': invalid value: integer `-1`, expected u32"},
      {"opt_tab", R"({"tab": 3.0})",
       "!param 'tab': invalid type: floating point `3.0`, expected u32"},
  };
  for (const Row& row : rows) {
    // Every row fails on the same source lines, so the trace is what tells which getter and
    // parameters were in use.
    SCOPED_TRACE(std::string(row.getter) + " " + row.params);
    // Builds the context directly, so the getter is tested without a tool that might read other
    // parameters or pick a tab first.
    const ToolCtx ctx(parse(row.params), kernel());
    Result<Json> got = read_with(ctx, row.getter);
    const std::string want = row.want;
    // No JSON text begins with "!", so the mark cannot be confused with an expected value. It is
    // cut off before the message is compared.
    if (want[0] == '!') {
      expect_error(got, ErrorKind::InvalidArgument, want.substr(1));
    } else {
      ASSERT_TRUE(got.ok()) << got.error().message;
      // Compares written text, so the form of a number counts: the integer 5 read as a double must
      // come out as 5.0. The expected text is parsed and written too, which evens out its spacing.
      EXPECT_EQ(json::write(got.value()), json::write(parse(want)));
    }
  }
}

// --- Target tab ------------------------------------------------------------------------

TEST_F(ToolsTest, WithoutTabsTheFirstCallOpensABlankActiveTab) {
  // "reload" needs a tab and none is open, so the call has to make one. Its success is required
  // here because the lines below inspect that tab.
  ASSERT_TRUE(call("reload").ok());
  const std::vector<TabInfo> tabs = engine().list_tabs();
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].url, "about:blank");
  EXPECT_EQ(engine().active_tab(), tabs[0].id);

  // The count of new_tab calls must stay at 1: the second call finds the blank tab active and
  // reuses it instead of opening another.
  ASSERT_TRUE(call("stop").ok());
  EXPECT_EQ(engine().new_tab_calls.load(), 1) << "the next call acts on the tab just opened";
}

TEST_F(ToolsTest, TabParameterPicksTheTabOrFailsFirst) {
  // The order of opening matters: the tab opened last is the active one, so the first tab can
  // stand for an explicit choice that differs from the default.
  const TabId first = open("https://example.com/one");
  const TabId second = open("https://example.com/two");
  ASSERT_EQ(engine().active_tab(), second);

  // An explicit tab wins over the active one, and is not made active.
  Result<Json> r = call("navigate", {{"url", "https://example.com/login"}, {"tab", first}});
  ASSERT_TRUE(r.ok()) << r.error().message;
  // The page changed in the tab that was named and stayed as it was in the active one, so the
  // parameter decided where the call went.
  EXPECT_EQ(engine().url(first).value(), "https://example.com/login");
  EXPECT_EQ(engine().url(second).value(), "https://example.com/two");
  EXPECT_EQ(engine().active_tab(), second);

  // A null tab is no tab: the active one.
  r = call("get_history", {{"tab", nullptr}});
  ASSERT_TRUE(r.ok());
  // The two tabs now end at different addresses, login in the first and two in the second, so the
  // last history entry shows which tab answered.
  EXPECT_EQ(r.value()["history"].back()["url"], "https://example.com/two");

  struct Row {
    const char* params;
    ErrorKind kind;
    const char* message;
  };
  // Every row carries a valid key, so the tab is the only thing wrong. The first three values
  // cannot be read as a tab number, while 99 is well formed but names no open tab, hence the
  // different error kind.
  const Row rows[] = {
      {R"({"key": "a", "tab": "1"})", ErrorKind::InvalidArgument,
       "param 'tab': invalid type: string \"1\", expected u32"},
      {R"({"key": "a", "tab": -1})", ErrorKind::InvalidArgument,
       "param 'tab': invalid value: integer `-1`, expected u32"},
      {R"({"key": "a", "tab": 3.0})", ErrorKind::InvalidArgument,
       "param 'tab': invalid type: floating point `3.0`, expected u32"},
      {R"({"key": "a", "tab": 99})", ErrorKind::TabNotFound, "tab TabId(99) not found"},
  };
  // The probe records an input before it forwards it. The press for tab 99 is therefore counted
  // below although the engine then refused it.
  for (const Row& row : rows) {
    expect_error(call_text("press", row.params), row.kind, row.message);
  }
  // Only the missing tab reached the engine; the malformed ones stopped first.
  EXPECT_EQ(engine().inputs().size(), 1u);
  // A tab that was asked for and does not exist is an error, and no blank tab is opened in its
  // place.
  EXPECT_EQ(engine().new_tab_calls.load(), 0);
}

// Fixes the order of work in "press": the tab is chosen, and opened if there is none, before the
// key is read. A failed call can thus leave a new tab behind, and swapping the two steps would
// change what callers see.
TEST_F(ToolsTest, AToolMayOpenTheBlankTabBeforeFailingOnAParameter) {
  expect_error(call("press"), ErrorKind::InvalidArgument, "missing required param 'key'");
  ASSERT_EQ(engine().list_tabs().size(), 1u);
  EXPECT_EQ(engine().list_tabs()[0].url, "about:blank");
}

// --- Element references ----------------------------------------------------------------

TEST_F(ToolsTest, ElementReferenceFromIdOrRef) {
  // In rows that expect an error the kind is a filler and is not compared, because the loop looks
  // at it only when value is set.
  struct Row {
    const char* params;
    ElementRefKind kind;
    const char* value;  // nullptr: `message` is the error
    const char* message;
  };
  using K = ElementRefKind;
  const Row rows[] = {
      {R"({"id": "a"})", K::Snapshot, "a", nullptr},
      {R"({"id": "\u00e9"})", K::Snapshot, "\u00e9", nullptr},
      {R"({"id": "\ud83d\ude00"})", K::Snapshot, "\U0001F600", nullptr},
      // A longer name is no letter: cut to its first, it named another element.
      {R"({"id": "ab"})", K::Css, nullptr,
       "'id' 'ab' is not a snapshot letter: it names an element by the one letter (a to z) the "
       "last snapshot gave it; reach other elements with 'ref' {kind: css|xpath|text|role, value}"},
      {R"({"id": "\u00e9x"})", K::Css, nullptr,
       "'id' '\u00e9x' is not a snapshot letter: it names an element by the one letter (a to z) "
       "the last snapshot gave it; reach other elements with 'ref' {kind: css|xpath|text|role, "
       "value}"},
      {R"({"id": "b", "ref": {"kind": "css", "value": "#q"}})", K::Snapshot, "b", nullptr},
      {R"({"id": 5, "ref": {"kind": "css", "value": "#q"}})", K::Css, "#q", nullptr},
      {R"({"id": null, "ref": {"kind": "xpath", "value": "//a"}})", K::Xpath, "//a", nullptr},
      {R"({"ref": {"kind": "text", "value": " Learn more"}})", K::Text, " Learn more", nullptr},
      {R"({"ref": {"kind": "role", "value": "BUTTON"}})", K::Role, "BUTTON", nullptr},
      {R"({"ref": {"kind": "snapshot", "value": "c"}})", K::Snapshot, "c", nullptr},
      {R"({"ref": {"kind": "snapshot", "value": "cz"}})", K::Css, nullptr,
       "ref.value 'cz' is not a snapshot letter: it names an element by the one letter (a to z) "
       "the last snapshot gave it; reach other elements with 'ref' {kind: css|xpath|text|role, "
       "value}"},
      {R"({"id": ""})", K::Css, nullptr, "'id' must be a single letter"},
      {R"({})", K::Css, nullptr, "need either 'id' (snapshot letter) or 'ref' {kind, value}"},
      {R"({"id": 5})", K::Css, nullptr,
       "need either 'id' (snapshot letter) or 'ref' {kind, value}"},
      {R"({"ref": "a"})", K::Css, nullptr, "ref.kind missing"},
      {R"({"ref": {"kind": 1, "value": "a"}})", K::Css, nullptr, "ref.kind missing"},
      {R"({"ref": {"value": "a"}})", K::Css, nullptr, "ref.kind missing"},
      {R"({"ref": {"kind": "css"}})", K::Css, nullptr, "ref.value missing"},
      {R"({"ref": {"kind": "css", "value": 3}})", K::Css, nullptr, "ref.value missing"},
      {R"({"ref": {"kind": "nope"}})", K::Css, nullptr, "ref.value missing"},
      {R"({"ref": {"kind": "CSS", "value": "a"}})", K::Css, nullptr,
       "unknown ref.kind 'CSS' (css|xpath|text|role|snapshot)"},
      {R"({"ref": {"kind": " css", "value": "a"}})", K::Css, nullptr,
       "unknown ref.kind ' css' (css|xpath|text|role|snapshot)"},
      {R"({"ref": {"kind": "snapshot", "value": ""}})", K::Css, nullptr, "snapshot id empty"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.params);
    const ToolCtx ctx(parse(row.params), kernel());
    Result<ElementRef> got = ctx.element_ref();
    if (row.value == nullptr) {
      // The streamed text is evaluated only if the assertion fails, which is when a reference
      // exists, so got is not dereferenced while it holds an error.
      ASSERT_FALSE(got.ok()) << got->debug();
      EXPECT_EQ(got.error().kind, ErrorKind::InvalidArgument);
      EXPECT_EQ(got.error().message, row.message);
    } else {
      ASSERT_TRUE(got.ok()) << got.error().message;
      // The extra parentheses keep the comma inside the braces from being taken as a separator of
      // macro arguments.
      EXPECT_EQ(got.value(), (ElementRef{row.kind, row.value}));
    }
  }
}

// Builds a snapshot entry from the fields that matching looks at; whatever is not passed keeps its
// default value.
SnapshotElement listed(char32_t id, std::string tag, std::optional<std::string> role,
                       std::vector<ElementRef> refs, Rect rect = {}) {
  SnapshotElement el;
  el.id = id;
  el.tag = std::move(tag);
  el.role = std::move(role);
  el.refs = std::move(refs);
  el.rect = rect;
  return el;
}

// Covers how a reference is matched against a snapshot: the earliest entry wins, roles ignore
// case, and the other kinds compare exactly.
TEST_F(ToolsTest, ResolveElementTakesTheFirstMatchOfTheTopLevelList) {
  Snapshot snap;
  // The first two entries share "#first" and have roles that differ only in case, so both
  // references fit both entries and the answer shows which was taken. The third has no role, so a
  // role search must cope with an absent one.
  snap.interactive = {
      listed(U'a', "div", "Button", {{ElementRefKind::Css, "#first"}}),
      listed(U'b', "button", "button",
             {{ElementRefKind::Css, "#first"}, {ElementRefKind::Text, "Go"}}),
      listed(U'\u00e9', "a", std::nullopt, {{ElementRefKind::Xpath, "//a"}}),
  };
  // An entry inside a frame. The rows look for it by its letter and by its selector and expect
  // neither to find it.
  SnapshotFrame frame;
  frame.interactive = {listed(U'z', "input", "textbox", {{ElementRefKind::Css, "#inner"}})};
  snap.frames = {frame};
  engine().snapshot_answer = snap;
  const TabId tab = open("https://example.com");

  struct Row {
    const char* params;
    char32_t letter;  // 0: `message` is the dom error
    const char* message;
  };
  // The failing rows are near misses: "butto" is part of a role, "go" differs from "Go" in case,
  // and "#first " has a space at the end. The last row checks the escaping in the message: its
  // value holds a real quote and a real line break, and the error shows them as \" and \n.
  const Row rows[] = {
      {R"({"id": "b"})", U'b', nullptr},
      {R"({"id": "\u00e9"})", U'\u00e9', nullptr},
      {R"({"ref": {"kind": "role", "value": "BUTTON"}})", U'a', nullptr},
      {R"({"ref": {"kind": "css", "value": "#first"}})", U'a', nullptr},
      {R"({"ref": {"kind": "text", "value": "Go"}})", U'b', nullptr},
      {R"({"ref": {"kind": "xpath", "value": "//a"}})", U'\u00e9', nullptr},
      {R"({"ref": {"kind": "role", "value": "butto"}})", 0,
       R"(element ElementRef { kind: Role, value: "butto" } not found)"},
      {R"({"ref": {"kind": "text", "value": "go"}})", 0,
       R"(element ElementRef { kind: Text, value: "go" } not found)"},
      {R"({"ref": {"kind": "css", "value": "#first "}})", 0,
       R"(element ElementRef { kind: Css, value: "#first " } not found)"},
      {R"({"ref": {"kind": "css", "value": "#inner"}})", 0,
       R"(element ElementRef { kind: Css, value: "#inner" } not found)"},
      {R"({"id": "z"})", 0, R"(element ElementRef { kind: Snapshot, value: "z" } not found)"},
      {R"({"ref": {"kind": "css", "value": "a\"b\n"}})", 0,
       R"(element ElementRef { kind: Css, value: "a\"b\n" } not found)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.params);
    const ToolCtx ctx(parse(row.params), kernel());
    Result<SnapshotElement> got = ctx.resolve_element(tab);
    if (row.letter == 0) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().kind, ErrorKind::Dom);
      EXPECT_EQ(got.error().message, row.message);
    } else {
      ASSERT_TRUE(got.ok()) << got.error().message;
      EXPECT_EQ(got->id, row.letter);
    }
  }

  // Calls the matcher directly, because element_ref refuses an empty letter before a lookup and
  // this message could not be reached through a context.
  EXPECT_EQ(
      find_element(snap.interactive, ElementRef{ElementRefKind::Snapshot, ""}).error().message,
      "bad snapshot id");
  // The probe looks at snapshot_error before snapshot_answer, so this takes over although an
  // answer is still set. The failure must arrive with its kind and message unchanged and not turn
  // into "not found".
  engine().snapshot_error = err(ErrorKind::Snapshot, "extract returned non-string");
  const ToolCtx ctx(parse(R"({"id": "a"})"), kernel());
  EXPECT_EQ(ctx.resolve_element(tab).error(),
            err(ErrorKind::Snapshot, "extract returned non-string"));
}

// Css, xpath and text references are the engine's live lookup's first: a
// snapshot taken here would letter a page changed since the caller's last one
// anew, and the caller's letters would name other elements. Where the live
// lookup finds nothing (an engine whose snapshot lists every reference of its
// elements looks nowhere else), the snapshot's references are looked at. A
// letter is always the engine's to look up.
TEST_F(ToolsTest, ReferencesTheSnapshotDoesNotListAreLookedUpInThePage) {
  Snapshot snap;
  // The snapshot lists a single selector, so a result for any other selector must have come from
  // the live lookup.
  snap.interactive = {listed(U'a', "button", "button", {{ElementRefKind::Css, "#listed"}})};
  engine().snapshot_answer = snap;
  // Plays the live page. It denies "#listed" although the snapshot has it, which forces the
  // fallback. The test for "z" has to come before the one for letters, or that letter would be
  // found as well.
  engine().locate_hook = [](const ElementRef& ref) -> Result<SnapshotElement> {
    if (ref.value == "##") return err(ErrorKind::InvalidArgument, "invalid selector");
    if (ref.value == "gone" || ref.value == "z" || ref.value == "#listed")
      return err(ErrorKind::Dom, "element " + ref.debug() + " not found");
    // The page's element under the letter now: the snapshot's "a" has moved.
    if (ref.kind == ElementRefKind::Snapshot) return listed(U'a', "a", std::nullopt, {});
    // Answers with "*", which is no letter of the snapshot, so a row can tell a live result from a
    // listed one.
    return listed(U'*', "th", std::nullopt, {ref});
  };
  const TabId tab = open("https://example.com");

  // A row states the route as well as the outcome: whether the live lookup was asked and whether a
  // snapshot was taken. Internal can mean "found" because no row expects an error of that kind.
  struct Row {
    const char* params;
    bool looked_up;
    bool snapshot_taken;
    ErrorKind kind;  // Internal: found
    std::string id_or_message;
  };
  // Only a live "not found" leads on to the snapshot: "##" is an invalid selector and ends there.
  // A role skips the live lookup and goes straight to the snapshot. The letter "z" stops at the
  // live answer, with no second try in the snapshot.
  const Row rows[] = {
      {R"({"ref": {"kind": "css", "value": "#listed"}})", true, true, ErrorKind::Internal, "a"},
      {R"({"ref": {"kind": "css", "value": "#live"}})", true, false, ErrorKind::Internal, "*"},
      {R"({"ref": {"kind": "xpath", "value": "//th"}})", true, false, ErrorKind::Internal, "*"},
      {R"({"ref": {"kind": "text", "value": "Age"}})", true, false, ErrorKind::Internal, "*"},
      {R"({"ref": {"kind": "css", "value": "##"}})", true, false, ErrorKind::InvalidArgument,
       "invalid selector"},
      {R"({"ref": {"kind": "text", "value": "gone"}})", true, true, ErrorKind::Dom,
       R"(element ElementRef { kind: Text, value: "gone" } not found)"},
      {R"({"ref": {"kind": "role", "value": "cell"}})", false, true, ErrorKind::Dom,
       R"(element ElementRef { kind: Role, value: "cell" } not found)"},
      {R"({"id": "a"})", true, false, ErrorKind::Internal, "a"},
      {R"({"id": "z"})", true, false, ErrorKind::Dom,
       R"(element ElementRef { kind: Snapshot, value: "z" } not found)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.params);
    // The probe's records grow over all the rows, so each row notes where they stand and compares
    // the difference.
    const std::size_t before = engine().located().size();
    const int snapshots_before = engine().snapshot_calls.load();
    const ToolCtx ctx(parse(row.params), kernel());
    Result<SnapshotElement> got = ctx.resolve_element(tab);
    EXPECT_EQ(engine().located().size() - before, row.looked_up ? 1u : 0u);
    EXPECT_EQ(engine().snapshot_calls.load() - snapshots_before, row.snapshot_taken ? 1 : 0);
    if (row.kind == ErrorKind::Internal) {
      ASSERT_TRUE(got.ok()) << got.error().message;
      EXPECT_EQ(got->id_text(), row.id_or_message);
      // The letter alone proves nothing here, as the snapshot and the live page both have an "a".
      // The tag does: it is "button" in the snapshot and "a" in the live answer.
      if (std::string_view(row.params).find("\"id\"") != std::string_view::npos) {
        EXPECT_EQ(got->tag, "a");
      }
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().kind, row.kind);
      EXPECT_EQ(got.error().message, row.id_or_message);
    }
  }
}

// --- Texts ---------------------------------------------------------------------------------

TEST(ToolTexts, DurationForms) {
  struct Row {
    std::uint64_t ms;
    const char* text;
  };
  // Whole seconds drop the fraction, and a fraction loses its trailing zeros but keeps its leading
  // ones: 1250 gives 1.25s and 1001 gives 1.001s. The pair around 9223372036854 lies on either
  // side of what a signed 64-bit count of nanoseconds can hold, and the last rows reach the top of
  // the unsigned range, so a conversion to nanoseconds in 64 bits would give wrong text.
  const Row rows[] = {
      {0, "0ns"},
      {1, "1ms"},
      {250, "250ms"},
      {999, "999ms"},
      {1000, "1s"},
      {1001, "1.001s"},
      {1250, "1.25s"},
      {1500, "1.5s"},
      {5000, "5s"},
      {10000, "10s"},
      {9223372036854, "9223372036.854s"},
      {9223372036855, "9223372036.855s"},
      {18446744073709551000u, "18446744073709551s"},
      {18446744073709551615u, "18446744073709551.615s"},
  };
  for (const Row& row : rows) EXPECT_EQ(tools::duration_text(row.ms), row.text) << row.ms;
}

// The characters take one, two, three and four bytes in UTF-8, so a cut at a fixed number of bytes
// would fail at least one of them. Empty text gives empty text.
TEST(ToolTexts, FirstCharacterIsAWholeUtf8Character) {
  EXPECT_EQ(tools::first_char(""), "");
  EXPECT_EQ(tools::first_char("ab"), "a");
  EXPECT_EQ(tools::first_char("\u00e9t\u00e9"), "\u00e9");
  EXPECT_EQ(tools::first_char("\u20ac1"), "\u20ac");
  EXPECT_EQ(tools::first_char("\U0001F600x"), "\U0001F600");
  // A lead byte with nothing after it comes back alone, without reading past the end.
  EXPECT_EQ(tools::first_char("\xC3"), "\xC3");
  // The lead byte announces three bytes but the third is a plain "z". The result is the lead byte
  // by itself, so the "z" is not swallowed into a broken character.
  EXPECT_EQ(tools::first_char("\xE2\x82z"), "\xE2");
}

// Texts enter page scripts as JSON string literals that read back as the text.
TEST(ToolTexts, ScriptLiteralsReadBackAsTheText) {
  // These are the characters that could end or bend a string literal, along with a script end tag
  // and a non-ASCII letter. The last text mixes both quotes and a backslash.
  for (std::string_view text : {"a", "\"", "\\", "'", "\n", "</script>", "\u00e9", "a\"b\\c'd"}) {
    const std::string literal = json::quoted(text);
    ASSERT_EQ(literal.front(), '"');
    // Reading the literal back checks what it means and not how it was escaped, so another valid
    // escaping would pass too.
    Result<Json> back = json::parse(literal);
    ASSERT_TRUE(back.ok()) << literal;
    EXPECT_EQ(back.value(), Json(std::string(text)));
  }
  // Selectors follow the escaping rules of CSS and not of JSON. A quote or a backslash gets a
  // backslash before it, but a control character becomes its hexadecimal code and a space: a line
  // break is \a and 0x7f is \7f. The space ends the code, so a hexadecimal digit after it would
  // not be read as part of it.
  struct Row {
    const char* letter;
    const char* selector;
  };
  const Row rows[] = {
      {"a", R"([data-zq="a"])"}, {"\"", R"([data-zq="\""])"},  {"\\", R"([data-zq="\\"])"},
      {"'", R"([data-zq="'"])"}, {"\n", "[data-zq=\"\\a \"]"}, {"\x7f", "[data-zq=\"\\7f \"]"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(tools::letter_selector(row.letter), row.selector) << row.letter;
}

}  // namespace
}  // namespace quillet
