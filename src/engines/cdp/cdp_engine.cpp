/*
 * Connects to a browser's DevTools endpoint, turns its open pages into tabs, and sends commands
 * and script evaluations to them. connect() registers a session for each page it adopts, and only
 * afterwards installs the client hooks and starts the intake thread. A tab id leads to its session
 * through tabs_, and a protocol session id leads back to the tab id through sessions_; each map
 * has its own lock. tab_call sends a command whatever state the page is in, while page_call and
 * page_call_until_dialog first refuse a page that has crashed or shows a dialog. All three turn
 * the browser's wording for a lost session into an error that says the tab closed.
 */
#include "engines/cdp/cdp_engine.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "page_scripts.h"

namespace quillet {

namespace {

std::string endpoint_base_of(const std::string& ws_url) {
  const auto at = ws_url.find("/devtools/");
  return at == std::string::npos ? ws_url : ws_url.substr(0, at);
}

using event::result_of;
using event::text_member;

// Changes only A to Z, whatever the locale. Bytes of 0x80 and above pass through untouched, so
// web_host can still find and refuse them.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The host of an http or https address, lower-cased, without a final dot:
// none for other addresses and for hosts the browser would rewrite before
// telling their site (IPv6, percent-escaped or non-ASCII names, empty labels).
std::optional<std::string> web_host(std::string_view url) {
  std::string_view rest;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (url.size() >= scheme.size() && lower_ascii(url.substr(0, scheme.size())) == scheme) {
      rest = url.substr(scheme.size());
      break;
    }
  }
  if (rest.empty()) return std::nullopt;
  // A backslash ends the host too, because browsers read it as a slash in http and https
  // addresses.
  std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority = authority.substr(at + 1);
  if (authority.empty() || authority.front() == '[') return std::nullopt;
  // The port is dropped here, so two addresses that differ only in port have the same host.
  std::string host = lower_ascii(authority.substr(0, authority.find(':')));
  if (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty() || host.front() == '.' || host.find("..") != std::string::npos)
    return std::nullopt;
  for (char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || c == '%') return std::nullopt;
  }
  return host;
}

// Empty text is not a number, so an empty part fails in canonical_ipv4.
bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Four decimal parts of at most 255, none with a leading zero: the only form
// of an IPv4 address the browser keeps as written.
bool canonical_ipv4(std::string_view host) {
  int parts = 0;
  while (true) {
    const auto dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    if (!all_digits(part) || part.size() > 3 || (part.size() > 1 && part.front() == '0') ||
        std::stoi(std::string(part)) > 255)
      return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  // Too few or too many parts end here: "127.1" passes each part test but has only two parts.
  return parts == 4;
}

// What a host's site is told by: an IPv4 address itself, a name by its last
// two labels (at least its registrable domain, or a part of it). None for a
// host that the browser reads as an address in another form (its last label
// a number).
std::optional<std::string> site_key(const std::string& host) {
  // This must come before the test of the last label, which would turn down every dotted IPv4
  // address because it ends in digits.
  if (canonical_ipv4(host)) return host;
  const auto last_dot = host.rfind('.');
  const std::string last = last_dot == std::string::npos ? host : host.substr(last_dot + 1);
  if (all_digits(last) || last.rfind("0x", 0) == 0) return std::nullopt;
  if (last_dot == std::string::npos) return host;
  const auto before = host.rfind('.', last_dot - 1);
  return before == std::string::npos ? host : host.substr(before + 1);
}

}  // namespace

bool on_another_site(std::string_view from, std::string_view to) {
  const std::optional<std::string> from_host = web_host(from);
  const std::optional<std::string> to_host = web_host(to);
  if (!from_host || !to_host) return false;
  const std::optional<std::string> from_site = site_key(*from_host);
  const std::optional<std::string> to_site = site_key(*to_host);
  return from_site && to_site && *from_site != *to_site;
}

// Decides which pages connect() adopts as tabs. The browser's own pages, extension pages, an empty
// address and every "about:" address are refused, about:blank included. The comparison is
// case-sensitive.
bool is_user_page_url(std::string_view url) {
  if (url.empty()) return false;
  const auto colon = url.find(':');
  const std::string_view scheme = colon == std::string_view::npos ? url : url.substr(0, colon);
  constexpr std::string_view kExtension = "-extension";
  // Matches the end of the scheme, so "chrome-extension" is caught along with the same ending
  // under any other prefix.
  if (scheme.size() >= kExtension.size() &&
      scheme.substr(scheme.size() - kExtension.size()) == kExtension) {
    return false;
  }
  if (scheme == "chrome" || scheme == "chrome-untrusted" || scheme == "devtools" ||
      scheme == "edge")
    return false;
  return url.rfind("about:", 0) != 0;
}

