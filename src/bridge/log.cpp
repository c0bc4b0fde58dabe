/*
 * log_line asks log_enabled first, so a silenced call builds no string, and then joins prefix,
 * message and newline in one buffer before writing.
 */
#include "bridge/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quillet {

bool log_enabled() {
  const char* value = std::getenv("QUILLET_LOG");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

void log_line(std::string_view message) {
  if (!log_enabled()) return;
  std::string line = "[quillet] ";
  line.append(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace quillet
