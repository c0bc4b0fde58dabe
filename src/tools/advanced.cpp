#include "tools/advanced.h"

namespace quillet::advanced {

// Placeholder until this family's tools are written.
std::vector<Tool> tools() { return {}; }

}  // namespace quillet::advanced
