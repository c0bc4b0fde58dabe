// Tool family "pdf": its catalogue records, in their fixed order.
#pragma once

#include <vector>

#include "tools/tool.h"

namespace quillet::pdf {

std::vector<Tool> tools();

}  // namespace quillet::pdf
