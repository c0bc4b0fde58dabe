/*
 * Publishes the cookie and localStorage tools and carries out their calls against the target tab.
 * tools() describes the parameters, and the handlers read them by the same names from the ToolCtx,
 * so table and handler must be changed together. Parameters are read in full before the engine is
 * called, so a malformed one leaves the tab's cookies and storage as they were. Optional filters
 * travel to the engine as empty optionals rather than empty texts. The clearing handlers share one
 * answer, while the others build their own from what the engine returned or from the request.
 */
#include "tools/cookies.h"

#include <optional>
#include <unordered_map>
#include <utility>

namespace quillet::cookies {
namespace {

using tools::param_schema;
using tools::table;

// A value set for a page is the page's secret, whatever its key.
constexpr std::string_view kSecretValue[] = {"value"};

// The common answer of cookie_clear, clear_cookies and clear_storage, built once the engine
// reports success. It carries no number of removed entries, so a filter that matched nothing is
// not told apart here from one that did.
Json cleared() {
  Json out = Json::object();
  out["cleared"] = true;
  return out;
}

}  // namespace

// Kept outside the unnamed namespace because the header declares it for other callers; cookie_set
// uses it as its fallback.
std::string default_path() { return "/"; }

// The entries whose "value" parameter holds page data, cookie_set and storage_set, also name it in
// secret_params; a new tool that takes such a value needs the same mark. The optional cookie_set
// parameters stand in its description, not in its table, though the handler reads them.
std::vector<Tool> tools() {
  const Json optional_text = param_schema("string", {{"required", false}});
  const Json required_text = param_schema("string", {{"required", true}});
  return {
      Tool{.params = table({{"domain", optional_text}}),
           .name = "cookie_get",
           .description = "Get cookies of the active tab, optionally filtered by 'domain'.",
           .example = R"({"domain": "example.com"})",
           .handler = cookie_get,
           .requirements = {}},
      Tool{.params = table(
               {{"domain", required_text}, {"name", required_text}, {"value", required_text}}),
           .name = "cookie_set",
           .description =
               "Set a cookie on the active tab. Params: name, value, domain, path?, expires?, "
               "secure?, http_only?, same_site?",
           .example = R"({"name": "session", "value": "abc", "domain": "example.com"})",
           .handler = cookie_set,
           .requirements = {},
           .secret_params = kSecretValue},
      Tool{.params = table({{"domain", optional_text}, {"name", optional_text}}),
           .name = "cookie_clear",
           .description = "Clear cookies of the active tab, filtered by 'domain' and/or 'name'.",
           .example = R"({"domain": "example.com"})",
           .handler = cookie_clear,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "clear_cookies",
           .description = "Clear ALL cookies of the active tab.",
           .example = "{}",
           .handler = clear_cookies,
           .requirements = {}},
      Tool{.params = table({{"key", required_text}}),
           .name = "storage_get",
           .description = "Read a localStorage value by 'key' from the active tab.",
           .example = R"({"key": "token"})",
           .handler = storage_get,
           .requirements = {}},
      Tool{.params = table({{"key", required_text}, {"value", required_text}}),
           .name = "storage_set",
           .description = "Write a localStorage 'value' for 'key' on the active tab.",
           .example = R"({"key": "token", "value": "abc"})",
           .handler = storage_set,
           .requirements = {},
           .secret_params = kSecretValue},
      Tool{.params = Json::object(),
           .name = "storage_get_all",
           .description = "Return ALL localStorage entries of the active tab.",
           .example = "{}",
           .handler = storage_get_all,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "clear_storage",
           .description = "Clear ALL localStorage of the active tab.",
           .example = "{}",
           .handler = clear_storage,
           .requirements = {}},
  };
}

// An absent domain reaches the engine as an empty optional, meaning no domain filter. When nothing
// is found the answer still has the key, as {"cookies": []}.
Result<Json> cookie_get(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::optional<std::string> domain, ctx.opt<std::string>("domain"));
  QUILLET_ASSIGN_OR_RETURN(std::vector<Cookie> found, ctx.engine().get_cookies(tab, domain));
  Json list = Json::array();
  for (const Cookie& c : found) list.push_back(c.serialize_value());
  Json out = Json::object();
  out["cookies"] = std::move(list);
  return out;
}

