// The kernel: one initialised engine with its profiles, configuration copy
// and audit log, and the operations that hosts reach through it. Tools reach
// the part they need through `KernelServices`, which the kernel implements.
//
// A `Kernel` is built only by `Runtime::init` and lives until the next init or
// shutdown; every other caller borrows it while holding the runtime's kernel
// read lock, so every operation here may run on several threads at once.
// Inner locks: the profile registry mutex, the configuration lock and the audit
// mutex. At most one is held at a time, except that status takes the registry
// mutex before the configuration lock. No inner lock is held while a tool's
// handler runs, and none is held while the engine is called by open_tab.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "audit/audit_log.h"
#include "config/config.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "json/json.h"
#include "profiles/profile.h"
#include "tools/kernel_services.h"

namespace quillet {

inline constexpr std::string_view kKernelVersion = "0.1.2";

class Kernel final : public KernelServices {
 public:
  // Takes the engine over; creates the profile "default" (engine "mock",
  // not incognito, no context) and makes it active; starts an empty audit log.
  Kernel(std::unique_ptr<Engine> engine, Config config);
  ~Kernel() override;
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  // The engine the selection built. Shared by every caller; the engine guards
  // its own state.
  Engine& engine() const override { return *engine_; }

  // A copy of the kernel's configuration (taken under the configuration lock).
  Config config() const;
  void set_rendering_mode(RenderingMode mode);

  // --- Tool dispatch -------------------------------------------------------
  // Finds the tool by exact name (else invalid_argument "unknown tool '{}'"),
  // refuses parameters that are not a JSON object (invalid_argument "invalid
  // params: ..."; neither refusal is audited), checks its capabilities (else unsupported "tool '{}'
  // requires a capability the '{}' engine does not support"), runs the handler, audits the call and
  // answers the handler's result unchanged. On an engine with a
  // `connection_error` a tool that reaches the engine answers that error
  // instead: at once (not audited), or in place of a success gathered while
  // the connection went.
  Result<Json> tool_call(std::string_view name, Json params);
  // The tool-list entries of every offered tool, in catalogue order.
  Json tool_list() const;
  // The number of offered tools.
  std::size_t tool_count() const;

  // --- Status ----------------------------------------------------------------
  // {"active_tab", "engine", "profiles", "rendering_mode", "tabs", "tools", "version"},
  // and "error" ({"kind", "message"}) while the engine has a `connection_error`.
  Json status() const;

  // --- Profiles and tab opening ----------------------------------------------
  // Opens a tab for the active profile (its browser context, an adopted one,
  // an isolated one, or a plain tab). Writes no audit entry.
  Result<TabId> open_tab(std::string_view url, bool activate) override;
  // open_tab(url, true), timed and audited as action "open".
  Result<TabId> open(std::string_view url) override;
  // Copies of every profile, in the registry's order.
  std::vector<Profile> profiles() const;

  // --- Audit log ---------------------------------------------------------------
  // Newest record first.
  Json audit() const;
  void clear_audit();
  // The audit log as a Python script that repeats the successful calls.
  std::string export_replay() const override;

 private:
  std::unique_ptr<Engine> engine_;
  mutable std::mutex profiles_mu_;
  ProfileRegistry profiles_;
  mutable std::shared_mutex config_mu_;
  Config config_;
  mutable std::mutex audit_mu_;
  AuditLog audit_;
};

}  // namespace quillet
