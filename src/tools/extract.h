// Tool family "extract": its catalogue records, in their fixed order.
#pragma once

#include <vector>

#include "tools/tool.h"

namespace quillet::extract {

std::vector<Tool> tools();

}  // namespace quillet::extract
