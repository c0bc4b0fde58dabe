// Diagnostic lines on the standard error stream.
//
// Only when the environment variable QUILLET_LOG is exactly "1" is anything
// written, one line "[quillet] {message}" per call; otherwise the library
// prints nothing. The variable is read at every call. Thread-safe: each line is
// written with one call, so lines of several threads do not mix.
#pragma once

#include <string_view>

namespace quillet {

bool log_enabled();
void log_line(std::string_view message);

}  // namespace quillet
