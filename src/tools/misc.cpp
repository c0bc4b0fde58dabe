#include "tools/misc.h"

namespace quillet::misc {

// Placeholder until this family's tools are written.
std::vector<Tool> tools() { return {}; }

}  // namespace quillet::misc
