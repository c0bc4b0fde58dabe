/*
 * Turns the configured engine name into one constructed engine or an error. The selection compares
 * the name branch by branch and reaches browsers through the hooks it is given; the two-argument
 * overload supplies hooks that call the DevTools engine and browser discovery. An engine asked for
 * by name passes its failure on to the caller, while "auto" goes from the endpoint to a local
 * browser to the mock engine and drops the errors on the way.
 */
#include "bridge/engine_factory.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "bridge/log.h"
#include "cdp/launcher.h"
#include "engines/cdp/cdp_engine.h"
#include "engines/cdp/cdp_launch.h"
#include "engines/mock/mock_engine.h"
#include "json/debug.h"

namespace quillet {
namespace {

std::unique_ptr<Engine> make_mock() { return std::make_unique<MockEngine>(); }

EngineError not_in_build(std::string_view name) {
  return err(ErrorKind::Unsupported,
             "engine '" + std::string(name) + "' is not available in this build");
}

}  // namespace

DevToolsHooks default_devtools_hooks() {
  DevToolsHooks hooks;
  hooks.connect = [](std::string_view endpoint, const Config& config,
                     std::uint64_t timeout_ms) -> Result<std::unique_ptr<Engine>> {
    QUILLET_ASSIGN_OR_RETURN(std::unique_ptr<CdpEngine> engine,
                             CdpEngine::connect(std::string(endpoint), config, timeout_ms));
    // The hook's result holds the base type, so the derived pointer is converted here and
    // ownership moves with it.
    return std::unique_ptr<Engine>(std::move(engine));
  };
  hooks.find_chromium = []() -> std::optional<std::string> {
    if (std::optional<std::filesystem::path> path = discovery::find_chromium())
      return path->string();
    return std::nullopt;
  };
  hooks.launch_and_connect = [](std::string path,
                                const Config& config) -> Result<std::unique_ptr<Engine>> {
    QUILLET_ASSIGN_OR_RETURN(
        std::unique_ptr<CdpEngine> engine,
        discovery::launch_and_connect(std::filesystem::path(std::move(path)), config));
    return std::unique_ptr<Engine>(std::move(engine));
  };
  return hooks;
}

Result<std::unique_ptr<Engine>> create_engine(const Config& config, HostViewTable view_table) {
  return create_engine(config, std::move(view_table), default_devtools_hooks());
}

Result<std::unique_ptr<Engine>> create_engine(const Config& config, HostViewTable view_table,
                                              const DevToolsHooks& hooks) {
  // No engine of this build uses the host's view table; it is released on
  // every path when this function returns.
  HostViewTable released = std::move(view_table);
  const std::string& name = config.engine;

  if (name == "mock") {
    log_line("engine 'mock'");
    return make_mock();
  }
  if (name == "chromium") {
    // Tested before the hook, so a missing endpoint is reported as an invalid argument even when
    // no connect hook is set.
    if (!config.cdp_url) {
      return err(ErrorKind::InvalidArgument,
                 "engine 'chromium' requires config.cdp_url (a devtools ws endpoint)");
    }
    if (!hooks.connect) return not_in_build(name);
    // The configured time-out can raise the minimum but not lower it: 2000 becomes 5000, while
    // 12000 stays 12000.
    return hooks.connect(*config.cdp_url, config,
                         std::max(config.command_timeout_ms, kChromiumMinTimeoutMs));
  }
  if (name == "bundled") {
    // Both hooks are needed, so they are tested before any search starts; calling an empty
    // std::function would throw.
    if (!hooks.find_chromium || !hooks.launch_and_connect) return not_in_build(name);
    std::optional<std::string> path = hooks.find_chromium();
    if (!path) {
      return err(ErrorKind::Io, "bundled chromium not found; run scripts/fetch-chromium.sh");
    }
    return hooks.launch_and_connect(std::move(*path), config);
  }
  if (name == "auto") {
    // A failed attempt here is not returned: control falls through to the local browser. A
    // configured time-out of 1000 is raised to 3000 for this attempt.
    if (config.cdp_url && hooks.connect) {
      auto engine = hooks.connect(*config.cdp_url, config,
                                  std::max(config.command_timeout_ms, kAutoMinTimeoutMs));
      if (engine.ok()) return engine;
    }
    if (hooks.find_chromium && hooks.launch_and_connect) {
      if (std::optional<std::string> path = hooks.find_chromium()) {
        auto engine = hooks.launch_and_connect(std::move(*path), config);
        if (engine.ok()) return engine;
      }
    }
    // Reached when neither browser route gave an engine, so "auto" itself returns no error.
    return make_mock();
  }
  // Known names without an engine here answer Unsupported, which lets a caller tell them from a
  // misspelt name, answered with InvalidArgument below.
  if (name == "cef") {
    return err(ErrorKind::Unsupported, "engine 'cef' not compiled (enable feature engine-cef)");
  }
  if (name == "webview" || name == "webkit") {
    return err(ErrorKind::Unsupported,
               "engine 'webview'/'webkit' not compiled (enable feature engine-webview)");
  }
  return err(ErrorKind::InvalidArgument,
             "unknown engine '" + debug::clipped(name) +
                 "' (expected mock | bundled | chromium | cef | webview | webkit | auto)");
}

}  // namespace quillet
