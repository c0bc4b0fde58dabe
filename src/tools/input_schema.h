// The input schema of a tool: the JSON Schema object of the tool-list entry
// ("schema"), derived from the tool's parameter table.
//
// Pure functions over values that are already valid: they cannot fail, keep no
// state and may run on any number of threads at once.
#pragma once

#include "json/json.h"
#include "tools/tool.h"

namespace quillet::tool {

// {"type": "object"} with "properties" (parameter schemas without "required")
// and "required" (names whose schema has "required": true), when not empty.
Json input_schema(const Tool& t);
// A copy of a parameter schema without its "required" key, recursively inside
// "items".
Json strip_required(const Json& schema);

}  // namespace quillet::tool