bool is_blank_page_url(std::string_view url) {
  return url.empty() || url == "about:blank" || url == "about:blank#blocked";
}

// Wraps a wait expression so that the page yields 0 at once when scriptsOff() is true, without
// evaluating the wait. The text is spliced in after the colon of a conditional, so it must be a
// single expression and not a statement.
std::string unless_scripts_off(std::string_view wait) {
  std::string out = "(function(){";
  out += scripts::engines_cdp_scripts_off;
  out += "return scriptsOff()?0:";
  out += wait;
  out += ";})()";
  return out;
}

TabSession::~TabSession() = default;

// endpoint_base_ is computed from the member ws_url_, because the parameter has been moved from by
// then; ws_url_ must therefore be declared before it in the class. The actionability timeout has a
// floor of 1000 ms: a configured 200 becomes 1000, while 5000 stays.
CdpEngine::CdpEngine(std::string ws_url, const Config& config, std::unique_ptr<CdpClient> client,
                     std::unique_ptr<ChromiumProcess> launched)
    : ws_url_(std::move(ws_url)),
      endpoint_base_(endpoint_base_of(ws_url_)),
      cdp_target_id_(config.cdp_target_id),
      cdp_target_url_contains_(config.cdp_target_url_contains),
      default_download_path_(config.default_download_path),
      accept_downloads_(config.accept_downloads),
      actionability_timeout_ms_(std::max<std::uint64_t>(config.actionability_timeout_ms, 1000)),
      launched_(std::move(launched)),
      client_(std::move(client)),
      viewport_(config.viewport) {}

CdpEngine::~CdpEngine() {
  // No stream may call a host callback once the engine is going.
  stop_all_streams();
  // The hooks hold a bare pointer to this engine, so they are taken off before any member they
  // might use is torn down.
  client_->set_arrival_handler(nullptr);
  client_->set_event_hook(nullptr);
  client_->set_loss_hook(nullptr);
  {
    // The flag is set under the mutex so that a thread testing it under the same mutex cannot miss
    // the change between its test and its wait.
    std::lock_guard lock(intake_signal_mu_);
    intake_stopping_ = true;
  }
  intake_signal_cv_.notify_all();
  // The thread is joined before the tabs and the client are released, since it works on both. It
  // is not joinable if connect() never got as far as starting it.
  if (intake_thread_.joinable()) intake_thread_.join();
  // Tabs (and any worker serving them) go before the connection, the
  // connection before the browser.
  {
    std::unique_lock lock(tabs_mu_);
    tabs_.clear();
  }
  client_.reset();
  launched_.reset();
}