// Fills one Cookie from the parameters and hands it over whole. Path, secure and http_only pass
// through local optionals because they need a fallback; expires and same_site are stored as read,
// with no default added here. With just name "session", value "abc" and domain "example.com", the
// cookie gets path "/" and both flags false.
Result<Json> cookie_set(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  Cookie cookie;
  QUILLET_ASSIGN_OR_RETURN(cookie.name, ctx.param<std::string>("name"));
  QUILLET_ASSIGN_OR_RETURN(cookie.value, ctx.param<std::string>("value"));
  QUILLET_ASSIGN_OR_RETURN(cookie.domain, ctx.param<std::string>("domain"));
  QUILLET_ASSIGN_OR_RETURN(std::optional<std::string> path, ctx.opt<std::string>("path"));
  QUILLET_ASSIGN_OR_RETURN(cookie.expires, ctx.opt<std::int64_t>("expires"));
  QUILLET_ASSIGN_OR_RETURN(std::optional<bool> secure, ctx.opt<bool>("secure"));
  QUILLET_ASSIGN_OR_RETURN(std::optional<bool> http_only, ctx.opt<bool>("http_only"));
  QUILLET_ASSIGN_OR_RETURN(cookie.same_site, ctx.opt<std::string>("same_site"));
  // The test is for presence, not content: a path that was read as empty text is kept and does not
  // become "/".
  cookie.path = path ? std::move(*path) : default_path();
  cookie.secure = secure.value_or(false);
  cookie.http_only = http_only.value_or(false);
  QUILLET_TRY(ctx.engine().set_cookie(tab, cookie));
  Json out = Json::object();
  out["ok"] = true;
  // The name may be moved out because the engine has already used the cookie. The value is left
  // out of the answer.
  out["set"] = std::move(cookie.name);
  return out;
}

// The two filters are independent and may be combined. With neither given, this makes the same
// engine call as clear_cookies and so removes every cookie of the tab.
Result<Json> cookie_clear(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::optional<std::string> domain, ctx.opt<std::string>("domain"));
  QUILLET_ASSIGN_OR_RETURN(std::optional<std::string> name, ctx.opt<std::string>("name"));
  QUILLET_TRY(ctx.engine().delete_cookies(tab, domain, name));
  return cleared();
}

Result<Json> clear_cookies(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  // Two empty optionals mean no filter by domain or by name.
  QUILLET_TRY(ctx.engine().delete_cookies(tab, std::nullopt, std::nullopt));
  return cleared();
}

Result<Json> storage_get(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string key, ctx.param<std::string>("key"));
  QUILLET_ASSIGN_OR_RETURN(std::optional<std::string> value, ctx.engine().storage_get(tab, key));
  Json out = Json::object();
  out["key"] = std::move(key);
  // An empty optional becomes null while a stored empty text stays "", so the caller can tell a
  // missing entry from an empty one.
  out["value"] = value ? Json(std::move(*value)) : Json(nullptr);
  return out;
}

// Answers with the key alone; the stored value is not echoed. The key is moved into the answer
// after the engine call, which still needs it.
Result<Json> storage_set(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string key, ctx.param<std::string>("key"));
  QUILLET_ASSIGN_OR_RETURN(std::string value, ctx.param<std::string>("value"));
  QUILLET_TRY(ctx.engine().storage_set(tab, key, value));
  Json out = Json::object();
  out["key"] = std::move(key);
  out["ok"] = true;
  return out;
}

Result<Json> storage_get_all(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(auto entries, ctx.engine().storage_all(tab));
  // A JSON object built as a value keeps its keys sorted, whatever the engine's order.
  Json storage = Json::object();
  // Binding by reference lets the values be moved out of entries instead of copied. The keys are
  // copied, since the map form of such a container holds them const.
  for (auto& [key, value] : entries) storage[key] = std::move(value);
  Json out = Json::object();
  out["storage"] = std::move(storage);
  return out;
}

Result<Json> clear_storage(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_TRY(ctx.engine().storage_clear(tab));
  return cleared();
}

}  // namespace quillet::cookies
