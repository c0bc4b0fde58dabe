#include "tools/tabs.h"

namespace quillet::tabs {

// Placeholder until this family's tools are written.
std::vector<Tool> tools() { return {}; }

}  // namespace quillet::tabs
