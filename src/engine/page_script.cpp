/*
 * Scans the script once, copying single characters until a placeholder matches.
 */
#include "engine/page_script.h"

namespace quillet::scripts {

std::string fill(std::string_view script,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  out.reserve(script.size());
  std::size_t i = 0;
  while (i < script.size()) {
    bool replaced = false;
    if (script.compare(i, 2, "__") == 0) {
      for (const auto& [name, text] : values) {
        // Each comparison starts within the script because the part before it has matched.
        if (script.compare(i + 2, name.size(), name) == 0 &&
            script.compare(i + 2 + name.size(), 2, "__") == 0) {
          out += text;
          // Four counts both underscore pairs: __LETTER__ advances i by 6 + 4 = 10.
          i += name.size() + 4;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += script[i++];
  }
  return out;
}

}  // namespace quillet::scripts
