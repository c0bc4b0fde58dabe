#include "tools/form.h"

namespace quillet::form {

// Placeholder until this family's tools are written.
std::vector<Tool> tools() { return {}; }

}  // namespace quillet::form
