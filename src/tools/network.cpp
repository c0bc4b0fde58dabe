#include "tools/network.h"

namespace quillet::network {

// Placeholder until this family's tools are written.
std::vector<Tool> tools() { return {}; }

}  // namespace quillet::network
