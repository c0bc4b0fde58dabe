/*
 * Guards a replaceable kernel with a read-write lock and turns host requests into calls on it and
 * its engine. Operations such as navigate and snapshot first ask ensure_tab for the current tab,
 * then reach the engine through with_kernel, each step under its own read lock, so init or
 * shutdown can get in between two steps. Methods let go of the lock before calling one another, as
 * it is not recursive. Callbacks go from the process-wide registrations into the runtime's slots
 * and on to tabs. A loaded session stays pending until a page takes it, clear_state drops it or
 * another load replaces it.
 */
#include "bridge/runtime.h"

#include <limits>
#include <utility>
#include <vector>

#include "bridge/log.h"

namespace quillet {
namespace {

EngineError not_initialized() { return err(ErrorKind::NotInitialized, "kernel not initialized"); }

// The process-wide registrations: created on first use, never removed.
struct Registrations {
  // Each registration has a mutex of its own, held just long enough to copy or replace the value
  // beside it.
  std::mutex event_mu;
  std::optional<EventCallback> event;
  std::mutex frame_mu;
  std::optional<FrameCallback> frame;
  std::mutex encoded_frame_mu;
  std::optional<EncodedFrameCallback> encoded_frame;
  std::mutex webview_mu;
  HostViewTable webview;
};

Registrations& registrations() {
  // Initialization of a local static runs once even when several threads arrive together, so first
  // use needs no lock.
  static Registrations* r = new Registrations();  // outlives every runtime
  return *r;
}

}  // namespace

// --- KernelInfo ----------------------------------------------------------------

std::string_view build_platform() {
#if defined(__APPLE__)
  return "macos";
#elif defined(__linux__)
  return "linux";
#elif defined(_WIN32)
  return "windows";
#else
  return "unknown";
#endif
}

// Keys come out in the order they are assigned here, so moving a line changes the report.
// serialize_value must name the same eight keys.
OrderedJson KernelInfo::serialize() const {
  OrderedJson out = OrderedJson::object();
  out["version"] = version;
  out["platform"] = platform;
  out["engine"] = engine;
  out["initialized"] = initialized;
  out["tabs"] = tabs;
  out["active_tab"] = active_tab ? OrderedJson(*active_tab) : OrderedJson(nullptr);
  out["profiles"] = profiles;
  out["tools"] = tools;
  return out;
}

Json KernelInfo::serialize_value() const {
  Json out = Json::object();
  out["active_tab"] = active_tab ? Json(*active_tab) : Json(nullptr);
  out["engine"] = engine;
  out["initialized"] = initialized;
  out["platform"] = platform;
  out["profiles"] = profiles;
  out["tabs"] = tabs;
  out["tools"] = tools;
  out["version"] = version;
  return out;
}

// --- Process-wide registrations ------------------------------------------------

void remember_event_callback(EventCallback callback) {
  // The latest registration wins, unlike the view table's. A runtime already initialized is not
  // told of it: one with shared callbacks copies it at its next init.
  Registrations& r = registrations();
  std::lock_guard lock(r.event_mu);
  r.event = std::move(callback);
}

void remember_frame_callback(FrameCallback callback) {
  Registrations& r = registrations();
  std::lock_guard lock(r.frame_mu);
  r.frame = std::move(callback);
}

Status register_webview_ops(HostViewTable table) {
  Registrations& r = registrations();
  std::lock_guard lock(r.webview_mu);
  // The test and the store share one lock, so of two hosts registering at once exactly one
  // succeeds.
  if (r.webview) return err(ErrorKind::Plugin, "WebViewOps already registered");
  r.webview = std::move(table);
  return ok_status();
}

HostViewTable registered_webview_ops() {
  Registrations& r = registrations();
  std::lock_guard lock(r.webview_mu);
  return r.webview;
}

// --- Lifecycle -----------------------------------------------------------------

Runtime::Runtime(Callbacks callbacks) : callbacks_(callbacks) {}

// Without this call the members declared after kernel_, the callback slots and the pending session
// among them, would be destroyed before the kernel.
Runtime::~Runtime() { shutdown(); }

Status Runtime::init(Config config) { return init(std::move(config), default_devtools_hooks()); }

Status Runtime::init(Config config, const DevToolsHooks& hooks) {
  HostViewTable view_table = registered_webview_ops();
  log_line("init: engine=" + config.engine +
           ", mode=" + std::string(rendering_mode_debug(config.rendering_mode)));

  // Built with no lock held: operations carry on with the old kernel while the engine is made, and
  // a failure returns before any member has changed.
  auto engine = create_engine(config, std::move(view_table), hooks);
  if (!engine.ok()) return std::move(engine).error();

  // The kernel gets config without a move, because config_ still takes it over below.
  auto kernel = std::make_unique<Kernel>(std::move(engine).value(), config);
  {
    std::unique_lock lock(kernel_mu_);
    // The old engine is destroyed here, while no operation can reach it.
    kernel_ = std::move(kernel);
    kernel.reset();
  }
  {
    std::unique_lock lock(config_mu_);
    config_ = std::move(config);
  }

  // A runtime with callbacks of its own keeps those it was given.
  if (callbacks_ == Callbacks::Own) {
    initialized_.store(true);
    return ok_status();
  }
  Registrations& r = registrations();
  // Each callback is copied out under the registration's mutex and stored under the slot's, never
  // with both held, so the two need no order between them. An empty registration empties the slot
  // as well.
  std::optional<EventCallback> event;
  {
    std::lock_guard lock(r.event_mu);
    event = r.event;
  }
  {
    std::lock_guard lock(event_mu_);
    event_slot_ = std::move(event);
  }
  std::optional<FrameCallback> frame;
  {
    std::lock_guard lock(r.frame_mu);
    frame = r.frame;
  }
  {
    std::lock_guard lock(frame_mu_);
    frame_slot_ = std::move(frame);
  }
  std::optional<EncodedFrameCallback> encoded;
  {
    std::lock_guard lock(r.encoded_frame_mu);
    encoded = r.encoded_frame;
  }
  {
    std::lock_guard lock(encoded_frame_mu_);
    encoded_frame_slot_ = std::move(encoded);
  }

  // Set last, so on a first init a caller that sees is_initialized() true finds the kernel
  // installed and the slots filled.
  initialized_.store(true);
  return ok_status();
}

// Waits for the operations inside the lock to finish. The configuration, callback slots and
// pending session stay as they are, so a session loaded earlier is still pending after the next
// init. A second call finds a null kernel and does no harm.
void Runtime::shutdown() {
  {
    std::unique_lock lock(kernel_mu_);
    kernel_.reset();
  }
  initialized_.store(false);
}

Config Runtime::config() const {
  std::shared_lock lock(config_mu_);
  return config_;
}

// --- Callbacks -----------------------------------------------------------------

void Runtime::register_event_callback(EventCallback callback) {
  {
    // Copied, not moved, since the registration below may need the callback too. The block ends
    // before attach_callbacks_to_active, which leads to attach_callbacks locking this same mutex;
    // holding it until then would deadlock.
    std::lock_guard lock(event_mu_);
    event_slot_ = callback;
  }
  if (callbacks_ == Callbacks::Shared) remember_event_callback(std::move(callback));
  attach_callbacks_to_active();
}

void Runtime::register_frame_callback(FrameCallback callback) {
  {
    // Same steps as for the event callback: store a copy, release the mutex, then attach.
    std::lock_guard lock(frame_mu_);
    frame_slot_ = callback;
  }
  if (callbacks_ == Callbacks::Shared) remember_frame_callback(std::move(callback));
  attach_callbacks_to_active();
}

// Only the lookup is done under the kernel lock. attach_callbacks takes that lock again, and a
// second read lock on this thread would deadlock once a writer waits. The tab may close between
// the two; the engine's error is then dropped.
void Runtime::attach_callbacks_to_active() {
  std::optional<TabId> active;
  {
    std::shared_lock lock(kernel_mu_);
    if (!kernel_) return;
    active = kernel_->engine().active_tab();
  }
  if (active) attach_callbacks(*active);
}

// Copies all three slots before it touches the kernel lock, so that no slot mutex is ever taken
// under it. Callers must hold neither the kernel lock nor a slot mutex.
void Runtime::attach_callbacks(TabId tab) {
  std::optional<EventCallback> event;
  {
    std::lock_guard lock(event_mu_);
    event = event_slot_;
  }
  std::optional<FrameCallback> frame;
  {
    std::lock_guard lock(frame_mu_);
    frame = frame_slot_;
  }
  std::optional<EncodedFrameCallback> encoded;
  {
    std::lock_guard lock(encoded_frame_mu_);
    encoded = encoded_frame_slot_;
  }
  std::shared_lock lock(kernel_mu_);
  if (!kernel_) return;
  Engine& engine = kernel_->engine();
  if (event) (void)engine.set_event_callback(tab, std::move(event));
  if (frame) (void)engine.set_frame_callback(tab, std::move(frame));
  if (encoded) (void)engine.set_encoded_frame_callback(tab, std::move(encoded));
}

Result<TabId> Runtime::ensure_tab() {
  TabId tab = 0;
  {
    std::shared_lock lock(kernel_mu_);
    if (!kernel_) return not_initialized();
    Engine& engine = kernel_->engine();
    // No current tab on a dead browser: every operation that needs one fails.
    if (auto lost = engine.connection_error()) return std::move(*lost);
    if (std::optional<TabId> active = engine.active_tab()) {
      tab = *active;
    } else {
      TabOptions options;
      options.activate = true;
      QUILLET_ASSIGN_OR_RETURN(tab, engine.new_tab("about:blank", options));
    }
  }
  // Stands outside the block because attach_callbacks locks the kernel itself. It runs for a tab
  // that was already active too, so one that became active by another route still gets the
  // callbacks.
  attach_callbacks(tab);
  return tab;
}

// --- Kernel operations -----------------------------------------------------------

template <class Fn>
auto Runtime::with_kernel(Fn&& fn) const {
  using R = decltype(fn(std::declval<Kernel&>()));
  // The read lock lasts for this one call of fn, so fn must not call a runtime method that locks
  // the kernel. Its return type R must be constructible from an EngineError, which rules out void.
  // Two calls in a row may meet different kernels if an init falls between them. As the return
  // type is deduced, this definition has to stand above its first use.
  std::shared_lock lock(kernel_mu_);
  if (!kernel_) return R(not_initialized());
  return R(fn(*kernel_));
}

Result<Json> Runtime::open(std::string_view url) {
  // k.open supplies the tab, so ensure_tab is not needed here and no blank page is made first.
  QUILLET_ASSIGN_OR_RETURN(TabId tab, with_kernel([&](Kernel& k) { return k.open(url); }));
  attach_callbacks(tab);
  {
    // Taken before the kernel lock, the order restore_pending follows too; the reverse in either
    // place could deadlock against the other.
    std::lock_guard pending_lock(pending_mu_);
    std::optional<SessionState> pending = std::move(pending_session_);
    // Moving from an optional leaves it engaged with a moved-from value, so without the reset
    // has_pending_session would go on answering true.
    pending_session_.reset();
    if (pending) {
      std::shared_lock lock(kernel_mu_);
      if (kernel_) {
        // Storage for another site than the page opened waits for a page of
        // its own site (restore_pending).
        Result<bool> stored = session::restore_tab(*pending, kernel_->engine(), tab);
        // Put back only when restore_tab succeeds with false. If it answers true or fails, or the
        // kernel has gone, the session is used up; restore_pending, by contrast, keeps it after a
        // failure.
        if (stored.ok() && !*stored) pending_session_ = std::move(pending);
      }
    }
  }
  // Asked of the engine rather than taken from the argument, so the answer holds the address the
  // tab really shows, after a redirect for instance.
  QUILLET_ASSIGN_OR_RETURN(std::string page_url,
                           with_kernel([&](Kernel& k) { return k.engine().url(tab); }));
  QUILLET_ASSIGN_OR_RETURN(std::string title,
                           with_kernel([&](Kernel& k) { return k.engine().title(tab); }));
  Json out = Json::object();
  out["tab"] = tab;
  out["title"] = std::move(title);
  out["url"] = std::move(page_url);
  return out;
}

void Runtime::restore_pending(TabId tab) {
  std::lock_guard pending_lock(pending_mu_);
  // The empty test must come before front(), which is undefined on an empty vector. Only the first
  // tab's storage counts: a session without any is left pending here, for open to take.
  if (!pending_session_ || pending_session_->tabs.empty() ||
      pending_session_->tabs.front().storage.empty())
    return;
  std::shared_lock lock(kernel_mu_);
  if (!kernel_) return;
  // Passed without a move, so a false or failed answer leaves the session whole for a later page.
  Result<bool> stored = session::restore_tab(*pending_session_, kernel_->engine(), tab);
  if (stored.ok() && *stored) pending_session_.reset();
}

Result<Json> Runtime::navigate(std::string_view url_text) {
  const std::string url(url_text);
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ensure_tab());
  // A failed navigation returns here, before restore_pending, and so leaves the pending session
  // alone.
  QUILLET_TRY(with_kernel([&](Kernel& k) { return k.engine().navigate(tab, url); }));
  restore_pending(tab);
  QUILLET_ASSIGN_OR_RETURN(std::string page_url,
                           with_kernel([&](Kernel& k) { return k.engine().url(tab); }));
  QUILLET_ASSIGN_OR_RETURN(std::string title,
                           with_kernel([&](Kernel& k) { return k.engine().title(tab); }));
  Json out = Json::object();
  out["ok"] = true;
  out["title"] = std::move(title);
  out["url"] = std::move(page_url);
  return out;
}