// Builds a ready engine in one of two shapes, chosen by whether the endpoint answers
// Target.getTargets. Only a failed connection is returned as an error; a page that cannot be
// attached is skipped and the rest go on.
Result<std::unique_ptr<CdpEngine>> CdpEngine::connect(const std::string& ws_url,
                                                      const Config& config,
                                                      std::uint64_t client_timeout_ms,
                                                      std::unique_ptr<ChromiumProcess> launched) {
  auto client = CdpClient::connect(ws_url, client_timeout_ms);
  if (!client.ok()) return std::move(client).error();
  std::unique_ptr<CdpEngine> engine(
      new CdpEngine(ws_url, config, std::move(client).value(), std::move(launched)));
  engine->set_download_behavior();

  auto targets = engine->browser_call("Target.getTargets", Json::object());
  if (!targets.ok()) {
    // A page's own endpoint: the connection is the page.
    const TabId id = engine->next_tab_id_.fetch_add(1);
    // The empty ids mark the page's own endpoint: session_of then names no session, so commands go
    // straight down the connection, and devtools_page_url returns the connection's own address.
    auto session = std::make_shared<TabSession>(std::string(), std::string());
    const std::optional<Viewport> viewport = engine->remembered_viewport();
    if (viewport) session->viewport = *viewport;
    // The tab has to be in the map before set_viewport, which looks it up by id.
    engine->insert_tab(id, session);
    if (viewport) (void)engine->set_viewport(id, *viewport);
    {
      std::unique_lock lock(engine->active_mu_);
      engine->active_ = id;
    }
    engine->enable_domains(*session);
  } else {
    // Stays an empty array when the reply has no usable list, so the loops below simply find no
    // pages.
    Json infos = Json::array();
    if (const Json* result = result_of(*targets)) {
      auto it = result->find("targetInfos");
      if (it != result->end() && it->is_array()) infos = *it;
    }
    for (const Json& info : infos) {
      if (!info.is_object() || text_member(info, "type") != "page") continue;
      std::string url = text_member(info, "url");
      // The first blank page of a browser the engine launched is kept aside by its target id for
      // take_spare_page. It does not become a tab here, since is_user_page_url refuses
      // about:blank.
      if (engine->launched_ && !engine->spare_page_ && url == "about:blank") {
        engine->spare_page_ = text_member(info, "targetId");
        // An empty id is dropped, so a set spare_page_ names a real target and a later blank page
        // may still fill it.
        if (engine->spare_page_->empty()) engine->spare_page_.reset();
      }
      if (!is_user_page_url(url)) continue;
      std::string target_id = text_member(info, "targetId");
      if (target_id.empty() || engine->find_tab_by_target(target_id)) continue;
      // With "flatten" the new session shares this one connection, and its messages are told apart
      // by their session id.
      auto attached = engine->browser_call("Target.attachToTarget",
                                           Json{{"flatten", true}, {"targetId", target_id}});
      if (!attached.ok()) continue;
      const Json* result = result_of(*attached);
      std::string session_id = result ? text_member(*result, "sessionId") : std::string();
      if (session_id.empty()) continue;
      // The id is taken only once the attachment has succeeded, so a skipped page uses none.
      const TabId id = engine->next_tab_id_.fetch_add(1);
      auto session = std::make_shared<TabSession>(std::move(session_id), std::move(target_id));
      // The fields are filled without the session's lock because nothing else can reach the
      // session until register_and_prepare puts it in the maps.
      session->url = std::move(url);
      session->title = text_member(info, "title");
      auto context = info.find("browserContextId");
      if (context != info.end() && context->is_string())
        session->browser_context_id = context->get<std::string>();
      const std::optional<Viewport> viewport = engine->remembered_viewport();
      if (viewport) session->viewport = *viewport;
      engine->register_and_prepare(id, session, viewport);
    }

    // The active tab is picked in three steps: the configured target id, then the first listed
    // page whose address contains the configured fragment, then the lowest tab id.
    std::optional<TabId> active;
    if (engine->cdp_target_id_) active = engine->find_tab_by_target(*engine->cdp_target_id_);
    if (!active && engine->cdp_target_url_contains_) {
      const std::string& fragment = *engine->cdp_target_url_contains_;
      for (const Json& info : infos) {
        if (!info.is_object() || text_member(info, "type") != "page") continue;
        const std::string url = text_member(info, "url");
        if (!is_user_page_url(url) || url.find(fragment) == std::string::npos) continue;
        // A listed page may have no tab because attaching to it failed; the search then goes on to
        // the next match.
        if (auto found = engine->find_tab_by_target(text_member(info, "targetId"))) {
          active = found;
          break;
        }
      }
    }
    if (!active) {
      std::shared_lock lock(engine->tabs_mu_);
      // Compares ids instead of relying on the map's order. Ids rise as pages are adopted, so the
      // lowest is the first one adopted; with no tabs, no tab is active.
      for (const auto& [id, session] : engine->tabs_) {
        if (!active || id < *active) active = id;
      }
    }
    {
      std::unique_lock lock(engine->active_mu_);
      engine->active_ = active;
    }
    // Pages that the tabs open are reported as they are created (pages only:
    // workers and frames are none of the engine's business).
    Json page_targets = Json::array({Json{{"type", "page"}}});
    // A browser that refuses the filter is asked again without it, so new pages are still
    // reported, though other kinds of target may then be reported too.
    if (!engine
             ->browser_call("Target.setDiscoverTargets",
                            Json{{"discover", true}, {"filter", std::move(page_targets)}})
             .ok()) {
      (void)engine->browser_call("Target.setDiscoverTargets", Json{{"discover", true}});
    }
  }

  // The intake thread's first round takes whatever came before the hook.
  engine->client_->set_event_hook(
      [raw = engine.get()](const CdpEvent& event) { raw->on_event_arrival(event); });
  engine->client_->set_arrival_handler(
      [raw = engine.get()](const CdpEvent& event) { return raw->answer_on_arrival(event); });
  engine->client_->set_loss_hook([raw = engine.get()] { raw->wake_on_connection_loss(); });
  // Started last, when the tabs, the active tab and the hooks are all in place.
  engine->intake_thread_ = std::thread([raw = engine.get()] { raw->intake_loop(); });
  return engine;
}

