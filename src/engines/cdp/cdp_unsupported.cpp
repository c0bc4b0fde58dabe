// Operations of the DevTools engine that are not built yet: the frame stream,
// request blocking and interception. Each answers kind unsupported "engine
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

Status CdpEngine::block_urls(TabId tab, const std::vector<std::string>&, bool) {
  return not_built(tab_session(tab), unsupported("request blocking yet"));
}
Status CdpEngine::set_interception(TabId tab, const std::vector<std::string>&, bool) {
  return not_built(tab_session(tab), unsupported("request interception yet"));
}
Status CdpEngine::set_basic_auth(TabId tab, const std::string&, const std::string&) {
  return not_built(tab_session(tab), unsupported("basic authentication yet"));
}

Status CdpEngine::start_screencast(TabId tab, const FrameStreamOptions&) {
  return not_built(tab_session(tab), unsupported("frame streams yet"));
}
Status CdpEngine::stop_screencast(TabId tab) {
  return not_built(tab_session(tab), unsupported("frame streams yet"));
}
// No stream can be started yet, so none runs.
std::optional<FrameStreamOptions> CdpEngine::screencast_options(const TabSession&) { return std::nullopt; }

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
