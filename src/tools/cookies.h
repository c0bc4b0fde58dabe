// Tool family "cookies": its catalogue records, in their fixed order.
#pragma once

#include <vector>

#include "tools/tool.h"

namespace quillet::cookies {

std::vector<Tool> tools();

}  // namespace quillet::cookies