// --- Lookups ---

Result<TabSessionPtr> CdpEngine::tab_session(TabId tab) const {
  // Tested before the map, so that a lost connection is reported as such even for an unknown tab.
  // The shared pointer returned keeps the session alive if the tab is removed meanwhile.
  if (client_->connection_lost()) return CdpClient::connection_lost_error();
  std::shared_lock lock(tabs_mu_);
  auto it = tabs_.find(tab);
  if (it == tabs_.end()) return tab_not_found(tab);
  return it->second;
}

// Like tab_session but without the connection test; an unknown id gives null.
TabSessionPtr CdpEngine::held_tab(TabId tab) const {
  std::shared_lock lock(tabs_mu_);
  auto it = tabs_.find(tab);
  return it == tabs_.end() ? nullptr : it->second;
}

void CdpEngine::wake_on_connection_loss() {
  // The notifiers are copied under the lock and bumped after it is released, so a woken thread
  // that needs tabs_mu_ does not run into this one. The shared pointers keep them alive in
  // between.
  std::vector<ChangeNotifierPtr> notifiers;
  {
    std::shared_lock lock(tabs_mu_);
    notifiers.reserve(tabs_.size());
    for (const auto& [id, session] : tabs_) notifiers.push_back(session->notifier);
  }
  for (const auto& notifier : notifiers) notifier->bump();
  notifier_->bump();
}

std::optional<EngineError> CdpEngine::connection_error() {
  if (client_->connection_lost()) return CdpClient::connection_lost_error();
  return std::nullopt;
}

// None means only that no dialog or crash stands in the way. An unknown tab or a lost connection
// also gives none here, and connection_error reports the latter.
std::optional<EngineError> CdpEngine::page_unreadable(TabId tab) {
  auto session = tab_session(tab);
  if (!session.ok()) return std::nullopt;
  Status refused = refuse_unavailable_page(**session);
  if (!refused.ok()) return std::move(refused).error();
  return std::nullopt;
}

Result<std::string> CdpEngine::session_id(TabId tab) const {
  auto session = tab_session(tab);
  if (!session.ok()) return std::move(session).error();
  return (*session)->session_id;
}

std::optional<TabId> CdpEngine::find_tab_by_target(const std::string& target_id) const {
  std::shared_lock lock(tabs_mu_);
  for (const auto& [id, session] : tabs_) {
    // target_id is read without the session's own lock, here and in tab_info, so it must not
    // change once the tab is in the map.
    if (session->target_id == target_id) return id;
  }
  return std::nullopt;
}

std::optional<TabId> CdpEngine::tab_for_session(const std::string& session_id) const {
  std::shared_lock lock(sessions_mu_);
  auto it = sessions_.find(session_id);
  if (it == sessions_.end()) return std::nullopt;
  return it->second;
}

TabInfo CdpEngine::tab_info(TabId id, const TabSession& session) {
  TabInfo info;
  info.id = id;
  {
    std::shared_lock lock(session.mu);
    info.url = session.url;
    info.title = session.title;
  }
  if (!session.target_id.empty()) info.target_id = session.target_id;
  return info;
}

bool CdpEngine::tab_in_context(const std::string& browser_context_id, const TabSession& session) {
  std::shared_lock lock(session.mu);
  return session.browser_context_id && *session.browser_context_id == browser_context_id;
}

// The two locks are taken one after the other and never together, so they need no fixed order. For
// a moment the session id already leads to a tab id that tabs_ does not hold yet, so code
// following that path must cope with a missing tab.
void CdpEngine::insert_tab(TabId id, const TabSessionPtr& session) {
  {
    std::unique_lock lock(sessions_mu_);
    sessions_[session->session_id] = id;
  }
  std::unique_lock lock(tabs_mu_);
  tabs_[id] = session;
}

