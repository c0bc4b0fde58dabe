// Device tools: set_touch_emulation, set_geolocation, set_timezone.
//
// Each handler picks its tab first, reads its parameters strictly and hands
// them to one engine override unchanged (no range or zone check: the engine
// decides); an engine without the feature answers kind unsupported. The
// handlers keep no state and take no lock.
#pragma once

#include <vector>

#include "engine/error.h"
#include "json/json.h"
#include "tools/tool.h"

namespace quillet::device {

// The device family, in catalogue order.
std::vector<Tool> tools();

Result<Json> set_touch_emulation(const ToolCtx& ctx);
Result<Json> set_geolocation(const ToolCtx& ctx);
Result<Json> set_timezone(const ToolCtx& ctx);

}  // namespace quillet::device
