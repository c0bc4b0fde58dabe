// Operations of the DevTools engine that are not built yet: emulation and
// captures, cookies, request blocking and interception, PDF
// printing and the accessibility tree. Each answers kind unsupported "engine
// 'chromium' does not support ..." without touching the browser, except that
// a tab the engine does not hold is still reported as such.
#include "engines/cdp/cdp_engine.h"

namespace quillet {

namespace {

// The tab check comes first, so that a closed tab reads the same whether or
// not the feature exists.
EngineError not_built(const Result<TabSessionPtr>& session, EngineError unsupported_error) {
  return session.ok() ? std::move(unsupported_error) : session.error();
}

}  // namespace

Status CdpEngine::set_viewport(TabId tab, const Viewport&) {
  return not_built(tab_session(tab), unsupported("viewport changes yet"));
}
Result<RgbaImage> CdpEngine::capture_rgba(TabId tab) {
  return not_built(tab_session(tab), unsupported("screenshots yet"));
}
std::optional<ViewHandle> CdpEngine::view_handle(TabId) { return std::nullopt; }
Result<ViewFrame> CdpEngine::capture_view_frame(TabId tab) {
  return not_built(tab_session(tab), unsupported("view frames yet"));
}
Status CdpEngine::set_touch_emulation(TabId tab, bool) {
  return not_built(tab_session(tab), unsupported("touch emulation yet"));
}
Status CdpEngine::set_geolocation(TabId tab, double, double, double) {
  return not_built(tab_session(tab), unsupported("geolocation emulation yet"));
}
Status CdpEngine::set_timezone(TabId tab, const std::string&) {
  return not_built(tab_session(tab), unsupported("time zone emulation yet"));
}
Result<EncodedImage> CdpEngine::capture_encoded(TabId tab, const std::string&) {
  return not_built(tab_session(tab), unsupported("screenshots yet"));
}

Result<std::vector<Cookie>> CdpEngine::get_cookies(TabId tab, const std::optional<std::string>&) {
  return not_built(tab_session(tab), unsupported("cookies yet"));
}
Status CdpEngine::set_cookie(TabId tab, const Cookie&) {
  return not_built(tab_session(tab), unsupported("cookies yet"));
}
Status CdpEngine::delete_cookies(TabId tab, const std::optional<std::string>&, const std::optional<std::string>&) {
  return not_built(tab_session(tab), unsupported("cookies yet"));
}

Status CdpEngine::block_urls(TabId tab, const std::vector<std::string>&, bool) {
  return not_built(tab_session(tab), unsupported("request blocking yet"));
}
Status CdpEngine::set_interception(TabId tab, const std::vector<std::string>&, bool) {
  return not_built(tab_session(tab), unsupported("request interception yet"));
}
Status CdpEngine::set_basic_auth(TabId tab, const std::string&, const std::string&) {
  return not_built(tab_session(tab), unsupported("basic authentication yet"));
}

Result<std::vector<std::uint8_t>> CdpEngine::print_pdf(TabId tab) {
  return not_built(tab_session(tab), unsupported("PDF printing yet"));
}
Result<Json> CdpEngine::accessibility_tree(TabId tab) {
  return not_built(tab_session(tab), unsupported("the accessibility tree yet"));
}

std::vector<Json> CdpEngine::pending_requests(TabId) { return {}; }
Status CdpEngine::fulfill_request(TabId tab, const std::string&, std::uint16_t,
                                  const std::optional<std::vector<std::uint8_t>>&, const std::optional<Json>&) {
  return not_built(tab_session(tab), unsupported("request interception yet"));
}
Status CdpEngine::continue_request(TabId tab, const std::string&) {
  return not_built(tab_session(tab), unsupported("request interception yet"));
}
Status CdpEngine::modify_response(TabId tab, const std::string&, std::uint16_t,
                                  const std::optional<std::vector<std::uint8_t>>&, const std::optional<Json>&) {
  return not_built(tab_session(tab), unsupported("request interception yet"));
}
Status CdpEngine::abort_request(TabId tab, const std::string&) {
  return not_built(tab_session(tab), unsupported("request interception yet"));
}

}  // namespace quillet
