#include "tools/cookies.h"

namespace quillet::cookies {

// Placeholder until this family's tools are written.
std::vector<Tool> tools() { return {}; }

}  // namespace quillet::cookies
