/*
 * Publishes the scripting, URL pattern and login tools and turns a call to one of them into an
 * engine operation on the target tab. tools() pairs a tool's name with its handler and with the
 * parameter table that describes it; the handler later reads the same parameter names from the
 * ToolCtx, so a renamed parameter must change in both places. The two pattern tools share one body
 * and differ in the engine operation they pick. Answers are built after the engine has succeeded,
 * so a success object is never returned for a failed operation.
 */
#include "tools/advanced.h"

#include <optional>
#include <string>
#include <utility>

namespace quillet::advanced {
namespace {

using tools::param_schema;
using tools::table;

// Requirement lists live at namespace scope, so a view of them stays valid after tools() has
// returned.
constexpr Capability kExtended[] = {Capability::Extended};
constexpr Capability kInterception[] = {Capability::Interception};

// Shared by block_request and intercept_request. The default of true is what the table announces;
// the handler applies its own fallback in patterns_tool, and the two must agree.
Json pattern_table() {
  return table({{"enabled", param_schema("boolean", {{"default", true}})},
                {"patterns",
                 param_schema("array", {{"items", param_schema("string")}, {"required", true}})}});
}

// Selects the engine operation in patterns_tool; the rest of the two tools is identical.
enum class PatternUse { Block, Intercept };

// Runs either pattern tool and echoes what was applied. The list is required even for switching
// off: {"patterns": ["*ads*"], "enabled": false} hands the engine that list with false and answers
// with the same two values.
Result<Json> patterns_tool(const ToolCtx& ctx, PatternUse use) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(StringList patterns, ctx.param<StringList>("patterns"));
  QUILLET_ASSIGN_OR_RETURN(std::optional<bool> given, ctx.opt<bool>("enabled"));
  const bool enabled = given.value_or(true);
  Engine& engine = ctx.engine();
  // The engine must get the patterns before the loop below moves the strings out. A third
  // PatternUse value would fall into the set_interception branch unless this choice is extended.
  QUILLET_TRY(use == PatternUse::Block ? engine.block_urls(tab, patterns, enabled)
                                       : engine.set_interception(tab, patterns, enabled));
  Json list = Json::array();
  for (std::string& p : patterns) list.push_back(std::move(p));
  Json out = Json::object();
  out["enabled"] = enabled;
  out["patterns"] = std::move(list);
  return out;
}

}  // namespace

// The initializers name their fields in the declaration order of Tool, as C++ demands, which is
// why params comes before name.
std::vector<Tool> tools() {
  const Json required_text = param_schema("string", {{"required", true}});
  return {
      Tool{.params = table({{"script", required_text}}),
           .name = "execute_js",
           .description =
               "Execute arbitrary JavaScript in the page context and return the JSON result.",
           .example = R"({"script": "document.title"})",
           .handler = execute_js,
           .requirements = {}},
      Tool{.params = table({{"expr", required_text}}),
           .name = "evaluate_xpath",
           .description =
               "Evaluate an XPath expression (e.g. //a, count(//button)) and return matches.",
           .example = R"({"expr": "//a"})",
           .handler = evaluate_xpath,
           .requirements = {}},
      Tool{.params = table({{"css", required_text}}),
           .name = "inject_css",
           .description = "Inject a <style> CSS rule into the page.",
           .example = R"({"css": "body { background: #fff; }"})",
           .handler = inject_css,
           .requirements = {}},
      Tool{.params = pattern_table(),
           .name = "block_request",
           .description =
               "Block network requests matching URL patterns (e.g. \"*ads*\"). 'enabled' toggles.",
           .example = R"({"patterns": ["*ads*"]})",
           .handler = block_request,
           .requirements = kInterception},
      Tool{.params = pattern_table(),
           .name = "intercept_request",
           .description = "Intercept network requests matching URL patterns. 'enabled' toggles.",
           .example = R"({"patterns": ["*.png"]})",
           .handler = intercept_request,
           .requirements = kInterception},
      Tool{.params = table({{"password", required_text}, {"username", required_text}}),
           .name = "set_basic_auth",
           .description =
               "Set Basic Auth credentials for the active tab; subsequent 401 auth challenges are "
               "answered automatically.",
           .example = R"({"username": "alice", "password": "plover"})",
           .handler = set_basic_auth,
           .requirements = kExtended},
  };
}

// Wraps the script's value, whatever its JSON type, under "result": a value of 3 is answered as
// {"result": 3}.
Result<Json> execute_js(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string script, ctx.param<std::string>("script"));
  QUILLET_ASSIGN_OR_RETURN(Json value, ctx.engine().evaluate(tab, script));
  Json out = Json::object();
  out["result"] = std::move(value);
  return out;
}

Result<Json> evaluate_xpath(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string expr, ctx.param<std::string>("expr"));
  QUILLET_ASSIGN_OR_RETURN(Json value, ctx.engine().evaluate_xpath(tab, expr));
  Json out = Json::object();
  out["result"] = std::move(value);
  return out;
}

Result<Json> inject_css(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string css, ctx.param<std::string>("css"));
  QUILLET_TRY(ctx.engine().inject_css(tab, css));
  Json out = Json::object();
  // Counts the bytes of the text, not its characters: "body { background: #fff; }" gives 26, and a
  // character stored as two bytes adds two.
  out["css_len"] = static_cast<std::uint64_t>(css.size());
  out["injected"] = true;
  return out;
}

Result<Json> block_request(const ToolCtx& ctx) { return patterns_tool(ctx, PatternUse::Block); }
Result<Json> intercept_request(const ToolCtx& ctx) {
  return patterns_tool(ctx, PatternUse::Intercept);
}

// Reads the username before the password, so when both are missing the error concerns the
// username. The answer repeats neither of them.
Result<Json> set_basic_auth(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string username, ctx.param<std::string>("username"));
  QUILLET_ASSIGN_OR_RETURN(std::string password, ctx.param<std::string>("password"));
  QUILLET_TRY(ctx.engine().set_basic_auth(tab, username, password));
  Json out = Json::object();
  out["ok"] = true;
  return out;
}

}  // namespace quillet::advanced