// --- Commands ---

std::optional<std::string> CdpEngine::session_of(const TabSession& tab) {
  if (tab.session_id.empty()) return std::nullopt;
  return tab.session_id;
}

namespace {

// The browser's answer to a command on a session whose page has gone (it
// closed itself as the command was sent, before the engine heard of it).
bool session_gone(const EngineError& error) {
  // The browser's message text is the only sign used here; if its wording differs, the error
  // passes on as an ordinary one.
  return error.message.find("Session with given id not found") != std::string::npos;
}

}  // namespace

Result<Json> CdpEngine::tab_call(const TabSession& tab, const std::string& method, Json params) {
  return tab_call(tab, method, std::move(params), client_->timeout_ms());
}

// Does not look at the dialog or crash flags, so it suits commands that must go out in those
// states too.
Result<Json> CdpEngine::tab_call(const TabSession& tab, const std::string& method, Json params,
                                 std::uint64_t timeout_ms) {
  auto answer = client_->call_with_timeout(session_of(tab), method, std::move(params), timeout_ms);
  if (!answer.ok() && session_gone(answer.error())) return page_closed(tab);
  return answer;
}

namespace {

EngineError dialog_is_open() {
  return err(ErrorKind::Evaluate, "javascript dialog is open; accept or dismiss it first");
}

// The browser's words for a read of the page that the page's own navigation
// (a reload, a redirect) cut short: they say nothing of what to do.
EngineError told_if_cut_by_navigation(EngineError error) {
  // Only this one message is reworded; any other error passes through unchanged.
  if (error.message.find("Inspected target navigated or closed") == std::string::npos) return error;
  return err(ErrorKind::Navigation,
             "the page loaded another document while it was being read (it reloads or "
             "redirects itself), and the read was cut short: look again once it holds still");
}

}  // namespace

EngineError CdpEngine::page_closed(const TabSession& tab) const {
  // The mapping may already be gone if the close was taken in first; the message then says "the
  // tab" without a number.
  const auto id = tab.session_id.empty() ? std::nullopt : tab_for_session(tab.session_id);
  return err(ErrorKind::TabNotFound,
             (id ? "tab " + std::to_string(*id) : std::string("the tab")) +
                 " closed while the call ran (its page closed itself or was closed)");
}

EngineError CdpEngine::page_crashed(const TabSession& tab) {
  std::string status;
  {
    std::shared_lock lock(tab.mu);
    status = tab.crash_status;
  }
  return err(ErrorKind::Evaluate, "the page crashed (its renderer ended: " + status +
                                      "); navigate or reload the tab to go on");
}

// For commands the page itself must answer. The flags are read once, before sending: a dialog that
// opens during the call does not end it, which is what page_call_until_dialog is for.
Result<Json> CdpEngine::page_call(const TabSession& tab, const std::string& method, Json params,
                                  std::uint64_t timeout_ms) {
  if (tab.dialog_open.load(std::memory_order_acquire)) return dialog_is_open();
  if (tab.crashed.load(std::memory_order_acquire)) return page_crashed(tab);
  auto answer = client_->call_with_timeout(session_of(tab), method, std::move(params), timeout_ms);
  if (!answer.ok() && session_gone(answer.error())) return page_closed(tab);
  if (!answer.ok()) return told_if_cut_by_navigation(std::move(answer).error());
  return answer;
}

Status CdpEngine::refuse_under_dialog(const TabSession& tab) {
  // A dialog that has just opened may not have been taken in yet.
  intake();
  if (tab.dialog_open.load(std::memory_order_acquire)) return dialog_is_open();
  return {};
}

Status CdpEngine::refuse_unavailable_page(const TabSession& tab) {
  QUILLET_TRY(refuse_under_dialog(tab));
  if (tab.crashed.load(std::memory_order_acquire)) return page_crashed(tab);
  return {};
}

// Reads the flags as they stand and takes in no pending events, so unlike refuse_under_dialog it
// may not yet know of a dialog that has just opened.
bool CdpEngine::page_stopped(const TabSession& tab) {
  return tab.dialog_open.load(std::memory_order_acquire) ||
         tab.crashed.load(std::memory_order_acquire);
}