Result<Snapshot> Runtime::snapshot() {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ensure_tab());
  return with_kernel([&](Kernel& k) { return k.engine().snapshot(tab); });
}

Result<RgbaImage> Runtime::screenshot() {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ensure_tab());
  return with_kernel([&](Kernel& k) { return k.engine().capture_rgba(tab); });
}

Result<DeferredRgba> Runtime::screenshot_deferred() {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ensure_tab());
  return with_kernel([&](Kernel& k) { return k.engine().capture_rgba_deferred(tab); });
}

Status Runtime::set_viewport(std::uint32_t width, std::uint32_t height) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ensure_tab());
  Viewport viewport;
  viewport.width = width;
  viewport.height = height;
  // One device pixel per layout pixel, whatever the display: 800 by 600 asks for 800 by 600 device
  // pixels.
  viewport.device_scale_factor = 1.0;
  return with_kernel([&](Kernel& k) { return k.engine().set_viewport(tab, viewport); });
}

Result<Json> Runtime::start_frame_stream(TabId tab, const FrameStreamOptions& options) {
  // Works on the tab the caller names: no current tab is looked up or created, and no callbacks
  // are attached.
  QUILLET_TRY(with_kernel([&](Kernel& k) { return k.engine().start_screencast(tab, options); }));
  Json out = Json::object();
  // The rate that was asked for, not a measured one.
  out["fps"] = options.fps;
  out["started"] = true;
  out["tab"] = tab;
  return out;
}

