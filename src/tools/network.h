// Request interception tools: list_pending_requests, fulfill_request,
// modify_response, continue_request, abort_request.
//
// They work on the requests the engine holds paused (after intercept_request),
// named by the engine's opaque request id. Each handler picks its tab first,
// reads its parameters strictly, decodes a caller's base64 body strictly and
// passes everything else to one engine operation unchanged; the first failing
// step ends the call with its error. The paused-request store is the engine's;
// the handlers keep no state and take no lock.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/error.h"
#include "json/json.h"
#include "tools/tool.h"

namespace quillet::network {

// The request interception family, in catalogue order.
std::vector<Tool> tools();

Result<Json> list_pending_requests(const ToolCtx& ctx);
Result<Json> fulfill_request(const ToolCtx& ctx);
Result<Json> modify_response(const ToolCtx& ctx);
Result<Json> continue_request(const ToolCtx& ctx);
Result<Json> abort_request(const ToolCtx& ctx);

// Strict standard base64 (padding required and exact, zero unused bits, no
// other character). The error text names the fault: "Invalid symbol {byte},
// offset {i}.", "Invalid last symbol {byte}, offset {i}.", "Invalid input
// length: {n}" or "Invalid padding". The output never exceeds 3/4 of the input.
Result<std::vector<std::uint8_t>> decode_body(std::string_view text);

}  // namespace quillet::network
