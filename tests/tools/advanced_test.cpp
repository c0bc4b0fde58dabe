/*
 * Checks the tool registry and the scripting, request-blocking and basic-auth tools by exact text.
 * Two tests look tools up by name and compare their required capabilities and serialized entries,
 * with no tab open. The others open a page, run a tool through the spy fixture, compare the
 * written answer, then read the engine's call log to see which arguments arrived. The last log
 * entry has to be read before another tool runs.
 */
#include "tools/advanced.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json.h"
#include "tools/spy_fixture.h"
#include "tools/tool_fixture.h"

namespace quillet {
namespace {

using testing::expect_error;
using testing::expect_written;
using testing::SpyTest;

using testing::kLogin;

// A bad text is recorded as a failure and answered with a default Json. Google Test's ASSERT
// macros return without a value, so a function that returns one has to use EXPECT.
Json parse(std::string_view text) {
  Result<Json> v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? v.value() : Json();
}

// An unknown name fails the test but still comes back as a null pointer, so callers assert on the
// result before they dereference it.
const Tool* find_tool(std::string_view name) {
  const Tool* t = tools::find(name);
  EXPECT_NE(t, nullptr) << name;
  return t;
}

// A tool must need exactly Extended, exactly Interception, or nothing. One that gains a second
// capability fails the size check even if the first is still right.
TEST(LaterFamilies, RequireExactlyTheirCapabilities) {
  const std::set<std::string> extended = {"set_basic_auth", "save_as_pdf", "set_touch_emulation",
                                          "set_geolocation", "set_timezone"};
  const std::set<std::string> interception = {
      "block_request",   "intercept_request", "list_pending_requests", "fulfill_request",
      "modify_response", "continue_request",  "abort_request"};
  const std::vector<std::string> plain = {"cookie_get",      "cookie_set",    "cookie_clear",
                                          "clear_cookies",   "storage_get",   "storage_set",
                                          "storage_get_all", "clear_storage", "execute_js",
                                          "evaluate_xpath",  "inject_css",    "done",
                                          "send_keys",       "export_replay", "pending_dialog",
                                          "dialog_accept",   "dialog_dismiss"};
  for (const std::string& name : extended) {
    const Tool* t = find_tool(name);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->requirements.size(), 1u) << name;
    EXPECT_EQ(t->requirements[0], Capability::Extended) << name;
  }
  for (const std::string& name : interception) {
    const Tool* t = find_tool(name);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->requirements.size(), 1u) << name;
    EXPECT_EQ(t->requirements[0], Capability::Interception) << name;
  }
  for (const std::string& name : plain) {
    const Tool* t = find_tool(name);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->requirements.empty()) << name;
  }
}