Result<Json> Runtime::stop_frame_stream(TabId tab) {
  QUILLET_TRY(with_kernel([&](Kernel& k) { return k.engine().stop_screencast(tab); }));
  Json out = Json::object();
  out["stopped"] = true;
  out["tab"] = tab;
  return out;
}

void Runtime::set_rendering_mode(RenderingMode mode) {
  {
    // Released before the kernel lock is taken, as the two are not nested. The copy changes even
    // without a kernel, but the next init replaces it whole with the configuration it is given.
    std::unique_lock lock(config_mu_);
    config_.rendering_mode = mode;
  }
  std::shared_lock lock(kernel_mu_);
  if (kernel_) kernel_->set_rendering_mode(mode);
}

Json Runtime::status() const {
  std::shared_lock lock(kernel_mu_);
  if (!kernel_) return Json{{"initialized", false}};
  return kernel_->status();
}

KernelInfo Runtime::get_info() const {
  // status() and, further down, tool_count() each lock the kernel and let go, so this method holds
  // no lock itself. The report can therefore mix two moments if an init runs meanwhile.
  const Json status_value = status();
  KernelInfo info;
  info.version = std::string(kKernelVersion);
  info.platform = std::string(build_platform());
  // A field that is absent or of another type keeps its default. Without a kernel the status is
  // {"initialized": false}, which leaves engine empty, tabs and profiles 0 and active_tab unset.
  if (auto it = status_value.find("engine"); it != status_value.end() && it->is_string()) {
    info.engine = it->get<std::string>();
  }
  // Comes from the atomic flag, not from the status value read above.
  info.initialized = is_initialized();
  if (auto it = status_value.find("tabs"); it != status_value.end() && it->is_number_unsigned()) {
    info.tabs = it->get<std::uint64_t>();
  }
  // The range is checked before the narrowing cast: 4294967296 would wrap to 0 and name a wrong
  // tab, so it leaves active_tab unset instead.
  if (auto it = status_value.find("active_tab"); it != status_value.end() &&
                                                 it->is_number_unsigned() &&
                                                 it->get<std::uint64_t>() <= UINT32_MAX) {
    info.active_tab = static_cast<std::uint32_t>(it->get<std::uint64_t>());
  }
  if (auto it = status_value.find("profiles"); it != status_value.end() && it->is_array()) {
    info.profiles = it->size();
  }
  info.tools = tool_count();
  return info;
}

