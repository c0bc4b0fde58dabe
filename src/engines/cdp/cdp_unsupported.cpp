// Operations of the DevTools engine that are not built yet: emulation and
// captures, PDF printing and the accessibility tree. Each answers kind
// unsupported "engine 'chromium' does not support ..." without touching the
// browser, except that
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

Result<std::vector<std::uint8_t>> CdpEngine::print_pdf(TabId tab) {
  return not_built(tab_session(tab), unsupported("PDF printing yet"));
}
Result<Json> CdpEngine::accessibility_tree(TabId tab) {
  return not_built(tab_session(tab), unsupported("the accessibility tree yet"));
}

}  // namespace quillet
