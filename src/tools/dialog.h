// Tool family "dialog": its catalogue records, in their fixed order.
#pragma once

#include <vector>

#include "tools/tool.h"

namespace quillet::dialog {

std::vector<Tool> tools();

}  // namespace quillet::dialog