// Has three outcomes: an error, the reply, or an empty optional when a dialog opened before the
// reply came. The dialog flag itself is handed to the client so that the wait can end on it.
Result<std::optional<Json>> CdpEngine::page_call_until_dialog(const TabSession& tab,
                                                              const std::string& method,
                                                              Json params,
                                                              std::uint64_t timeout_ms) {
  if (tab.dialog_open.load(std::memory_order_acquire)) return dialog_is_open();
  if (tab.crashed.load(std::memory_order_acquire)) return page_crashed(tab);
  auto answer =
      client_->call_unless(session_of(tab), method, std::move(params), timeout_ms, tab.dialog_open);
  if (!answer.ok() && session_gone(answer.error())) return page_closed(tab);
  if (!answer.ok()) return told_if_cut_by_navigation(std::move(answer).error());
  return answer;
}

Result<Json> CdpEngine::browser_call(const std::string& method, Json params) {
  return client_->call(std::nullopt, method, std::move(params));
}

// --- Adoption helpers ---

// The domains every session of the engine listens to, in the order enabled.
constexpr const char* kSessionDomains[] = {"Page.enable", "Runtime.enable", "DOM.enable",
                                           "Network.enable"};

// Sends the commands one by one and ignores refusals; session_setup puts the same list into a
// batch.
void CdpEngine::enable_domains(const TabSession& tab) {
  for (const char* method : kSessionDomains) (void)tab_call(tab, method, Json::object());
}

std::vector<CdpClient::Command> CdpEngine::session_setup(const TabSession& tab,
                                                         const std::optional<Viewport>& viewport) {
  const std::optional<std::string> session = session_of(tab);
  const std::uint64_t timeout = client_->timeout_ms();
  std::vector<CdpClient::Command> batch;
  // Only a switch-on is ever sent, as a new session starts with touch emulation off.
  if (touch_emulation_.load(std::memory_order_acquire)) batch.push_back(touch_command(tab, true));
  for (const char* method : kSessionDomains)
    batch.push_back({session, method, Json::object(), timeout});
  const std::string_view observer = scripts::engines_cdp_change_observer;
  // Registering the script covers only documents created later; the evaluation further down runs
  // it in the document already loaded.
  batch.push_back(
      {session, "Page.addScriptToEvaluateOnNewDocument", Json{{"source", observer}}, timeout});
  // A page with an open dialog answers no evaluation until it closes.
  if (!tab.dialog_open.load(std::memory_order_acquire)) {
    batch.push_back({session, "Runtime.evaluate",
                     Json{{"expression", observer}, {"returnByValue", true}}, kShortEvalMs});
  }
  // A new tab has no snapshot to drop nor stream to restart: the commands
  // alone are what setting its viewport takes.
  if (viewport) {
    for (CdpClient::Command& command : viewport_commands(tab, *viewport))
      batch.push_back(std::move(command));
  }
  return batch;
}

void CdpEngine::prepare_session(const TabSession& tab, const std::optional<Viewport>& viewport) {
  (void)client_->call_all_unless(session_setup(tab, viewport), tab.dialog_open);
}

void CdpEngine::register_and_prepare(TabId id, const TabSessionPtr& session,
                                     const std::optional<Viewport>& viewport) {
  // Registered first, so that events arriving while the setup commands run can already be traced
  // to this tab.
  insert_tab(id, session);
  prepare_session(*session, viewport);
}

// The swap empties the member under the lock, so a spare page is handed to one caller only and
// later calls get none.
std::optional<std::string> CdpEngine::take_spare_page() {
  std::lock_guard lock(spare_mu_);
  std::optional<std::string> spare;
  spare.swap(spare_page_);
  return spare;
}

std::optional<Viewport> CdpEngine::remembered_viewport() const {
  std::shared_lock lock(viewport_mu_);
  return viewport_;
}

// Allows downloads into the configured folder if they are accepted, denies them in a browser the
// engine launched, and otherwise leaves a browser it merely joined as it is. A given context
// limits the setting to that context.
void CdpEngine::set_download_behavior(const std::optional<std::string>& browser_context) {
  Json params;
  if (accept_downloads_) {
    const std::string folder = default_download_path_.value_or("downloads");
    std::error_code ec;
    // With the error code overload a folder that cannot be made throws nothing, and the browser is
    // still given the path.
    std::filesystem::create_directories(folder, ec);
    params = Json{{"behavior", "allow"}, {"downloadPath", folder}, {"eventsEnabled", true}};
  } else if (launched_) {
    // Left as it starts, a browser of our own saves whatever a page hands it
    // into the user's download folder, unasked and unreported.
    params = Json{{"behavior", "deny"}};
  } else {
    return;
  }
  if (browser_context) params["browserContextId"] = *browser_context;
  (void)browser_call("Browser.setDownloadBehavior", params);
}

