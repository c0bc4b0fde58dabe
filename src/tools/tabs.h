// Tool family "tabs": its catalogue records, in their fixed order.
#pragma once

#include <vector>

#include "tools/tool.h"

namespace quillet::tabs {

std::vector<Tool> tools();

}  // namespace quillet::tabs
