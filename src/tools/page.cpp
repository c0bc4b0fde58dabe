#include "tools/page.h"

namespace quillet::page {

// Placeholder until this family's tools are written.
std::vector<Tool> tools() { return {}; }

}  // namespace quillet::page
