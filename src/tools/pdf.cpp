#include "tools/pdf.h"

namespace quillet::pdf {

// Placeholder until this family's tools are written.
std::vector<Tool> tools() { return {}; }

}  // namespace quillet::pdf
