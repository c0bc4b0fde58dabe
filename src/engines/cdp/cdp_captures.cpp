// Captures of the DevTools engine: decoded screenshots, view frames, PNG and
// JPEG screenshots as the browser made them, and PDF prints.
#include "engines/cdp/cdp_captures.h"

#include <cstddef>
#include <string>
#include <utility>

#include "engines/cdp/cdp_engine.h"
#include "json/base64.h"
#include "png/png.h"

namespace quillet {

namespace capture {

Json rgba_screenshot_params() {
  return Json{{"format", "png"}, {"fromSurface", true}, {"optimizeForSpeed", true}};
}

Result<Json> encoded_screenshot_params(std::string_view format) {
  if (format != "png" && format != "jpeg") {
    return err(ErrorKind::InvalidArgument,
               "unsupported capture format '" + std::string(format) + "' (png|jpeg)");
  }
  Json params{{"format", format}, {"fromSurface", true}};
  if (format == "jpeg") params["quality"] = 80;
  return params;
}

EngineError print_refusal(EngineError error) {
  // The browser's words when the page's own window.print() still holds its
  // print preview open; a browser that shows none (headless) holds it until
  // the tab navigates.
  if (error.message.find("Page is already being printed") == std::string::npos) return error;
  return EngineError{ErrorKind::View,
                     "the page's own print request (window.print) is still open in the browser: "
                     "close its print preview, or navigate or reload the tab, then print again"};
}

Result<std::vector<std::uint8_t>> reply_bytes(const Json& reply, std::string_view no_data,
                                              std::string_view label) {
  const Json* result = event::result_of(reply);
  const Json* data = nullptr;
  if (result != nullptr) {
    auto it = result->find("data");
    if (it != result->end() && it->is_string()) data = &*it;
  }
  if (data == nullptr) return err(ErrorKind::View, std::string(no_data));
  auto bytes = base64::decode(data->get_ref<const std::string&>());
  if (!bytes.ok())
    return err(ErrorKind::View, std::string(label) + " base64: " + bytes.error().message);
  return std::move(bytes).value();
}

}  // namespace capture

namespace {

constexpr std::string_view kNoScreenshot = "screenshot returned no data";

}  // namespace

Result<RgbaImage> CdpEngine::capture_rgba(TabId tab) {
  QUILLET_ASSIGN_OR_RETURN(DeferredRgba shot, capture_rgba_deferred(tab));
  RgbaImage image;
  image.width = shot.width;
  image.height = shot.height;
  image.rgba.resize(std::size_t{shot.width} * shot.height * 4);
  QUILLET_TRY(shot.write(image.rgba));
  return image;
}

Result<DeferredRgba> CdpEngine::capture_rgba_deferred(TabId tab) {
  QUILLET_ASSIGN_OR_RETURN(TabSessionPtr session, tab_session(tab));
  QUILLET_TRY(refuse_unavailable_page(*session));
  QUILLET_ASSIGN_OR_RETURN(
      Json reply, tab_call(*session, "Page.captureScreenshot", capture::rgba_screenshot_params()));
  QUILLET_ASSIGN_OR_RETURN(std::vector<std::uint8_t> png,
                           capture::reply_bytes(reply, kNoScreenshot, "screenshot"));
  reply = Json();  // the base64 text is as large again as the file
  // Checked now, so that a picture that cannot be decoded fails before the
  // caller sets memory aside for it.
  QUILLET_ASSIGN_OR_RETURN(png::ImageSize size, png::decoded_size(png));
  DeferredRgba out;
  out.width = size.first;
  out.height = size.second;
  out.write = [png = std::move(png)](std::span<std::uint8_t> target) {
    return png::decode_into(png, target);
  };
  return out;
}

Result<ViewFrame> CdpEngine::capture_view_frame(TabId tab) {
  QUILLET_ASSIGN_OR_RETURN(TabSessionPtr session, tab_session(tab));
  std::uint64_t seq = 0;
  {
    // Drawn before the capture, so a failed capture still uses up its number
    // and the stream's and these frames' numbers never repeat.
    std::unique_lock lock(session->mu);
    seq = ++session->frame_seq;
  }
  QUILLET_ASSIGN_OR_RETURN(RgbaImage image, capture_rgba(tab));
  return ViewFrame::of(std::move(image), seq);
}

Result<EncodedImage> CdpEngine::capture_encoded(TabId tab, const std::string& format) {
  QUILLET_ASSIGN_OR_RETURN(TabSessionPtr session, tab_session(tab));
  QUILLET_TRY(refuse_unavailable_page(*session));
  QUILLET_ASSIGN_OR_RETURN(Json params, capture::encoded_screenshot_params(format));
  QUILLET_ASSIGN_OR_RETURN(Json reply,
                           tab_call(*session, "Page.captureScreenshot", std::move(params)));
  EncodedImage image;
  QUILLET_ASSIGN_OR_RETURN(image.bytes, capture::reply_bytes(reply, kNoScreenshot, "screenshot"));
  const auto size =
      format == "png" ? png::png_dimensions(image.bytes) : png::jpeg_dimensions(image.bytes);
  if (size) {
    image.width = size->first;
    image.height = size->second;
  }
  return image;
}

Result<std::vector<std::uint8_t>> CdpEngine::print_pdf(TabId tab) {
  QUILLET_ASSIGN_OR_RETURN(TabSessionPtr session, tab_session(tab));
  QUILLET_TRY(refuse_unavailable_page(*session));
  auto reply = tab_call(*session, "Page.printToPDF", Json{{"preferCSSPageSize", true}});
  if (!reply.ok()) return capture::print_refusal(std::move(reply).error());
  return capture::reply_bytes(*reply, "printToPDF returned no data", "pdf");
}

}  // namespace quillet
