/*
 * Pins how a tool's parameter table turns into a JSON schema, comparing parsed values so that
 * spacing in the literals doesn't matter.
 */
#include "tools/input_schema.h"

#include <string_view>

#include <gtest/gtest.h>

#include "json/json.h"
#include "tools/tool.h"

namespace quillet {
namespace {

// A malformed literal fails the test without stopping it; the null returned lets the remaining
// rows run.
Json parse(std::string_view text) {
  Result<Json> v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? v.value() : Json();
}

TEST(ToolCatalogue, SchemaStripsRequiredOnlyWhereItShould) {
  struct Row {
    const char* schema;
    const char* stripped;
  };
  // The key goes whatever its value, and the walk follows nested "items" to every depth shown, but
  // enters neither arrays nor "properties".
  const Row rows[] = {
      {R"("text")", R"("text")"},
      {R"([{"required": true}])", R"([{"required": true}])"},
      {R"({"required": false, "type": "string"})", R"({"type": "string"})"},
      {R"({"items": {"type": "string"}, "required": true, "type": "array"})",
       R"({"items": {"type": "string"}, "type": "array"})"},
      {R"({"items": {"items": {"required": true}, "required": 1}, "type": "array"})",
       R"({"items": {"items": {}}, "type": "array"})"},
      {R"({"properties": {"a": {"required": true}}, "type": "object"})",
       R"({"properties": {"a": {"required": true}}, "type": "object"})"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(tool::strip_required(parse(row.schema)), parse(row.stripped)) << row.schema;
  }

  // Only the boolean true marks a parameter as required.
  Tool t{
      .params = parse(
          R"({"a": {"required": "yes"}, "b": {"required": true}, "c": 5, "d": {"required": 1}})"),
      .name = "t",
      .description = "",
      .example = "{}",
      .handler = nullptr,
      .requirements = {}};
  // "yes" and 1 are stripped from a and d without listing them, so only b is required; c, not an
  // object, passes through unchanged.
  EXPECT_EQ(
      tool::input_schema(t),
      parse(
          R"({"properties": {"a": {}, "b": {}, "c": 5, "d": {}}, "required": ["b"], "type": "object"})"));
  // Params that are not an object give neither "properties" nor "required".
  t.params = Json::array();
  EXPECT_EQ(tool::input_schema(t), parse(R"({"type": "object"})"));
}

}  // namespace
}  // namespace quillet
