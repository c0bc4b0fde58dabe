/*
 * Publishes the touch, geolocation and timezone overrides and passes their parameters to the
 * engine for the target tab. tools() marks the whole family as needing the Extended capability,
 * and the handlers read the parameters by the names in its tables. Answers repeat the requested
 * values once the engine has accepted them; nothing is read back from the page.
 */
#include "tools/device.h"

#include <optional>
#include <string>
#include <utility>

namespace quillet::device {
namespace {

using tools::param_schema;
using tools::table;

constexpr Capability kExtended[] = {Capability::Extended};
// Used both as the default announced in the set_geolocation table and as the handler's fallback,
// so the two cannot drift apart.
constexpr double kDefaultAccuracyMeters = 100.0;

}  // namespace

// The number schema is built once and copied into the latitude and longitude entries.
std::vector<Tool> tools() {
  const Json required_number = param_schema("number", {{"required", true}});
  return {
      Tool{.params = table({{"enabled", param_schema("boolean", {{"required", true}})}}),
           .name = "set_touch_emulation",
           .description = "Enable/disable touch emulation (mobile page semantics).",
           .example = R"({"enabled": true})",
           .handler = set_touch_emulation,
           .requirements = kExtended},
      Tool{.params =
               table({{"accuracy", param_schema("number", {{"default", kDefaultAccuracyMeters}})},
                      {"latitude", required_number},
                      {"longitude", required_number}}),
           .name = "set_geolocation",
           .description =
               "Override geolocation (latitude/longitude in degrees, accuracy in meters).",
           .example = R"({"latitude": 31.23, "longitude": 121.47})",
           .handler = set_geolocation,
           .requirements = kExtended},
      Tool{.params = table({{"timezone_id", param_schema("string", {{"required", true}})}}),
           .name = "set_timezone",
           .description =
               "Override the timezone (IANA id, e.g. \"America/New_York\" or \"Asia/Shanghai\").",
           .example = R"({"timezone_id": "Asia/Shanghai"})",
           .handler = set_timezone,
           .requirements = kExtended},
  };
}

Result<Json> set_touch_emulation(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(bool enabled, ctx.param<bool>("enabled"));
  QUILLET_TRY(ctx.engine().set_touch_emulation(tab, enabled));
  Json out = Json::object();
  out["enabled"] = enabled;
  out["ok"] = true;
  return out;
}

// Latitude and longitude must be given, while accuracy may be left out: 31.23 and 121.47 alone
// reach the engine with an accuracy of 100.0. The accuracy in use is not part of the answer.
Result<Json> set_geolocation(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(double latitude, ctx.param<double>("latitude"));
  QUILLET_ASSIGN_OR_RETURN(double longitude, ctx.param<double>("longitude"));
  QUILLET_ASSIGN_OR_RETURN(std::optional<double> accuracy, ctx.opt<double>("accuracy"));
  // value_or replaces a missing accuracy, not a zero one: an explicit 0 is passed on as 0.
  QUILLET_TRY(ctx.engine().set_geolocation(tab, latitude, longitude,
                                           accuracy.value_or(kDefaultAccuracyMeters)));
  Json out = Json::object();
  out["latitude"] = latitude;
  out["longitude"] = longitude;
  out["ok"] = true;
  return out;
}

Result<Json> set_timezone(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string timezone_id, ctx.param<std::string>("timezone_id"));
  QUILLET_TRY(ctx.engine().set_timezone(tab, timezone_id));
  Json out = Json::object();
  out["ok"] = true;
  // The id is moved last, after the engine has read it.
  out["timezone_id"] = std::move(timezone_id);
  return out;
}

}  // namespace quillet::device
