// The errors of the features the in-memory engine does not offer. Pure
// functions; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/error.h"
#include "engine/records.h"

namespace quillet::mock {

// Kind unsupported, "engine '{engine}' does not support {feature}".
EngineError unsupported(std::string_view engine, std::string_view feature);
// Kind unsupported, "engine '{engine}' does not support {feature}; tab {tab}",
// the tab number in decimal.
EngineError unsupported_on_tab(std::string_view engine, std::string_view feature, TabId tab);

}  // namespace quillet::mock
