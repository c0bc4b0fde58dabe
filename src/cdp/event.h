// Protocol events as the DevTools client queues them, and the shared reading of
// a Runtime.evaluate reply.
//
// `CdpEvent` is a plain value (one message that carried a string "method");
// `event::evaluate_result` is a pure function. Both are safe to use from any
// thread without locking.
#pragma once

#include <optional>
#include <string>

#include "json/json.h"

namespace quillet {

struct CdpEvent {
  std::string method;
  // The message's "params" unchanged (any JSON type); an empty object when absent.
  Json params = Json::object();
  // The message's "sessionId" when it is a string; absent for browser-level events.
  std::optional<std::string> session_id;

  bool operator==(const CdpEvent&) const = default;
};

namespace event {

// Reads the whole reply object of a Runtime.evaluate command:
//  - no "result": none;
//  - result.exceptionDetails present: {"error": its "text" (null when absent)};
//  - no result.result: none;
//  - a remote object of subtype "error": {"error": its "description" (or null)};
//  - otherwise the remote object's "value", or null when it has none.
// A page value that happens to look like {"error": ...} is not told apart.
std::optional<Json> evaluate_result(const Json& reply);

}  // namespace event
}  // namespace quillet