std::optional<ViewHandle> Runtime::get_view() const {
  // A quick way out that takes no lock. The kernel test below is still needed, since shutdown
  // removes the kernel before it clears the flag.
  if (!is_initialized()) return std::nullopt;
  std::shared_lock lock(kernel_mu_);
  if (!kernel_) return std::nullopt;
  Engine& engine = kernel_->engine();
  std::optional<TabId> active = engine.active_tab();
  if (!active) return std::nullopt;
  return engine.view_handle(*active);
}

Result<Json> Runtime::clear_state() {
  std::optional<TabId> active;
  std::vector<TabInfo> tabs;
  {
    std::shared_lock lock(kernel_mu_);
    if (!kernel_) return not_initialized();
    // Its cookie and storage steps would fail quietly and report cleared.
    if (auto lost = kernel_->engine().connection_error()) return std::move(*lost);
    active = kernel_->engine().active_tab();
  }
  {
    std::shared_lock lock(kernel_mu_);
    if (!kernel_) return not_initialized();
    tabs = kernel_->engine().list_tabs();
  }
  std::uint64_t closed = 0;
  // Works through a list taken earlier and locks anew for each close, which lets a waiting init or
  // shutdown in. With tabs 1, 2 and 3 and 2 active, it closes 1 and 3 and counts 2. A close that
  // fails ends the whole call, before cookies, storage or the pending session are touched.
  for (const TabInfo& info : tabs) {
    if (active && info.id == *active) continue;
    QUILLET_TRY(with_kernel([&](Kernel& k) { return k.engine().close_tab(info.id); }));
    ++closed;
  }
  // Gives back the active tab spared above or, when there was none, opens a blank one, so the
  // cookie and storage calls have a tab to work through.
  if (auto tab = ensure_tab(); tab.ok()) {
    Status cookies = with_kernel(
        [&](Kernel& k) { return k.engine().delete_cookies(*tab, std::nullopt, std::nullopt); });
    if (cookies.ok()) (void)with_kernel([&](Kernel& k) { return k.engine().storage_clear(*tab); });
  }
  {
    std::lock_guard lock(pending_mu_);
    // Otherwise the next page opened could bring back the state just cleared.
    pending_session_.reset();
  }
  Json out = Json::object();
  out["cleared"] = true;
  out["closed_tabs"] = closed;
  out["cookies_cleared"] = true;
  out["storage_cleared"] = true;
  return out;
}

