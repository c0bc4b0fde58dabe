/*
 * Turns error records into text and JSON and builds them from JSON and operating-system failures.
 * Both output forms take the kind's name from one table, so a kind reads the same in a message and
 * in JSON.
 */
#include "engine/error.h"

#include <cstring>

namespace quillet {

std::string_view error_kind_name(ErrorKind kind) {
  // Indexed by the enum's number, so the entries must stay in ErrorKind's order: Io is 7 and picks
  // "io".
  static constexpr std::string_view kNames[] = {
      "tab_not_found",   "navigation",  "snapshot", "view",
      "input",           "evaluate",    "dom",      "io",
      "timeout",         "unsupported", "plugin",   "invalid_argument",
      "not_initialized", "internal"};
  auto i = static_cast<std::size_t>(kind);
  // A number past the table, such as a cast 14, reads as "internal" instead of indexing out of
  // bounds.
  return i < std::size(kNames) ? kNames[i] : std::string_view("internal");
}

std::string EngineError::display() const {
  std::string out = "quillet[";
  out += error_kind_name(kind);
  out += "]: ";
  out += message;
  return out;
}

nlohmann::json EngineError::serialize_value() const {
  nlohmann::json inner = nlohmann::json::object();
  inner["kind"] = std::string(error_kind_name(kind));
  inner["message"] = message;
  nlohmann::json out = nlohmann::json::object();
  out["error"] = std::move(inner);
  return out;
}

EngineError EngineError::from_json_error(std::string_view description) {
  return EngineError(ErrorKind::InvalidArgument, "json: " + std::string(description));
}

EngineError EngineError::from_io(int errno_value) {
  // strerror_r's GNU form may answer a static text instead of filling buf.
  char buf[256] = {0};
  const char* text = strerror_r(errno_value, buf, sizeof buf);
  // Copied at once, since text may point into buf, which ends with this call.
  std::string message = text ? std::string(text) : std::string(buf);
  message += " (os error " + std::to_string(errno_value) + ")";
  return EngineError(ErrorKind::Io, std::move(message));
}

}  // namespace quillet
