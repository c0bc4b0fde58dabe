// Tabs, windows and browser contexts of the DevTools engine: opening,
// closing, listing and switching tabs, new windows, navigation, history
// steps, reload and stop, and the isolated browser contexts tabs open in.
#include "engines/cdp/cdp_engine.h"

#include <cctype>
#include <string_view>

#include "engine/command_deadline.h"
#include "engine/poll.h"
#include "json/debug.h"
#include "page_scripts.h"

namespace quillet {

namespace {

using event::result_of;
using event::text_member;

// The history entries of a Page.getNavigationHistory reply (empty when absent).
Json history_entries(const Json& reply) {
  const Json* result = result_of(reply);
  if (!result) return Json::array();
  auto it = result->find("entries");
  return it != result->end() && it->is_array() ? *it : Json::array();
}

// The current index of a Page.getNavigationHistory reply (0 when absent).
std::uint64_t current_index(const Json& reply) {
  const Json* result = result_of(reply);
  if (!result) return 0;
  auto it = result->find("currentIndex");
  return it != result->end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

std::vector<HistoryEntry> history_entries_from_json(const Json& entries) {
  std::vector<HistoryEntry> out;
  out.reserve(entries.size());
  for (const Json& entry : entries) {
    out.push_back(HistoryEntry{text_member(entry, "url"), text_member(entry, "title"),
                               text_member(entry, "transitionType")});
  }
  return out;
}

// Whether the browser would run `url` as a script in the page it is sent to
// instead of loading it: it reads the scheme as a URL parser does (leading
// blanks and control characters dropped, tabs and line breaks dropped
// anywhere, letters in either case).
bool runs_script(std::string_view url) {
  std::string scheme;
  bool started = false;
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (!started && byte <= 0x20) continue;
    started = true;
    if (c == ':') break;
    if (scheme.size() == 10) return false;
    scheme += static_cast<char>(std::tolower(byte));
  }
  return scheme == "javascript";
}

// A javascript: address shows no page: the browser runs it in the page it
// is sent to and answers that the navigation was aborted.
EngineError script_address(const std::string& url) {
  return EngineError(ErrorKind::InvalidArgument,
                     "navigation to " + debug::clipped(url) +
                         " refused: a javascript: address runs a script in the page instead of "
                         "loading one (execute_js runs scripts)");
}

}  // namespace

Result<TabId> CdpEngine::new_tab(const std::string& url, const TabOptions& options) {
  return new_tab_in_context(url, options, 0);
}

Result<TabId> CdpEngine::new_tab_in_context(const std::string& url, const TabOptions& options,
                                            ContextId context) {
  std::optional<std::string> browser_context;
  if (context != 0) {
    std::shared_lock lock(contexts_mu_);
    auto it = contexts_.find(context);
    if (it != contexts_.end()) browser_context = it->second;
  }
  return open_target(url, options, browser_context, false);
}

Result<TabId> CdpEngine::new_window(const std::string& url, const TabOptions& options) {
  return open_target(url, options, std::nullopt, true);
}

Result<TabId> CdpEngine::open_target(const std::string& url, const TabOptions& options,
                                     const std::optional<std::string>& browser_context,
                                     bool window) {
  // A plain tab starts blank, on the launched browser's own blank page while
  // that is unused or else on a new one, and is sent on to the URL once its
  // session's page events are on: a page that raises a dialog while it loads
  // would otherwise raise it unseen, and the browser would answer nothing in
  // that tab until it closed. A window, or a tab of a context of its own,
  // starts on the URL: its first blank document has no renderer yet, and
  // commands sent to it are never answered.
  if (runs_script(url)) return script_address(url);
  const bool plain = !browser_context && !window;
  const bool real_page = !is_blank_page_url(url);
  std::string target_id;
  std::optional<Result<Json>> attached;
  bool spare_taken = false;
  if (plain) {
    if (auto spare = take_spare_page()) {
      auto taken =
          browser_call("Target.attachToTarget", Json{{"flatten", true}, {"targetId", *spare}});
      const Json* result = taken.ok() ? result_of(*taken) : nullptr;
      if (result && !text_member(*result, "sessionId").empty()) {
        target_id = std::move(*spare);
        attached = std::move(taken);
        spare_taken = true;
      }
    }
  }
  if (!attached) {
    Json params{{"url", plain ? std::string("about:blank") : url}, {"newWindow", window}};
    if (browser_context) params["browserContextId"] = *browser_context;
    auto created = browser_call("Target.createTarget", params);
    // A context of its own may have no window to put a tab in yet, nor the
    // default one once its last page closed itself (window.close()).
    if (!created.ok() && !window) {
      params["newWindow"] = true;
      created = browser_call("Target.createTarget", params);
    }
    if (!created.ok()) return std::move(created).error();
    const Json* created_result = result_of(*created);
    target_id = created_result ? text_member(*created_result, "targetId") : std::string();
    if (target_id.empty()) return err(ErrorKind::Navigation, "createTarget failed");
    attached =
        browser_call("Target.attachToTarget", Json{{"flatten", true}, {"targetId", target_id}});
  }
  if (!attached->ok()) return std::move(*attached).error();
  const Json* attached_result = result_of(**attached);
  std::string session_id =
      attached_result ? text_member(*attached_result, "sessionId") : std::string();
  if (session_id.empty()) return err(ErrorKind::Navigation, "attachToTarget failed");

  const TabId id = next_tab_id_.fetch_add(1);
  auto session = std::make_shared<TabSession>(std::move(session_id), std::move(target_id));
  session->url = url;
  session->browser_context_id = browser_context;
  // The blank page a plain tab starts on goes from its history once a page
  // of the caller's commits, so that going back never lands there.
  if (spare_taken || (plain && real_page))
    session->blank_start_entry.store(TabSession::StartEntry::kHeld);
  const std::optional<Viewport> viewport = remembered_viewport();
  if (viewport) session->viewport = *viewport;
  queue_event_quietly(*session, PageEvent::NavigationStarted{url});
  queue_event_quietly(*session, PageEvent::NavigationCompleted{url, 200});
  queue_event_quietly(*session, PageEvent::Loaded{url});

  set_download_behavior(browser_context);
  std::optional<EngineError> failed;
  if (plain) {
    insert_tab(id, session);
    // The navigation goes in the same batch as the setup, behind it: the
    // browser takes a session's commands in order, so the page's events are
    // on before the page starts, at no extra round trip.
    std::vector<CdpClient::Command> batch = session_setup(*session, viewport);
    // The browser gives a page the touch emulation asked for before it
    // loaded only once it has answered for it: in the same batch, the new
    // page's scripts would still see a device without touch now and then.
    if (real_page && touch_emulation_.load(std::memory_order_acquire)) {
      (void)client_->call_all_unless(std::move(batch), session->dialog_open);
      batch.clear();
    }
    if (real_page) {
      batch.push_back({session_of(*session), "Page.navigate", Json{{"url", url}}, kRenavigateMs});
      // Evaluations that follow (the first snapshot) wait for the new
      // document, as after any navigation.
      begin_navigation(*session);
    }
    auto replies = client_->call_all_unless(std::move(batch), session->dialog_open);
    if (real_page) {
      const auto& navigated = replies.back();
      const Json* result = navigated.ok() && *navigated ? result_of(**navigated) : nullptr;
      const std::string error_text = result ? text_member(*result, "errorText") : std::string();
      if (!result || !result->contains("loaderId") || !error_text.empty())
        session->navigating.store(false);
      // A page the browser could not open (nothing listens there, a
      // download, not an address) leaves no tab behind: answered with the
      // tab, the caller would take the blank or error page for the page.
      if (!error_text.empty()) {
        failed = navigation_failed(*session, url, *result, error_text);
      } else if (!navigated.ok()) {
        // A server that has not answered within the time a navigate is
        // given fails the same way here: answered with the tab, the caller
        // would take a blank page that answers nothing for the page.
        failed = navigated.error();
        if (failed->kind == ErrorKind::Timeout)
          failed->message += " (the page did not answer: the tab was closed)";
      }
    }
  } else {
    register_and_prepare(id, session, viewport);
    if (real_page) {
      (void)tab_call(*session, "Page.bringToFront", Json::object());
      (void)tab_call(*session, "Page.setWebLifecycleState", Json{{"state", "active"}});
      if (!window)
        (void)tab_call(*session, "Emulation.setFocusEmulationEnabled", Json{{"enabled", true}});
    }
    // A new window can stay on a blank page. Asking for its page again
    // unconditionally would load every window's page twice (two requests to
    // the server, its scripts run twice), so only a blank one is asked again.
    failed = renavigate_if_blank(id, url, window ? kWindowNavigateMs : kRenavigateMs);
  }
  if (failed) {
    (void)browser_call("Target.closeTarget", Json{{"targetId", session->target_id}});
    (void)remove_tab(id);
    repair_active();
    return std::move(*failed);
  }
  // Read at once for the tab's title and address, but not for its letters:
  // a letter the caller kept from another tab's snapshot would otherwise act
  // here on an element no snapshot showed it (a "Delete account" where its
  // "Archive" was), and answer ok. The page stays unnamed, as one loaded by a
  // navigation is, until the caller's first snapshot of it.
  // (The reading is not kept as the tab's snapshot: the caller's first one
  // reads the page again, which names it.)
  if (refresh_snapshot(id).ok()) {
    (void)eval_now(*session, "window.__zqUnname?window.__zqUnname():window.__zqNamed=false",
                   kShortEvalMs);
  }
  // The drop of the blank start entry, asked for as the page committed, does
  // not always take (on the launched browser's own blank page it did not):
  // the history read, the page committed by now, sees to it.
  if (session->blank_start_entry.load(std::memory_order_acquire) != TabSession::StartEntry::kNone)
    (void)navigation_history(*session);
  if (options.activate) {
    std::unique_lock lock(active_mu_);
    active_ = id;
  }
  return id;
}

std::optional<EngineError> CdpEngine::renavigate_if_blank(TabId tab, const std::string& url,
                                                          std::uint64_t timeout_ms) {
  if (is_blank_page_url(url)) return std::nullopt;
  auto session = tab_session(tab);
  if (!session.ok()) return std::nullopt;
  const std::string target_id = (*session)->target_id;
  // The document stays blank until the first response arrives; a page that
  // is merely slow must not be asked for twice (a second request, its
  // scripts run twice). While the browser still lists a URL of its own for
  // the target it is loading it, and the wait lasts until it shows; a
  // navigation the browser gave up leaves the target blank, and only then is
  // the page asked for again.
  bool ask_again = false;
  (void)poll_tab(*this, tab, saturating_deadline_ms(timeout_ms), [&]() -> Result<PollStep> {
    // Only a document of the page's own raises a dialog.
    if ((*session)->dialog_open.load(std::memory_order_acquire)) return PollStep::Done;
    auto location = eval_string(tab, "location.href||''");
    if (location.ok() && location->is_string() &&
        !is_blank_page_url(location->get_ref<const std::string&>())) {
      // The browser's error page (a refused connection): asked again, the
      // browser says why.
      if (location->get_ref<const std::string&>().rfind("chrome-error:", 0) == 0) ask_again = true;
      return PollStep::Done;
    }
    auto info = browser_call("Target.getTargetInfo", Json{{"targetId", target_id}});
    const Json* result = info.ok() ? result_of(*info) : nullptr;
    const std::string loading = result && result->contains("targetInfo")
                                    ? text_member((*result)["targetInfo"], "url")
                                    : std::string();
    if (!is_blank_page_url(loading)) return PollStep::NotYet;
    ask_again = true;
    return PollStep::Done;
  });
  if (!ask_again) return std::nullopt;
  auto asked = tab_call(**session, "Page.navigate", Json{{"url", url}}, timeout_ms);
  const Json* result = asked.ok() ? result_of(*asked) : nullptr;
  const std::string error_text = result ? text_member(*result, "errorText") : std::string();
  if (error_text.empty()) return std::nullopt;
  (*session)->navigating.store(false);
  return navigation_failed(**session, url, *result, error_text);
}

Status CdpEngine::close_tab(TabId tab) {
  auto session = tab_session(tab);
  if (!session.ok()) return std::move(session).error();
  // A page this tab opened a moment ago is noted as the engine's while its
  // opener is still a tab: it outlives the opener, as in the browser.
  intake();
  (void)browser_call("Target.closeTarget", Json{{"targetId", (*session)->target_id}});
  (void)remove_tab(tab);
  repair_active();
  return {};
}

TabSessionPtr CdpEngine::remove_tab(TabId tab) {
  {
    std::unique_lock lock(sessions_mu_);
    std::erase_if(sessions_, [tab](const auto& entry) { return entry.second == tab; });
  }
  TabSessionPtr removed;
  {
    std::unique_lock lock(tabs_mu_);
    auto it = tabs_.find(tab);
    if (it == tabs_.end()) return nullptr;
    removed = std::move(it->second);
    tabs_.erase(it);
  }
  // Once the tab has left the map no stream can start on it; one running now
  // (of a closed tab or of one gone with its browser context) must not call
  // its callbacks after this returns.
  stop_streams_of(tab);
  return removed;
}

void CdpEngine::repair_active() {
  std::unique_lock active_lock(active_mu_);
  std::shared_lock tabs_lock(tabs_mu_);
  if (active_ && tabs_.count(*active_)) return;
  if (!active_) return;
  active_ = tabs_.empty() ? std::nullopt : std::optional<TabId>(tabs_.begin()->first);
}

std::vector<TabInfo> CdpEngine::list_tabs() {
  adopt_opened_pages();
  // A page that sets its title tells the engine nothing (no event comes for
  // it): a tab read before its page had loaded (a popup, adopted at once)
  // would be listed under its address for good. Nor does a page that a link
  // or a script took elsewhere always: its address would stay the one last
  // navigated to. The browser's own record of every page, in one call, has
  // the titles and addresses as they are now; while it does not answer, the
  // ones last read stand.
  std::unordered_map<std::string, std::pair<std::string, std::string>> shown;
  auto targets = client_->call_with_timeout(std::nullopt, "Target.getTargets", Json::object(),
                                            kShortEvalMs);
  if (const Json* result = targets.ok() ? result_of(*targets) : nullptr) {
    if (auto list = result->find("targetInfos"); list != result->end() && list->is_array()) {
      for (const Json& info : *list) {
        shown[text_member(info, "targetId")] = {shown_title(info), text_member(info, "url")};
      }
    }
  }
  std::shared_lock lock(tabs_mu_);
  std::vector<TabInfo> infos;
  infos.reserve(tabs_.size());
  for (const auto& [id, session] : tabs_) {
    if (auto now = shown.find(session->target_id); now != shown.end()) {
      std::unique_lock record(session->mu);
      if (!now->second.first.empty()) session->title = now->second.first;
      // A blank page is the browser's stand-in while a page opens.
      if (!now->second.second.empty() && !is_blank_page_url(now->second.second))
        session->url = now->second.second;
    }
    infos.push_back(tab_info(id, *session));
  }
  return infos;
}

void CdpEngine::adopt_opened_pages() {
  // The browser's latest reports first: a page opened just before this call is listed.
  intake();
  std::lock_guard adopting(adopt_mu_);
  remove_closed_pages();
  for (;;) {
    OpenedPage page;
    {
      std::lock_guard lock(intake_mu_);
      auto next = opened_pages_.end();
      for (auto it = opened_pages_.begin(); it != opened_pages_.end(); ++it) {
        // The opener may have become a tab since the page was noted (an
        // opener adopted just before, or a new tab that opened it while it
        // was being registered).
        if (!it->ours) it->ours = find_tab_by_target(it->opener_id).has_value();
        if (it->ours) {
          next = it;
          break;
        }
      }
      if (next == opened_pages_.end()) break;
      page = std::move(*next);
      opened_pages_.erase(next);
      adopting_.emplace(page.target_id, page.info);
    }
    // The browser's latest report of the page, none when it is gone.
    const auto done_adopting = [&]() -> std::optional<Json> {
      std::lock_guard lock(intake_mu_);
      auto it = adopting_.find(page.target_id);
      if (it == adopting_.end()) return std::nullopt;
      Json info = std::move(it->second);
      adopting_.erase(it);
      return info;
    };
    if (find_tab_by_target(page.target_id)) {
      (void)done_adopting();
      continue;
    }
    auto attached = browser_call("Target.attachToTarget",
                                 Json{{"flatten", true}, {"targetId", page.target_id}});
    const Json* result = attached.ok() ? result_of(*attached) : nullptr;
    std::string session_id = result ? text_member(*result, "sessionId") : std::string();
    if (session_id.empty()) {
      // Gone before it could be attached to.
      (void)done_adopting();
      continue;
    }
    auto session = std::make_shared<TabSession>(std::move(session_id), page.target_id);
    session->opened_by_page = true;
    session->url = text_member(page.info, "url");
    session->title = shown_title(page.info);
    // The browser puts a popup in its opener's context; the record says so
    // in the opener's terms, so that disposing the context takes it along.
    TabSessionPtr opener;
    if (auto opener_tab = find_tab_by_target(page.opener_id)) opener = held_tab(*opener_tab);
    if (opener) {
      std::shared_lock lock(opener->mu);
      session->browser_context_id = opener->browser_context_id;
    } else if (auto context = page.info.find("browserContextId");
               context != page.info.end() && context->is_string()) {
      session->browser_context_id = context->get<std::string>();
    }
    const std::optional<Viewport> viewport = remembered_viewport();
    if (viewport) session->viewport = *viewport;
    const TabId id = next_tab_id_.fetch_add(1);
    register_and_prepare(id, session, viewport);
    // Its page ended while it was being attached: the browser's report of
    // that found no tab to take out.
    auto latest = done_adopting();
    if (!latest) {
      (void)remove_tab(id);
      continue;
    }
    // Its first document committed while it was being attached: that report
    // found no tab to update, and the page's own events were not on yet.
    const std::string url = text_member(*latest, "url");
    if (!is_blank_page_url(url)) {
      std::unique_lock lock(session->mu);
      if (is_blank_page_url(session->url)) {
        session->url = url;
        session->title = shown_title(*latest);
      }
    }
  }
  remove_closed_pages();
}

void CdpEngine::remove_closed_pages() {
  std::vector<TabId> closed;
  {
    std::lock_guard lock(intake_mu_);
    closed.swap(closed_pages_);
  }
  if (closed.empty()) return;
  const TabId lettered = lettered_tab_.load(std::memory_order_acquire);
  for (TabId tab : closed) {
    // A call sent to the page as it closed (right after the alert that came
    // before its window.close(), say) gets no reply: it ends now rather than
    // at its time-out.
    if (TabSessionPtr session = held_tab(tab))
      client_->fail_calls_on(session->session_id, page_closed(*session));
    (void)remove_tab(tab);
    if (tab == lettered) lettered_tab_gone_.store(true, std::memory_order_release);
  }
  repair_active();
}

Status CdpEngine::switch_tab(TabId tab) {
  auto session = tab_session(tab);
  if (!session.ok()) return std::move(session).error();
  (void)tab_call(**session, "Page.bringToFront", Json::object());
  std::unique_lock lock(active_mu_);
  active_ = tab;
  return {};
}

void CdpEngine::begin_navigation(const TabSession& tab) {
  tab.load_phase.store(TabSession::LoadPhase::kUnknown, std::memory_order_release);
  if (!tab.navigating.exchange(true)) tab.notifier->bump();
}

Result<Json> CdpEngine::read_identity(const TabSession& tab) {
  using Phase = TabSession::LoadPhase;
  // The read waits for the markup to be parsed when the document is still
  // loading, and answers at once otherwise. Once the new document has
  // committed an evaluation reaches it; sent then, it answers when the title
  // is read rather than after the load, when the renderer is busy laying the
  // page out.
  const std::string identity(scripts::engines_cdp_parsed_identity);
  await_commit(tab, kShortEvalMs, true);
  if (tab.navigating.load(std::memory_order_acquire) &&
      tab.load_phase.load(std::memory_order_acquire) == Phase::kCommitted) {
    return eval_now(tab, identity, kShortEvalMs);
  }
  // Also when the commit was not seen in time (its events late under load):
  // the evaluation then reaches the new document right after its commit, and
  // an immediate read answered its title before the markup held one.
  return eval_on(tab, identity, kShortEvalMs);
}

NetworkActivity CdpEngine::network_activity(TabId tab) {
  NetworkActivity activity;
  activity.followed = true;
  auto found = tab_session(tab);
  if (!found.ok()) return activity;
  intake();
  const auto now = std::chrono::steady_clock::now();
  std::shared_lock lock((*found)->mu);
  activity.last = (*found)->network_last;
  for (const auto& [id, flight] : (*found)->requests_in_flight) {
    if (flight.answered && now - flight.last >= kBodyStillMs) continue;
    if (flight.frame_form && now - flight.last >= kFrameFormCap) continue;
    if (activity.in_flight++ == 0) activity.waiting_on = flight.url;
  }
  return activity;
}

std::string CdpEngine::ready_state(TabId tab) {
  using Phase = TabSession::LoadPhase;
  auto found = tab_session(tab);
  if (!found.ok()) return {};
  const TabSession& session = **found;
  intake();
  if (session.input_tasks_pending.exchange(false, std::memory_order_acq_rel))
    run_queued_tasks(session);
  // The events tell the state of a document they followed from its commit;
  // asking the page instead would wait behind its layout right after the
  // load. A dialog makes the page answer nothing, as the evaluation reports.
  if (!session.dialog_open.load(std::memory_order_acquire)) {
    const bool navigating = session.navigating.load(std::memory_order_acquire);
    switch (session.load_phase.load(std::memory_order_acquire)) {
      case Phase::kCommitted:
        return "loading";
      case Phase::kParsed:
        if (!navigating) return "interactive";
        break;
      case Phase::kLoaded:
        if (!navigating) return "complete";
        break;
      case Phase::kUnknown:
        break;
    }
  }
  auto value = eval_on(session, "document.readyState||''", client_->timeout_ms());
  if (value.ok() && value->is_string()) return value->get<std::string>();
  return {};
}

Result<bool> CdpEngine::answers_before_leaving(const TabSession& tab) {
  const auto probe = [&]() -> Result<bool> {
    // Only the probe's own time running out tells of a page that does not
    // answer; a caller's deadline that cuts it shorter tells nothing.
    const bool own_time = CommandDeadline::bound_ms(kLeaveProbeMs) >= kLeaveProbeMs;
    auto answer =
        page_call_until_dialog(tab, "Runtime.evaluate", Json{{"expression", "0"}}, kLeaveProbeMs);
    if (answer.ok()) {
      if (!*answer) QUILLET_TRY(refuse_under_dialog(tab));
      return true;
    }
    if (client_->connection_lost() || tab.dialog_open.load(std::memory_order_acquire))
      return std::move(answer).error();
    return !(own_time && answer.error().kind == ErrorKind::Timeout);
  };
  QUILLET_ASSIGN_OR_RETURN(bool answers, probe());
  if (answers) return true;
  (void)tab_call(tab, "Runtime.terminateExecution", Json::object(), kShortEvalMs);
  return probe();
}

Status CdpEngine::ready_to_leave(const TabSession& tab, const std::string& url,
                                 const std::string& what) {
  // A page of another site loads in a renderer of its own, whatever the one
  // being left does; asked, a renderer answers only once it is done with its
  // own work (right after a load, its layout), which such a navigation need
  // not wait for. The browser tells the address at once.
  const std::optional<Json> info = target_info(tab);
  if (info && on_another_site(text_member(*info, "url"), url)) return {};
  return refuse_unanswering(tab, what);
}

Status CdpEngine::refuse_unanswering(const TabSession& tab, const std::string& what) {
  // A crashed page answers nothing, and has nothing left to finish first.
  if (tab.crashed.load(std::memory_order_acquire)) return {};
  // A navigation of the page still waiting on its server (a slow link, a
  // form still being answered) holds back whatever is asked of the page
  // until its document commits, which would read as a script that does not
  // yield. It is stopped first, as a new address typed replaces it: the
  // navigation asked for now goes where the caller asked.
  if (tab.awaiting_server.load(std::memory_order_acquire))
    (void)tab_call(tab, "Page.stopLoading", Json::object(), kShortEvalMs);
  QUILLET_ASSIGN_OR_RETURN(bool answers, answers_before_leaving(tab));
  if (answers) return {};
  return err(ErrorKind::Timeout, what + " did not start: the page has not answered for " +
                                     std::to_string(kLeaveProbeMs) +
                                     " ms (a script that does not yield?); close the tab or "
                                     "navigate it to another site");
}

namespace {

bool holds_leave_prompt(const TabSession& tab) {
  std::shared_lock lock(tab.mu);
  return tab.pending_dialog && tab.pending_dialog->kind == "beforeunload";
}

EngineError waits_on_leave_prompt(const std::string& what) {
  return EngineError(ErrorKind::Navigation,
                     what +
                         " waits on the page's leave prompt (beforeunload): dialog_accept leaves "
                         "the page, dialog_dismiss stays on it");
}

}  // namespace

Result<Json> CdpEngine::leave_call(const TabSession& tab, const std::string& method, Json params,
                                   const std::string& what) {
  tab.document_held.store(false, std::memory_order_release);
  tab.leave_held.store(tab.dialog_open.load(std::memory_order_acquire), std::memory_order_release);
  auto answer = client_->call_unless(session_of(tab), method, std::move(params),
                                     client_->timeout_ms(), tab.leave_held);
  if (!answer.ok()) return std::move(answer).error();
  if (*answer) return std::move(**answer);
  if (!tab.dialog_open.load(std::memory_order_acquire) &&
      tab.document_held.load(std::memory_order_acquire)) {
    return err(ErrorKind::Navigation,
               what +
                   " waits on its document, whose request intercept_request holds: answer it "
                   "with fulfill_request, continue_request or abort_request "
                   "(list_pending_requests names it)");
  }
  if (!holds_leave_prompt(tab))
    return err(ErrorKind::Evaluate, "javascript dialog is open; accept or dismiss it first");
  return waits_on_leave_prompt(what);
}

Status CdpEngine::refuse_behind_leave_prompt(TabSession& tab, const std::string& what) {
  // A crashed page asks nothing before it is left.
  if (tab.crashed.load(std::memory_order_acquire)) return {};
  // The browser asks the page before it starts the navigation, and the page
  // takes that question ahead of an evaluation sent after the command: an
  // evaluation cut short by a dialog was held behind the prompt.
  auto answer =
      page_call_until_dialog(tab, "Runtime.evaluate", Json{{"expression", "0"}}, kLeaveProbeMs);
  if (answer.ok() && *answer) return {};
  intake();
  if (!tab.dialog_open.load(std::memory_order_acquire) || !holds_leave_prompt(tab)) return {};
  tab.navigating.store(false);
  return waits_on_leave_prompt(what);
}

EngineError CdpEngine::navigation_failed(const TabSession& session, const std::string& url,
                                         const Json& result, const std::string& error_text) {
  // An address the browser takes as a download shows no page: the bare
  // "net::ERR_ABORTED" would leave the caller trying again.
  std::string why;
  if (auto download = result.find("isDownload");
      download != result.end() && download->is_boolean() && download->get<bool>()) {
    why = accept_downloads_ ? " (the address is a download: it goes to the download folder)"
          : launched_       ? " (the address is a download, and downloads are refused: set "
                              "accept_downloads to save it)"
                            : " (the address is a download)";
  } else if (error_text == "net::ERR_INVALID_AUTH_CREDENTIALS" ||
             error_text == "net::ERR_TOO_MANY_RETRIES") {
    // The browser's words for a login the engine had none for, and for
    // one the server turned down, say nothing of a login.
    bool given = false;
    {
      std::shared_lock lock(session.mu);
      given = session.basic_auth.has_value();
    }
    if (given)
      why = " (the server turned down the login given with set_basic_auth)";
    else if (error_text == "net::ERR_INVALID_AUTH_CREDENTIALS")
      why = " (the server asks for a login: give it with set_basic_auth)";
  }
  return EngineError(ErrorKind::Navigation,
                     "navigation to " + url + " failed: " + error_text + why);
}

Status CdpEngine::navigate(TabId tab, const std::string& url) {
  auto found = tab_session(tab);
  if (!found.ok()) return std::move(found).error();
  TabSession& session = **found;
  if (runs_script(url)) return script_address(url);
  QUILLET_TRY(refuse_under_dialog(session));
  await_commit(session, kPageNavigationCommitMs, /*committed_is_enough=*/false);
  QUILLET_TRY(ready_to_leave(session, url, "navigation to " + url));
  // Evaluations issued right after this call must not read the old document.
  const bool was_crashed = session.crashed.load(std::memory_order_acquire);
  begin_navigation(session);
  const std::uint64_t committed = session.documents_committed.load(std::memory_order_acquire);
  auto reply = leave_call(session, "Page.navigate", Json{{"url", url}}, "navigation to " + url);
  if (!reply.ok()) {
    session.navigating.store(false);
    EngineError failed = std::move(reply).error();
    // A server that has not answered in time still holds the navigation:
    // left to go on, it would keep the tab waiting on it (every read of the
    // page too) and then load behind the caller's back, after a failure.
    if (failed.kind == ErrorKind::Timeout && !client_->connection_lost()) {
      (void)tab_call(session, "Page.stopLoading", Json::object());
      failed.message += " (the navigation was stopped: the tab stays on its page)";
    }
    return failed;
  }
  // The browser answers a navigation it could not perform with an error text
  // (net::ERR_CONNECTION_REFUSED, net::ERR_NAME_NOT_RESOLVED, ...).
  const Json* result = result_of(*reply);
  const std::string error_text = result ? text_member(*result, "errorText") : std::string();
  if (!error_text.empty()) {
    session.navigating.store(false);
    return navigation_failed(session, url, *result, error_text);
  }
  // A same-document navigation (a fragment) answers without a loader and
  // commits no new document.
  if (!result || !result->contains("loaderId")) session.navigating.store(false);
  {
    std::unique_lock lock(session.mu);
    session.url = url;
    // The title held so far is the page's being left.
    if (result && result->contains("loaderId")) {
      session.title.clear();
      session.committed_before_navigate = committed;
    } else {
      session.committed_before_navigate.reset();
    }
    queue_event_quietly(session, PageEvent::NavigationStarted{url});
  }
  session.notifier->bump();
  notifier_->bump();
  // As after a reload (see there): a crashed page is left once the new
  // document has committed.
  if (was_crashed) await_commit_after(session, committed, client_->timeout_ms());
  return {};
}

Status CdpEngine::history_step(TabId tab, int step) {
  auto session = tab_session(tab);
  if (!session.ok()) return std::move(session).error();
  // Refused before the history is read, so that a step with nowhere to go
  // does not read as done while a dialog holds the tab.
  QUILLET_TRY(refuse_under_dialog(**session));
  await_commit(**session, kPageNavigationCommitMs, /*committed_is_enough=*/false);
  auto reply = navigation_history(**session);
  if (!reply.ok()) return std::move(reply).error();
  const Json entries = history_entries(*reply);
  const std::uint64_t current = current_index(*reply);
  const std::int64_t target = static_cast<std::int64_t>(static_cast<std::int32_t>(current)) + step;
  if (target < 0 || target >= static_cast<std::int64_t>(entries.size())) return {};
  const Json& entry = entries[static_cast<std::size_t>(target)];
  auto id = entry.is_object() ? entry.find("id") : entry.end();
  if (!entry.is_object() || id == entry.end()) return {};
  std::uint64_t entry_id = 0;
  if (id->is_number_unsigned()) {
    entry_id = id->get<std::uint64_t>();
  } else if (id->is_number_integer() && id->get<std::int64_t>() >= 0) {
    entry_id = static_cast<std::uint64_t>(id->get<std::int64_t>());
  } else {
    return {};
  }
  const std::string where = text_member(entry, "url");
  const std::string what = std::string(step < 0 ? "going back" : "going forward") + " to " + where;
  QUILLET_TRY(ready_to_leave(**session, where, what));
  const bool was_crashed = (*session)->crashed.load(std::memory_order_acquire);
  const std::uint64_t committed = (*session)->documents_committed.load(std::memory_order_acquire);
  const std::uint64_t requested = (*session)->documents_requested.load(std::memory_order_acquire);
  const std::uint64_t within = (*session)->moves_within_document.load(std::memory_order_acquire);
  begin_navigation(**session);
  auto moved =
      between_documents_call(**session, "Page.navigateToHistoryEntry", Json{{"entryId", entry_id}});
  if (!moved.ok()) {
    (*session)->navigating.store(false);
    return std::move(moved).error();
  }
  if (was_crashed) {
    await_commit_after(**session, committed, client_->timeout_ms());
    return {};
  }
  QUILLET_TRY(refuse_behind_leave_prompt(**session, what));
  // A page that intercepts the step (a router restoring the entry from its
  // server) shows the entry's address at once and its content only when its
  // handler ends: answered before, the step reads as done while the page
  // still shows the entry left. A handler that never ends holds the step for
  // as long as a navigation the page started is given to commit.
  await_traversal(**session, where, requested, committed, within, kPageNavigationCommitMs);
  return {};
}

Status CdpEngine::go_back(TabId tab) { return history_step(tab, -1); }
Status CdpEngine::go_forward(TabId tab) { return history_step(tab, 1); }

Status CdpEngine::reload(TabId tab) {
  auto session = tab_session(tab);
  if (!session.ok()) return std::move(session).error();
  QUILLET_TRY(refuse_under_dialog(**session));
  await_commit(**session, kPageNavigationCommitMs, /*committed_is_enough=*/false);
  // A user's browser asks before it sends a form again; nobody is asked
  // here, and a second order or message would go out behind the caller's
  // back.
  bool posted = false;
  {
    std::shared_lock lock((*session)->mu);
    posted = (*session)->document_posted;
  }
  if (posted) {
    auto address = url(tab);
    return err(ErrorKind::Navigation,
               "reload refused: the page is the answer to a form sent with POST, and reloading "
               "it sends the form again; navigate to " +
                   (address.ok() ? *address : std::string("its address")) +
                   " to load the address alone, or send the form again");
  }
  // The browser accepts a reload of a page whose script never yields, and
  // then leaves the tab detached from any page for good (every later command
  // "Not attached to an active page"). As before a navigation, such a script
  // is ended first, and a page that still answers nothing is not reloaded.
  QUILLET_TRY(refuse_unanswering(**session, "reload"));
  const bool was_crashed = (*session)->crashed.load(std::memory_order_acquire);
  const std::uint64_t committed = (*session)->documents_committed.load(std::memory_order_acquire);
  begin_navigation(**session);
  auto reloaded = tab_call(**session, "Page.reload", Json{{"ignoreCache", false}});
  if (!reloaded.ok()) {
    (*session)->navigating.store(false);
    return std::move(reloaded).error();
  }
  // A crashed page is answered as crashed until its new renderer commits a
  // document; late events of the crash can end the wait for that commit
  // which later calls make, so it is awaited here, once.
  if (was_crashed) {
    await_commit_after(**session, committed, client_->timeout_ms());
    return {};
  }
  return refuse_behind_leave_prompt(**session, "reload");
}

Status CdpEngine::stop_loading(TabId tab) {
  auto session = tab_session(tab);
  if (!session.ok()) return std::move(session).error();
  (void)tab_call(**session, "Page.stopLoading", Json::object());
  return {};
}

Result<std::vector<HistoryEntry>> CdpEngine::history(TabId tab) {
  auto session = tab_session(tab);
  if (!session.ok()) return std::move(session).error();
  // Refused before the history is read, so that a step with nowhere to go
  // does not read as done while a dialog holds the tab.
  QUILLET_TRY(refuse_under_dialog(**session));
  auto reply = navigation_history(**session);
  if (!reply.ok()) return std::move(reply).error();
  return history_entries_from_json(history_entries(*reply));
}

Result<Json> CdpEngine::between_documents_call(const TabSession& tab, const std::string& method,
                                               const Json& params) {
  using SteadyClock = std::chrono::steady_clock;
  // Looked again at least this often: its events may not come.
  constexpr std::chrono::milliseconds kSlice{50};
  const auto deadline =
      CommandDeadline::bound(SteadyClock::now() + std::chrono::milliseconds(kBetweenDocumentsMs));
  for (;;) {
    const std::uint64_t seen = tab.notifier->current();
    auto reply = tab_call(tab, method, params);
    const auto now = SteadyClock::now();
    if (reply.ok() ||
        reply.error().message.find("Not attached to an active page") == std::string::npos ||
        now >= deadline || client_->connection_lost())
      return reply;
    // The tab is between two documents (the browser's error page after a
    // failed navigation is taking its place): its next event, or a slice
    // later, it is asked again.
    if (!intake())
      tab.notifier->wait(seen, std::min<std::chrono::nanoseconds>(deadline - now, kSlice));
  }
}

Result<Json> CdpEngine::navigation_history(TabSession& tab) {
  using StartEntry = TabSession::StartEntry;
  for (int attempt = 0;; ++attempt) {
    auto reply = between_documents_call(tab, "Page.getNavigationHistory", Json::object());
    if (!reply.ok() || tab.blank_start_entry.load(std::memory_order_acquire) == StartEntry::kNone)
      return reply;
    const Json entries = history_entries(*reply);
    const bool starts_blank = !entries.empty() && entries[0].is_object() &&
                              is_blank_page_url(text_member(entries[0], "url"));
    if (!entries.empty() && !starts_blank) {
      tab.blank_start_entry.store(StartEntry::kNone, std::memory_order_release);
      return reply;
    }
    // Exactly the start page and, current, the caller's first page: that page
    // has committed; the drop is on its way or failed. Anything else (the
    // blank page alone, a longer history) is left as it is.
    const bool first_page_behind_start = current_index(*reply) == 1 && entries.size() == 2 &&
                                         entries[1].is_object() &&
                                         !is_blank_page_url(text_member(entries[1], "url"));
    if (!first_page_behind_start || attempt == 1) return reply;
    (void)tab_call(tab, "Page.resetNavigationHistory", Json::object());
  }
}

// --- Browser contexts ---

Result<ContextId> CdpEngine::create_browser_context() {
  auto reply = browser_call("Target.createBrowserContext", Json{{"disposeOnDetach", false}});
  if (!reply.ok()) return std::move(reply).error();
  const Json* result = result_of(*reply);
  const Json* id = nullptr;
  if (result) {
    auto it = result->find("browserContextId");
    if (it != result->end() && it->is_string()) id = &*it;
  }
  if (!id) return err(ErrorKind::Internal, "createBrowserContext failed");
  const ContextId context = next_context_id_.fetch_add(1);
  std::unique_lock lock(contexts_mu_);
  contexts_[context] = id->get<std::string>();
  return context;
}

Status CdpEngine::dispose_browser_context(ContextId context) {
  std::string browser_context;
  {
    std::unique_lock lock(contexts_mu_);
    auto it = contexts_.find(context);
    if (it == contexts_.end()) {
      return err(ErrorKind::InvalidArgument, "context " + std::to_string(context) + " not found");
    }
    browser_context = std::move(it->second);
    contexts_.erase(it);
  }
  // The browser closes the context's pages with it, so no closeTarget is sent.
  (void)browser_call("Target.disposeBrowserContext", Json{{"browserContextId", browser_context}});
  std::vector<TabId> gone;
  {
    std::shared_lock lock(tabs_mu_);
    for (const auto& [id, session] : tabs_) {
      if (tab_in_context(browser_context, *session)) gone.push_back(id);
    }
  }
  for (TabId tab : gone) (void)remove_tab(tab);
  repair_active();
  return {};
}

std::optional<std::string> CdpEngine::browser_context_devtools_id(ContextId context) {
  std::shared_lock lock(contexts_mu_);
  auto it = contexts_.find(context);
  if (it == contexts_.end()) return std::nullopt;
  return it->second;
}

Result<ContextId> CdpEngine::adopt_browser_context(const std::string& browser_context_id) {
  if (browser_context_id.empty()) return err(ErrorKind::InvalidArgument, "empty browserContextId");
  {
    std::shared_lock lock(contexts_mu_);
    for (const auto& [context, id] : contexts_) {
      if (id == browser_context_id) return context;
    }
  }
  auto reply = browser_call("Target.getBrowserContexts", Json::object());
  if (!reply.ok()) return std::move(reply).error();
  bool listed = false;
  if (const Json* result = result_of(*reply)) {
    auto ids = result->find("browserContextIds");
    if (ids != result->end() && ids->is_array()) {
      for (const Json& id : *ids) {
        if (id.is_string() && id.get_ref<const std::string&>() == browser_context_id) listed = true;
      }
    }
  }
  if (!listed) {
    return err(ErrorKind::InvalidArgument,
               "browser context '" + browser_context_id + "' no longer exists");
  }
  std::unique_lock lock(contexts_mu_);
  // Another caller may have adopted it while the browser was asked.
  for (const auto& [context, id] : contexts_) {
    if (id == browser_context_id) return context;
  }
  const ContextId context = next_context_id_.fetch_add(1);
  contexts_[context] = browser_context_id;
  return context;
}

}  // namespace quillet
