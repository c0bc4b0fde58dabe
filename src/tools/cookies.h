// Cookie and local-storage tools: cookie_get, cookie_set, cookie_clear,
// clear_cookies, storage_get, storage_set, storage_get_all, clear_storage.
//
// Each handler picks its tab first (so a malformed "tab" is reported before any
// other parameter), reads its parameters strictly, calls exactly one engine
// operation and answers a small JSON object; the first failing step ends the
// call with its error unchanged. Filtering and storage are the engine's. The
// handlers keep no state and take no lock: they may run on several threads.
#pragma once

#include <string>
#include <vector>

#include "engine/error.h"
#include "json/json.h"
#include "tools/tool.h"

namespace quillet::cookies {

// The cookie and storage family, in catalogue order.
std::vector<Tool> tools();

Result<Json> cookie_get(const ToolCtx& ctx);
Result<Json> cookie_set(const ToolCtx& ctx);
Result<Json> cookie_clear(const ToolCtx& ctx);
Result<Json> clear_cookies(const ToolCtx& ctx);
Result<Json> storage_get(const ToolCtx& ctx);
Result<Json> storage_set(const ToolCtx& ctx);
Result<Json> storage_get_all(const ToolCtx& ctx);
Result<Json> clear_storage(const ToolCtx& ctx);

// The path a cookie gets when cookie_set is given none: "/".
std::string default_path();

}  // namespace quillet::cookies
