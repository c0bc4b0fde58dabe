// Engine selection: turns the configuration's `engine` name into the one
// engine a kernel will own.
//
// "mock" builds the in-memory engine; "chromium", "bundled" and "auto" reach a
// browser through the DevTools hooks below (by default the DevTools engine's
// connect and the client's browser discovery and launch; tests may put their
// own in); "cef", "webview" and "webkit" name
// engines this build does not contain; any other text is an unknown engine.
// Runs on the caller's thread and may block while a browser is attached or
// launched. Touches no runtime state; a failure leaves nothing behind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "engine/engine.h"
#include "engine/error.h"

namespace quillet {

// The host's view function table, as the host interface registered it. The
// kernel only keeps and passes it; its layout belongs to the host adapter.
using HostViewTable = std::shared_ptr<const void>;

// How the selection reaches a Chromium-family browser.
struct DevToolsHooks {
  // Attaches to a DevTools WebSocket endpoint with the given client time-out.
  std::function<Result<std::unique_ptr<Engine>>(std::string_view endpoint, const Config& config,
                                                std::uint64_t timeout_ms)>
      connect;
  // The path of a local browser executable, or none.
  std::function<std::optional<std::string>()> find_chromium;
  // Launches the browser at `path` and attaches to it.
  std::function<Result<std::unique_ptr<Engine>>(std::string path, const Config& config)>
      launch_and_connect;
};

// The hooks of this build: `CdpEngine::connect`, `discovery::find_chromium`
// and `discovery::launch_and_connect`. A selection whose hook is left empty
// fails with kind unsupported.
DevToolsHooks default_devtools_hooks();

// Client time-outs: "chromium" and "bundled" use at least 5000 ms, the endpoint
// attempt of "auto" at least 3000 ms.
inline constexpr std::uint64_t kChromiumMinTimeoutMs = 5000;
inline constexpr std::uint64_t kAutoMinTimeoutMs = 3000;

Result<std::unique_ptr<Engine>> create_engine(const Config& config, HostViewTable view_table);
Result<std::unique_ptr<Engine>> create_engine(const Config& config, HostViewTable view_table,
                                              const DevToolsHooks& hooks);

}  // namespace quillet
