/*
 * Opens, finds, switches and closes browser tabs, and describes each operation in a catalogue
 * record. A handler reads its parameters from the ToolCtx, picks a tab where it needs one, calls
 * the engine or the kernel and wraps the outcome in a small JSON object. Handlers that work on the
 * current page share active_or_blank, which may itself open a tab, while those that open a tab for
 * the caller share one answer shape. Searching is kept apart in find_tab, which works on a plain
 * list and needs no engine.
 */
#include "tools/tabs.h"

#include <cstdint>
#include <utility>

namespace quillet::tabs {
namespace {

using tools::param_schema;
using tools::table;

// Options for the engine calls that open a tab or window which should become the active one.
TabOptions activating() {
  TabOptions options;
  options.activate = true;
  return options;
}

// The engine's active tab, or a new active tab at "about:blank" when it has none.
Result<TabId> active_or_blank(Engine& engine) {
  // The lookup has a side effect when nothing is active: even a handler that only reports, such as
  // get_active_tab, then opens a tab.
  if (std::optional<TabId> active = engine.active_tab()) return *active;
  return engine.new_tab("about:blank", activating());
}

// The URL is the one the handler asked for, not one read back from the page, so a redirect does
// not show in the answer.
Json opened(TabId tab, std::string url) {
  Json out = Json::object();
  out["tab"] = tab;
  out["url"] = std::move(url);
  return out;
}

}  // namespace

std::vector<Tool> tools() {
  // These schemas are shared by several records, so a change here alters the catalogue entry of
  // each tool that uses them. They only describe the parameters; the handlers do their own reading
  // and checking through param and opt.
  const Json required_url = table({{"url", param_schema("string", {{"required", true}})}});
  const Json optional_text = param_schema("string", {{"required", false}});
  return {
      Tool{.params = required_url,
           .name = "new_tab",
           .description = "Open a new tab with 'url' and activate it. Returns the new tab id.",
           .example = R"({"url": "https://example.com"})",
           .handler = new_tab,
           .requirements = {}},
      Tool{.params = required_url,
           .name = "new_window",
           .description =
               "Open a new browser window with 'url' and activate it. Returns the new tab id.",
           .example = R"({"url": "https://example.com"})",
           .handler = new_window,
           .requirements = {}},
      Tool{.params = table({{"tab", param_schema("integer", {{"required", false}})}}),
           .name = "close_tab",
           .description = "Close a tab (defaults to the active tab).",
           .example = R"({"tab": 2})",
           .handler = close_tab,
           .requirements = {}},
      Tool{.params = table({{"tab", param_schema("integer", {{"required", true}})}}),
           .name = "switch_tab",
           .description = "Switch the active tab to 'tab'.",
           .example = R"({"tab": 3})",
           .handler = switch_tab,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "list_tabs",
           .description = "List all open tabs with id, url and title.",
           .example = "{}",
           .handler = list_tabs,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "get_active_tab",
           .description =
               "Return the tab the agent is currently bound to (the page you are operating on): "
               "id, url, title and CDP target_id. Use list_tabs to see every open tab.",
           .example = "{}",
           .handler = get_active_tab,
           .requirements = {}},
      Tool{.params = table({{"title_contains", optional_text}, {"url_contains", optional_text}}),
           .name = "get_tab",
           .description =
               "Find a tab whose url or title contains the given substring. Returns tab info.",
           .example = R"({"title_contains": "Search"})",
           .handler = get_tab,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "duplicate_tab",
           .description = "Duplicate the active tab (same URL in a new tab).",
           .example = "{}",
           .handler = duplicate_tab,
           .requirements = {}},
      Tool{.params = Json::object(),
           .name = "close_other_tabs",
           .description = "Close every tab except the active one.",
           .example = "{}",
           .handler = close_other_tabs,
           .requirements = {}},
  };
}

Result<Json> new_tab(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(std::string url, ctx.param<std::string>("url"));
  // The URL is passed without a move because the answer below still needs it.
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.kernel().open(url));
  return opened(tab, std::move(url));
}

Result<Json> new_window(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(std::string url, ctx.param<std::string>("url"));
  // A window is opened by the engine directly and, unlike new_tab, does not pass through the
  // kernel's open.
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.engine().new_window(url, activating()));
  return opened(tab, std::move(url));
}

Result<Json> close_tab(const ToolCtx& ctx) {
  // The id is settled before the tab goes away, so "closed" names the right tab even when the call
  // gave none.
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_TRY(ctx.engine().close_tab(tab));
  Json out = Json::object();
  out["closed"] = tab;
  return out;
}

