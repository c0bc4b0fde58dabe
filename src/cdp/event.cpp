#include "cdp/event.h"

namespace quillet::event {

namespace {

// The member `key` of `v` when `v` is an object holding it, else null.
const Json* member(const Json& v, const char* key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

Json copy_or_null(const Json* v) { return v ? *v : Json(nullptr); }

Json error_object(Json text) {
  Json out = Json::object();
  out["error"] = std::move(text);
  return out;
}

}  // namespace

const Json* result_of(const Json& reply) {
  if (!reply.is_object()) return nullptr;
  auto it = reply.find("result");
  return it != reply.end() && it->is_object() ? &*it : nullptr;
}

std::string text_member(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<Json> evaluate_result(const Json& reply) {
  const Json* r = member(reply, "result");
  if (!r) return std::nullopt;
  if (const Json* x = member(*r, "exceptionDetails")) {
    return error_object(copy_or_null(member(*x, "text")));
  }
  const Json* o = member(*r, "result");
  if (!o) return std::nullopt;
  const Json* subtype = member(*o, "subtype");
  if (subtype && subtype->is_string() && subtype->get_ref<const std::string&>() == "error") {
    return error_object(copy_or_null(member(*o, "description")));
  }
  return copy_or_null(member(*o, "value"));
}

}  // namespace quillet::event
