// Small builders the in-memory engine's cases share.
#pragma once

#include <string>
#include <vector>

#include "engines/mock/mock_engine.h"

namespace quillet::testing {

inline InputEvent mouse(MouseAction action, double x, double y) {
  InputEvent::Mouse m;
  m.kind = action;
  m.x = x;
  m.y = y;
  return m;
}

// The kinds of the events, in order, as their names.
inline std::vector<std::string> types_of(const std::vector<PageEvent>& events) {
  std::vector<std::string> out;
  for (const PageEvent& e : events) out.emplace_back(to_string(e.kind()));
  return out;
}

}  // namespace quillet::testing
