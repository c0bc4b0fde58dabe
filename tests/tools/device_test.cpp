/*
 * Checks the touch, geolocation and timezone overrides from both ends: the answer the caller reads
 * and the arguments the engine logs. The mock engine refuses these operations unless
 * accept_overrides is set, so the first two tests set it before any tool runs, and the last leaves
 * it off to see the refusals.
 */
#include "tools/device.h"

#include <string>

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

// Integers become floating point on the way, so latitude 10 is answered and logged as 10.0. An
// absent or null accuracy turns into 100.0 for the engine, and the answer leaves accuracy out in
// either case. An unknown timezone name is passed on like a real one.
TEST_F(SpyTest, DeviceOverridesPassTheirValuesOn) {
  const TabId tab = open(kLogin);
  engine().accept_overrides = true;
  struct Row {
    const char* tool;
    const char* params;
    const char* answer;
    const char* call;  // the engine's arguments
  };
  const Row rows[] = {
      {"set_touch_emulation", R"({"enabled": true})", R"({"enabled":true,"ok":true})",
       R"({"enabled":true})"},
      {"set_touch_emulation", R"({"enabled": false})", R"({"enabled":false,"ok":true})",
       R"({"enabled":false})"},
      {"set_geolocation", R"({"latitude": 31.23, "longitude": 121.47})",
       R"({"latitude":31.23,"longitude":121.47,"ok":true})",
       R"({"accuracy":100.0,"latitude":31.23,"longitude":121.47})"},
      {"set_geolocation", R"({"latitude": 10, "longitude": -20, "accuracy": null})",
       R"({"latitude":10.0,"longitude":-20.0,"ok":true})",
       R"({"accuracy":100.0,"latitude":10.0,"longitude":-20.0})"},
      // No range check: the engine decides.
      {"set_geolocation", R"({"latitude": 100, "longitude": 0, "accuracy": -5.5})",
       R"({"latitude":100.0,"longitude":0.0,"ok":true})",
       R"({"accuracy":-5.5,"latitude":100.0,"longitude":0.0})"},
      {"set_timezone", R"({"timezone_id": "Asia/Shanghai"})",
       R"({"ok":true,"timezone_id":"Asia/Shanghai"})", R"({"timezone_id":"Asia/Shanghai"})"},
      {"set_timezone", R"({"timezone_id": "Not/AZone"})",
       R"({"ok":true,"timezone_id":"Not/AZone"})", R"({"timezone_id":"Not/AZone"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.params);
    expect_written(call_text(row.tool, row.params), row.answer);
    // This is a modifiable copy because op and tab are erased once checked. What remains is just
    // the tool's own arguments, and comparing it as text also catches an extra member.
    Json last = engine().calls().back();
    EXPECT_EQ(last["op"], row.tool);
    EXPECT_EQ(last["tab"], tab);
    last.erase("op");
    last.erase("tab");
    EXPECT_EQ(json::write(last), row.call);
  }
}

TEST_F(SpyTest, DeviceParameterErrors) {
  open(kLogin);
  // With overrides accepted, a call that got past its parameter checks would succeed and be
  // logged, so the empty log below means something.
  engine().accept_overrides = true;
  struct Row {
    const char* tool;
    const char* params;
    const char* message;
  };
  // Nothing is converted from text: "true" is no boolean and "31.2" no number. Null is refused for
  // the required timezone_id, although accuracy may be null.
  const Row rows[] = {
      {"set_touch_emulation", R"({})", "missing required param 'enabled'"},
      {"set_touch_emulation", R"({"enabled": "true"})",
       "param 'enabled': invalid type: string \"true\", expected a boolean"},
      {"set_geolocation", R"({"longitude": 1})", "missing required param 'latitude'"},
      {"set_geolocation", R"({"latitude": 1})", "missing required param 'longitude'"},
      {"set_geolocation", R"({"latitude": "31.2", "longitude": 1})",
       "param 'latitude': invalid type: string \"31.2\", expected f64"},
      {"set_geolocation", R"({"latitude": 1, "longitude": 2, "accuracy": "5"})",
       "param 'accuracy': invalid type: string \"5\", expected f64"},
      {"set_timezone", R"({})", "missing required param 'timezone_id'"},
      {"set_timezone", R"({"timezone_id": null})",
       "param 'timezone_id': invalid type: null, expected a string"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.params);
    expect_error(call_text(row.tool, row.params), ErrorKind::InvalidArgument, row.message);
  }
  for (const char* op : {"set_touch_emulation", "set_geolocation", "set_timezone"}) {
    EXPECT_TRUE(calls_of(op).empty()) << op;
  }
}

// No tab is opened beforehand, so the first call has to create one before the engine can refuse.
// The refusal doesn't undo that: one blank tab remains.
TEST_F(SpyTest, TheInMemoryEngineRefusesDeviceOverridesAfterPickingATab) {
  expect_error(call("set_touch_emulation", {{"enabled", true}}), ErrorKind::Unsupported,
               "engine 'mock' does not support touch emulation");
  ASSERT_EQ(engine().list_tabs().size(), 1u);
  EXPECT_EQ(engine().list_tabs()[0].url, "about:blank");
  expect_error(call("set_geolocation", {{"latitude", 1}, {"longitude", 2}}), ErrorKind::Unsupported,
               "engine 'mock' does not support geolocation override");
  expect_error(call("set_timezone", {{"timezone_id", "UTC"}}), ErrorKind::Unsupported,
               "engine 'mock' does not support timezone override");
}

}  // namespace
}  // namespace quillet
