#include "tools/dialog.h"

namespace quillet::dialog {

// Placeholder until this family's tools are written.
std::vector<Tool> tools() { return {}; }

}  // namespace quillet::dialog