std::size_t Runtime::tool_count() const {
  std::shared_lock lock(kernel_mu_);
  return kernel_ ? kernel_->tool_count() : 0;
}

Json Runtime::tool_list() const {
  std::shared_lock lock(kernel_mu_);
  return kernel_ ? kernel_->tool_list() : Json(nullptr);
}

Result<Json> Runtime::tool_call(std::string_view name, Json params) {
  // A host that drives only through tools gets the events of the tabs its
  // calls reach, as one that opens and reads pages through the runtime does.
  const bool callbacks = [&] {
    // Locks all three together with the standard deadlock-avoiding algorithm. With every slot
    // empty, the attach steps before and after the call are skipped.
    std::scoped_lock slots(event_mu_, frame_mu_, encoded_frame_mu_);
    return event_slot_ || frame_slot_ || encoded_frame_slot_;
  }();
  // Worked out before params is moved into the kernel, and kept as a plain number rather than an
  // iterator into it. {"tab": 3} gives 3; a string, a negative number or one too large for TabId
  // gives none, and the callbacks then go to the active tab.
  const auto named_tab = [&]() -> std::optional<TabId> {
    const auto given = params.is_object() ? params.find("tab") : params.end();
    if (given != params.end() && given->is_number_unsigned() &&
        given->get<std::uint64_t>() <= std::numeric_limits<TabId>::max())
      return static_cast<TabId>(given->get<std::uint64_t>());
    return std::nullopt;
  }();
  if (callbacks) {
    if (named_tab)
      attach_callbacks(*named_tab);
    else
      attach_callbacks_to_active();
  }
  // The lambda ends the read lock before the steps below. restore_pending takes the pending mutex
  // first and the kernel lock second, so calling it under this lock would reverse the order.
  Result<Json> answer = [&]() -> Result<Json> {
    std::shared_lock lock(kernel_mu_);
    if (!kernel_) return not_initialized();
    return kernel_->tool_call(name, std::move(params));
  }();
  // A loaded session's storage goes into the first page of its site a
  // navigation reaches, as into one `open` opens.
  if (answer.ok() && name == "navigate" && has_pending_session()) {
    // Prefers the tab the call named, and falls back on the one active after the navigation. The
    // pending test has already released its mutex, so restore_pending checks again for itself.
    std::optional<TabId> tab = named_tab;
    if (!tab) {
      std::shared_lock lock(kernel_mu_);
      if (kernel_) tab = kernel_->engine().active_tab();
    }
    if (tab) restore_pending(*tab);
  }
  if (callbacks) attach_callbacks_to_active();
  return answer;
}

