// Tool family "form": its catalogue records, in their fixed order.
#pragma once

#include <vector>

#include "tools/tool.h"

namespace quillet::form {

std::vector<Tool> tools();

}  // namespace quillet::form
