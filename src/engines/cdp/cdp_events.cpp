// Protocol events: the intake thread, the pump that turns events into page
// events, the change waits, the callback setters and the dialogs.
#include <algorithm>
#include <chrono>

#include "engine/command_deadline.h"
#include "engine/page_script.h"
#include "engines/cdp/cdp_engine.h"
#include "engines/cdp/cdp_screencast.h"
#include "json/debug.h"
#include "page_scripts.h"

namespace quillet {

namespace {

using namespace std::chrono_literals;
using event::text_member;

// The longest single wait of the intake thread and of a wait for a commit;
// both are woken by the arrival of the events they wait for.
constexpr auto kIntakeSlice = 50ms;
// How long accepting a dialog without a text waits for the record of one the
// browser has not reported yet.
constexpr auto kDialogRecordWait = 300ms;
// The inbox keeps at most this many events not yet pumped, and events of at
// most about this many bytes; the oldest are dropped. Only a host that never
// collects events fills it.
constexpr std::size_t kMaxInbox = CdpClient::kMaxQueuedEvents;
constexpr std::size_t kMaxInboxBytes = 4u << 20;
// A console event keeps at most this much of its text (then "…"): a page
// that logs megabytes must not fill the host's queues with them.
constexpr std::size_t kConsoleTextLimit = 4096;

const Json& member(const Json& object, const char* key) {
  static const Json kNull;
  if (!object.is_object()) return kNull;
  auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

// Whether the frame is the tab's main frame (a page target's main frame has
// the target's id; in page-level mode every frame counts).
bool is_main_frame(const TabSession& tab, const std::string& frame_id) {
  return tab.target_id.empty() || frame_id == tab.target_id;
}

// The committed URL of a Page.frameNavigated event's frame, fragment included.
std::string frame_url(const Json& frame) {
  return text_member(frame, "url") + text_member(frame, "urlFragment");
}

bool is_main_frame_navigated(const Json& params) {
  const Json& frame = member(params, "frame");
  return frame.is_object() && !frame.contains("parentId");
}

// Same-document navigations (fragments, history.pushState) load no document.
bool is_same_document(const Json& params) {
  const std::string type = text_member(params, "navigationType");
  return type == "sameDocument" || type == "historySameDocument";
}

ConsoleLevel console_level(const std::string& type) {
  if (type == "warning") return ConsoleLevel::Warning;
  if (type == "error") return ConsoleLevel::Error;
  if (type == "debug" || type == "info") return ConsoleLevel::Debug;
  return ConsoleLevel::Log;
}

std::string console_message(const Json& params) {
  const Json& args = member(params, "args");
  if (!args.is_array() || args.empty()) return {};
  const Json& first = args.front();
  const Json& value = member(first, "value");
  if (value.is_string())
    return debug::clipped(value.get_ref<const std::string&>(), kConsoleTextLimit);
  return debug::clipped(text_member(first, "description"), kConsoleTextLimit);
}

// Keeps of an event's parameters what the pump reads of them: a console
// call's arguments, stack and context and a request's headers, initiator and
// body are dropped before the event waits for the pump.
void keep_what_the_pump_reads(CdpEvent& event) {
  Json& params = event.params;
  const auto copy_text = [](const Json& from, const char* key, Json& to) {
    const Json& value = member(from, key);
    if (value.is_string()) to[key] = value;
  };
  Json kept = Json::object();
  if (event.method == "Runtime.consoleAPICalled") {
    copy_text(params, "type", kept);
    kept["args"] = Json::array({Json{{"value", console_message(params)}}});
  } else if (event.method == "Network.requestWillBeSent") {
    Json request = Json::object();
    copy_text(member(params, "request"), "url", request);
    copy_text(member(params, "request"), "method", request);
    kept["request"] = std::move(request);
  } else if (event.method == "Network.responseReceived") {
    Json response = Json::object();
    copy_text(member(params, "response"), "url", response);
    const Json& status = member(member(params, "response"), "status");
    if (status.is_number()) response["status"] = status;
    kept["response"] = std::move(response);
  } else {
    return;
  }
  params = std::move(kept);
}

std::uint16_t response_status(const Json& response) {
  const Json& status = member(response, "status");
  if (status.is_number_unsigned()) return static_cast<std::uint16_t>(status.get<std::uint64_t>());
  if (status.is_number_integer() && status.get<std::int64_t>() >= 0) {
    return static_cast<std::uint16_t>(status.get<std::int64_t>());
  }
  if (status.is_number_float()) {
    const double d = status.get<double>();
    if (d >= 0 && d == static_cast<double>(static_cast<std::uint64_t>(d))) {
      return static_cast<std::uint16_t>(static_cast<std::uint64_t>(d));
    }
  }
  return 0;
}

}  // namespace

// --- Intake ---

bool CdpEngine::handled_on_arrival(std::string_view method) {
  return method == "Page.javascriptDialogOpening" || method == "Page.javascriptDialogClosed" ||
         method == "Fetch.requestPaused" || method == "Fetch.authRequired" ||
         method == "Page.frameRequestedNavigation" || method == "Page.frameStartedNavigating" ||
         method == "Page.frameStartedLoading" || method == "Page.frameNavigated" ||
         method == "Page.frameStoppedLoading" || method == "Page.downloadWillBegin" ||
         method == "Page.navigatedWithinDocument" || method == "Page.domContentEventFired" ||
         method == "Page.loadEventFired" || method == "Inspector.targetCrashed" ||
         method == "Page.fileChooserOpened" || method == "Network.requestWillBeSent" ||
         method == "Network.responseReceived" || method == "Network.dataReceived" ||
         method == "Network.loadingFinished" || method == "Network.loadingFailed";
}

bool CdpEngine::pumped(std::string_view method) {
  return method == "Page.frameRequestedNavigation" || method == "Page.frameStartedNavigating" ||
         method == "Page.frameStartedLoading" || method == "Page.frameNavigated" ||
         method == "Page.navigatedWithinDocument" || method == "Page.frameStoppedLoading" ||
         method == "Page.loadEventFired" || method == "Runtime.consoleAPICalled" ||
         method == "Network.requestWillBeSent" || method == "Network.responseReceived" ||
         method == "Page.javascriptDialogOpening" || method == "Page.downloadWillBegin";
}

void CdpEngine::on_event_arrival(const CdpEvent& event) {
  // Runs on the client's dispatcher thread under its queue lock: only a wake-up.
  // Frames wake it too: the browser sends no more until they are acknowledged.
  // Events for the pump wake it so that they wait in the inbox, trimmed to
  // what the pump reads, rather than whole in the client's queue. So does the
  // end of a page, which may be an adopted tab that closed itself.
  if (!handled_on_arrival(event.method) && !pumped(event.method) &&
      event.method != screencast::kFrameMethod && event.method != "Target.targetDestroyed" &&
      event.method != "Target.targetCrashed")
    return;
  {
    std::lock_guard lock(intake_signal_mu_);
    intake_wanted_ = true;
  }
  intake_signal_cv_.notify_one();
}

void CdpEngine::intake_loop() {
  std::unique_lock lock(intake_signal_mu_);
  while (!intake_stopping_) {
    if (!intake_wanted_) {
      intake_signal_cv_.wait_for(lock, kIntakeSlice,
                                 [this] { return intake_wanted_ || intake_stopping_; });
      continue;
    }
    intake_wanted_ = false;
    // The client's queue lock (taken by intake) is held while the hook takes
    // this one, so this one is let go first.
    lock.unlock();
    intake();
    remove_closed_pages();
    lock.lock();
  }
}

bool CdpEngine::intake() {
  std::vector<DeferredCall> calls;
  {
    std::lock_guard lock(intake_mu_);
    auto events = client_->take_events();
    if (events.empty()) return false;
    for (auto& event : events) {
      // Frames go to their stream's worker, in arrival order; the pump has no use for them.
      if (event.method == screencast::kFrameMethod) {
        route_screencast_frame(std::move(event));
        continue;
      }
      // Target discovery is the engine's own business; the pump has no use for it.
      if (event.method.rfind("Target.", 0) == 0) {
        note_target_event(event);
        continue;
      }
      if (auto call = handle_on_arrival(event)) calls.push_back(std::move(*call));
      if (!pumped(event.method)) continue;
      keep_what_the_pump_reads(event);
      const std::size_t size = event::approximate_size(event);
      inbox_.push_back(std::move(event));
      inbox_sizes_.push_back(size);
      inbox_bytes_ += size;
    }
    while (inbox_.size() > 1 && (inbox_.size() > kMaxInbox || inbox_bytes_ > kMaxInboxBytes)) {
      inbox_bytes_ -= inbox_sizes_.front();
      inbox_sizes_.pop_front();
      inbox_.pop_front();
    }
  }
  // The browser holds these requests until answered; the answer is sent
  // without the intake lock so that other callers are not held up by it.
  // Neither its write nor its reply is awaited (nothing is done with it): a
  // batch of requests paused together is released at once.
  for (auto& call : calls) (void)client_->post(call.session, call.method, std::move(call.params));
  return true;
}

std::optional<TabSessionPtr> CdpEngine::try_route_tab(const CdpEvent& event) const {
  std::optional<TabId> id;
  if (event.session_id) {
    std::shared_lock lock(sessions_mu_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    auto it = sessions_.find(*event.session_id);
    if (it != sessions_.end()) id = it->second;
  } else {
    std::shared_lock lock(active_mu_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    id = active_;
  }
  if (!id) return TabSessionPtr();
  std::shared_lock lock(tabs_mu_, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  auto it = tabs_.find(*id);
  return it == tabs_.end() ? TabSessionPtr() : it->second;
}

bool CdpEngine::answer_on_arrival(const CdpEvent& event) {
  const bool paused = event.method == "Fetch.requestPaused";
  if (!paused && event.method != "Fetch.authRequired") return false;
  // The dispatcher must never wait: a lock held by a thread that waits for a
  // reply (an event callback runs under its tab's lock and may call the
  // engine) would hold up the very reply it waits for. A busy lock leaves the
  // event to the intake thread, which may wait.
  try {
    auto tab = try_route_tab(event);
    if (!tab) return false;
    std::optional<DeferredCall> call;
    if (paused) {
      std::unique_lock<std::shared_mutex> lock;
      if (*tab) {
        lock = std::unique_lock((*tab)->mu, std::try_to_lock);
        if (!lock.owns_lock()) return false;
      }
      call = request_paused_locked(tab->get(), event);
    } else {
      std::optional<std::pair<std::string, std::string>> credentials;
      if (*tab) {
        std::unique_lock lock((*tab)->mu, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        credentials = credentials_for_locked(**tab, event);
      }
      call = auth_answer(event, credentials);
    }
    if (call) (void)client_->post(call->session, call->method, std::move(call->params));
    if (paused && *tab && (*tab)->document_held.load(std::memory_order_acquire))
      client_->wake_waiting_calls();
    return true;
  } catch (...) {
    // Only an allocation failure gets here: the dispatcher must not end with
    // it, and the intake gets the event.
    return false;
  }
}

std::optional<TabId> CdpEngine::route(const CdpEvent& event) const {
  if (event.session_id) return tab_for_session(*event.session_id);
  std::shared_lock lock(active_mu_);
  return active_;
}

void CdpEngine::note_crash(TabSession& tab, const std::string& status) {
  bool first = false;
  {
    std::unique_lock lock(tab.mu);
    // The browser's own report names how the renderer ended; the page's
    // session only that it did. Both come for one crash, in either order.
    first = !tab.crashed.exchange(true, std::memory_order_acq_rel);
    if (first || !status.empty()) tab.crash_status = status.empty() ? "crashed" : status;
    // Only the first report ends the navigation under way: the second may be
    // taken in after the caller, told of the crash, has started a reload,
    // and ending that one would leave the tab read as crashed until the new
    // document shows up.
    if (first) tab.navigating.store(false, std::memory_order_release);
  }
  if (!first) return;
  // Waits on the page end now: nothing they wait for will come, nor any
  // reply to a command the page was to answer.
  tab.notifier->bump();
  notifier_->bump();
  client_->fail_calls_on(tab.session_id, page_crashed(tab));
}

void CdpEngine::set_pending_dialog(TabSession& tab, std::optional<PendingDialog> dialog) {
  {
    std::unique_lock lock(tab.mu);
    tab.dialog_open.store(dialog.has_value(), std::memory_order_release);
    if (dialog) tab.leave_held.store(true, std::memory_order_release);
    if (dialog) ++tab.dialogs_opened;
    tab.pending_dialog = std::move(dialog);
  }
  tab.notifier->bump();
  notifier_->bump();
}

std::optional<CdpEngine::DeferredCall> CdpEngine::handle_on_arrival(const CdpEvent& event) {
  const std::string& method = event.method;
  if (!handled_on_arrival(method)) return std::nullopt;
  auto tab_id = route(event);
  TabSessionPtr tab;
  if (tab_id) {
    auto found = tab_session(*tab_id);
    if (found.ok()) tab = std::move(found).value();
  }
  const Json& params = event.params;

  if (method == "Fetch.authRequired") {
    // Answered even for a tab that is gone: without an answer the browser
    // keeps the request waiting.
    std::optional<std::pair<std::string, std::string>> credentials;
    if (tab) {
      std::unique_lock lock(tab->mu);
      credentials = credentials_for_locked(*tab, event);
    }
    return auth_answer(event, credentials);
  }
  // A request is held until answered, whatever became of its tab.
  if (method == "Fetch.requestPaused") return request_paused(tab, event);
  if (!tab) return std::nullopt;

  if (method.rfind("Network.", 0) == 0) {
    const std::string id = text_member(params, "requestId");
    if (id.empty()) return std::nullopt;
    bool settled = false;
    {
      const auto now = std::chrono::steady_clock::now();
      std::unique_lock lock(tab->mu);
      auto& flying = tab->requests_in_flight;
      if (method == "Network.requestWillBeSent") {
        // A document's own request is the load's, which the load state
        // follows; the browser does not always report its end to the page
        // (a tab's first document, a frame of another site).
        bool frame_form = false;
        if (text_member(params, "type") == "Document") {
          const bool posted = text_member(member(params, "request"), "method") == "POST";
          if (is_main_frame(*tab, text_member(params, "frameId"))) {
            tab->document_request_posted = posted;
            return std::nullopt;
          }
          // A form sent inside a frame (a card form in the checkout's frame)
          // is the page's network activity: a wait for the network to go
          // quiet that ended before its answer came, and the next click
          // would send it again (a second payment). Its redirect keeps its
          // request and its entry.
          if (!posted) return std::nullopt;
          frame_form = true;
        }
        if (flying.size() >= kMaxTrackedRequests && !flying.contains(id)) flying.clear();
        auto& flight = flying[id];
        flight.url = text_member(member(params, "request"), "url");
        flight.answered = false;
        flight.last = now;
        flight.frame_form = frame_form;
        tab->network_last = now;
      } else if (method == "Network.responseReceived" || method == "Network.dataReceived") {
        if (auto flight = flying.find(id); flight != flying.end()) {
          flight->second.answered = true;
          flight->second.last = now;
          tab->network_last = now;
        }
      } else if (flying.erase(id) > 0) {
        settled = flying.empty();
        tab->network_last = now;
      }
    }
    // A wait for the network to go quiet looks again.
    if (settled) tab->notifier->bump();
    return std::nullopt;
  }
  if (method == "Page.fileChooserOpened") {
    const Json& node = member(params, "backendNodeId");
    if (node.is_number_integer()) {
      {
        std::unique_lock lock(tab->mu);
        tab->file_chooser_node = node.get<std::int64_t>();
        tab->file_chooser_single = text_member(params, "mode") == "selectSingle";
      }
      tab->notifier->bump();
    }
    return std::nullopt;
  }
  if (method == "Page.javascriptDialogOpening") {
    PendingDialog dialog;
    dialog.message = text_member(params, "message");
    const Json& type = member(params, "type");
    dialog.kind = type.is_string() ? type.get<std::string>() : "alert";
    const Json& prompt = member(params, "defaultPrompt");
    if (prompt.is_string()) dialog.default_prompt = prompt.get<std::string>();
    set_pending_dialog(*tab, std::move(dialog));
    // A command the page was to answer gets no reply while the dialog is
    // open: its caller stops waiting now.
    client_->wake_waiting_calls();
  } else if (method == "Page.javascriptDialogClosed") {
    set_pending_dialog(*tab, std::nullopt);
  } else if (method == "Inspector.targetCrashed") {
    note_crash(*tab, "");
  } else {
    // Navigation state of the main frame. A navigation ends once its document
    // is parsed (DOMContentLoaded), not at its commit: a document that has
    // just committed has not read its own markup yet and would answer an
    // evaluation with an empty title or body. Loading that stops ends it too
    // (a failed, cancelled or downloaded navigation parses nothing).
    using Phase = TabSession::LoadPhase;
    bool starts = false;
    bool ends = false;
    // The load phase moves on only from the one before it (see TabSession).
    std::optional<Phase> from;
    Phase to = Phase::kUnknown;
    if (method == "Page.frameNavigated") {
      // A document restored from the back-forward cache commits loaded: no
      // DOMContentLoaded or load event follows, so its phase is not known.
      if (is_main_frame_navigated(params)) {
        // A document committed: in a renderer of its own after a crash.
        tab->crashed.store(false, std::memory_order_release);
        const bool followed = text_member(params, "type") == "Navigation";
        tab->committed_at_ns.store(
            std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1),
            std::memory_order_release);
        tab->load_phase.store(followed ? Phase::kCommitted : Phase::kUnknown,
                              std::memory_order_release);
        tab->awaiting_server.store(false, std::memory_order_release);
        tab->documents_committed.fetch_add(1, std::memory_order_acq_rel);
        {
          // The requests of the document left end with it.
          std::unique_lock lock(tab->mu);
          tab->requests_in_flight.clear();
          tab->document_posted = std::exchange(tab->document_request_posted, false);
        }
        tab->notifier->bump();
        // The caller's first page has committed on the spare page: the blank
        // page before it goes, so that going back never lands there. Sent
        // now, before any later command of the caller in this session.
        auto held = TabSession::StartEntry::kHeld;
        if (!is_blank_page_url(frame_url(member(params, "frame"))) &&
            tab->blank_start_entry.compare_exchange_strong(held,
                                                           TabSession::StartEntry::kResetSent)) {
          return DeferredCall{event.session_id, "Page.resetNavigationHistory", Json::object()};
        }
      }
    } else if (method == "Page.frameRequestedNavigation") {
      starts = is_main_frame(*tab, text_member(params, "frameId")) &&
               text_member(params, "disposition") == "currentTab";
    } else if (method == "Page.frameStartedNavigating" || method == "Page.frameStartedLoading") {
      // Same-document navigations commit nothing new.
      starts = is_main_frame(*tab, text_member(params, "frameId")) && !is_same_document(params);
      if (starts && method == "Page.frameStartedNavigating")
        tab->documents_requested.fetch_add(1, std::memory_order_acq_rel);
    } else if (method == "Page.domContentEventFired") {
      // Sent for the main frame of the session's page only.
      ends = true;
      from = Phase::kCommitted;
      to = Phase::kParsed;
    } else if (method == "Page.frameStoppedLoading") {
      ends = is_main_frame(*tab, text_member(params, "frameId"));
    } else if (method == "Page.navigatedWithinDocument") {
      ends = is_main_frame(*tab, text_member(params, "frameId"));
      if (ends) {
        {
          std::unique_lock lock(tab->mu);
          tab->moved_within_to = text_member(params, "url");
        }
        tab->moves_within_document.fetch_add(1, std::memory_order_acq_rel);
        tab->notifier->bump();
      }
    } else if (method == "Page.downloadWillBegin") {
      ends = true;
    } else if (method == "Page.loadEventFired") {
      // The navigation state stays as it is, but a wait for the load (it
      // reads the page's readyState) can look again now rather than at the
      // end of its slice.
      from = Phase::kParsed;
      to = Phase::kLoaded;
      tab->notifier->bump();
    }
    if (starts) {
      tab->documents_begun.fetch_add(1, std::memory_order_acq_rel);
      tab->load_phase.store(Phase::kUnknown, std::memory_order_release);
    }
    if (from) {
      Phase expected = *from;
      if (tab->load_phase.compare_exchange_strong(expected, to, std::memory_order_acq_rel))
        tab->notifier->bump();
    }
    if (starts || ends) {
      tab->awaiting_server.store(starts, std::memory_order_release);
      const bool was = tab->navigating.exchange(starts, std::memory_order_acq_rel);
      if (was != starts) tab->notifier->bump();
    }
  }
  return std::nullopt;
}

void CdpEngine::await_commit(const TabSession& tab, std::uint64_t timeout_ms,
                             bool committed_is_enough) {
  intake();
  if (!tab.navigating.load(std::memory_order_acquire)) return;
  // A caller's own deadline (a wait running out) ends the wait early but says
  // nothing about the navigation: only the evaluation's time-out gives it up.
  const auto own = saturating_deadline_ms(timeout_ms);
  const auto deadline = CommandDeadline::bound(own);
  const auto waiting = [&] {
    const auto phase = tab.load_phase.load(std::memory_order_acquire);
    if (phase == TabSession::LoadPhase::kUnknown) return true;
    if (committed_is_enough) return false;
    if (phase != TabSession::LoadPhase::kCommitted) return true;
    const std::chrono::nanoseconds parsing =
        std::chrono::steady_clock::now().time_since_epoch() -
        std::chrono::nanoseconds(tab.committed_at_ns.load(std::memory_order_acquire));
    if (parsing < std::chrono::milliseconds(kParseWaitMs)) return true;
    // Markup that streams on is read as it stands; markup all in whose
    // scripts still load is not a page yet: they build what it shows. Nor is
    // markup whose parser waits for a script (a library in the head from a
    // slow server): nothing after it is there yet.
    return parsing < std::chrono::milliseconds(kDeferredScriptsWaitMs) && markup_parsed(tab);
  };
  while (tab.navigating.load(std::memory_order_acquire) && waiting() &&
         !tab.dialog_open.load(std::memory_order_acquire) && !client_->connection_lost()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      // A navigation that never commits (blocked, or turned into something
      // the events do not show) must not delay every later evaluation.
      if (now >= own) tab.navigating.store(false, std::memory_order_release);
      return;
    }
    const std::uint64_t seen = tab.notifier->current();
    if (intake()) continue;
    tab.notifier->wait(seen, std::min<std::chrono::nanoseconds>(deadline - now, kIntakeSlice));
  }
}

bool CdpEngine::markup_parsed(const TabSession& tab) {
  const std::uint64_t document = tab.documents_committed.load(std::memory_order_acquire);
  const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  const bool asked = tab.markup_read_of.load(std::memory_order_acquire) == document;
  if (!asked ||
      (tab.markup_held.load(std::memory_order_acquire) &&
       now - tab.markup_asked_ns.load(std::memory_order_acquire) >=
           std::chrono::nanoseconds(std::chrono::milliseconds(kHeldParserAskMs)).count())) {
    auto state = eval_now(tab, std::string(scripts::engines_cdp_parse_state), kShortEvalMs);
    const bool held = state.ok() && *state == Json("held");
    tab.markup_all_parsed.store(held || (state.ok() && *state == Json("interactive")),
                                std::memory_order_release);
    tab.markup_held.store(held, std::memory_order_release);
    tab.markup_asked_ns.store(now, std::memory_order_release);
    tab.markup_read_of.store(document, std::memory_order_release);
  }
  return tab.markup_all_parsed.load(std::memory_order_acquire);
}

template <class Done>
bool CdpEngine::await_on_tab(const TabSession& tab, std::chrono::steady_clock::time_point deadline,
                             Done done) {
  while (true) {
    const std::uint64_t seen = tab.notifier->current();
    intake();
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline || client_->connection_lost()) return false;
    tab.notifier->wait(seen, std::min<std::chrono::nanoseconds>(deadline - now, kIntakeSlice));
  }
}

bool CdpEngine::await_commit_after(const TabSession& tab, std::uint64_t before,
                                   std::uint64_t timeout_ms) {
  return await_on_tab(tab, CommandDeadline::bound(saturating_deadline_ms(timeout_ms)), [&] {
    return tab.documents_committed.load(std::memory_order_acquire) != before;
  });
}

void CdpEngine::await_traversal(const TabSession& tab, const std::string& where,
                                std::uint64_t requested, std::uint64_t committed,
                                std::uint64_t moved, std::uint64_t timeout_ms) {
  const auto deadline = CommandDeadline::bound(saturating_deadline_ms(timeout_ms));
  // A move the page made itself just before the step (a pushState whose
  // event came late) is not the step's. Two moves are: the step's and one
  // its handler made after it (a router that writes the address anew on the
  // way back), whatever the last one's address.
  const auto moved_on = [&] {
    const std::uint64_t now = tab.moves_within_document.load(std::memory_order_acquire);
    if (now == moved) return false;
    if (now - moved >= 2) return true;
    std::shared_lock lock(tab.mu);
    return tab.moved_within_to == where;
  };
  const auto left = [&] {
    return tab.documents_requested.load(std::memory_order_acquire) != requested ||
           tab.documents_committed.load(std::memory_order_acquire) != committed ||
           tab.dialog_open.load(std::memory_order_acquire) ||
           tab.crashed.load(std::memory_order_acquire);
  };
  // Asked before the page has taken the step, the page would answer for the
  // entry being left: the step's navigate event has not fired yet.
  if (!await_on_tab(tab, deadline, [&] { return moved_on() || left(); }) || left()) return;
  const std::string settled(
      scripts::fill(scripts::engines_cdp_traversal_settled,
                    {{"NATIVE_PROMISE", scripts::engines_cdp_native_promise}}));
  while (!tab.dialog_open.load(std::memory_order_acquire) && !client_->connection_lost()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return;
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    auto answer = eval_now(
        tab, settled, std::min<std::uint64_t>(kShortEvalMs, static_cast<std::uint64_t>(remaining)));
    // Anything but the page's "not yet" ends the wait: a page that answers
    // otherwise is not made to hold the step.
    if (!answer.ok() || *answer != Json(false)) return;
    intake();
  }
}

// --- Target discovery ---

void CdpEngine::note_target_event(const CdpEvent& event) {
  const Json& params = event.params;
  if (event.method == "Target.targetDestroyed") {
    const std::string target_id = text_member(params, "targetId");
    if (target_id.empty()) return;
    std::erase_if(opened_pages_,
                  [&](const OpenedPage& page) { return page.target_id == target_id; });
    adopting_.erase(target_id);
    // Whoever opened the page (the page, the host or the browser's user),
    // a tab whose page is gone leads nowhere: every call on it would fail
    // with the browser's word for a session it no longer knows. A tab the
    // engine closes itself is gone by now, or is removed twice, harmlessly.
    if (auto tab = find_tab_by_target(target_id)) closed_pages_.push_back(*tab);
    return;
  }
  if (event.method == "Target.targetCrashed") {
    const std::string target_id = text_member(params, "targetId");
    auto tab = target_id.empty() ? std::nullopt : find_tab_by_target(target_id);
    TabSessionPtr session = tab ? held_tab(*tab) : nullptr;
    if (session) note_crash(*session, text_member(params, "status"));
    return;
  }
  const bool created = event.method == "Target.targetCreated";
  if (!created && event.method != "Target.targetInfoChanged") return;
  const Json& info = member(params, "targetInfo");
  if (text_member(info, "type") != "page") return;
  const std::string target_id = text_member(info, "targetId");
  if (target_id.empty()) return;

  auto waiting = std::find_if(opened_pages_.begin(), opened_pages_.end(),
                              [&](const OpenedPage& page) { return page.target_id == target_id; });
  if (waiting != opened_pages_.end()) {
    waiting->info = info;
    return;
  }
  if (auto adopting = adopting_.find(target_id); adopting != adopting_.end()) {
    adopting->second = info;
    return;
  }
  if (!created) {
    // An adopted page whose address the engine has not learnt yet (it was
    // adopted before its first document committed) takes the browser's.
    auto tab = find_tab_by_target(target_id);
    TabSessionPtr session = tab ? held_tab(*tab) : nullptr;
    const std::string url = text_member(info, "url");
    if (!session || !session->opened_by_page || is_blank_page_url(url)) return;
    std::unique_lock lock(session->mu);
    if (!is_blank_page_url(session->url)) return;
    session->url = url;
    session->title = text_member(info, "title");
    return;
  }
  OpenedPage page;
  page.target_id = target_id;
  page.opener_id = text_member(info, "openerId");
  if (page.opener_id.empty()) return;
  // Already a tab: a page that was open when the engine connected.
  if (find_tab_by_target(target_id)) return;
  page.info = info;
  page.ours = find_tab_by_target(page.opener_id).has_value() ||
              std::any_of(opened_pages_.begin(), opened_pages_.end(), [&](const OpenedPage& o) {
                return o.ours && o.target_id == page.opener_id;
              });
  if (page.ours) front_taken_.store(true, std::memory_order_release);
  opened_pages_.push_back(std::move(page));
  while (opened_pages_.size() > kMaxOpenedPages) opened_pages_.pop_front();
}

// --- Pump ---

void CdpEngine::pump_events() {
  intake();
  std::deque<CdpEvent> events;
  {
    std::lock_guard lock(intake_mu_);
    events.swap(inbox_);
    inbox_sizes_.clear();
    inbox_bytes_ = 0;
  }
  for (const auto& event : events) pump_one(event);
}

void CdpEngine::pump_one(const CdpEvent& event) {
  auto tab_id = route(event);
  if (!tab_id) return;
  auto found = tab_session(*tab_id);
  if (!found.ok()) return;
  TabSession& tab = **found;
  const std::string& method = event.method;
  const Json& params = event.params;

  if (method == "Page.frameRequestedNavigation" || method == "Page.frameStartedNavigating") {
    if (!is_main_frame(tab, text_member(params, "frameId"))) return;
    if (method == "Page.frameRequestedNavigation" &&
        text_member(params, "disposition") != "currentTab")
      return;
    if (is_same_document(params)) return;
    std::string url = text_member(params, "url");
    if (url.empty()) return;
    std::unique_lock lock(tab.mu);
    tab.nav_url = std::move(url);
  } else if (method == "Page.frameStartedLoading") {
    if (!is_main_frame(tab, text_member(params, "frameId"))) return;
    std::string url;
    {
      std::unique_lock lock(tab.mu);
      url = tab.nav_url.empty() ? tab.url : tab.nav_url;
      tab.committed_url.clear();
    }
    push_event(*tab_id, PageEvent::NavigationStarted{std::move(url)});
  } else if (method == "Page.frameNavigated") {
    if (!is_main_frame_navigated(params)) return;
    std::string url = frame_url(member(params, "frame"));
    std::unique_lock lock(tab.mu);
    if (!url.empty()) tab.url = url;
    tab.committed_url = std::move(url);
    tab.nav_url.clear();
  } else if (method == "Page.navigatedWithinDocument") {
    if (!is_main_frame(tab, text_member(params, "frameId"))) return;
    std::string url = text_member(params, "url");
    std::unique_lock lock(tab.mu);
    if (!url.empty()) tab.url = std::move(url);
  } else if (method == "Page.frameStoppedLoading") {
    if (!is_main_frame(tab, text_member(params, "frameId"))) return;
    std::string url;
    {
      std::unique_lock lock(tab.mu);
      // A load that committed no document (a download, a 204 answer, a
      // cancelled navigation) completed nothing.
      if (tab.committed_url.empty()) {
        tab.nav_url.clear();
        return;
      }
      url = std::move(tab.committed_url);
      tab.committed_url.clear();
    }
    push_event(*tab_id, PageEvent::NavigationCompleted{std::move(url), 200});
  } else if (method == "Page.loadEventFired") {
    std::string url;
    {
      std::shared_lock lock(tab.mu);
      url = tab.url;
    }
    push_event(*tab_id, PageEvent::Loaded{std::move(url)});
  } else if (method == "Runtime.consoleAPICalled") {
    push_event(*tab_id, PageEvent::Console{console_level(text_member(params, "type")),
                                           console_message(params)});
  } else if (method == "Network.requestWillBeSent") {
    const Json& request = member(params, "request");
    push_event(*tab_id,
               PageEvent::Request{text_member(request, "url"), text_member(request, "method")});
  } else if (method == "Network.responseReceived") {
    const Json& response = member(params, "response");
    push_event(*tab_id,
               PageEvent::Response{text_member(response, "url"), response_status(response)});
  } else if (method == "Page.javascriptDialogOpening") {
    // The pending dialog was recorded when the event arrived.
    const Json& type = member(params, "type");
    push_event(*tab_id, PageEvent::Dialog{
                            text_member(params, "message"),
                            type.is_string() ? type.get<std::string>() : std::string("alert")});
  } else if (method == "Page.downloadWillBegin") {
    push_event(*tab_id, PageEvent::Download{text_member(params, "url")});
  }
}

// --- Page events ---

void CdpEngine::push_event(TabId tab, PageEvent event) {
  auto found = tab_session(tab);
  if (!found.ok()) return;
  TabSession& session = **found;
  std::unique_lock lock(session.mu);
  if (session.event_callback) (*session.event_callback)(tab, event);
  session.events.push_back(std::move(event));
  while (session.events.size() > TabSession::kMaxEvents) session.events.pop_front();
  session.notifier->bump();
  notifier_->bump();
}

void CdpEngine::queue_event_quietly(TabSession& tab, PageEvent event) {
  tab.events.push_back(std::move(event));
  while (tab.events.size() > TabSession::kMaxEvents) tab.events.pop_front();
}

std::vector<PageEvent> CdpEngine::take_events(TabId tab) {
  pump_events();
  auto found = tab_session(tab);
  if (!found.ok()) return {};
  std::unique_lock lock((*found)->mu);
  std::vector<PageEvent> taken(std::make_move_iterator((*found)->events.begin()),
                               std::make_move_iterator((*found)->events.end()));
  (*found)->events.clear();
  return taken;
}

std::uint64_t CdpEngine::tab_change_seq(TabId tab) {
  TabSessionPtr found = held_tab(tab);
  return found ? found->notifier->current() : 0;
}

std::pair<std::uint64_t, bool> CdpEngine::wait_tab_change(TabId tab, std::uint64_t seen,
                                                          std::chrono::milliseconds timeout) {
  // Goes on blocking after the connection is lost, so that a loop that waits
  // between probes does not spin; the loss itself wakes it once.
  TabSessionPtr found = held_tab(tab);
  if (!found) return {seen, false};
  ChangeNotifierPtr notifier = found->notifier;
  const bool changed = notifier->wait(seen, timeout);
  return {notifier->current(), changed};
}

std::uint64_t CdpEngine::engine_change_seq() { return notifier_->current(); }

std::pair<std::uint64_t, bool> CdpEngine::wait_engine_change(std::uint64_t seen,
                                                             std::chrono::milliseconds timeout) {
  const bool changed = notifier_->wait(seen, timeout);
  return {notifier_->current(), changed};
}

// --- Callbacks ---

Status CdpEngine::set_event_callback(TabId tab, std::optional<EventCallback> callback) {
  auto found = tab_session(tab);
  if (!found.ok()) return {};
  const bool given = callback.has_value();
  {
    std::unique_lock lock((*found)->mu);
    (*found)->event_callback = std::move(callback);
  }
  // The host sets the callback again around each of its calls: what the
  // browser reported meanwhile reaches it then, whether or not the call took
  // events (a wait for "load" on a loaded page, a navigation, a script).
  if (given) pump_events();
  return {};
}

Status CdpEngine::set_frame_callback(TabId tab, std::optional<FrameCallback> callback) {
  auto found = tab_session(tab);
  if (!found.ok()) return {};
  std::unique_lock lock((*found)->mu);
  (*found)->frame_callback = std::move(callback);
  return {};
}

Status CdpEngine::set_encoded_frame_callback(TabId tab,
                                             std::optional<EncodedFrameCallback> callback) {
  auto found = tab_session(tab);
  if (!found.ok()) return {};
  std::unique_lock lock((*found)->mu);
  (*found)->encoded_frame_callback = std::move(callback);
  return {};
}

// --- Dialogs ---

std::optional<PendingDialog> CdpEngine::pending_dialog(TabId tab) {
  auto found = tab_session(tab);
  if (!found.ok()) return std::nullopt;
  let_dialog_come(**found);
  // A dialog that opened a moment ago may still sit in the client's queue.
  intake();
  std::shared_lock lock((*found)->mu);
  return (*found)->pending_dialog;
}

void CdpEngine::let_dialog_come(const TabSession& tab) {
  // Right after a click, a confirm its handler put off to the next frame or
  // task is not open yet: asked then, a caller would be told there is none
  // and meet it at its next step. The page gets a frame and a task first
  // (or 100 ms where it draws no frames), once per input; a dialog that
  // opens meanwhile ends the wait.
  if (!tab.dialog_unsettled.exchange(false, std::memory_order_acq_rel) ||
      tab.dialog_open.load(std::memory_order_acquire))
    return;
  static const std::string frame_and_task = unless_scripts_off(
      "new Promise(function(r){try{requestAnimationFrame(function(){setTimeout(r,0)})}"
      "catch(e){}setTimeout(r,100)}).then(function(){return 0})");
  (void)page_call_until_dialog(tab, "Runtime.evaluate",
                               Json{{"awaitPromise", true}, {"expression", frame_and_task}},
                               kShortEvalMs);
}

std::uint64_t CdpEngine::dialogs_opened(const TabSession& tab) {
  std::shared_lock lock(tab.mu);
  return tab.dialogs_opened;
}

void CdpEngine::forget_answered_dialog(TabSession& tab, std::uint64_t answering) {
  // A page that raises dialogs one after another may have opened the next
  // before this answer came back: that one is still open, and forgetting it
  // would let a navigation go to a tab under an open dialog.
  {
    std::unique_lock lock(tab.mu);
    if (tab.dialogs_opened != answering) return;
    tab.dialog_open.store(false, std::memory_order_release);
    tab.pending_dialog.reset();
  }
  tab.notifier->bump();
  notifier_->bump();
}

void CdpEngine::await_dialog_record(const TabSession& tab) {
  (void)await_on_tab(tab, std::chrono::steady_clock::now() + kDialogRecordWait, [&] {
    std::shared_lock lock(tab.mu);
    return tab.pending_dialog.has_value();
  });
}

Status CdpEngine::accept_dialog(TabId tab, const std::optional<std::string>& prompt_text) {
  auto found = tab_session(tab);
  if (!found.ok()) return std::move(found).error();
  Json params{{"accept", true}};
  if (prompt_text) {
    params["promptText"] = *prompt_text;
  } else {
    // Accepting a prompt as it stands answers its default text, as OK does
    // for a user; the browser takes a missing text for an empty one. A
    // dialog the page opens right after the one answered before (an alert,
    // then a prompt) may not be taken in yet: its record is awaited a moment.
    await_dialog_record(**found);
    std::shared_lock lock((*found)->mu);
    const auto& pending = (*found)->pending_dialog;
    if (pending && pending->kind == "prompt" && pending->default_prompt)
      params["promptText"] = *pending->default_prompt;
  }
  const std::uint64_t answering = dialogs_opened(**found);
  bool leaving = false;
  {
    std::shared_lock lock((*found)->mu);
    leaving = (*found)->pending_dialog && (*found)->pending_dialog->kind == "beforeunload";
  }
  // An accepted leave prompt lets the navigation it held go on: the answer is
  // done once the new document has committed, as a navigation's is, so that
  // the caller's next step (a read, a step back) is taken on that document.
  if (leaving) begin_navigation(**found);
  auto reply = tab_call(**found, "Page.handleJavaScriptDialog", std::move(params));
  if (!reply.ok()) {
    if (leaving) (*found)->navigating.store(false, std::memory_order_release);
    return std::move(reply).error();
  }
  forget_answered_dialog(**found, answering);
  if (leaving) {
    await_commit(**found, client_->timeout_ms(), /*committed_is_enough=*/false);
  } else {
    // The page goes on from where the dialog held it, and may raise the next
    // one at once (a loop of alerts): asked right after, it may not be in yet.
    (*found)->dialog_unsettled.store(true, std::memory_order_release);
  }
  return {};
}

Status CdpEngine::dismiss_dialog(TabId tab) {
  auto found = tab_session(tab);
  if (!found.ok()) return std::move(found).error();
  // As for asking: a dialog the last input's handler puts off may not be
  // open yet.
  let_dialog_come(**found);
  const std::uint64_t answering = dialogs_opened(**found);
  auto reply = tab_call(**found, "Page.handleJavaScriptDialog", Json{{"accept", false}});
  if (!reply.ok()) return std::move(reply).error();
  forget_answered_dialog(**found, answering);
  (*found)->dialog_unsettled.store(true, std::memory_order_release);
  return {};
}

}  // namespace quillet
