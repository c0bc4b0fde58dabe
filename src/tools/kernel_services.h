// The kernel services a tool handler reaches through its context: the engine,
// tab opening (plain and audited) and the replay export.
//
// The tools sit below the kernel: they name what they need here and the kernel
// implements it, so nothing under tools/ knows the kernel's own type. The
// implementer is borrowed for one tool call and may serve several calls on
// several threads at once; each operation takes whatever locks it needs and
// holds none when it returns.
#pragma once

#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/error.h"

namespace quillet {

class KernelServices {
 public:
  virtual ~KernelServices() = default;

  // The engine every tool call goes through; shared, guarding its own state.
  virtual Engine& engine() const = 0;
  // Opens a tab for the active profile at `url`; no audit entry.
  virtual Result<TabId> open_tab(std::string_view url, bool activate) = 0;
  // open_tab(url, true), timed and audited as action "open".
  virtual Result<TabId> open(std::string_view url) = 0;
  // The audit log as a Python script that repeats the successful calls.
  virtual std::string export_replay() const = 0;
};

}  // namespace quillet
