/*
 * Starts a browser, takes the endpoint, time-out and process handle that the launch yields, and
 * passes them to the engine's connect; a failed launch returns its error before any connection is
 * tried.
 */
#include "engines/cdp/cdp_launch.h"

#include <optional>
#include <utility>

#include "cdp/discovery.h"

namespace quillet::discovery {

Result<std::unique_ptr<CdpEngine>> launch_and_connect(std::filesystem::path executable,
                                                      const Config& config) {
  // Stays empty without a configured viewport, so the launch is given no size.
  std::optional<WindowSize> window;
  if (config.viewport) window = WindowSize{config.viewport->width, config.viewport->height};
  auto launched = launch_and_discover(std::move(executable), window,
                                      config.rendering_mode == RenderingMode::Hosted,
                                      config.command_timeout_ms);
  if (!launched.ok()) return std::move(launched).error();
  // Uses the launch result's time-out, not `config.command_timeout_ms`; the process handle moves
  // along, so `launched` no longer owns the browser.
  return CdpEngine::connect(launched->ws_url, config, launched->timeout_ms,
                            std::move(launched->process));
}

}  // namespace quillet::discovery
