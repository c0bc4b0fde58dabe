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

namespace {

// What the allocator hands out for a block of `n` bytes: its header, rounded
// to 16.
constexpr std::size_t heap_block(std::size_t n) { return (n + 8 + 15) / 16 * 16; }

// A text's own block, beyond the std::string that holds it; short texts live
// in the string itself.
std::size_t text_bytes(const std::string& text) {
  return text.size() < sizeof(std::string) / 2 ? 0 : heap_block(text.capacity() + 1);
}

}  // namespace

std::size_t approximate_size(const CdpEvent& event) {
  // The bounds these figures count against are meant as memory, so they
  // follow how a parsed value is laid out: a value is a 16-byte slot; a
  // text, an object or an array is a block of its own beside it; an object
  // member is a tree node holding its key and value. Counting the texts alone
  // let the queues hold three times what they meant to.
  constexpr std::size_t kSlot = sizeof(Json);
  constexpr std::size_t kMember = sizeof(std::string) + sizeof(Json) + 4 * sizeof(void*);
  std::size_t size = sizeof(CdpEvent) + text_bytes(event.method) +
                     (event.session_id ? text_bytes(*event.session_id) : 0);
  // A walk of its own instead of recursion: the params come from the browser.
  std::vector<const Json*> pending{&event.params};
  while (!pending.empty()) {
    const Json* value = pending.back();
    pending.pop_back();
    if (value->is_string()) {
      const auto& text = value->get_ref<const std::string&>();
      size += heap_block(sizeof(std::string)) + text_bytes(text);
    } else if (value->is_object()) {
      size += heap_block(sizeof(Json::object_t));
      for (auto it = value->begin(); it != value->end(); ++it) {
        size += heap_block(kMember) + text_bytes(it.key());
        pending.push_back(&*it);
      }
    } else if (value->is_array()) {
      size += heap_block(sizeof(Json::array_t)) + heap_block(value->size() * kSlot);
      for (const Json& item : *value) pending.push_back(&item);
    } else if (value->is_binary()) {
      size += heap_block(sizeof(Json::binary_t)) + value->get_binary().size();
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
