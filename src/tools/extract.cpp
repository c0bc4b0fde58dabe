#include "tools/extract.h"

namespace quillet::extract {

// Placeholder until this family's tools are written.
std::vector<Tool> tools() { return {}; }

}  // namespace quillet::extract
