// What the benchmark programs share: opening a page in a new tab of the
// DevTools engine and waiting until the page says it is ready.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "engines/cdp/cdp_engine.h"

namespace quillet::bench {

// Opens `url` in a new tab and polls `ready` (a script answering true) for at
// most about 5 s. Answers the tab, or none after printing why it failed.
inline std::optional<TabId> open_ready(CdpEngine& engine, const std::string& url,
                                       const std::string& ready) {
  auto tab = engine.new_tab(url, TabOptions{});
  if (!tab.ok()) {
    std::fprintf(stderr, "new tab: %s\n", tab.error().display().c_str());
    return std::nullopt;
  }
  for (int i = 0; i < 500; ++i) {
    auto answer = engine.evaluate(*tab, ready);
    if (answer.ok() && answer->is_boolean() && answer->get<bool>()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return *tab;
}

}  // namespace quillet::bench
