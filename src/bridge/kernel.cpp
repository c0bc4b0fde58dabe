/*
 * Carries out what hosts ask of one engine: running tools, reporting status, opening tabs and
 * keeping the audit log. A tool call is checked, run by a handler that reaches this kernel through
 * its ToolCtx, then timed and recorded. Opening a tab settles which browser context it belongs to
 * and stores an adopted or newly created one in the active profile, so that later tabs reuse it.
 * The locks are taken in short scopes, so handlers and tab opening do not run under them.
 */
#include "bridge/kernel.h"

#include <chrono>
#include <thread>
#include <utility>

#include "json/debug.h"
#include "tools/tool.h"

namespace quillet {
namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time cannot make it negative. Fractions
// are cut off: 1.9 ms counts as 1.
std::uint64_t elapsed_ms(Clock::time_point start) {
  const auto elapsed = Clock::now() - start;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// Three attempts have two pauses between them, so the retries add at most about 300 ms of planned
// waiting to the attempts themselves.
constexpr auto kContextRetryPause = std::chrono::milliseconds(150);
constexpr int kContextAttempts = 3;

}  // namespace

Kernel::Kernel(std::unique_ptr<Engine> engine, Config config)
    : engine_(std::move(engine)), config_(std::move(config)) {
  // An active profile must exist from the start, because open_tab stores the browser context in
  // it.
  const ProfileId id =
      profiles_.create("default", "mock", false, std::nullopt, std::nullopt, std::nullopt);
  profiles_.set_active_profile(id);
}

Kernel::~Kernel() = default;

Config Kernel::config() const {
  std::shared_lock lock(config_mu_);
  return config_;
}

// Changes the kernel's copy of the configuration, which status reads; the engine is not called
// here.
void Kernel::set_rendering_mode(RenderingMode mode) {
  std::unique_lock lock(config_mu_);
  config_.rendering_mode = mode;
}

// --- Tool dispatch ---------------------------------------------------------------

Result<Json> Kernel::tool_call(std::string_view name, Json params) {
  const std::vector<Tool>& catalogue = tools::registry();
  const Tool* tool = nullptr;
  for (const Tool& t : catalogue) {
    if (t.name == name) {
      tool = &t;
      break;
    }
  }
  if (tool == nullptr) {
    return err(ErrorKind::InvalidArgument, "unknown tool '" + debug::clipped(name) + "'");
  }
  // Handlers read members; anything else would run the tool with none, as if
  // the host had asked for every default.
  if (!params.is_object()) {
    return err(ErrorKind::InvalidArgument, "invalid params: invalid type: " +
                                               json::describe_value(params) + ", expected a map");
  }
  // The last check on the call itself. It returns before the recording step, as the checks above
  // do, so a refused call leaves no audit entry.
  if (!tool->offered(engine_->capabilities())) {
    return err(ErrorKind::Unsupported, "tool '" + tool->name + "' requires a capability the '" +
                                           std::string(engine_->name()) +
                                           "' engine does not support");
  }

  // An engine that lost its browser answers nothing true any more: its tools
  // fail at once instead of running into time-outs or remembered state.
  if (tool->reaches_engine) {
    if (auto lost = engine_->connection_error()) return std::move(*lost);
  }

  const auto start = Clock::now();
  // Read before the handler runs, since the handler may switch or close tabs. The audit entry and
  // the dialog search below both use this earlier value.
  const std::optional<TabId> tab = engine_->active_tab();
  // The parameters are moved into the context on the next line, so the log needs its own copy of
  // what the caller sent.
  const Json recorded_params = params;
  const ToolCtx ctx(std::move(params), *this);
  Result<Json> result = tool->handler(ctx);
  // Lost while the handler ran: what it gathered may be remembered or empty
  // state that some reads stand in with (a failed page read counts nothing).
  if (result.ok() && tool->reaches_engine) {
    if (auto lost = engine_->connection_error()) result = std::move(*lost);
  }
  // A page that answers nothing may be held by a dialog open in another tab:
  // a popup of the same site runs in its opener's renderer, and its alert
  // stops both. Nothing else would point the caller there.
  if (!result.ok() && result.error().kind == ErrorKind::Timeout && tool->reaches_engine) {
    for (const TabInfo& other : engine_->list_tabs()) {
      // The tab that was active at the start is skipped. With tab 3 active and a dialog open in
      // tab 5, the message gains a hint naming tab 5; the search stops at the first match.
      if (other.id == tab || !engine_->pending_dialog(other.id)) continue;
      // The error is taken out, extended and put back, so its kind stays Timeout and only the
      // message grows.
      EngineError held = std::move(result).error();
      held.message += " (tab " + std::to_string(other.id) +
                      " has a javascript dialog open, which holds the pages of its site: answer "
                      "it with dialog_accept or dialog_dismiss and \"tab\": " +
                      std::to_string(other.id) + ")";
      result = std::move(held);
      break;
    }
  }
  const std::uint64_t duration = elapsed_ms(start);

  {
    // Joins the names the tool declares with those its context holds once the handler has run. The
    // list must be complete before Secrets is built, because the span points into this vector and
    // a later insertion could move its storage.
    std::vector<std::string_view> secret_params(tool->secret_params.begin(),
                                                tool->secret_params.end());
    secret_params.insert(secret_params.end(), ctx.secret_params().begin(),
                         ctx.secret_params().end());
    const audit::Secrets secrets{.params = secret_params, .maps = tool->secret_maps};
    std::lock_guard lock(audit_mu_);
    if (result.ok()) {
      // Masking works on a copy, so the log gets the mask while the caller still receives the real
      // values.
      Json recorded = result.value();
      for (const std::string& key : ctx.secret_results()) {
        if (recorded.is_object() && recorded.contains(key)) recorded[key] = audit::kMask;
      }
      audit_.record_ok(tool->name, tab, recorded_params, std::move(recorded), duration, secrets);
    } else {
      audit_.record_err(tool->name, tab, recorded_params, result.error(), duration, secrets);
    }
  }
  return result;
}

Json Kernel::tool_list() const {
  return tools::list_json(tools::registry(), engine_->capabilities());
}

std::size_t Kernel::tool_count() const {
  const Capabilities caps = engine_->capabilities();
  std::size_t count = 0;
  for (const Tool& tool : tools::registry()) {
    if (tool.offered(caps)) ++count;
  }
  return count;
}

// --- Status --------------------------------------------------------------------

Json Kernel::status() const {
  // Fetched before the registry mutex is taken, so users of the profiles do not wait for the tab
  // list.
  const std::size_t tabs = engine_->list_tabs().size();
  std::lock_guard registry_lock(profiles_mu_);
  Json out = Json::object();
  out["engine"] = std::string(engine_->name());
  out["tabs"] = static_cast<std::uint64_t>(tabs);
  const std::optional<TabId> active = engine_->active_tab();
  // The key is present even without an active tab; its value is then null.
  out["active_tab"] = active ? Json(*active) : Json(nullptr);
  Json profiles = Json::array();
  for (const auto& [id, profile] : profiles_.iter_profiles())
    profiles.push_back(profile.serialize_value());
  out["profiles"] = std::move(profiles);
  out["tools"] = static_cast<std::uint64_t>(tool_count());
  {
    std::shared_lock config_lock(config_mu_);
    out["rendering_mode"] = std::string(rendering_mode_name(config_.rendering_mode));
  }
  out["version"] = std::string(kKernelVersion);
  // A dead browser shows: the tab count above is only what the engine remembers.
  if (auto lost = engine_->connection_error()) out["error"] = lost->serialize_value()["error"];
  return out;
}

// --- Profiles and tab opening ------------------------------------------------------

Result<TabId> Kernel::open_tab(std::string_view url_text, bool activate) {
  const std::string url(url_text);
  TabOptions options;
  options.activate = activate;

  // Copied out so that the configuration lock is released before the engine is called.
  std::optional<std::string> browser_context_id;
  {
    std::shared_lock lock(config_mu_);
    browser_context_id = config_.browser_context_id;
  }

  if (browser_context_id) {
    bool has_context = false;
    {
      std::lock_guard lock(profiles_mu_);
      const Profile* active = profiles_.active();
      has_context = active != nullptr && active->context.has_value();
    }
    // Adoption is tried only while the active profile has no context. If it fails, nothing is
    // stored and the choice goes on below; the next open tries again.
    if (!has_context) {
      auto adopted = engine_->adopt_browser_context(*browser_context_id);
      if (adopted.ok()) {
        std::lock_guard lock(profiles_mu_);
        // The active profile is looked up again, because the mutex was released during the engine
        // call and another thread may have changed it.
        if (auto id = profiles_.active_profile()) (void)profiles_.set_context(*id, *adopted);
      }
    }
  }

  std::optional<ContextId> context;
  {
    std::lock_guard lock(profiles_mu_);
    // Read afresh, so this finds a context stored earlier as well as one adopted just above.
    if (const Profile* active = profiles_.active()) context = active->context;
  }
  if (context) return engine_->new_tab_in_context(url, options, *context);

  bool isolated = false;
  {
    std::shared_lock lock(config_mu_);
    isolated = config_.isolated_profiles;
  }
  if (!isolated) return engine_->new_tab(url, options);

  // Only creating the context is retried. Once one exists it is stored first, and the result of
  // opening the tab is returned whether or not it succeeded.
  for (int attempt = 0; attempt < kContextAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kContextRetryPause);
    auto created = engine_->create_browser_context();
    if (!created.ok()) continue;
    {
      std::lock_guard lock(profiles_mu_);
      if (auto id = profiles_.active_profile()) (void)profiles_.set_context(*id, *created);
    }
    return engine_->new_tab_in_context(url, options, *created);
  }
  return engine_->new_tab(url, options);
}

