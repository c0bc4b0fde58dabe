// Tool family "page": its catalogue records, in their fixed order.
#pragma once

#include <vector>

#include "tools/tool.h"

namespace quillet::page {

std::vector<Tool> tools();

}  // namespace quillet::page
