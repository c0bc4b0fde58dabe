// Temporary: lets the engine link until its capture, frame-stream, PDF,
// cookie, storage, style, pattern and unsupported operations are merged in.
// Every body answers kind internal; this file goes away with that merge.
#include "engines/mock/mock_engine.h"

namespace quillet {
namespace {
// An EngineError converts to Status as well as to any Result, so this one helper serves every
// return type below and keeps kind and message the same throughout.
EngineError pending() { return EngineError(ErrorKind::Internal, "not built yet"); }
}  // namespace

// The parameters are unnamed because nothing reads them. No tab is looked up and no lock taken, so
// an unknown tab id gets the same answer as an open one.
Status MockEngine::inject_css(TabId, std::string_view) { return pending(); }
Result<RgbaImage> MockEngine::capture_rgba(TabId) { return pending(); }
Result<ViewFrame> MockEngine::capture_view_frame(TabId) { return pending(); }
Status MockEngine::set_touch_emulation(TabId, bool) { return pending(); }
Status MockEngine::set_geolocation(TabId, double, double, double) { return pending(); }
Status MockEngine::set_timezone(TabId, std::string_view) { return pending(); }
Result<EncodedImage> MockEngine::capture_encoded(TabId, std::string_view) { return pending(); }
// An error rather than an empty list, which a caller would take to mean that the tab has no
// cookies.
Result<std::vector<Cookie>> MockEngine::get_cookies(TabId, std::optional<std::string_view>) { return pending(); }
Status MockEngine::set_cookie(TabId, const Cookie&) { return pending(); }
Status MockEngine::delete_cookies(TabId, std::optional<std::string_view>, std::optional<std::string_view>) { return pending(); }
// A caller must check for the error before looking at the optional, since an ok result holding no
// value is how a missing key is reported.
Result<std::optional<std::string>> MockEngine::storage_get(TabId, std::string_view) { return pending(); }
Status MockEngine::storage_set(TabId, std::string_view, std::string_view) { return pending(); }
Result<std::unordered_map<std::string, std::string>> MockEngine::storage_all(TabId) { return pending(); }
Status MockEngine::storage_clear(TabId) { return pending(); }
Status MockEngine::block_urls(TabId, const std::vector<std::string>&, bool) { return pending(); }
Status MockEngine::set_interception(TabId, const std::vector<std::string>&, bool) { return pending(); }
Status MockEngine::set_basic_auth(TabId, std::string_view, std::string_view) { return pending(); }
Status MockEngine::insert_text(TabId, std::string_view) { return pending(); }
Status MockEngine::start_screencast(TabId, const FrameStreamOptions&) { return pending(); }
// Fails just as starting does. No stream was started, so none is left running behind the error.
Status MockEngine::stop_screencast(TabId) { return pending(); }
Result<std::vector<std::uint8_t>> MockEngine::print_pdf(TabId) { return pending(); }
// No ContextId is ever handed out here, and disposing fails for whatever id is passed.
Result<ContextId> MockEngine::create_browser_context() { return pending(); }
Status MockEngine::dispose_browser_context(ContextId) { return pending(); }
Result<ContextId> MockEngine::adopt_browser_context(std::string_view) { return pending(); }
// Status code, body and headers are dropped unread, so malformed arguments get the same error as
// good ones.
Status MockEngine::fulfill_request(TabId, std::string_view, std::uint16_t, const std::vector<std::uint8_t>&, const Json&) { return pending(); }
Status MockEngine::continue_request(TabId, std::string_view) { return pending(); }
Status MockEngine::modify_response(TabId, std::string_view, std::uint16_t, const std::vector<std::uint8_t>&, const Json&) { return pending(); }
Status MockEngine::abort_request(TabId, std::string_view) { return pending(); }

}  // namespace quillet