// Pins each serialized entry as one text, so key order and number formatting count too: accuracy
// written as 100 instead of 100.0 would fail. In params a member carries its own required flag,
// while schema gathers the required names in a list; the optional body_b64 shows false in the
// first and is left out of the second. With no parameters, as in export_replay, schema shrinks to
// its type.
TEST(LaterFamilies, ToolListEntries) {
  struct Row {
    const char* name;
    const char* entry;
  };
  const Row rows[] = {
      {"block_request",
       R"({"description":"Block network requests matching URL patterns (e.g. \"*ads*\"). 'enabled' toggles.",)"
       R"("example":"{\"patterns\": [\"*ads*\"]}","name":"block_request",)"
       R"("params":{"enabled":{"default":true,"type":"boolean"},)"
       R"("patterns":{"items":{"type":"string"},"required":true,"type":"array"}},)"
       R"("schema":{"properties":{"enabled":{"default":true,"type":"boolean"},)"
       R"("patterns":{"items":{"type":"string"},"type":"array"}},"required":["patterns"],"type":"object"}})"},
      {"set_geolocation",
       R"({"description":"Override geolocation (latitude/longitude in degrees, accuracy in meters).",)"
       R"("example":"{\"latitude\": 31.23, \"longitude\": 121.47}","name":"set_geolocation",)"
       R"("params":{"accuracy":{"default":100.0,"type":"number"},"latitude":{"required":true,"type":"number"},)"
       R"("longitude":{"required":true,"type":"number"}},)"
       R"("schema":{"properties":{"accuracy":{"default":100.0,"type":"number"},"latitude":{"type":"number"},)"
       R"("longitude":{"type":"number"}},"required":["latitude","longitude"],"type":"object"}})"},
      {"cookie_set",
       R"({"description":"Set a cookie on the active tab. Params: name, value, domain, path?, expires?, secure?, )"
       R"(http_only?, same_site?","example":"{\"name\": \"session\", \"value\": \"abc\", \"domain\": )"
       R"(\"example.com\"}","name":"cookie_set","params":{"domain":{"required":true,"type":"string"},)"
       R"("name":{"required":true,"type":"string"},"value":{"required":true,"type":"string"}},)"
       R"("schema":{"properties":{"domain":{"type":"string"},"name":{"type":"string"},"value":{"type":"string"}},)"
       R"("required":["domain","name","value"],"type":"object"}})"},
      {"fulfill_request",
       R"({"description":"Respond to a paused request with a custom status and body (base64). Headers is an )"
       R"(optional JSON array of {name,value}.","example":"{\"request_id\": \"1234\", \"status\": 200, )"
       R"(\"body_b64\": \"aGVsbG8=\"}","name":"fulfill_request","params":{"body_b64":{"description":)"
       R"("base64-encoded response body","required":false,"type":"string"},"request_id":{"description":)"
       R"("id from list_pending_requests","required":true,"type":"string"},"status":{"default":200,)"
       R"("type":"integer"}},"schema":{"properties":{"body_b64":{"description":"base64-encoded response body",)"
       R"("type":"string"},"request_id":{"description":"id from list_pending_requests","type":"string"},)"
       R"("status":{"default":200,"type":"integer"}},"required":["request_id"],"type":"object"}})"},
      {"export_replay",
       R"({"description":"Export the action audit trail as a replayable Python script (successful actions only; )"
       R"(sensitive values are redacted).","example":"{}","name":"export_replay","params":{},)"
       R"("schema":{"type":"object"}})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Tool* t = find_tool(row.name);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(json::write(t->serialize_value()), row.entry);
  }
}

// The blanks around the script must survive: it is logged with them and still yields the page
// title.
TEST_F(SpyTest, ScriptsAndExpressionsGoToTheEngineUnchanged) {
  const TabId tab = open(kLogin);
  expect_written(call("execute_js", {{"script", "  document.title  "}}), R"({"result":"Login"})");
  EXPECT_EQ(calls_of("evaluate").back()["script"], "  document.title  ");
  // A script that yields null is a success, and the result key stays in the answer.
  expect_written(call("execute_js", {{"script", "null"}}), R"({"result":null})");
  // The expected count is asked of the inner engine, so the test holds however many inputs the
  // login page has.
  Result<Json> count = engine().inner().evaluate_xpath(tab, "count(//input)");
  ASSERT_TRUE(count.ok());
  expect_written(call("evaluate_xpath", {{"expr", "count(//input)"}}),
                 json::write(Json{{"result", count.value()}}));
  EXPECT_EQ(calls_of("evaluate_xpath").back()["expr"], "count(//input)");
  EXPECT_EQ(calls_of("evaluate_xpath").back()["tab"], tab);
}

// The length is in UTF-8 bytes, not characters: é takes two, so three of them give 6. Empty CSS is
// no error and still reaches the engine, hence two logged calls.
TEST_F(SpyTest, InjectCssCountsBytes) {
  open(kLogin);
  expect_written(call("inject_css", {{"css", "ééé"}}), R"({"css_len":6,"injected":true})");
  expect_written(call("inject_css", {{"css", ""}}), R"({"css_len":0,"injected":true})");
  const auto injected = calls_of("inject_css");
  ASSERT_EQ(injected.size(), 2u);
  EXPECT_EQ(injected[0]["css"], "ééé");
}