Json Runtime::audit() const {
  std::shared_lock lock(kernel_mu_);
  return kernel_ ? kernel_->audit() : Json::array();
}

void Runtime::clear_audit() {
  // The lock protects the kernel_ pointer, not what the kernel contains, so reading is enough even
  // for a call that clears something.
  std::shared_lock lock(kernel_mu_);
  if (kernel_) kernel_->clear_audit();
}

// --- Session files -----------------------------------------------------------------

Result<Json> Runtime::session_save(const std::string& path) {
  QUILLET_ASSIGN_OR_RETURN(TabId tab, ensure_tab());
  std::string title;
  {
    std::shared_lock lock(kernel_mu_);
    if (!kernel_) return not_initialized();
    // If the tab has closed since ensure_tab, nothing matches and the title stays empty.
    for (const TabInfo& info : kernel_->engine().list_tabs()) {
      if (info.id == tab) {
        title = info.title;
        break;
      }
    }
  }
  SessionState state;
  state.version = 1;
  {
    std::shared_lock lock(kernel_mu_);
    if (!kernel_) return not_initialized();
    QUILLET_ASSIGN_OR_RETURN(TabSessionState captured,
                             session::capture_tab(kernel_->engine(), tab, std::move(title)));
    state.tabs.push_back(std::move(captured));
  }
  // Written with no lock held, so a slow disk does not keep init or shutdown waiting.
  QUILLET_TRY(session::write_file(path, state));
  Json out = Json::object();
  out["saved"] = path;
  // One by construction: only the current tab is captured, however many are open.
  out["tabs"] = 1;
  return out;
}

Result<Json> Runtime::session_load(const std::string& path) {
  // Read first, so an unreadable file leaves both the tab and any earlier pending session as they
  // were.
  QUILLET_ASSIGN_OR_RETURN(SessionState state, session::read_file(path));
  // Applying the session now is an attempt only. Before init ensure_tab fails, yet the load still
  // succeeds and the session waits for a page.
  if (auto tab = ensure_tab(); tab.ok()) {
    std::shared_lock lock(kernel_mu_);
    if (kernel_) (void)session::restore_tab(state, kernel_->engine(), *tab);
  }
  // Kept for the next page opened (and its storage for the first page of its
  // site a navigation reaches).
  const std::size_t count = state.tabs.size();
  {
    // Taken after the block above has released the kernel lock, which keeps the lock order. An
    // earlier session still pending is replaced.
    std::lock_guard lock(pending_mu_);
    pending_session_ = std::move(state);
  }
  Json out = Json::object();
  out["loaded"] = path;
  // Counts the tabs in the file, not those restored: a file with three answers 3.
  out["tabs"] = static_cast<std::uint64_t>(count);
  return out;
}

bool Runtime::has_pending_session() const {
  // The answer may be out of date once the mutex is released, so a caller that acts on it must
  // check again under the lock.
  std::lock_guard lock(pending_mu_);
  return pending_session_.has_value();
}

}  // namespace quillet
