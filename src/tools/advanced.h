// Scripting, blocking and authentication tools: execute_js, evaluate_xpath,
// inject_css, block_request, intercept_request, set_basic_auth.
//
// Each handler picks its tab first, reads its parameters strictly, calls one
// engine operation and answers a small JSON object; the first failing step ends
// the call with its error unchanged. Scripts, expressions and style sheets go to
// the engine as given: the engine inserts them into the page. Patterns,
// credentials and injected styles live in the engine, per tab. The handlers
// keep no state and take no lock.
#pragma once

#include <vector>

#include "engine/error.h"
#include "json/json.h"
#include "tools/tool.h"

namespace quillet::advanced {

// The scripting and blocking family, in catalogue order.
std::vector<Tool> tools();

Result<Json> execute_js(const ToolCtx& ctx);
Result<Json> evaluate_xpath(const ToolCtx& ctx);
Result<Json> inject_css(const ToolCtx& ctx);
Result<Json> block_request(const ToolCtx& ctx);
Result<Json> intercept_request(const ToolCtx& ctx);
Result<Json> set_basic_auth(const ToolCtx& ctx);

}  // namespace quillet::advanced