Result<TabId> Kernel::open(std::string_view url) {
  const auto start = Clock::now();
  Result<TabId> tab = open_tab(url, true);
  const std::uint64_t duration = elapsed_ms(start);
  Json params = Json::object();
  params["url"] = std::string(url);
  // Locked only after the tab has been opened and timed, so a slow page does not hold up other
  // calls that need the log.
  std::lock_guard lock(audit_mu_);
  if (tab.ok()) {
    Json result = Json::object();
    result["tab"] = *tab;
    // A success is recorded under the new tab's id; a failure has no tab to name.
    audit_.record_ok("open", *tab, params, std::move(result), duration);
  } else {
    audit_.record_err("open", std::nullopt, params, tab.error(), duration);
  }
  return tab;
}

// Copies are made under the mutex, so the caller can read them after other threads change the
// registry.
std::vector<Profile> Kernel::profiles() const {
  std::lock_guard lock(profiles_mu_);
  std::vector<Profile> out;
  for (const auto& [id, profile] : profiles_.iter_profiles()) out.push_back(profile);
  return out;
}

// --- Audit log ---------------------------------------------------------------------

Json Kernel::audit() const {
  // The returned JSON is a snapshot: calls recorded later do not alter it.
  std::lock_guard lock(audit_mu_);
  return audit_.serialize_value();
}

void Kernel::clear_audit() {
  std::lock_guard lock(audit_mu_);
  audit_.clear();
}

std::string Kernel::export_replay() const {
  std::lock_guard lock(audit_mu_);
  return audit_.to_python_script();
}

}  // namespace quillet
