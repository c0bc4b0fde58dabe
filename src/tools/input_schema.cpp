/*
 * Moves each parameter's own "required" flag into the single list of names that JSON Schema keeps
 * on the enclosing object.
 */
#include "tools/input_schema.h"

#include <utility>

namespace quillet::tool {

Json strip_required(const Json& schema) {
  if (!schema.is_object()) return schema;
  Json copy = schema;
  copy.erase("required");
  auto items = copy.find("items");
  // Looked up after the erase, which may invalidate iterators; an array of arrays is stripped
  // level by level.
  if (items != copy.end()) *items = strip_required(*items);
  return copy;
}

Json input_schema(const Tool& t) {
  Json schema = Json::object();
  schema["type"] = "object";
  if (!t.params.is_object()) return schema;
  Json required = Json::array();
  Json properties = Json::object();
  for (const auto& [name, param_schema] : t.params.items()) {
    if (param_schema.is_object()) {
      auto flag = param_schema.find("required");
      // Testing the type first means a flag such as "yes" counts as not required instead of
      // failing in get.
      if (flag != param_schema.end() && flag->is_boolean() && flag->get<bool>())
        required.push_back(name);
    }
    properties[name] = strip_required(param_schema);
  }
  if (!required.empty()) schema["required"] = std::move(required);
  if (!properties.empty()) schema["properties"] = std::move(properties);
  return schema;
}

}  // namespace quillet::tool
