/*
 * Five request tools are bound by name to thin handlers, and four of these share two helpers in
 * which a bool picks both the engine call and the key of the answer. A helper reads the tab and
 * parameters first, so a bad argument ends the call before the engine is asked to settle anything.
 * A base64 body passes through the decoder on that way. The decoder turns whole groups of four
 * into three bytes each and holds back the last group, where padding, length and leftover bits are
 * checked.
 */
#include "tools/network.h"

#include <optional>
#include <string>
#include <utility>

#include "json/base64.h"

namespace quillet::network {
namespace {

using tools::param_schema;
using tools::table;

constexpr Capability kInterception[] = {Capability::Interception};
constexpr char kPad = '=';

using base64::sextet;

// The decoder's texts; callers prefix them.
EngineError invalid_symbol(std::size_t offset, unsigned char byte) {
  // The byte is printed as a decimal number, so a line break reads "10" and no raw control or
  // non-ASCII byte enters the message. The offset counts from 0 over the whole text.
  return err(ErrorKind::InvalidArgument,
             "Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".");
}

Result<Json> settle_with_response(const ToolCtx& ctx, bool modify) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string request_id, ctx.param<std::string>("request_id"));
  QUILLET_ASSIGN_OR_RETURN(std::optional<std::uint16_t> status_given,
                           ctx.opt<std::uint16_t>("status"));
  QUILLET_ASSIGN_OR_RETURN(std::optional<std::string> body_b64, ctx.opt<std::string>("body_b64"));
  QUILLET_ASSIGN_OR_RETURN(std::optional<Json> headers, ctx.opt<Json>("headers"));
  // The 200 is applied here and also advertised in the tool table; change both together.
  const std::uint16_t status = status_given.value_or(200);
  // An omitted body_b64 leaves this empty optional, while an empty string decodes to a present
  // body of zero bytes, so the engine can tell the two apart.
  std::optional<std::vector<std::uint8_t>> body;
  if (body_b64) {
    Result<std::vector<std::uint8_t>> decoded = decode_body(*body_b64);
    if (!decoded.ok())
      return err(ErrorKind::InvalidArgument, "body_b64: " + decoded.error().message);
    body = std::move(decoded).value();
  }
  Engine& engine = ctx.engine();
  QUILLET_TRY(modify ? engine.modify_response(tab, request_id, status, body, headers)
                     : engine.fulfill_request(tab, request_id, status, body, headers));
  Json out = Json::object();
  // The id is moved only now because the engine call above still needs it.
  out[modify ? "modified" : "fulfilled"] = std::move(request_id);
  out["ok"] = true;
  out["status"] = status;
  return out;
}

// The bodiless counterpart of settle_with_response: the flag chooses between abort and continue,
// and the id is echoed under the matching key.
Result<Json> settle(const ToolCtx& ctx, bool abort) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  QUILLET_ASSIGN_OR_RETURN(std::string request_id, ctx.param<std::string>("request_id"));
  Engine& engine = ctx.engine();
  QUILLET_TRY(abort ? engine.abort_request(tab, request_id)
                    : engine.continue_request(tab, request_id));
  Json out = Json::object();
  out[abort ? "aborted" : "continued"] = std::move(request_id);
  out["ok"] = true;
  return out;
}

}  // namespace

std::vector<Tool> tools() {
  const Json required_id = param_schema("string", {{"required", true}});
  const Json status = param_schema("integer", {{"default", 200}});
  return {
      Tool{.params = Json::object(),
           .name = "list_pending_requests",
           .description =
               "List requests currently paused by Fetch interception (request_id, url, method).",
           .example = "{}",
           .handler = list_pending_requests,
           .requirements = kInterception},
      Tool{
          .params = table(
              {{"body_b64", param_schema("string", {{"description", "base64-encoded response body"},
                                                    {"required", false}})},
               {"request_id",
                param_schema("string", {{"description", "id from list_pending_requests"},
                                        {"required", true}})},
               {"status", status}}),
          .name = "fulfill_request",
          .description =
              "Respond to a paused request with a custom status and body (base64). Headers is an "
              "optional JSON array of {name,value}.",
          .example = R"({"request_id": "1234", "status": 200, "body_b64": "aGVsbG8="})",
          .handler = fulfill_request,
          .requirements = kInterception},
      Tool{.params = table({{"body_b64", param_schema("string", {{"required", false}})},
                            {"request_id", required_id},
                            {"status", status}}),
           .name = "modify_response",
           .description =
               "Replace the response of a paused request with a custom status/body/headers.",
           .example = R"({"request_id": "1234", "status": 200, "body_b64": "aGVsbG8="})",
           .handler = modify_response,
           .requirements = kInterception},
      Tool{.params = table({{"request_id", required_id}}),
           .name = "continue_request",
           .description = "Let a paused request proceed to the network normally.",
           .example = R"({"request_id": "1234"})",
           .handler = continue_request,
           .requirements = kInterception},
      Tool{.params = table({{"request_id", required_id}}),
           .name = "abort_request",
           .description = "Abort a paused request (fail it client-side).",
           .example = R"({"request_id": "1234"})",
           .handler = abort_request,
           .requirements = kInterception},
  };
}

