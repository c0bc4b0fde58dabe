// Emulation of the DevTools engine: the viewport (the tab's and the one every
// later tab starts with), touch, geolocation and time zone, and the tab's view
// handle.
#include <cmath>

#include "engines/cdp/cdp_engine.h"

namespace quillet {

namespace {

// A double as the protocol takes it; NaN and the infinities have no JSON form.
Json number_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

}  // namespace

std::vector<CdpClient::Command> CdpEngine::viewport_commands(const TabSession& tab,
                                                             const Viewport& viewport) const {
  Json metrics = Json::object();
  metrics["width"] = viewport.width;
  metrics["height"] = viewport.height;
  metrics["deviceScaleFactor"] = number_or_null(viewport.device_scale_factor);
  metrics["mobile"] = false;
  // Both in one round trip: the browser takes a session's commands in order.
  const std::optional<std::string> target = session_of(tab);
  const std::uint64_t timeout = client_->timeout_ms();
  std::vector<CdpClient::Command> batch;
  batch.push_back({target, "Emulation.setDeviceMetricsOverride", std::move(metrics), timeout});
  batch.push_back({target, "Emulation.setVisibleSize",
                   Json{{"width", viewport.width}, {"height", viewport.height}}, timeout});
  return batch;
}

Status CdpEngine::set_viewport(TabId tab, const Viewport& viewport) {
  QUILLET_ASSIGN_OR_RETURN(TabSessionPtr session, tab_session(tab));
  // A browser that refuses an override keeps its own size; the viewport is
  // still remembered, so the tabs opened later ask for it again.
  (void)client_->call_all(viewport_commands(*session, viewport));

  const bool streaming = screencast_options(*session).has_value();
  {
    QUILLET_ASSIGN_OR_RETURN(TabSessionPtr current, tab_session(tab));
    std::unique_lock lock(current->mu);
    current->viewport = viewport;
  }
  {
    std::unique_lock lock(viewport_mu_);
    viewport_ = viewport;
  }
  // The page lays itself out anew without a change the cache would notice:
  // a cached snapshot would keep the old viewport and the old rectangles.
  drop_snapshot(tab);
  // A running stream goes on at the new size with its old settings.
  if (streaming) {
    if (const std::optional<FrameStreamOptions> stream = screencast_options(*session)) {
      (void)stop_screencast(tab);
      (void)start_screencast(tab, *stream);
    }
  }
  return {};
}

std::optional<ViewHandle> CdpEngine::view_handle(TabId tab) {
  auto session = tab_session(tab);
  if (!session.ok()) return std::nullopt;
  std::shared_lock lock((*session)->mu);
  return (*session)->view_handle;
}

CdpClient::Command CdpEngine::touch_command(const TabSession& tab, bool enabled) const {
  // The browser takes 1 to 16 touch points and refuses 0, so a switch-off
  // names none (the page then reports 0 again).
  Json params{{"enabled", enabled}};
  if (enabled) params["maxTouchPoints"] = 5;
  return {session_of(tab), "Emulation.setTouchEmulationEnabled", std::move(params),
          client_->timeout_ms()};
}

Status CdpEngine::set_touch_emulation(TabId tab, bool enabled) {
  QUILLET_ASSIGN_OR_RETURN(TabSessionPtr session, tab_session(tab));
  CdpClient::Command command = touch_command(*session, enabled);
  QUILLET_TRY(tab_call(*session, command.method, std::move(command.params)));
  // A page the tab opens, or a tab opened later, is on the same device: a
  // mobile site that picks its layout and its input at load would otherwise
  // get its desktop form there.
  touch_emulation_.store(enabled, std::memory_order_release);
  return {};
}

Status CdpEngine::set_geolocation(TabId tab, double latitude, double longitude, double accuracy) {
  QUILLET_ASSIGN_OR_RETURN(TabSessionPtr session, tab_session(tab));
  Json params = Json::object();
  params["latitude"] = number_or_null(latitude);
  params["longitude"] = number_or_null(longitude);
  params["accuracy"] = number_or_null(accuracy);
  QUILLET_TRY(tab_call(*session, "Emulation.setGeolocationOverride", std::move(params)));
  // Without the permission the browser answers every position request of the
  // page with a denial, and the override is never seen. A browser that will
  // not grant it (a page's own endpoint has no browser domain) still has the
  // override for pages that hold the permission already.
  Json grant{{"permissions", Json::array({"geolocation"})}};
  {
    std::shared_lock lock(session->mu);
    if (session->browser_context_id) grant["browserContextId"] = *session->browser_context_id;
  }
  (void)browser_call("Browser.grantPermissions", std::move(grant));
  return {};
}

Status CdpEngine::set_timezone(TabId tab, const std::string& timezone_id) {
  QUILLET_ASSIGN_OR_RETURN(TabSessionPtr session, tab_session(tab));
  std::string before;
  {
    std::shared_lock lock(session->mu);
    before = session->timezone;
  }
  // The browser checks a zone only when none is set: over one already in
  // place it takes an unknown zone without a word and keeps the old one. The
  // old one is taken off first, and put back when the new one is turned down.
  if (!before.empty())
    (void)tab_call(*session, "Emulation.setTimezoneOverride", Json{{"timezoneId", ""}});
  auto set = tab_call(*session, "Emulation.setTimezoneOverride", Json{{"timezoneId", timezone_id}});
  if (!set.ok()) {
    if (!before.empty())
      (void)tab_call(*session, "Emulation.setTimezoneOverride", Json{{"timezoneId", before}});
    return std::move(set).error();
  }
  std::unique_lock lock(session->mu);
  session->timezone = timezone_id;
  return {};
}

}  // namespace quillet
