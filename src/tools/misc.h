// Tool family "misc": its catalogue records, in their fixed order.
#pragma once

#include <vector>

#include "tools/tool.h"

namespace quillet::misc {

std::vector<Tool> tools();

}  // namespace quillet::misc