// --- Small operations ---

std::string_view CdpEngine::name() const { return "chromium"; }

std::optional<std::string> CdpEngine::devtools_endpoint() { return ws_url_; }

std::optional<std::string> CdpEngine::devtools_page_url(TabId tab) {
  auto session = tab_session(tab);
  if (!session.ok()) return std::nullopt;
  if ((*session)->target_id.empty()) return ws_url_;
  return endpoint_base_ + "/devtools/page/" + (*session)->target_id;
}

std::optional<TabId> CdpEngine::active_tab() {
  std::shared_lock lock(active_mu_);
  return active_;
}

// --- Evaluation ---

Result<Json> CdpEngine::eval_on(const TabSession& tab, const std::string& expression,
                                std::uint64_t timeout_ms) {
  // Right after an action that navigates, the old document would still
  // answer (its readyState "complete" among others), and right after the
  // commit the new one has not read its markup yet.
  await_commit(tab, timeout_ms);
  bring_active_forward(tab);
  return eval_now(tab, expression, timeout_ms);
}

void CdpEngine::bring_active_forward(const TabSession& tab) {
  // A plain load comes first so that the usual case costs no lookup; the exchange further down
  // then lets only one of several concurrent callers send the command.
  if (!front_taken_.load(std::memory_order_acquire)) return;
  std::optional<TabId> active = active_tab();
  // Compares the session objects themselves, so only an evaluation on the active tab brings it
  // forward.
  if (!active || held_tab(*active).get() != &tab) return;
  // The tab stays active for the caller, so it stays in front in the browser.
  if (front_taken_.exchange(false, std::memory_order_acq_rel))
    (void)tab_call(tab, "Page.bringToFront", Json::object());
}

Result<Json> CdpEngine::eval_now(const TabSession& tab, const std::string& expression,
                                 std::uint64_t timeout_ms) {
  Json params = Json::object();
  // A promise is waited for and its settled value returned, and returnByValue brings that value
  // back as JSON instead of a handle to an object in the page.
  params["awaitPromise"] = true;
  params["expression"] = expression;
  params["returnByValue"] = true;
  params["userGesture"] = true;
  // An evaluation that opens a dialog (or is still awaiting a promise when
  // one opens) gets no reply until the dialog is closed: it ends then.
  auto answer = page_call_until_dialog(tab, "Runtime.evaluate", std::move(params), timeout_ms);
  if (!answer.ok()) return std::move(answer).error();
  // The empty optional means that a dialog opened during the evaluation.
  if (!*answer) return dialog_is_open();
  auto value = event::evaluate_result(**answer);
  if (!value) return err(ErrorKind::Evaluate, "no result from Runtime.evaluate");
  // The details' own text is only "Uncaught": what failed is in the thrown value.
  if (auto thrown = event::exception_description(**answer))
    return Json{{"error", std::move(*thrown)}};
  return std::move(*value);
}

// A script that throws is still a success here: the value is then an object with an "error"
// member, which callers have to check for.
Result<Json> CdpEngine::eval_value(TabId tab, const std::string& expression) {
  auto session = tab_session(tab);
  if (!session.ok()) return std::move(session).error();
  return eval_on(**session, expression, client_->timeout_ms());
}

// Differs from eval_value only in its time limit, kShortEvalMs; the result may be any JSON value,
// not just a string.
Result<Json> CdpEngine::eval_string(TabId tab, const std::string& expression) {
  auto session = tab_session(tab);
  if (!session.ok()) return std::move(session).error();
  return eval_on(**session, expression, kShortEvalMs);
}

Result<std::string> CdpEngine::eval_text(TabId tab, const std::string& expression) {
  auto value = eval_value(tab, expression);
  if (!value.ok()) return std::move(value).error();
  // Anything but a string becomes empty text, including the "error" object of a script that threw.
  return value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace quillet
