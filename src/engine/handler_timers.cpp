/*
 * Builds the script that arms a watch on the page's timers, then polls that watch until its timers
 * are done or time runs out. The two halves share state only in the page: the wait reads what the
 * armed script left there.
 */
#include "engine/handler_timers.h"

#include "engine/page_script.h"
#include "json/json.h"
#include "page_scripts.h"

namespace quillet {

namespace {

// Each look at the timers waits at most this long in the page.
constexpr int kTimerSliceMs = 50;

}  // namespace

std::string handler_timers_watch(std::initializer_list<std::string_view> kinds,
                                 std::chrono::milliseconds most, std::chrono::milliseconds late) {
  Json listed = Json::array();
  for (std::string_view kind : kinds) listed.push_back(std::string(kind));
  return scripts::fill(scripts::engine_handler_timers, {{"KINDS", json::write(listed)},
                                                        {"MOST_MS", std::to_string(most.count())},
                                                        {"LATE_MS", std::to_string(late.count())}});
}

bool wait_handler_timers(Engine& engine, TabId tab, std::chrono::milliseconds most) {
  // Gives null when no watch is in place, which the loop below takes as the end.
  static const std::string look =
      "(function(){var h=window.__zqHandlerTimers;"
      "return h&&typeof h.wait==='function'?h.wait(" +
      std::to_string(kTimerSliceMs) + "):null})()";
  const auto until = std::chrono::steady_clock::now() + most;
  bool noted = false;
  for (;;) {
    auto answer = engine.evaluate(tab, look);
    if (!answer.ok() || !answer->is_object()) break;
    // A missing or non-numeric member counts as 0, so an incomplete answer ends the wait.
    const auto count = [&](const char* key) {
      auto it = answer->find(key);
      return it != answer->end() && it->is_number() ? it->get<double>() : 0.0;
    };
    // Kept across looks, so a later failed look does not lose it.
    noted = noted || count("noted") > 0;
    // Tested after the look, so even a zero `most` gets one.
    if (!(count("left") > 0) || std::chrono::steady_clock::now() >= until) break;
  }
  if (!noted) return false;
  for (int frame = 0; frame < 2; ++frame) {
    if (!engine.evaluate(tab, std::string(scripts::engine_next_frame)).ok()) break;
  }
  return true;
}

}  // namespace quillet
