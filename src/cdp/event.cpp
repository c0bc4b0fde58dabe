#include "cdp/event.h"

#include <vector>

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

std::optional<std::string> exception_description(const Json& reply) {
  const Json* r = member(reply, "result");
  const Json* details = r ? member(*r, "exceptionDetails") : nullptr;
  if (!details) return std::nullopt;
  if (const Json* thrown = member(*details, "exception")) {
    if (const Json* description = member(*thrown, "description");
        description && description->is_string()) {
      std::string text = description->get<std::string>();
      // The description of an Error is its stack: the message, then one line
      // "    at ..." per frame.
      if (const auto frames = text.find("\n    at "); frames != std::string::npos)
        text.resize(frames);
      return text;
    }
    if (const Json* value = member(*thrown, "value"); value && value->is_string())
      return value->get<std::string>();
  }
  std::string text = text_member(*details, "text");
  if (text.empty()) return std::nullopt;
  return text;
}

const Json* result_of(const Json& reply) {
  if (!reply.is_object()) return nullptr;
  auto it = reply.find("result");
  return it != reply.end() && it->is_object() ? &*it : nullptr;
}

std::size_t approximate_size(const CdpEvent& event) {
  // Per value, about what a JSON value costs beyond its text.
  constexpr std::size_t kPerValue = 16;
  std::size_t size = event.method.size() + (event.session_id ? event.session_id->size() : 0);
  // A walk of its own instead of recursion: the params come from the browser.
  std::vector<const Json*> pending{&event.params};
  while (!pending.empty()) {
    const Json* value = pending.back();
    pending.pop_back();
    size += kPerValue;
    if (value->is_string()) {
      size += value->get_ref<const std::string&>().size();
    } else if (value->is_object()) {
      for (auto it = value->begin(); it != value->end(); ++it) {
        size += it.key().size();
        pending.push_back(&*it);
      }
    } else if (value->is_array()) {
      for (const Json& item : *value) pending.push_back(&item);
    }
  }
  return size;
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
