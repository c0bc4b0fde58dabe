// Launching a local browser and attaching the DevTools engine to it: the step
// that joins the browser launch (cdp/discovery.h) to `CdpEngine::connect`.
//
// Blocks its caller while the browser starts and the engine connects; keeps no
// state of its own and may run on several threads at once.
#pragma once

#include <filesystem>
#include <memory>

#include "config/config.h"
#include "engine/error.h"
#include "engines/cdp/cdp_engine.h"

namespace quillet::discovery {

// Launches the browser at `executable` (window size from the configured
// viewport, headless unless the rendering mode is hosted) and attaches the
// DevTools engine to it with a client time-out of at least 5000 ms; the
// engine owns the browser. A browser that was launched but not attached is
// ended before the error is answered.
Result<std::unique_ptr<CdpEngine>> launch_and_connect(std::filesystem::path executable,
                                                      const Config& config);

}  // namespace quillet::discovery
