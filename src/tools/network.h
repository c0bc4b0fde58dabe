// Tool family "network": its catalogue records, in their fixed order.
#pragma once

#include <vector>

#include "tools/tool.h"

namespace quillet::network {

std::vector<Tool> tools();

}  // namespace quillet::network