Result<Json> switch_tab(const ToolCtx& ctx) {
  // Read as a required parameter and not through target_tab: without an id there is nothing to
  // switch to, so a missing "tab" is an error here and never defaults to the active tab.
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.param<std::uint32_t>("tab"));
  QUILLET_TRY(ctx.engine().switch_tab(tab));
  Json out = Json::object();
  out["active"] = tab;
  return out;
}

Result<Json> list_tabs(const ToolCtx& ctx) {
  Json list = Json::array();
  for (const TabInfo& info : ctx.engine().list_tabs()) list.push_back(info.serialize_value());
  Json out = Json::object();
  out["tabs"] = std::move(list);
  return out;
}

Result<Json> get_active_tab(const ToolCtx& ctx) {
  Engine& engine = ctx.engine();
  QUILLET_ASSIGN_OR_RETURN(TabId tab, active_or_blank(engine));
  Json out = Json::object();
  out["tab"] = tab;
  // The loop takes records by non-const reference so that their strings can be moved into the
  // answer. If the tab is no longer listed, no record matches and the answer holds "tab" alone.
  for (TabInfo& info : engine.list_tabs()) {
    if (info.id != tab) continue;
    // A tab without a target id gets an explicit null here, so the key is present whenever the
    // tab's record was found.
    out["target_id"] = info.target_id ? Json(std::move(*info.target_id)) : Json(nullptr);
    out["title"] = std::move(info.title);
    out["url"] = std::move(info.url);
    break;
  }
  return out;
}

std::optional<TabInfo> find_tab(const std::vector<TabInfo>& tabs,
                                const std::optional<std::string>& url_contains,
                                const std::optional<std::string>& title_contains) {
  // Both filters must hold for the same tab: with "shop" for the URL and "Cart" for the title, a
  // tab matching only the URL is passed over. With neither filter the first tab is returned, and
  // an empty list gives none.
  for (const TabInfo& info : tabs) {
    if (url_contains && info.url.find(*url_contains) == std::string::npos) continue;
    if (title_contains && info.title.find(*title_contains) == std::string::npos) continue;
    // Returned as a copy, so the result stays valid after the caller's list is gone, as in
    // get_tab, which passes a temporary.
    return info;
  }
  return std::nullopt;
}

Result<Json> get_tab(const ToolCtx& ctx) {
  // A filter given as null counts as not given, because opt treats both alike.
  QUILLET_ASSIGN_OR_RETURN(std::optional<std::string> url_contains,
                           ctx.opt<std::string>("url_contains"));
  QUILLET_ASSIGN_OR_RETURN(std::optional<std::string> title_contains,
                           ctx.opt<std::string>("title_contains"));
  std::optional<TabInfo> found = find_tab(ctx.engine().list_tabs(), url_contains, title_contains);
  if (!found) return err(ErrorKind::TabNotFound, "no tab matches the given criteria");
  Json out = Json::object();
  out["tab"] = found->serialize_value();
  return out;
}

Result<Json> duplicate_tab(const ToolCtx& ctx) {
  Engine& engine = ctx.engine();
  // With no active tab the source is a blank tab opened just now, so the call then opens two tabs.
  QUILLET_ASSIGN_OR_RETURN(TabId source, active_or_blank(engine));
  // A page that cannot be read still duplicates: the copy opens the empty URL.
  Result<Snapshot> snap = engine.snapshot(source);
  // Taking the snapshot serves only to learn the URL; its error is dropped, while a failure to
  // open the copy below is returned.
  std::string url = snap.ok() ? std::move(snap->url) : std::string();
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.kernel().open_tab(url, true));
  return opened(tab, std::move(url));
}

Result<Json> close_other_tabs(const ToolCtx& ctx) {
  Engine& engine = ctx.engine();
  // Read once before the loop, so the tab that is spared stays the same even if closing others
  // makes a different tab active.
  const std::optional<TabId> active = engine.active_tab();
  std::uint64_t closed = 0;
  for (const TabInfo& info : engine.list_tabs()) {
    // When there is no active tab nothing is skipped, and the listed tabs are all closed.
    if (active && info.id == *active) continue;
    QUILLET_TRY(engine.close_tab(info.id));
    // Counts only closes that succeeded; on a failure the count is lost, since the error is
    // returned in its place.
    ++closed;
  }
  Json out = Json::object();
  out["closed"] = closed;
  return out;
}

}  // namespace quillet::tabs
