/*
 * Reads content out of a page in two ways. Text, HTML, links, images, the table and script results
 * come from a direct engine call and are wrapped under a single key. The search and find_elements
 * tools instead fill a page script with their parameters, run it through listing(), and answer
 * with a count and a list cut to the limit. The script builders and listing() depend on each
 * other: the builder passes the plain limit, and the page script itself is expected to list one
 * extra entry so that listing() can notice there is more.
 */
#include "tools/extract.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/page_script.h"
#include "page_scripts.h"

namespace quillet::extract {
namespace {

using tools::param_schema;
using tools::table;

// Applied by search and find_elements when no limit is given. The tool table states the same 20 as
// a literal of its own, so a change here must be made there too.
constexpr std::size_t kDefaultLimit = 20;

// Builds the single-key answer used by the handlers that have no count to report.
Json one(std::string_view key, Json value) {
  Json out = Json::object();
  out[std::string(key)] = std::move(value);
  return out;
}

// {"count": entries of an array value (else 0), key: the value}; a script
// the engine could not run reads as null, a page it could not read fails.
// The page lists one entry past `cap` where there are more: a count equal
// to the limit would read as all there is ("20 sold out" of 60). The extra
// entry is dropped and the answer says "truncated".
Result<Json> listing(const ToolCtx& ctx, TabId tab, std::string_view key, const std::string& script,
                     std::size_t cap) {
  // Two outcomes are kept apart: a failed Result ends the call, while an empty optional goes on as
  // null and is answered with count 0.
  QUILLET_ASSIGN_OR_RETURN(std::optional<Json> value, tools::read_page(ctx.engine(), tab, script));
  Json list = value ? std::move(*value) : Json(nullptr);
  Json out = Json::object();
  // With a cap of 20 and 21 entries, the entry at index 20 is erased, leaving 20 and setting
  // "truncated". With exactly 20 entries nothing is erased and the key is absent, so its presence
  // is the signal.
  if (list.is_array() && list.size() > cap) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(cap), list.end());
    out["truncated"] = true;
  }
  // Taken after the cut, so the count equals the length of the list that is returned. The array
  // test matters because size() on an object would count its members.
  out["count"] = static_cast<std::uint64_t>(list.is_array() ? list.size() : 0);
  out[std::string(key)] = std::move(list);
  return out;
}

}  // namespace

// The extract_json example uses the raw string delimiter x because its text contains a closing
// parenthesis followed by a quote, which would end a plain raw string too early.
std::vector<Tool> tools() {
  // Shared by search and find_elements; it must match kDefaultLimit, which is what the handlers
  // really apply.
  const Json limit = param_schema("integer", {{"default", 20}});
  const Json required_text = param_schema("string", {{"required", true}});
  return {
      Tool{.params = table({{"id", param_schema("string", {{"required", false}})}}),
           .name = "extract_text",
           .description =
               "Extract visible text of the page, or of one element when 'id'/'ref' is given.",
           .example = "{}",
           .handler = extract_text,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "extract_html",
           .description = "Extract the page HTML.",
           .example = "{}",
           .handler = extract_html,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "extract_links",
           .description = "Extract all links (url + text) on the page.",
           .example = "{}",
           .handler = extract_links,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "extract_images",
           .description = "Extract all images (src + alt) on the page.",
           .example = "{}",
           .handler = extract_images,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "extract_table",
           .description = "Extract the first data table on the page as rows of cells.",
           .example = "{}",
           .handler = extract_table,
           .requirements = {}},
      Tool{.params = table({{"script", required_text}}),
           .name = "extract_json",
           .description = "Run a JavaScript expression and return its JSON result "
                          "(e.g. document.querySelectorAll('a')).",
           .example = R"x({"script": "document.querySelectorAll('a')"})x",
           .handler = extract_json,
           .requirements = {}},
      Tool{.params = table({{"limit", limit},
                            {"query", required_text},
                            {"regex", param_schema("boolean", {{"default", false}})}}),
           .name = "search",
           .description =
               "Search the page text for 'query' (plain substring, or regex when 'regex' is true). "
               "Returns matching snippets with element ids when available.",
           .example = R"({"query": "price", "limit": 10})",
           .handler = search,
           .requirements = {}},
      Tool{.params = table({{"limit", limit}, {"selector", required_text}}),
           .name = "find_elements",
           .description =
               "Find elements matching a CSS 'selector'. Returns tag/text/href/rect for each, with "
               "snapshot id when annotated.",
           .example = R"({"selector": "a.product-link", "limit": 5})",
           .handler = find_elements,
           .requirements = {}},
  };
}