// An absent enabled and an explicit null both mean true, and an empty pattern list is passed on,
// not refused. Each answer doubles as the expectation for the engine call, so the two can't drift
// apart.
TEST_F(SpyTest, BlockAndInterceptPassPatternsAndTheFlag) {
  const TabId tab = open(kLogin);
  struct Row {
    const char* tool;
    const char* params;
    const char* answer;
    const char* op;
  };
  const Row rows[] = {
      {"block_request", R"({"patterns": ["*ads*", "*track*"]})",
       R"({"enabled":true,"patterns":["*ads*","*track*"]})", "block_urls"},
      {"block_request", R"({"patterns": ["*ads*"], "enabled": false})",
       R"({"enabled":false,"patterns":["*ads*"]})", "block_urls"},
      {"block_request", R"({"patterns": [], "enabled": null})", R"({"enabled":true,"patterns":[]})",
       "block_urls"},
      {"intercept_request", R"({"patterns": ["*.png", "*.css"]})",
       R"({"enabled":true,"patterns":["*.png","*.css"]})", "set_interception"},
      {"intercept_request", R"({"patterns": ["*.png"], "enabled": false})",
       R"({"enabled":false,"patterns":["*.png"]})", "set_interception"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.params);
    expect_written(call_text(row.tool, row.params), row.answer);
    // Taking the last entry of the full log, not of one operation, also shows that the tool makes
    // no logged call after this one.
    const Json last = engine().calls().back();
    EXPECT_EQ(last["op"], row.op);
    EXPECT_EQ(last["tab"], tab);
    const Json answer = parse(row.answer);
    EXPECT_EQ(last["patterns"], answer["patterns"]);
    EXPECT_EQ(last["enabled"], answer["enabled"]);
  }
}

// Null is refused for a required string, though the optional flag accepts it. An unknown member
// such as xpath isn't reported; the missing expr is. One wrong element fails a whole pattern list,
// and the message names the parameter, not the position.
TEST_F(SpyTest, ScriptingParameterErrors) {
  open(kLogin);
  struct Row {
    const char* tool;
    const char* params;
    const char* message;
  };
  const Row rows[] = {
      {"execute_js", R"({})", "missing required param 'script'"},
      {"execute_js", R"({"script": null})",
       "param 'script': invalid type: null, expected a string"},
      {"evaluate_xpath", R"({"xpath": "//a"})", "missing required param 'expr'"},
      {"inject_css", R"({"css": ["a"]})", "param 'css': invalid type: sequence, expected a string"},
      {"block_request", R"({})", "missing required param 'patterns'"},
      {"block_request", R"({"patterns": "*ads*"})",
       "param 'patterns': invalid type: string \"*ads*\", expected a sequence"},
      {"intercept_request", R"({"patterns": ["a", 1]})",
       "param 'patterns': invalid type: integer `1`, expected a string"},
      {"intercept_request", R"({"patterns": ["a"], "enabled": "yes"})",
       "param 'enabled': invalid type: string \"yes\", expected a boolean"},
      {"set_basic_auth", R"({"password": "p"})", "missing required param 'username'"},
      {"set_basic_auth", R"({"username": "u"})", "missing required param 'password'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.params);
    expect_error(call_text(row.tool, row.params), ErrorKind::InvalidArgument, row.message);
  }
  // Bad parameters must stop a tool before it reaches the engine, so none of these operations may
  // be in the log.
  for (const char* op :
       {"inject_css", "block_urls", "set_interception", "set_basic_auth", "evaluate_xpath"}) {
    EXPECT_TRUE(calls_of(op).empty()) << op;
  }
}

TEST_F(SpyTest, BasicAuthIsRefusedByTheInMemoryEngineAndNeverEchoed) {
  open(kLogin);
  expect_error(call("set_basic_auth", {{"username", "alice"}, {"password", "plover"}}),
               ErrorKind::Unsupported, "engine 'mock' does not support basic auth");
  // With this switch on the same call succeeds, which shows the answer holds neither the user name
  // nor the password.
  engine().accept_overrides = true;
  expect_written(call("set_basic_auth", {{"username", "alice"}, {"password", "plover"}}),
                 R"({"ok":true})");
  const auto set = calls_of("set_basic_auth");
  // The refused call is logged as well, so the accepted one is at index 1. The engine must get the
  // real password, not the masked one.
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set[1]["user"], "alice");
  EXPECT_EQ(set[1]["password"], "plover");
  // The audit trail has the call, with the password masked.
  const std::string audit = json::write(kernel().audit());
  // Finding the tool name first proves the call was recorded; without that, the password check
  // would also pass on an empty trail.
  EXPECT_NE(audit.find("set_basic_auth"), std::string::npos);
  EXPECT_EQ(audit.find("plover"), std::string::npos) << audit;
}

}  // namespace
}  // namespace quillet
