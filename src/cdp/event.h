// Protocol events as the DevTools client queues them, and the shared reading of
// replies: a Runtime.evaluate reply, a reply's "result" object, text members.
//
// `CdpEvent` is a plain value (one message that carried a string "method");
// the `event::` readers are pure functions. Both are safe to use from any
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

// What a script that threw threw, from the whole reply of a Runtime.evaluate:
// the thrown value's "description" without the stack frames the page's engine
// appends ("Error: boom" for `throw new Error('boom')`), else the thrown text
// itself (`throw 'x'`), else the exception details' "text" when it is a
// non-empty text ("Uncaught"); none when the reply reports no exception or
// none of these.
std::optional<std::string> exception_description(const Json& reply);

// The "result" object of a command reply; null when the reply has none.
const Json* result_of(const Json& reply);

// About how many bytes of memory `event` holds (its values, texts and their
// blocks, as the allocator hands them out). What the queues that wait for the
// pump count against their bounds.
std::size_t approximate_size(const CdpEvent& event);

// The text member `key` of `object`; empty when `object` is no object or the
// member is missing or not a text.
std::string text_member(const Json& object, const char* key);

}  // namespace event
}  // namespace quillet
