// The runtime: what a host interface holds. It owns an optional `Kernel`
// (empty before init and after shutdown), three host callback slots, its own
// copy of the configuration, a pending session and the initialized flag, and
// answers every kernel operation a host can ask for.
//
// Thread-safe: every operation may be called from several threads at once.
// Locks, in the order they may nest: the pending-session mutex (held by open
// while it applies a pending session), the kernel read-write lock (read for
// operations, write for init and shutdown; a waiting writer holds back new
// readers), then the kernel's inner locks and the engine's. The callback-slot mutexes, the
// process-wide registrations and the runtime's configuration lock are each taken alone, never under
// the kernel lock. Operations take the kernel read lock around each call into the kernel or engine;
// tool calls, the tool list and count, status and the audit operations hold it once around the
// whole kernel-side work.
//
// Host callbacks run on the thread that produced the event or frame, possibly
// while the kernel lock is held for reading and while the engine holds the
// tab's lock: a callback must not call back into the runtime (init or shutdown
// from inside a callback would wait on itself for ever, and so would any
// operation while an init or shutdown is waiting).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "bridge/engine_factory.h"
#include "bridge/kernel.h"
#include "bridge/kernel_lock.h"
#include "config/config.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "json/json.h"
#include "session/session.h"

namespace quillet {

// The information report.
struct KernelInfo {
  std::string version;
  std::string platform;
  std::string engine;
  bool initialized = false;
  std::uint64_t tabs = 0;
  std::optional<std::uint32_t> active_tab;
  std::uint64_t profiles = 0;
  std::uint64_t tools = 0;

  // Field by field, in the order above (active_tab null when absent).
  OrderedJson serialize() const;
  // As a JSON value, keys ascending.
  Json serialize_value() const;

  bool operator==(const KernelInfo&) const = default;
};

// The platform the library was built for: "macos", "linux", ...
std::string_view build_platform();

class Runtime {
 public:
  // Whose callback registrations a runtime keeps: the process's (the C
  // interface's one runtime, whose registrations every later init takes
  // over), or its own (a Python `Browser`: one session's events and frames
  // must never reach a callable another session registered).
  enum class Callbacks : std::uint8_t { Shared, Own };
  explicit Runtime(Callbacks callbacks = Callbacks::Shared);
  // Drops the kernel as shutdown does.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // --- Lifecycle -------------------------------------------------------------
  // Builds a kernel over the configured engine and makes it current. A failed
  // engine selection changes nothing (the previous kernel keeps running).
  Status init(Config config);
  // The same with the engine selection's DevTools hooks given.
  Status init(Config config, const DevToolsHooks& hooks);
  void shutdown();
  bool is_initialized() const { return initialized_.load(); }
  // The runtime's configuration copy.
  Config config() const;

  // --- Callbacks ---------------------------------------------------------------
  // Each also attaches the callbacks to the active tab when there is one.
  void register_event_callback(EventCallback callback);
  void register_frame_callback(FrameCallback callback);
  // Hands the runtime's current callbacks to one tab; empty slots leave the
  // tab's callbacks as they are. Errors (a tab that has gone) are dropped.
  void attach_callbacks(TabId tab);
  // attach_callbacks on the engine's active tab, when there is one.
  void attach_callbacks_to_active();
  // Puts a loaded session's storage, still waiting for a page of its site,
  // into `tab` where it shows one; the session is then no longer pending.
  void restore_pending(TabId tab);
  // The current tab: the engine's active tab, else a new active tab at
  // "about:blank"; the runtime's callbacks are attached to it. Fails with the
  // engine's `connection_error` when it has one.
  Result<TabId> ensure_tab();

  // --- Kernel operations -------------------------------------------------------
  Result<Json> open(std::string_view url);
  Result<Json> navigate(std::string_view url);
  Result<Snapshot> snapshot();
  Result<RgbaImage> screenshot();
  // The same capture with its pixels written later, into the caller's memory
  // (the Python module's bytes object); `write` runs outside the kernel lock.
  Result<DeferredRgba> screenshot_deferred();
  Status set_viewport(std::uint32_t width, std::uint32_t height);
  Result<Json> start_frame_stream(TabId tab, const FrameStreamOptions& options);
  Result<Json> stop_frame_stream(TabId tab);
  void set_rendering_mode(RenderingMode mode);
  // {"initialized": false} without a kernel.
  Json status() const;
  KernelInfo get_info() const;
  std::optional<ViewHandle> get_view() const;
  Result<Json> clear_state();
  // 0 without a kernel.
  std::size_t tool_count() const;
  // JSON null without a kernel.
  Json tool_list() const;
  // Attaches the callbacks to the tab the call names ("tab") or the active
  // one before the call, and to the active one after it (a tab it opened).
  Result<Json> tool_call(std::string_view name, Json params);
  // [] without a kernel.
  Json audit() const;
  void clear_audit();

  // --- Session files -----------------------------------------------------------
  Result<Json> session_save(const std::string& path);
  Result<Json> session_load(const std::string& path);
  bool has_pending_session() const;

 private:
  template <class Fn>
  auto with_kernel(Fn&& fn) const;

  // Writer-preferring, so init and shutdown get in under a steady stream of
  // operations.
  mutable WriterPreferringSharedMutex kernel_mu_;
  std::unique_ptr<Kernel> kernel_;
  const Callbacks callbacks_;
  mutable std::mutex event_mu_;
  std::optional<EventCallback> event_slot_;
  mutable std::mutex frame_mu_;
  std::optional<FrameCallback> frame_slot_;
  mutable std::mutex encoded_frame_mu_;
  std::optional<EncodedFrameCallback> encoded_frame_slot_;
  mutable std::shared_mutex config_mu_;
  Config config_;
  mutable std::mutex pending_mu_;
  std::optional<SessionState> pending_session_;
  std::atomic<bool> initialized_{false};
};

// --- Process-wide registrations, shared by every runtime ----------------------
void remember_event_callback(EventCallback callback);
void remember_frame_callback(FrameCallback callback);
// Stores the host's view table once per process; a second registration answers
// plugin "WebViewOps already registered" and keeps the first.
Status register_webview_ops(HostViewTable table);
// The registered view table, or null.
HostViewTable registered_webview_ops();

}  // namespace quillet
