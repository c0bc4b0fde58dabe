/*
 * Builds the errors for features the engine lacks; the tab form extends the message of the plain
 * form, so the kind and shared wording are set once.
 */
#include "engines/mock/storage.h"

#include <algorithm>

namespace quillet::mock {

EngineError unsupported(std::string_view engine, std::string_view feature) {
  std::string message = "engine '";
  message += engine;
  message += "' does not support ";
  message += feature;
  return EngineError(ErrorKind::Unsupported, std::move(message));
}

EngineError unsupported_on_tab(std::string_view engine, std::string_view feature, TabId tab) {
  EngineError error = unsupported(engine, feature);
  error.message += "; tab " + std::to_string(tab);
  return error;
}

}  // namespace quillet::mock
