// What the DevTools engine asks the browser for when it takes a picture or a
// print of a page, and how it reads the answers: the parameters of
// Page.captureScreenshot and the binary "data" of a capture or print reply.
//
// The engine operations built on these (capture_rgba, capture_view_frame,
// capture_encoded, print_pdf) live in cdp_captures.cpp beside them. The
// functions here are pure and safe on any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/error.h"
#include "json/json.h"

namespace quillet::capture {

// Page.captureScreenshot for a decoded capture: PNG, taken from the surface,
// with the browser's fastest PNG encoding (the picture is decoded at once, so
// its size does not matter, only the time the browser spends on it).
Json rgba_screenshot_params();

// Page.captureScreenshot for a capture handed out as the browser made it:
// {"format": "png", "fromSurface": true}, or for "jpeg" the same with
// "quality": 80. Any other text (jpg, PNG, gif, "") fails with kind
// invalid_argument "unsupported capture format '{}' (png|jpeg)".
Result<Json> encoded_screenshot_params(std::string_view format);

// The bytes of a reply's "result"."data", standard base64. Fails with kind
// view `no_data` when the reply holds no such text, and with kind view
// "{label} base64: {the decoder's reason}" when the text does not decode.
Result<std::vector<std::uint8_t>> reply_bytes(const Json& reply, std::string_view no_data,
                                              std::string_view label);

// The error of a Page.printToPDF that failed: the browser's refusal while the
// page's own print request is pending becomes kind view, saying so and how it
// ends; any other error is returned unchanged.
EngineError print_refusal(EngineError error);

}  // namespace quillet::capture
