#include "tools/input_schema.h"

#include <utility>

namespace quillet::tool {

Json strip_required(const Json& spec) {
  if (!spec.is_object()) return spec;
  Json copy = spec;
  copy.erase("required");
  auto items = copy.find("items");
  if (items != copy.end()) *items = strip_required(*items);
  return copy;
}

Json input_schema(const Tool& t) {
  Json schema = Json::object();
  schema["type"] = "object";
  if (!t.params.is_object()) return schema;
  Json required = Json::array();
  Json properties = Json::object();
  for (const auto& [name, spec] : t.params.items()) {
    if (spec.is_object()) {
      auto flag = spec.find("required");
      if (flag != spec.end() && flag->is_boolean() && flag->get<bool>()) required.push_back(name);
    }
    properties[name] = strip_required(spec);
  }
  if (!required.empty()) schema["required"] = std::move(required);
  if (!properties.empty()) schema["properties"] = std::move(properties);
  return schema;
}

}  // namespace quillet::tool
