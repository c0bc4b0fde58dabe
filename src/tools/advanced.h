// Tool family "advanced": its catalogue records, in their fixed order.
#pragma once

#include <vector>

#include "tools/tool.h"

namespace quillet::advanced {

std::vector<Tool> tools();

}  // namespace quillet::advanced