Result<std::vector<std::uint8_t>> decode_body(std::string_view text) {
  const std::size_t len = text.size();
  const std::size_t rem = len % 4;
  // A stray final character (a line break, say) is named before the length.
  if (rem == 1) {
    // A remainder of 1 means the text is not empty, so the index is valid. For "aGVsbG8=" plus a
    // line break this reports byte 10 at offset 8; without it the group loop would stop at the
    // padding and blame offset 7.
    const auto last = static_cast<unsigned char>(text[len - 1]);
    if (last != kPad && sextet(last) < 0) return invalid_symbol(len - 1, last);
  }
  // Whole groups before the last one cannot hold padding; the last group
  // (complete or not) is checked on its own.
  std::size_t body = len - rem;
  // A length of 8 gives 4, leaving four characters for the last group; a length of 6 also gives 4,
  // leaving two. Empty text stays at 0 instead of wrapping below it.
  if (rem == 0) body = body >= 4 ? body - 4 : 0;
  std::vector<std::uint8_t> out;
  out.reserve(len / 4 * 3 + 3);
  for (std::size_t i = 0; i < body; i += 4) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      const int s = sextet(c);
      if (s < 0) return invalid_symbol(i + k, c);
      // Four 6-bit values build 24 bits, first symbol highest: "aGVs" is 26, 6, 21, 44, giving
      // 0x68656C, the bytes of "hel".
      v = (v << 6) | static_cast<std::uint32_t>(s);
    }
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }
  // The last group: symbols, then padding only.
  std::uint32_t morsels[4] = {0, 0, 0, 0};
  std::size_t symbols = 0;
  std::size_t pads = 0;
  std::size_t first_pad = 0;
  unsigned char last_symbol = 0;
  for (std::size_t i = body; i < len; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == kPad) {
      // One byte needs two symbols, so padding cannot take the first two places: "a===" fails at
      // offset 1.
      if (i - body < 2) return invalid_symbol(i, c);
      if (pads == 0) first_pad = i;
      ++pads;
      continue;
    }
    // Anything after padding blames the first pad, not the character found: "aG=s" reports offset
    // 2.
    if (pads > 0) return invalid_symbol(first_pad, static_cast<unsigned char>(kPad));
    const int s = sextet(c);
    if (s < 0) return invalid_symbol(i, c);
    last_symbol = c;
    morsels[symbols++] = static_cast<std::uint32_t>(s);
  }
  // Reached with a single leftover symbol: "aGVsb" reports length 5. Empty text is let through and
  // yields no bytes.
  if (len > 0 && symbols < 2) {
    return err(ErrorKind::InvalidArgument,
               "Invalid input length: " + std::to_string(body + symbols));
  }
  // The sum is the last group's length, so unpadded "aGVsbG8" fails here with three symbols and no
  // pads.
  if ((pads + symbols) % 4 != 0) return err(ErrorKind::InvalidArgument, "Invalid padding");
  // Two, three or four symbols carry one, two or three whole bytes.
  const std::size_t bytes = symbols * 6 / 8;
  const std::uint32_t packed =
      (morsels[0] << 26) | (morsels[1] << 20) | (morsels[2] << 14) | (morsels[3] << 8);
  // Masks the bits below the bytes kept. "bG8=" keeps two bytes and passes; "bG9=" would give the
  // same bytes but sets a bit under the mask, so it fails with symbol 57, offset 2. This leaves
  // one accepted spelling for each byte sequence.
  const std::uint32_t unused = bytes >= 4 ? 0 : (~std::uint32_t{0} >> (bytes * 8));
  if ((packed & unused) != 0) {
    return err(ErrorKind::InvalidArgument, "Invalid last symbol " + std::to_string(last_symbol) +
                                               ", offset " + std::to_string(body + symbols - 1) +
                                               ".");
  }
  // The symbols were packed from the top of the word, so bytes come off at shifts 24, 16 and 8.
  for (std::size_t b = 0; b < bytes; ++b)
    out.push_back(static_cast<std::uint8_t>(packed >> (24 - 8 * b)));
  return out;
}

Result<Json> list_pending_requests(const ToolCtx& ctx) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ctx.target_tab());
  std::vector<Json> paused = ctx.engine().pending_requests(tab);
  Json out = Json::object();
  out["count"] = static_cast<std::uint64_t>(paused.size());
  Json list = Json::array();
  // Moves each entry out of the local vector; the count was taken before. With nothing paused the
  // answer is count 0 and an empty array.
  for (Json& r : paused) list.push_back(std::move(r));
  out["requests"] = std::move(list);
  return out;
}

// The flag is true for modify here and for abort in the pair below; swapping one would change both
// the engine operation and the answer's key.
Result<Json> fulfill_request(const ToolCtx& ctx) { return settle_with_response(ctx, false); }
Result<Json> modify_response(const ToolCtx& ctx) { return settle_with_response(ctx, true); }
Result<Json> continue_request(const ToolCtx& ctx) { return settle(ctx, false); }
Result<Json> abort_request(const ToolCtx& ctx) { return settle(ctx, true); }

}  // namespace quillet::network
