// The URL-pattern list helper of the in-memory engine and the errors of the
// features it does not offer.
//
// Pure functions over lists the caller owns; the caller holds the tab's lock.
// Texts are compared byte for byte: no letter-case folding, no domain-suffix
// or leading-dot rule. Thread-safe as far as the lists given are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/error.h"
#include "engine/records.h"

namespace quillet::mock {

// Appends each pattern, in the given order, unless an equal text is already in
// the list (a pattern given twice is appended once).
void add_patterns(std::vector<std::string>& list, const std::vector<std::string>& patterns);

// Kind unsupported, "engine '{engine}' does not support {feature}".
EngineError unsupported(std::string_view engine, std::string_view feature);
// Kind unsupported, "engine '{engine}' does not support {feature}; tab {tab}",
// the tab number in decimal.
EngineError unsupported_on_tab(std::string_view engine, std::string_view feature, TabId tab);

}  // namespace quillet::mock
