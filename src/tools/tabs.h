// Tab tools: open, find, switch and close tabs and windows.
//
// new_tab opens through the kernel's audited open (an "open" audit entry and
// the active profile's browser context), duplicate_tab through the kernel's
// plain tab opening; the others call engine operations. Tab records are
// written as TabInfo values (keys ascending, "target_id" only when present).
// Answers carry no "ok" member. Every handler stops at its first failing step
// and returns that error unchanged; nothing done before is undone (a
// close_other_tabs that fails midway leaves the tabs it closed closed).
// Handlers keep no state and may run on several threads at once; each reads
// the tab list once, so tabs opened or closed meanwhile by another caller are
// not seen.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/records.h"
#include "json/json.h"
#include "tools/tool.h"

namespace quillet::tabs {

// The tab family, in catalogue order.
std::vector<Tool> tools();

Result<Json> new_tab(const ToolCtx& ctx);
Result<Json> new_window(const ToolCtx& ctx);
Result<Json> close_tab(const ToolCtx& ctx);
Result<Json> switch_tab(const ToolCtx& ctx);
Result<Json> list_tabs(const ToolCtx& ctx);
Result<Json> get_active_tab(const ToolCtx& ctx);
Result<Json> get_tab(const ToolCtx& ctx);
Result<Json> duplicate_tab(const ToolCtx& ctx);
Result<Json> close_other_tabs(const ToolCtx& ctx);

// The first tab, in list order, whose URL contains `url_contains` and whose
// title contains `title_contains` (each filter only when given; exact,
// case-sensitive substrings; an empty filter matches every tab). None when no
// tab matches.
std::optional<TabInfo> find_tab(const std::vector<TabInfo>& tabs,
                                const std::optional<std::string>& url_contains,
                                const std::optional<std::string>& title_contains);

}  // namespace quillet::tabs
