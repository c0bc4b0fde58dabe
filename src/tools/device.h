// Tool family "device": its catalogue records, in their fixed order.
#pragma once

#include <vector>

#include "tools/tool.h"

namespace quillet::device {

std::vector<Tool> tools();

}  // namespace quillet::device
