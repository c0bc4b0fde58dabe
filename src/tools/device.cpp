#include "tools/device.h"

namespace quillet::device {

// Placeholder until this family's tools are written.
std::vector<Tool> tools() { return {}; }

}  // namespace quillet::device