// Builds the page script for a search. Quoting turns the query into a string literal, so quotes or
// backslashes in it stay data and do not end the literal. For the query price, MATCHER is "price"
// in plain mode and new RegExp("price") in regex mode, without flags.
std::string search_script(const std::string& query, bool regex, std::size_t limit) {
  const std::string literal = json::quoted(query);
  const std::string matcher = regex ? "new RegExp(" + literal + ")" : literal;
  return scripts::fill(scripts::tools_search,
                       {{"IS_REGEX", regex ? "true" : "false"},
                        {"QUERY", literal},
                        {"MATCHER", matcher},
                        {"LIMIT", std::to_string(limit)},
                        {"CLIPPED_AWAY", scripts::engines_cdp_clipped_away}});
}

// The selector is quoted for the same reason as a search query: a selector such as a[href="x"]
// contains quotes of its own.
std::string find_elements_script(const std::string& selector, std::size_t limit) {
  return scripts::fill(scripts::tools_find_elements,
                       {{"SELECTOR", json::quoted(selector)}, {"LIMIT", std::to_string(limit)}});
}

// Has two sources: one element's text comes from the resolved snapshot element, the whole page's
// text from the engine.
Result<Json> extract_text(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  const Json& params = ctx.params();
  // A present "id" or "ref" asks for one element, whatever its value.
  if (params.is_object() && (params.contains("id") || params.contains("ref"))) {
    // If the id or ref cannot be resolved, the call fails here rather than falling back to the
    // text of the whole page. An element without text answers "".
    QUILLET_ASSIGN_OR_RETURN(SnapshotElement element, ctx.resolve_element(tab));
    return one("text", element.text.value_or(""));
  }
  QUILLET_ASSIGN_OR_RETURN(std::string text, ctx.engine().page_text(tab));
  return one("text", std::move(text));
}

Result<Json> extract_html(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string html, ctx.engine().page_html(tab));
  return one("html", std::move(html));
}

// The engine's links are serialized one by one in the order given. No limit applies, and a page
// without links answers an empty array.
Result<Json> extract_links(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::vector<Link> links, ctx.engine().extract_links(tab));
  Json list = Json::array();
  for (const Link& link : links) list.push_back(link.serialize_value());
  return one("links", std::move(list));
}

// Works as extract_links does, with images in place of links.
Result<Json> extract_images(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::vector<Image> images, ctx.engine().extract_images(tab));
  Json list = Json::array();
  for (const Image& image : images) list.push_back(image.serialize_value());
  return one("images", std::move(list));
}

Result<Json> extract_table(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::vector<std::vector<std::string>> rows,
                           ctx.engine().extract_table(tab));
  // Becomes an array of rows, each an array of cell texts, such as [["Name", "Price"], ["Tea",
  // "3"]]. Cells stay strings even when they look like numbers.
  return one("table", Json(std::move(rows)));
}

// Makes the same engine call, with the same answer shape, as execute_js among the scripting tools.
Result<Json> extract_json(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string script, ctx.param<std::string>("script"));
  QUILLET_ASSIGN_OR_RETURN(Json value, ctx.engine().evaluate(tab, script));
  return one("result", std::move(value));
}

// The limit is used twice: as given in the script, and raised to at least 1 as the cap for
// listing(). A limit of 10 therefore cuts at 10.
Result<Json> search(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string query, ctx.param<std::string>("query"));
  QUILLET_ASSIGN_OR_RETURN(std::optional<bool> regex, ctx.opt<bool>("regex"));
  QUILLET_ASSIGN_OR_RETURN(std::optional<std::size_t> limit, ctx.opt_usize("limit"));
  const std::size_t max = limit.value_or(kDefaultLimit);
  // A limit of 0 still answers the first match.
  return listing(ctx, tab, "matches", search_script(query, regex.value_or(false), max),
                 std::max<std::size_t>(max, 1));
}

// Unlike search, the cap is not raised to 1: with a limit of 0, whatever the page lists is
// dropped, giving count 0 and "truncated" if there was an entry.
Result<Json> find_elements(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string selector, ctx.param<std::string>("selector"));
  QUILLET_ASSIGN_OR_RETURN(std::optional<std::size_t> limit, ctx.opt_usize("limit"));
  const std::size_t max = limit.value_or(kDefaultLimit);
  return listing(ctx, tab, "elements", find_elements_script(selector, max), max);
}

}  // namespace quillet::extract
