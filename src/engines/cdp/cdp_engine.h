// The DevTools engine: `CdpEngine` (name "chromium") drives a Chromium-family
// browser through one `CdpClient` and keeps one `TabSession` per page it drives.
//
// Every `Engine` operation runs on the caller's thread: it finds the tab's
// record (`tab_session`), sends DevTools commands into the tab's flattened
// session and blocks until the reply or the time-out. A tab the engine does not
// hold is reported as tab_not_found "tab TabId(n) not found" before any command
// is sent. Once the connection to the browser is lost, every operation that
// can fail answers navigation "browser connection lost (cdp reader closed)",
// also those that would answer from what the engine remembers (title, URL,
// snapshot), and every change wait is woken.
//
// Pages opened by a page: the browser reports every page target as it is
// created (target discovery, enabled at connect). One whose opener is one of
// the engine's tabs (or another such page) is noted as the intake takes the
// report, and becomes a tab of the engine (attached, prepared like any tab,
// in its opener's browser context) the next time the tab list is read, which
// every way to name a tab goes through; the active tab stays as it was. Such a
// tab leaves the list when the browser destroys its page (window.close()).
// Pages that other clients or their pages open are never adopted.
//
// Protocol events: the client's event hook wakes an intake thread of the
// engine as soon as an event arrives that the browser waits on or that changes
// how later commands behave; the thread takes the client's queue and handles
// those events at once (a JavaScript dialog is recorded as the tab's pending
// dialog, a paused request is recorded, or continued when it is not the
// caller's to settle, authentication challenges are answered, a main-frame
// navigation in progress is noted). Paused requests and challenges are
// answered earlier still, by the client's arrival handler on its dispatcher
// thread, whenever the locks they need are free at that moment. Every event then
// waits in the engine's inbox until `take_events` runs the pump on the
// caller's thread, which turns it into page events, so a host's event callback
// still runs on the thread of the kernel operation that collected the events.
// Screencast frames never wait there: the intake posts each, by its session,
// to the tab's stream worker, which acknowledges it (cdp_screencast.h).
// While a dialog is pending on a tab, commands that the page itself must answer
// (evaluation, input) fail at once with kind evaluate "javascript dialog is
// open" instead of waiting out their time-out; one already waiting when the
// dialog opens stops waiting then (the engine never answers a dialog itself).
//
// Locking: `tabs_mu_` (the tab map) may be held while one `TabSession::mu` is
// taken, never the other way round; `active_mu_`, `viewport_mu_`,
// `sessions_mu_`, `contexts_mu_`, `intake_mu_` and `intake_signal_mu_` are
// each taken alone (the client's queue lock is held while the hook takes
// `intake_signal_mu_`; the client's arrival handler only tries the locks it
// needs, and leaves the event to the intake when one is busy). No lock
// is held across a DevTools command, except that event callbacks run under
// their tab's write lock (a callback must not call the engine for that tab).
// `session_id`, `target_id` and `opened_by_page` never change after a record
// is built, so they are read without its lock. `adopt_mu_` is taken first of
// all by the adoption of opened pages, which takes `intake_mu_` only between
// its commands. `stream_control_mu_` is taken first of all and
// held across the commands of a stream's start or stop; `intake_mu_` may be
// held while `streams_mu_` is taken.
//
// Where the operations live:
//   cdp_engine.cpp   connect, the lookups, the change observer, downloads,
//                    viewport application and evaluation
//   cdp_page.cpp     the page reads and storage (evaluate, page_text ...
//                    storage_clear)
//   cdp_launch.cpp   discovery::launch_and_connect (cdp_launch.h)
//   cdp_events.cpp   the intake thread, the pump, push_event, take_events, the
//                    change waits, the callback setters and the dialogs
//   cdp_tabs.cpp     new_tab, close_tab, list_tabs, switch_tab, navigation,
//                    history, windows, browser contexts and the adoption of
//                    pages opened by a page
//   cdp_snapshot.cpp snapshot, refresh_snapshot, store_page_viewport,
//                    drop_snapshot (+ extract.js, the extraction page script)
//   cdp_actions.cpp  click, double_click, right_click, fill, type_text,
//                    select_option, set_checked, upload_files, insert_text and
//                    drag, locate_element and their steps (resolve_element,
//                    wait_actionable, actionable_point, drop_point,
//                    actionable_click, wait_focused) (+ locate.js,
//                    the live element lookup)
//   cdp_input.cpp    dispatch_input, pointer_position (+ deliver_input and
//                    mouse_params of cdp_input_delivery.h)
//   cdp_cookies.cpp  get_cookies, set_cookie, delete_cookies, fetch_cookies
//   cdp_network.cpp  block_urls, set_interception, set_basic_auth and the
//                    paused requests (+ the pure rules of cdp_network.h)
//   cdp_screencast.cpp  start_screencast, stop_screencast, the routing of
//                    frame events to their stream and the stream workers
//                    (ScreencastWorker, cdp_screencast.h)
//   cdp_emulation.cpp  set_viewport, view_handle, touch, geolocation and
//                    time-zone emulation
//   cdp_captures.cpp capture_rgba, capture_rgba_deferred, capture_view_frame,
//                    capture_encoded, print_pdf (+ their parameters and reply reading)
//   cdp_accessibility.cpp  accessibility_tree (+ the node reading)
//   *.js             the page scripts, declared in the generated page_scripts.h
//                    and filled by scripts::fill (engine/page_script.h)
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cdp/client.h"
#include "cdp/launcher.h"
#include "config/config.h"
#include "engine/change_notifier.h"
#include "engine/engine.h"

namespace quillet {

// The running frame stream of one tab; defined with the screencast.
struct ScreencastWorker;
// How an input command was delivered (cdp_input_delivery.h).
enum class InputDelivery;

// False for pages that are not the user's: an empty URL, an extension scheme
// ("...-extension:"), the chrome, chrome-untrusted, devtools and edge schemes,
// and every "about:" URL. Byte-wise and case-sensitive.
bool is_user_page_url(std::string_view url);
// A page with nothing loaded yet: the empty URL, "about:blank" and
// "about:blank#blocked", what a new page shows before its first document.
bool is_blank_page_url(std::string_view url);
// True only when the pages at `from` and `to` are surely of different sites
// (http or https addresses whose hosts cannot share a registrable domain), so
// that the browser puts `to` in a renderer of its own. Errs towards false: any
// other scheme, an IPv6 or non-canonical IPv4 host, or two names sharing their
// last two labels (a public suffix such as co.uk is not known) may be one site.
bool on_another_site(std::string_view from, std::string_view to);
// The page expression `wait`, whose promise settles once the page has had a
// frame or a task, made to answer 0 at once in a document whose scripts are
// off (scripts_off.js): the browser calls back nothing there, so the promise
// would never settle, and there is no script of the page to wait for.
std::string unless_scripts_off(std::string_view wait);

// One tab the engine drives. Shared between the engine's tab map and whoever
// looked it up: a holder may keep reading it after the tab was closed.
struct TabSession {
  TabSession(std::string session, std::string target)
      : session_id(std::move(session)), target_id(std::move(target)) {}
  ~TabSession();
  TabSession(const TabSession&) = delete;
  TabSession& operator=(const TabSession&) = delete;

  // DevTools session of every command of this tab; empty in page-level mode
  // (commands then carry no session id). Never changes.
  const std::string session_id;
  // DevTools target (also the id of the page's main frame); empty in
  // page-level mode. Never changes.
  const std::string target_id;
  // The page was opened by one of the engine's tabs (a popup, a link with a
  // target) and adopted, rather than opened or found at connect by the engine.
  // Set before the record is shared; never changes.
  bool opened_by_page = false;

  // Guards every field below except the atomics and the notifier pointer.
  mutable std::shared_mutex mu;

  std::string url;    // as last known: adoption, navigate, main-frame commit, snapshot
  std::string title;  // as last known: adoption, snapshot
  std::optional<std::string> browser_context_id;
  std::optional<ViewHandle> view_handle;  // this engine never sets one
  Viewport viewport{1280, 800, 1.0};

  // The last extraction and its cache.
  std::vector<SnapshotElement> elements;
  std::vector<SnapshotFrame> frames;
  SnapshotMeta meta;
  std::optional<Snapshot> snapshot;
  // Advanced by every successful extraction, so that a caller can tell whether
  // the elements it resolved against were replaced meanwhile.
  std::uint64_t snapshot_generation = 0;
  // `documents_begun` when `elements` were read: a skipped refresh answers
  // them only while the page is still that document.
  std::uint64_t elements_document = 0;
  // Set when an extraction was given up (a busy page): it may still run in
  // the page later and give the letters to other elements than the caller
  // was shown. Cleared by the next extraction answered.
  std::atomic<bool> letters_in_doubt{false};
  // Main-frame navigations to a new document begun so far (counted by the
  // intake as they start), and that count when the page was last seen holding
  // the extraction function: the function travels with an extraction only
  // when the two differ.
  std::atomic<std::uint64_t> documents_begun{0};
  std::uint64_t extractor_seen_at = ~std::uint64_t{0};
  // Main-frame commits taken in by the intake so far, and that count when
  // `navigate` last handed the browser a navigation to a new document: until
  // the count moves on, the address asked for is not what the tab shows.
  std::atomic<std::uint64_t> documents_committed{0};
  std::optional<std::uint64_t> committed_before_navigate;
  // Main-frame moves within the document (Page.navigatedWithinDocument) taken
  // in by the intake so far, and the address of the last (under `mu`): a
  // history step that moves it on to its entry's address stayed in its
  // document. And the main-frame navigations to another document started so
  // far (Page.frameStartedNavigating), which documents_begun does not tell
  // apart from a same-document navigation the page intercepted (it loads).
  std::atomic<std::uint64_t> moves_within_document{0};
  std::string moved_within_to;
  std::atomic<std::uint64_t> documents_requested{0};

  // Page events not yet taken, at most kMaxEvents, oldest first.
  std::deque<PageEvent> events;
  std::optional<PendingDialog> pending_dialog;
  // The file input whose chooser the page opened while choosers were
  // intercepted (Page.fileChooserOpened, its "backendNodeId").
  std::optional<std::int64_t> file_chooser_node;
  // Whether that chooser takes one file only (its input has no `multiple`).
  bool file_chooser_single = false;
  // Mirrors pending_dialog.has_value(), readable without the lock.
  std::atomic<bool> dialog_open{false};
  // Ends the wait of a command that leaves the page (leave_call): set when a
  // dialog opens, and when the caller's interception holds a document's
  // request, which the browser then waits on instead of answering.
  mutable std::atomic<bool> leave_held{false};
  // A document's request held by the caller's interception, since leave_held
  // was last cleared.
  mutable std::atomic<bool> document_held{false};
  // The page's renderer ended (crashed, killed, out of memory) and no
  // document has committed since: the page answers nothing until a
  // navigation or reload gives it a new one. How it ended, in the browser's
  // word, is `crash_status` (under `mu`).
  std::atomic<bool> crashed{false};
  std::string crash_status;
  // Dialogs recorded so far, so that an answer clears only the dialog it
  // answered.
  std::uint64_t dialogs_opened = 0;
  // Paused-request records, at most kMaxPausedRequests, oldest first.
  std::vector<Json> paused_requests;
  std::optional<std::pair<std::string, std::string>> basic_auth;  // user, password
  // The site the credentials went to first (the challenge's origin): a
  // login asked for by any other is cancelled, not answered with them.
  std::optional<std::string> basic_auth_origin;
  // The time zone set on the tab by set_timezone; empty for the browser's own.
  std::string timezone;
  // The page's requests the browser has started and not yet finished or
  // failed, by request id (a redirect keeps its id): at most
  // kMaxTrackedRequests, forgotten all at once beyond that. Each with its
  // address, whether it was answered, and when it last started, was answered
  // or received data; `network_last` also counts the ends.
  struct Flight {
    std::string url;
    bool answered = false;
    std::chrono::steady_clock::time_point last;
    // A form a frame sent (its document's request, sent with POST): counted
    // until answered, for at most kFrameFormCap, as the browser may report
    // its end only to the frame's own process.
    bool frame_form = false;
  };
  std::unordered_map<std::string, Flight> requests_in_flight;
  // Whether the main frame's document request under way was sent with POST
  // (its last hop: a form answered by a redirect is fetched again with GET),
  // and whether the document committed last was: reloading it sends the
  // form again. Under `mu`.
  bool document_request_posted = false;
  bool document_posted = false;
  std::chrono::steady_clock::time_point network_last{};
  // The tab's request rules, kept here because the browser cannot report
  // them: the blocked URL patterns, and the interception patterns (none while
  // interception is off). `network_generation` advances with every change of
  // these or of `basic_auth`, so a caller can tell whether the rules it sent
  // are still the latest.
  std::vector<std::string> blocked_urls;
  std::optional<std::vector<std::string>> intercept_patterns;
  std::uint64_t network_generation = 0;
  // Mouse buttons held down by raw input (the protocol's "buttons" bits:
  // left 1, right 2, middle 4), so that a move between a press and its
  // release carries them (a drag).
  std::uint32_t held_mouse_buttons = 0;
  // Where the last mouse input went (pointer_position): a hover moves on from
  // there, so that the page sees the pointer leave what it was over at its
  // edge. Mutable: every mouse input sets it, through a const session.
  mutable std::optional<std::pair<double, double>> pointer_at;
  // The tab made from a launched browser's spare page starts with the blank
  // page the browser was started on in its history, an entry the caller never
  // asked for. The first main-frame commit of a page of the caller's asks the
  // browser to drop it (Page.resetNavigationHistory; kResetSent); the entry
  // counts as gone (kNone) only once a history read no longer begins with it,
  // since that request can fail while the page changes its process.
  enum class StartEntry : std::uint8_t { kNone, kHeld, kResetSent };
  std::atomic<StartEntry> blank_start_entry{StartEntry::kNone};
  // Keys held down by raw key events (their key names), in the order they
  // went down: a press of one of them only types, and the modifier keys
  // among them apply to every key event meanwhile.
  std::vector<std::string> held_keys;

  // A navigation of the main frame has started and its new document is not
  // parsed yet (no DOMContentLoaded) and has not stopped loading (set and
  // cleared as the events arrive). While it is set, evaluation waits instead
  // of answering from the old document or from a new one still empty.
  mutable std::atomic<bool> navigating{false};
  // A navigation of the main frame has started and nothing has committed or
  // stopped loading since, as the events tell (nothing but they clear it):
  // its request is still with the server. The browser holds back what is
  // asked of the page meanwhile.
  std::atomic<bool> awaiting_server{false};
  // Input ended a gesture, and the page's tasks queued after it have not been
  // run through since: a navigation a handler put off to a later task (a
  // timer, a posted message) may not have started yet. The next wait for a
  // load state lets those tasks run first.
  mutable std::atomic<bool> input_tasks_pending{false};
  // Input ended a gesture and no extraction has run since: the next one lets
  // the page draw two frames before it reads the page (settle.js).
  mutable std::atomic<bool> input_unsettled{false};
  // Input ended a gesture and nobody has asked for the tab's dialog since: a
  // handler may open one a task or a frame later (a confirm that a library
  // puts off to the next frame), which the next ask lets come first.
  mutable std::atomic<bool> dialog_unsettled{false};
  // Set by input after which a page commonly moves the focus by script a
  // frame or two later (a click that opens a menu, a named key such as
  // ArrowDown or Enter): the next key waits for two frames first, or it
  // would reach the old focus. Characters typed in a row set nothing.
  mutable std::atomic<bool> focus_unsettled{false};
  // How far the main frame's document has got, as its events tell: back to
  // `kUnknown` when a navigation to a new document begins (or one the events
  // cannot follow, such as a restore from the back-forward cache, commits),
  // then forward only in order: the commit, DOMContentLoaded, the load event.
  // An event of a document that is being replaced therefore moves nothing.
  enum class LoadPhase : std::uint8_t { kUnknown, kCommitted, kParsed, kLoaded };
  mutable std::atomic<LoadPhase> load_phase{LoadPhase::kUnknown};
  // When the main frame's last document committed (steady clock, in
  // nanoseconds since its epoch): how long it has been parsing.
  mutable std::atomic<std::int64_t> committed_at_ns{0};
  // Whether the markup of the document counted `markup_read_of` in
  // documents_committed was all parsed when its parse had run long, or its
  // parser waited for a script (`markup_held`, asked again while it does,
  // at most every kHeldParserAskMs from `markup_asked_ns`).
  mutable std::atomic<std::uint64_t> markup_read_of{~std::uint64_t{0}};
  mutable std::atomic<bool> markup_all_parsed{false};
  mutable std::atomic<bool> markup_held{false};
  mutable std::atomic<std::int64_t> markup_asked_ns{0};
  // The URL the main frame is navigating to, kept by the pump for the
  // navigation_started event; `committed_url` is the URL of the last
  // main-frame commit, for navigation_completed.
  std::string nav_url;
  std::string committed_url;

  // The running frame stream (cdp_screencast.h); its `options` serve a restart.
  std::shared_ptr<ScreencastWorker> screencast;
  // Advanced for every frame handed out, by a stream or a single capture.
  std::uint64_t frame_seq = 0;

  const ChangeNotifierPtr notifier = std::make_shared<ChangeNotifier>();
  std::optional<EventCallback> event_callback;
  std::optional<FrameCallback> frame_callback;
  std::optional<EncodedFrameCallback> encoded_frame_callback;

  static constexpr std::size_t kMaxEvents = 1024;
  static constexpr std::size_t kMaxPausedRequests = 256;
};

using TabSessionPtr = std::shared_ptr<TabSession>;

class CdpEngine final : public Engine {
 public:
  // Connects the client to `ws_url` with `client_timeout_ms` as its default
  // time-out, adopts the browser's open user pages (or, when the endpoint
  // refuses Target.getTargets, the page behind it) and chooses the active tab
  // from cdp_target_id / cdp_target_url_contains. Reads `config` only during
  // the call. Owns `launched` and ends that browser when destroyed. The
  // client's connection error is answered unchanged.
  static Result<std::unique_ptr<CdpEngine>> connect(
      const std::string& ws_url, const Config& config, std::uint64_t client_timeout_ms,
      std::unique_ptr<ChromiumProcess> launched = nullptr);

  ~CdpEngine() override;
  CdpEngine(const CdpEngine&) = delete;
  CdpEngine& operator=(const CdpEngine&) = delete;

  // Allows downloads into default_download_path (or "downloads") when
  // accept_downloads is set, in `browser_context` (the default one when none).
  // Otherwise a browser this engine launched is told to refuse them, and one
  // the host attached is left as it is. Failures are dropped.
  void set_download_behavior(const std::optional<std::string>& browser_context = std::nullopt);
  // Publishes a page event to a tab: its callback (under the tab's write
  // lock), its queue (the oldest dropped beyond 1024), then the tab's and the
  // engine's notifiers. A tab the engine does not hold drops the event.
  void push_event(TabId tab, PageEvent event);

  // --- Engine operations, in the interface's order ---

  std::string_view name() const override;
  std::optional<std::string> devtools_page_url(TabId tab) override;
  std::optional<std::string> devtools_endpoint() override;

  Result<TabId> new_tab(const std::string& url, const TabOptions& options) override;
  Status close_tab(TabId tab) override;
  std::vector<TabInfo> list_tabs() override;
  Status switch_tab(TabId tab) override;
  std::optional<TabId> active_tab() override;
  Result<TabId> new_window(const std::string& url, const TabOptions& options) override;

  Status navigate(TabId tab, const std::string& url) override;
  Status go_back(TabId tab) override;
  Status go_forward(TabId tab) override;
  Status reload(TabId tab) override;
  Status stop_loading(TabId tab) override;

  Result<Snapshot> snapshot(TabId tab) override;
  Result<std::string> page_text(TabId tab) override;
  Result<std::string> page_html(TabId tab) override;
  Result<std::vector<Link>> extract_links(TabId tab) override;
  Result<std::vector<Image>> extract_images(TabId tab) override;
  Result<std::vector<std::vector<std::string>>> extract_table(TabId tab) override;
  Result<Json> evaluate_xpath(TabId tab, const std::string& expression) override;

  Status click(TabId tab, const ElementRef& target) override;
  Status fill(TabId tab, const ElementRef& target, const std::string& value) override;
  Status select_option(TabId tab, const ElementRef& target, const std::string& value) override;
  Status set_checked(TabId tab, const ElementRef& target, bool checked) override;
  Status upload_files(TabId tab, const ElementRef& target,
                      const std::vector<std::string>& paths) override;
  Status inject_css(TabId tab, const std::string& css) override;

  Status dispatch_input(TabId tab, const InputEvent& event) override;
  std::optional<std::pair<double, double>> pointer_position(TabId tab) override;
  Result<Json> evaluate(TabId tab, const std::string& expression) override;

  Status set_viewport(TabId tab, const Viewport& viewport) override;
  Result<RgbaImage> capture_rgba(TabId tab) override;
  std::optional<ViewHandle> view_handle(TabId tab) override;
  Result<ViewFrame> capture_view_frame(TabId tab) override;
  Status set_touch_emulation(TabId tab, bool enabled) override;
  Status set_geolocation(TabId tab, double latitude, double longitude, double accuracy) override;
  Status set_timezone(TabId tab, const std::string& timezone_id) override;
  Result<EncodedImage> capture_encoded(TabId tab, const std::string& format) override;

  Result<std::string> title(TabId tab) override;
  Result<std::string> url(TabId tab) override;
  Result<std::pair<std::string, std::string>> url_and_title(TabId tab) override;
  std::string ready_state(TabId tab) override;
  NetworkActivity network_activity(TabId tab) override;
  Status drag(TabId tab, const ElementRef& from, const ElementRef& to) override;

  Result<std::vector<Cookie>> get_cookies(TabId tab,
                                          const std::optional<std::string>& domain) override;
  Status set_cookie(TabId tab, const Cookie& cookie) override;
  Status delete_cookies(TabId tab, const std::optional<std::string>& domain,
                        const std::optional<std::string>& name) override;
  Result<std::optional<std::string>> storage_get(TabId tab, const std::string& key) override;
  Status storage_set(TabId tab, const std::string& key, const std::string& value) override;
  Result<std::unordered_map<std::string, std::string>> storage_all(TabId tab) override;
  Status storage_clear(TabId tab) override;

  Status block_urls(TabId tab, const std::vector<std::string>& patterns, bool enabled) override;
  Status set_interception(TabId tab, const std::vector<std::string>& patterns,
                          bool enabled) override;
  Status set_basic_auth(TabId tab, const std::string& user, const std::string& password) override;

  std::vector<PageEvent> take_events(TabId tab) override;
  std::uint64_t tab_change_seq(TabId tab) override;
  std::pair<std::uint64_t, bool> wait_tab_change(TabId tab, std::uint64_t seen,
                                                 std::chrono::milliseconds timeout) override;
  std::uint64_t engine_change_seq() override;
  std::pair<std::uint64_t, bool> wait_engine_change(std::uint64_t seen,
                                                    std::chrono::milliseconds timeout) override;

  Status set_event_callback(TabId tab, std::optional<EventCallback> callback) override;
  Status set_frame_callback(TabId tab, std::optional<FrameCallback> callback) override;
  Status set_encoded_frame_callback(TabId tab,
                                    std::optional<EncodedFrameCallback> callback) override;

  std::optional<PendingDialog> pending_dialog(TabId tab) override;
  Status accept_dialog(TabId tab, const std::optional<std::string>& prompt_text) override;
  Status dismiss_dialog(TabId tab) override;

  Status double_click(TabId tab, const ElementRef& target) override;
  Status right_click(TabId tab, const ElementRef& target) override;
  Status type_text(TabId tab, const ElementRef& target, const std::string& text,
                   bool clear) override;
  Status insert_text(TabId tab, const std::string& text) override;

  Status start_screencast(TabId tab, const FrameStreamOptions& options) override;
  Status stop_screencast(TabId tab) override;
  Result<std::vector<std::uint8_t>> print_pdf(TabId tab) override;
  Result<std::vector<HistoryEntry>> history(TabId tab) override;
  Result<Json> accessibility_tree(TabId tab) override;

  Result<ContextId> create_browser_context() override;
  Status dispose_browser_context(ContextId context) override;
  Result<TabId> new_tab_in_context(const std::string& url, const TabOptions& options,
                                   ContextId context) override;
  std::optional<std::string> browser_context_devtools_id(ContextId context) override;
  Result<ContextId> adopt_browser_context(const std::string& browser_context_id) override;

  std::vector<Json> pending_requests(TabId tab) override;
  Status fulfill_request(TabId tab, const std::string& request_id, std::uint16_t status,
                         const std::optional<std::vector<std::uint8_t>>& body,
                         const std::optional<Json>& headers) override;
  Status continue_request(TabId tab, const std::string& request_id) override;
  Status modify_response(TabId tab, const std::string& request_id, std::uint16_t status,
                         const std::optional<std::vector<std::uint8_t>>& body,
                         const std::optional<Json>& headers) override;
  Status abort_request(TabId tab, const std::string& request_id) override;

  // A css, xpath or text reference looked up in the live page (locate.js);
  // the element found carries its letter, or the spare letter '*' when it
  // has none, for the element actions that follow.
  Result<SnapshotElement> locate_element(TabId tab, const ElementRef& target) override;

  // As capture_rgba; the PNG is decoded by `write`, straight into the
  // caller's memory.
  Result<DeferredRgba> capture_rgba_deferred(TabId tab) override;

  // Navigation "browser connection lost (cdp reader closed)" once the
  // connection to the browser is gone, else none.
  std::optional<EngineError> connection_error() override;
  // "javascript dialog is open; ..." while a dialog waits on the tab, "the
  // page crashed ..." once its renderer ended; none for a tab it does not hold.
  std::optional<EngineError> page_unreadable(TabId tab) override;

  // The deadline of element actions: the configured value, at least 1000 ms.
  std::uint64_t actionability_timeout_ms() const { return actionability_timeout_ms_; }

 private:
  CdpEngine(std::string ws_url, const Config& config, std::unique_ptr<CdpClient> client,
            std::unique_ptr<ChromiumProcess> launched);

  // Per-call time-outs of Runtime.evaluate and Page.navigate (milliseconds).
  static constexpr std::uint64_t kShortEvalMs = 700;
  // How long a committed document is given to parse before it is read as it
  // stands: a page whose markup streams on (a server that holds the
  // connection) reaches its DOMContentLoaded late or never. As the
  // navigation's own read of the page's title (parsed_identity.js).
  static constexpr std::uint64_t kParseWaitMs = 500;
  // How long a document whose markup is all parsed is given for the scripts
  // that hold its DOMContentLoaded (deferred and module scripts: an app's
  // bundle still loading), before it is read as it stands.
  // A document whose parser waits for a script of its markup (a slow one in
  // its head) is given as long: the page is not drawn yet.
  static constexpr std::uint64_t kDeferredScriptsWaitMs = 5000;
  static constexpr std::uint64_t kHeldParserAskMs = 100;
  // How long a click is given to open a file chooser (its handler may first
  // wait on something of its own).
  static constexpr std::uint64_t kFileChooserWaitMs = 1000;
  // How long a page being left is given to answer, before its script is ended
  // and again after: a busy renderer on a loaded machine can take longer than
  // a read is given, and taking it for one that never yields would refuse a
  // navigation that would have gone through.
  static constexpr std::uint64_t kLeaveProbeMs = 2000;
  // How long a navigation, history step or reload first lets one the page
  // started (a form a click submitted) commit: started over it, the two race,
  // and the page's may land after the caller's was answered.
  static constexpr std::uint64_t kPageNavigationCommitMs = 1500;
  static constexpr std::uint64_t kVisibilityProbeMs = 1500;
  static constexpr std::uint64_t kGeometryProbeMs = 2000;
  // How long the element a letter named may be missing from its page before
  // an action counts it as gone: only a snapshot gives letters, so waiting
  // longer brings back no element the page removed or replaced (a list that
  // drew its rows anew, a toast that left). The while covers a page that
  // takes a node out and puts it back a task or a frame later.
  static constexpr std::uint64_t kElementGoneMs = 300;
  // More requests in flight than a page holds open: ids whose end was never
  // reported are not kept for ever.
  static constexpr std::size_t kMaxTrackedRequests = 4096;
  // How long an answered request's body may be still before the request no
  // longer counts as under way: the browser reports no end for a body the
  // page never reads.
  static constexpr std::chrono::milliseconds kBodyStillMs{500};
  static constexpr std::chrono::milliseconds kFrameFormCap{15000};
  // How long the page waits for a wheel it was told of before it counts it
  // as one that went elsewhere (a frame of another site), and how long the
  // engine waits for the page's word that the wheel's scroll is in place.
  static constexpr std::uint64_t kWheelUnseenMs = 300;
  static constexpr std::uint64_t kWheelLandsMs = 1000;
  // Frames after a wheel that scrolled nothing before its input counts done.
  static constexpr int kWheelStillFrames = 4;
  // The moves a swipe takes from one of its points to the next.
  static constexpr int kSwipeSteps = 5;
  // The time between the events of a swipe, as the browser is told it.
  static constexpr double kSwipeStepSeconds = 1.0 / 60;
  // The longest a flick is followed before a touch gesture counts as done.
  static constexpr std::uint64_t kFlickMostMs = 1000;
  static constexpr std::uint64_t kWindowNavigateMs = 800;
  // The frames a drag rests on its target before the release.
  static constexpr int kDragRestFrames = 6;
  // The least move of the pointer (CSS px) after which a drop target that
  // went along with it counts as carried by the drag.
  static constexpr double kCarriedLeastMove = 3.0;
  // The longest a drag waits after its release for the page to take the
  // drop (a list's drop animation, then its handler; a timer its release
  // handlers set).
  static constexpr std::chrono::milliseconds kDropSettleMost{1000};
  static constexpr std::uint64_t kRenavigateMs = 5000;

  // --- Lookups (cdp_engine.cpp) ---

  // Once the connection is lost this fails for every tab with the lost
  // connection's error: nothing a record holds is current any more.
  Result<TabSessionPtr> tab_session(TabId tab) const;
  // The record of a tab the engine holds, whatever the connection's state
  // (for the change waits, which must go on blocking); null when none.
  TabSessionPtr held_tab(TabId tab) const;
  // Wakes every change wait at once when the connection is lost (the
  // client's loss hook, on its dispatcher thread).
  void wake_on_connection_loss();
  Result<std::string> session_id(TabId tab) const;
  std::optional<TabId> find_tab_by_target(const std::string& target_id) const;
  std::optional<TabId> tab_for_session(const std::string& session_id) const;
  static TabInfo tab_info(TabId id, const TabSession& session);
  static bool tab_in_context(const std::string& browser_context_id, const TabSession& session);

  // --- Commands ---

  // The session id as the client takes it: none for the empty text.
  static std::optional<std::string> session_of(const TabSession& tab);
  // A command the tab's session answers on its own (enables, dialogs, history).
  Result<Json> tab_call(const TabSession& tab, const std::string& method, Json params);
  Result<Json> tab_call(const TabSession& tab, const std::string& method, Json params,
                        std::uint64_t timeout_ms);
  // A command the page's main thread must answer (evaluation, input): fails
  // with evaluate "javascript dialog is open; accept or dismiss it first"
  // while a dialog is pending on the tab, since the page answers nothing until
  // it is closed. A dialog that opens while it waits does not end the wait.
  Result<Json> page_call(const TabSession& tab, const std::string& method, Json params,
                         std::uint64_t timeout_ms);
  // The same for a command that may itself open a dialog, or be overtaken by
  // one (the browser then holds its reply back until the dialog is closed):
  // answers the reply, or none as soon as a dialog opens before the reply
  // came. For input whose handler calls alert() none means the input was
  // delivered; evaluation turns it into the error above. The dialog is the
  // tab's pending dialog then, left open for the dialog operations. A dialog
  // already pending before the command fails it as in page_call.
  Result<std::optional<Json>> page_call_until_dialog(const TabSession& tab,
                                                     const std::string& method, Json params,
                                                     std::uint64_t timeout_ms);
  // A browser-level command (no session id).
  Result<Json> browser_call(const std::string& method, Json params);
  // One input command (cdp_input.cpp): delivered once the browser answers, or
  // once a dialog opened in answer to it (deliver_input of
  // cdp_input_delivery.h, with the client's default time-out).
  Result<InputDelivery> deliver_page_input(const TabSession& tab, const std::string& method,
                                           const Json& params);
  // After input that may start a navigation (a release, a keystroke, a
  // lifted finger): one round trip to the page, so that a navigation the
  // input's handlers started has been reported before the action returns.
  // Without it a wait right after the action could still take the old,
  // loaded document for the new one. Never fails: a page that does not
  // answer within kPageAnswerProbeMs is left to itself. The page is asked
  // `expression`, whose value is answered (none when the page answered
  // nothing or opened a dialog).
  std::optional<Json> settle_after_input(const TabSession& tab, std::string_view expression = "0");
  // Has the page watch for the next wheel; window.__zqWheelLanded() then
  // answers a promise that settles once the frame after it is drawn, or once
  // kWheelUnseenMs have passed since that call without a wheel; answers
  // whether the page took the watch.
  bool watch_next_wheel(const TabSession& session);
  // Before an Enter: whether the element with the focus belongs to a form
  // the browser checks before sending it; its note of a stopped form
  // (invalid_note.js) is cleared then. False when the page does not answer.
  bool watches_form_before_enter(const TabSession& tab);
  // After a press that sent a form the browser checks: "the field '<name>':
  // <its message>" when the browser's checks stopped the form, else none.
  std::optional<std::string> stopped_form(const TabSession& tab);
  // Lets the tasks the page queued before now run, and takes in the events
  // they sent: a posted message runs after the tasks queued before it at the
  // same priority. After input the page renders a frame first, so this costs
  // up to a frame. Never fails, as settle_after_input.
  void run_queued_tasks(const TabSession& tab);
  // Runtime.evaluate with `params` (by value), waiting at most
  // kPageAnswerProbeMs, then the intake: the two above differ only in what
  // the page is asked. The value evaluated, where the page answered one.
  std::optional<Json> page_round_trip(const TabSession& tab, Json params);
  // dispatch_input's commands for one event, without the settling.
  Status dispatch_input_to(TabSession& session, const InputEvent& event);
  // Closes, by Escape, the picker of another field that an element action
  // answered open ({picker: true}): it would take the keys or text next.
  Status close_open_picker(TabSession& session, const Json& acted);
  // Types `text` over the page's selection through the browser's text
  // insertion; no text deletes it with a Backspace. Answers whether a
  // JavaScript dialog opened meanwhile (a handler of the page's raised it).
  Result<bool> replace_selection(TabSession& session, const std::string& text);
  // Before text replaces the contents of an editable region the action just
  // focused: selects them again once the editor has put its own caret back,
  // and where it puts it back once more, presses Control+A as a user would.
  Status select_again(TabSession& session, TabId tab);
  // Presses Control+A, the select-all key, where the focus is.
  Status select_all_keys(TabSession& session);
  // A date given as yyyy-mm-dd, as the digits a date field of the page's
  // locale takes in the order it shows its parts; nothing for other text.
  std::optional<std::string> date_in_shown_order(TabId tab, const std::string& text);
  // Runs an element action script. One whose handler opened a JavaScript
  // dialog is answered {"dialog": true}, the dialog pending.
  Result<Json> run_action(TabId tab, const TabSession& session, const std::string& script);

  // --- Evaluation (cdp_engine.cpp) ---

  // Runtime.evaluate {awaitPromise, expression, returnByValue, userGesture}
  // in the tab's session; a script exception comes back as {"error": text},
  // the text saying what was thrown (event::exception_description).
  // Fails with evaluate "no result from Runtime.evaluate" for a reply without
  // a result, or with the client's error.
  Result<Json> eval_on(const TabSession& tab, const std::string& expression,
                       std::uint64_t timeout_ms);
  // Brings `tab` forward in the browser when it is the active tab and a page
  // a tab opened may have taken the front since (front_taken_).
  void bring_active_forward(const TabSession& tab);
  // eval_on without its wait for a navigation under way (await_commit).
  Result<Json> eval_now(const TabSession& tab, const std::string& expression,
                        std::uint64_t timeout_ms);
  // eval_on with the client's default time-out / with 700 ms.
  Result<Json> eval_value(TabId tab, const std::string& expression);
  Result<Json> eval_string(TabId tab, const std::string& expression);
  // The text result of a fixed script, or the empty text for any other result.
  Result<std::string> eval_text(TabId tab, const std::string& expression);

  // --- Adoption helpers (cdp_engine.cpp) ---

  // Page, Runtime, DOM and Network enables in the session; errors ignored.
  void enable_domains(const TabSession& tab);
  // The commands that set up a new session: the enables, the observer and,
  // when one is remembered, the viewport.
  std::vector<CdpClient::Command> session_setup(const TabSession& tab,
                                                const std::optional<Viewport>& viewport);
  // The setup sent together: one round trip for what would be eight one
  // after another. Errors ignored. The wait ends when the page opens a
  // dialog: a page held by one answers none of them until the dialog
  // closes, and the browser then works through them all the same.
  void prepare_session(const TabSession& tab, const std::optional<Viewport>& viewport);
  // Registers the record (insert_tab), then prepares its session. In this
  // order, a dialog the page raises while it loads reaches the record as the
  // session's events come on, and neither the preparation nor what the
  // opening does next waits for an answer the page cannot give.
  void register_and_prepare(TabId id, const TabSessionPtr& session,
                            const std::optional<Viewport>& viewport);
  // The command that turns the tab's touch emulation on or off.
  CdpClient::Command touch_command(const TabSession& tab, bool enabled) const;
  // The viewport's two emulation commands, in the order the browser takes them.
  std::vector<CdpClient::Command> viewport_commands(const TabSession& tab,
                                                    const Viewport& viewport) const;
  std::optional<Viewport> remembered_viewport() const;
  // The blank page a browser this engine launched opened at its start, once:
  // the first plain tab takes it over instead of creating a page, whose new
  // renderer would take far longer to start. None once taken, and for a
  // browser the engine did not launch.
  std::optional<std::string> take_spare_page();
  // Registers a built record under `id` in sessions_ and tabs_.
  void insert_tab(TabId id, const TabSessionPtr& session);

  // --- Event intake and pump (cdp_events.cpp) ---

  // The events the intake path handles on arrival.
  static bool handled_on_arrival(std::string_view method);
  // The events the pump turns into page events or tab state; only these wait
  // in the inbox.
  static bool pumped(std::string_view method);
  // The client's event hook (dispatcher thread, queue lock held): wakes the
  // intake thread for the events it handles and those the pump uses.
  void on_event_arrival(const CdpEvent& event);
  // The client's arrival handler (dispatcher thread): answers a paused
  // request or an authentication challenge right there, so that the browser
  // gets its answer without a hand-off to the intake thread. Waits for no
  // lock: when one is held elsewhere the event is left to the intake.
  // Answers whether it took the event.
  bool answer_on_arrival(const CdpEvent& event);
  // The tab an event is routed to, looked up without waiting for a lock:
  // none when a lock was held elsewhere, null when no tab holds the event.
  std::optional<TabSessionPtr> try_route_tab(const CdpEvent& event) const;
  // Body of the intake thread.
  void intake_loop();
  // Takes the client's queued events into the inbox, handling those the
  // browser waits on at once; only what the pump uses is kept there, and the
  // inbox stays within kMaxInbox events and kMaxInboxBytes. Returns whether
  // any event came.
  bool intake();
  // Handles the waiting side of one event on the intake path; answers a
  // command to send after the intake lock is released (authentication), or none.
  struct DeferredCall {
    std::optional<std::string> session;
    std::string method;
    Json params;
  };
  std::optional<DeferredCall> handle_on_arrival(const CdpEvent& event);
  // Notes, under `intake_mu_`, what a target discovery event tells: a page
  // opened by a page, its changed address, or its end.
  void note_target_event(const CdpEvent& event);
  // Makes the pages noted as opened by the engine's tabs tabs of their own,
  // after removing the tabs whose pages are gone. Called before the tab list
  // is read; serialised by `adopt_mu_`.
  void adopt_opened_pages();
  // Takes the tabs whose pages the browser destroyed out of the engine.
  void remove_closed_pages();
  // Moves every event of the inbox into tab state and page events.
  void pump_events();
  void pump_one(const CdpEvent& event);
  // Routes an event to a tab: by session id, else the active tab.
  std::optional<TabId> route(const CdpEvent& event) const;
  // Before evaluating: while a main-frame navigation of the tab is under way
  // (`navigating`), waits (at most `timeout_ms`) for the new document to be
  // parsed, or to have been parsing for kParseWaitMs (only to commit when
  // `committed_is_enough`), or for a dialog to open.
  void await_commit(const TabSession& tab, std::uint64_t timeout_ms,
                    bool committed_is_enough = false);
  // Whether the committed document's parser has read all of its markup, or
  // waits for a script of it, asked of the page once per document (again
  // while it waits).
  bool markup_parsed(const TabSession& tab);
  // Appends to a tab's queue and bumps both notifiers, without the callback.
  void queue_event_quietly(TabSession& tab, PageEvent event);
  void set_pending_dialog(TabSession& tab, std::optional<PendingDialog> dialog);
  // Marks the tab's page as crashed (`status` as the browser reports it, or
  // empty) and wakes whatever waits on it.
  void note_crash(TabSession& tab, const std::string& status);
  // The failure of any command the crashed page was to answer.
  static EngineError page_crashed(const TabSession& tab);
  // The failure of a letter used on `tab` while the caller's letters are
  // those of another tab whose page has closed itself; success otherwise.
  Status refuse_letters_of_closed_tab(TabId tab) const;
  // Notes that the caller now holds the letters of `tab`'s snapshot.
  void note_lettered(TabId tab);
  // Lets a dialog that the last input's handler put off to the next frame or
  // task open first, once per input (dialog_unsettled).
  void let_dialog_come(const TabSession& tab);
  // Waits a moment (kDialogRecordWait) until the tab has a dialog on record.
  void await_dialog_record(const TabSession& tab);
  // refuse_under_dialog, and the failure of page_crashed for a crashed page:
  // for commands the page itself must answer (captures).
  Status refuse_unavailable_page(const TabSession& tab);
  // Whether the page answers nothing until the caller acts (a dialog open on
  // it, its renderer gone): a look that failed then is not worth repeating.
  static bool page_stopped(const TabSession& tab);
  // Kind tab_not_found, "tab N closed while the call ran …": the answer to a
  // call on a page that closed as it was sent or while it ran.
  EngineError page_closed(const TabSession& tab) const;
  static std::uint64_t dialogs_opened(const TabSession& tab);
  // After an answer to a dialog: clears the pending dialog unless another
  // opened since `answering` was read.
  void forget_answered_dialog(TabSession& tab, std::uint64_t answering);

  // --- Request rules (cdp_network.cpp) ---

  // The intake's handling of a paused request (`tab` is null when the tab is
  // gone): records it when it is the caller's to settle, else answers the
  // "Fetch.continueRequest" to send: for a request that matches no
  // interception pattern (authentication pauses every request), or for the
  // record pushed out of the full list.
  std::optional<DeferredCall> request_paused(const TabSessionPtr& tab, const CdpEvent& event);
  // The same for a tab whose write lock the caller holds (null when gone).
  static std::optional<DeferredCall> request_paused_locked(TabSession* tab, const CdpEvent& event);
  // The credentials that answer an authentication challenge, for a tab whose
  // write lock the caller holds: the stored ones for the site they went to
  // first, none for any other.
  static std::optional<std::pair<std::string, std::string>> credentials_for_locked(
      TabSession& tab, const CdpEvent& event);
  // The answer to an authentication challenge: the stored credentials, or a
  // cancel without them.
  static DeferredCall auth_answer(
      const CdpEvent& event, const std::optional<std::pair<std::string, std::string>>& credentials);
  // Brings the browser's "Fetch" domain in line with the tab's interception
  // patterns and credentials; failures are ignored.
  void apply_fetch_rules(const TabSession& tab);
  // Sends one command that settles a paused request and, once it succeeds,
  // drops the request's record.
  Status settle_paused_request(TabId tab, const std::string& request_id, const std::string& method,
                               Json params);

  // --- Frame streams (cdp_screencast.cpp) ---

  // Posts a "Page.screencastFrame" event to the stream of its session's tab
  // (a page-level tab for an event without session); dropped when that tab
  // does not stream. Called by the intake, with `intake_mu_` held.
  void route_screencast_frame(CdpEvent frame);
  Status stop_screencast_locked(TabId tab);
  // Stops and joins the tab's stream without a command to the browser, for a
  // tab that is closing or already gone (it may have left the tab map).
  void stop_streams_of(TabId tab);
  // The same for every tab, at teardown.
  void stop_all_streams();

  // --- Tabs (cdp_tabs.cpp) ---

  // Opens a page target (in a new window when `window`), attaches to it and
  // registers it as a tab: the common road of new_tab_in_context and new_window.
  Result<TabId> open_target(const std::string& url, const TabOptions& options,
                            const std::optional<std::string>& browser_context, bool window);
  // Navigates once more (limited to `timeout_ms`) when a new page still shows
  // a blank document or the browser's error page instead of `url`; not while
  // the page holds a dialog, which only a document of its own raises. The
  // browser's refusal of that navigation is answered (navigation_failed).
  std::optional<EngineError> renavigate_if_blank(TabId tab, const std::string& url,
                                                 std::uint64_t timeout_ms);
  // The error of a navigation to `url` the browser answered with
  // `error_text` (its Page.navigate `result`), saying why where the browser's
  // words do not: a download, a login.
  EngineError navigation_failed(const TabSession& session, const std::string& url,
                                const Json& result, const std::string& error_text);
  Status history_step(TabId tab, int step);
  // Page.getNavigationHistory of the tab. While the spare page's blank start
  // entry may still be there (blank_start_entry) and the reply shows the
  // caller's first page committed behind it, the entry is dropped and the
  // history read again: a read that came before the commit's event reached
  // the intake, or after a drop that failed, still answers the caller's
  // history only.
  Result<Json> navigation_history(TabSession& tab);
  // Notes that a navigation of the tab's main frame to a new document is
  // under way: evaluations wait for it, and its load phase starts afresh.
  void begin_navigation(const TabSession& tab);
  // [location.href, document.title] of the tab's page (700 ms per step). While
  // a navigation is under way it waits for the commit only and lets the page
  // answer once parsed, so the answer comes with DOMContentLoaded instead of
  // after the load, when the page is busiest.
  Result<Json> read_identity(const TabSession& tab);
  // Waits (at most `timeout_ms`, and the caller's deadline) until the intake
  // has taken in a main-frame commit beyond the count `before`
  // (documents_committed); answers whether it has.
  bool await_commit_after(const TabSession& tab, std::uint64_t before, std::uint64_t timeout_ms);
  // After a history step to `where` sent when the tab's counts stood at
  // `requested` (documents_requested), `committed` (documents_committed) and
  // `moved` (moves_within_document): waits (at most `timeout_ms`) for the
  // page to take the step and, where it stayed in the
  // document, for the page to end a navigation it intercepted (a router that
  // fills the entry from its own handler), so that reads after it see the
  // entry the address names. A step to another document, a dialog or a
  // failed read ends the wait at once.
  void await_traversal(const TabSession& tab, const std::string& where, std::uint64_t requested,
                       std::uint64_t committed, std::uint64_t moved, std::uint64_t timeout_ms);
  // Takes in the browser's events until `done()` holds (answers true) or
  // `deadline` passes or the connection is lost (false), waking on the tab's
  // changes. Defined where it is used (cdp_events.cpp).
  template <class Done>
  bool await_on_tab(const TabSession& tab, std::chrono::steady_clock::time_point deadline,
                    Done done);
  // The title the browser shows for the tab's page (Target.getTargetInfo,
  // 700 ms), answered while the page's own script does not yield; the empty
  // text for a page without one. None when the browser did not tell.
  std::optional<std::string> browser_title(const TabSession& tab);
  // The title in a browser's record of a page ("targetInfo"): its "title",
  // or the empty text where that is only the page's address (what the
  // browser shows for a document without a title, or one not loaded yet).
  static std::string shown_title(const Json& target_info);
  // The browser's record of the tab's page (Target.getTargetInfo "targetInfo",
  // 700 ms): answered while the page's own script does not yield. None when
  // the browser did not tell.
  std::optional<Json> target_info(const TabSession& tab);
  // Whether the tab's document answers an evaluation (kLeaveProbeMs), before
  // a navigation or a reload is handed to it. A script that keeps it from
  // answering is ended once (the renderer takes Runtime.terminateExecution
  // while its script runs) and the document asked again: a navigation the
  // browser hands to a renderer that never yields commits nowhere and leaves
  // the tab unable to navigate at all. False when it still does not answer; the dialog error
  // when a dialog opened meanwhile; other failures are left to the navigation.
  Result<bool> answers_before_leaving(const TabSession& tab);
  // Ok when a navigation of the tab to `url` may be handed to the browser:
  // `url` is surely of another site than the page shown (Target.getTargetInfo),
  // so that a renderer of its own takes it, or else the document answers (see
  // answers_before_leaving). Else kind timeout: `what` (e.g. "navigation to
  // <url>") did not start.
  Status ready_to_leave(const TabSession& tab, const std::string& url, const std::string& what);
  // tab_call of a command of the tab's page, asked again (up to
  // kBetweenDocumentsMs, and the caller's deadline) while the browser
  // answers "Not attached to an active page": right after a navigation
  // failed, the tab is between its page and the browser's error page.
  Result<Json> between_documents_call(const TabSession& tab, const std::string& method,
                                      const Json& params);
  static constexpr std::uint64_t kBetweenDocumentsMs = 2000;
  // Ok when the document answers (see answers_before_leaving), or when the
  // page crashed (nothing is left to end); else kind timeout: `what` did not
  // start, the page not answering.
  Status refuse_unanswering(const TabSession& tab, const std::string& what);
  // The navigation command of `navigate`. A page that asks before it is
  // left (a beforeunload handler, once the user has acted on it) holds the
  // command behind its prompt: that ends the call at once with kind
  // navigation, the prompt left pending for the dialog operations (accepting
  // it lets the navigation go on).
  Result<Json> leave_call(const TabSession& tab, const std::string& method, Json params,
                          const std::string& what);
  // After a history step or a reload, whose command the browser answers
  // before the page is asked whether it may be left: the same failure as
  // leave_call's once the page answers with its leave prompt instead of an
  // evaluation. Ok otherwise, also when the page does not answer in time.
  Status refuse_behind_leave_prompt(TabSession& tab, const std::string& what);
  // Fails with evaluate "javascript dialog is open; accept or dismiss it
  // first" while a dialog is pending on the tab: a navigation sent under an
  // open dialog leaves the browser's tab detached for good, and captures
  // wait for a page that draws nothing until the dialog is answered.
  Status refuse_under_dialog(const TabSession& tab);
  // Makes the first remaining tab active when the active one is gone.
  void repair_active();
  // Takes a tab out of `sessions_` and `tabs_` (closed, or gone with its
  // browser context) and ends what still serves it; answers its record, or
  // none when the engine no longer held it.
  TabSessionPtr remove_tab(TabId tab);

  // --- Cookies (cdp_cookies.cpp) ---

  // The browser's cookies for the page's current address, in its order.
  Result<std::vector<Cookie>> fetch_cookies(TabId tab);

  // --- Frame stream (cdp_screencast.cpp) ---

  // The options of the tab's running frame stream as its starter passed them,
  // or none when the tab does not stream (read under the record's lock).
  static std::optional<FrameStreamOptions> screencast_options(const TabSession& tab);

  // --- Snapshot (cdp_snapshot.cpp) ---

  Status refresh_snapshot(TabId tab);
  // Evaluates one extraction, after the cache check against `cached` when
  // given (answering 0 when the cache holds): a call of the function the page
  // keeps, or, on a document that may not hold it, its installation.
  Result<Json> run_extraction(TabId tab, const Snapshot* cached);
  // Takes in one extraction answer (see cdp_snapshot.cpp).
  Status store_extraction(TabId tab, Result<Json> extracted);
  Status store_page_viewport(TabId tab, std::uint64_t width, std::uint64_t height, double scale);
  void drop_snapshot(TabId tab);

  // --- Element actions (cdp_actions.cpp) ---

  // The letter an element action reaches its element by, and the name its
  // messages give the element: the letter, or the reference's value for an
  // element found in the live page.
  struct ResolvedElement {
    char letter = '?';
    std::string label;
    // Whether the caller named it by a snapshot letter (not by a selector,
    // text or role that was looked up for it).
    bool by_letter = false;
    // What the snapshot listed the lettered element with: [text, aria-label,
    // href], each null where it tells nothing (see still_as_listed).
    std::optional<Json> listed;
  };
  Result<ResolvedElement> resolve_element(TabId tab, const ElementRef& target);
  // After a fill of a combobox ({combobox: true}): a select drawn around the
  // box holds only what is chosen from its list. No text clears the choice
  // as a user does, by Backspace in the empty box; other text chooses the
  // option that reads as it, by a press on it (Enter on the active one). A
  // choice that stays, or a drawn select with no such option, fails; a
  // free-text box with none keeps the text typed.
  Status settle_combobox(TabId tab, const ResolvedElement& element, const std::string& value);
  // `via_label`: a checkbox or radio without a box of its own counts as shown
  // while a label of it is (checking it clicks it, which the label would do).
  // A list that draws only the rows in view reuses their elements for other
  // rows as it scrolls, and a framework keyed by position gives a row's
  // element the next row's text: the letter follows the element, which now
  // shows other content. An action on it is refused (kind dom) rather than
  // done on the item the snapshot did not list.
  Status still_as_listed(TabId tab, const ResolvedElement& target);
  Status wait_actionable(TabId tab, const TabSession& session, const ResolvedElement& target,
                         bool via_label = false);
  // The point a press on the element lands on, once the element is visible,
  // uncovered and still (scrolled into view first).
  // `submits` (when given) tells whether the element is a form's submit
  // button, for which the page notes the field the browser's checks stop at.
  // `reach_only`: only whether a press would reach it; a disabled or inert
  // element (one behind a modal dialog) is answered at once, with no point,
  // for the caller's own refusal.
  // `watch_press`: the page notes where the next press lands (kPressLanded
  // reads it), for a click to tell a press that reached another element,
  // and kReleasePoint where its release should go.
  // `blurs` (when given) tells whether the press takes the focus from another
  // element, whose blur handlers may move this one before the release.
  Result<std::pair<double, double>> actionable_point(
      TabId tab, TabSession& session, const ResolvedElement& target, bool* submits = nullptr,
      bool reach_only = false, bool watch_press = false, bool* blurs = nullptr);
  // The element's centre now, without a hit test; kind dom when it is gone.
  // Given what is dragged (`from`), also kind dom when that centre lies
  // outside the viewport or under another element than those two.
  // `placed`: the shift of the element's own transform that places it for
  // good, measured by the first call of a drag (when empty) and kept for the
  // later ones, which undo only what the transform moved it since.
  Result<std::pair<double, double>> drop_point(const TabSession& session,
                                               const ResolvedElement& target,
                                               std::optional<std::pair<double, double>>& placed,
                                               const ResolvedElement* from = nullptr);
  Status actionable_click(TabId tab, const ResolvedElement& target, MouseButton button,
                          std::uint8_t click_count);
  // After a drag's release, waits (at most kDropSettleMost, in looks of at
  // most 50 ms) for the transitions and animations it started to end, and
  // then for the timers its handlers set (noted where `timers_armed`, see
  // engine/handler_timers.h) to run. Never fails.
  void settle_after_drop(TabId tab, bool timers_armed);
  // A file upload to an element that neither is nor holds a file input (an
  // "Upload" button whose handler opens a hidden input's chooser): the
  // element is clicked while the browser hands file choosers to the engine,
  // and the files go to the input whose chooser opens (kFileChooserWaitMs at
  // the most). `refused` is the error when none opens.
  Status upload_through_chooser(TabId tab, TabSession& session, const ResolvedElement& target,
                                const std::vector<std::string>& paths, EngineError refused);
  Status wait_focused(TabId tab, std::chrono::milliseconds timeout, const std::string& label,
                      char letter);

  // --- Fields ---

  const std::string ws_url_;
  const std::string endpoint_base_;
  const std::optional<std::string> cdp_target_id_;
  const std::optional<std::string> cdp_target_url_contains_;
  const std::optional<std::string> default_download_path_;
  const bool accept_downloads_;
  const std::uint64_t actionability_timeout_ms_;

  // Declared before the client so that the browser outlives the connection.
  std::unique_ptr<ChromiumProcess> launched_;
  std::unique_ptr<CdpClient> client_;
  const ChangeNotifierPtr notifier_ = std::make_shared<ChangeNotifier>();

  std::mutex spare_mu_;
  std::optional<std::string> spare_page_;  // target id; under spare_mu_
  mutable std::shared_mutex tabs_mu_;
  std::unordered_map<TabId, TabSessionPtr> tabs_;
  mutable std::shared_mutex active_mu_;
  std::optional<TabId> active_;
  mutable std::shared_mutex viewport_mu_;
  std::optional<Viewport> viewport_;
  // Touch emulation asked for last, for the tabs opened later as the viewport.
  std::atomic<bool> touch_emulation_{false};
  mutable std::shared_mutex sessions_mu_;
  std::unordered_map<std::string, TabId> sessions_;
  mutable std::shared_mutex contexts_mu_;
  std::unordered_map<ContextId, std::string> contexts_;

  // Serialises the starts and stops of frame streams; held across their
  // commands and the joining of workers, never taken by a worker.
  std::mutex stream_control_mu_;
  // The running streams by tab, where the intake finds a frame's stream. Taken
  // alone, or under `intake_mu_`.
  std::mutex streams_mu_;
  std::unordered_map<TabId, std::shared_ptr<ScreencastWorker>> streams_;

  std::atomic<std::uint32_t> next_tab_id_{1};
  std::atomic<std::uint32_t> next_context_id_{1};

  // The tab of the last snapshot taken (0 before any), whose letters are the
  // ones the caller holds, and whether its page has since closed itself.
  std::atomic<TabId> lettered_tab_{0};
  std::atomic<bool> lettered_tab_gone_{false};
  // A page one of the tabs opened (a link with a target, window.open) has
  // appeared since the active tab was last brought forward: the browser may
  // have put it in front, which leaves the active tab's page hidden (its
  // animation frames stop, a page that pauses while unseen waits). The next
  // evaluation on the active tab brings it forward again.
  std::atomic<bool> front_taken_{false};

  // Events taken from the client and not yet pumped, in arrival order, with
  // the size of each (same order) and their sum; all under intake_mu_.
  std::mutex intake_mu_;
  std::deque<CdpEvent> inbox_;
  std::deque<std::size_t> inbox_sizes_;
  std::size_t inbox_bytes_ = 0;
  // Page targets opened by a page and not adopted yet, in arrival order (an
  // opener comes before what it opens), under `intake_mu_`. `ours` once the
  // opener is known to be the engine's; others wait until their opener is
  // adopted or their page is gone.
  struct OpenedPage {
    std::string target_id;
    std::string opener_id;
    Json info;  // the browser's latest targetInfo
    bool ours = false;
  };
  std::deque<OpenedPage> opened_pages_;
  // At most this many opened pages wait, the oldest dropped first.
  static constexpr std::size_t kMaxOpenedPages = 4096;
  // Targets being adopted, with the browser's latest targetInfo of each
  // (its address may commit while it is being attached); one whose page is
  // destroyed meanwhile leaves the map, which tells the adoption to drop the
  // tab it built. Under `intake_mu_`.
  std::unordered_map<std::string, Json> adopting_;
  // Adopted tabs whose pages the browser destroyed, to be removed outside the
  // intake lock. Under `intake_mu_`.
  std::vector<TabId> closed_pages_;
  std::mutex adopt_mu_;
  // The hook's wake-up of the intake thread; the first round runs at once.
  std::mutex intake_signal_mu_;
  std::condition_variable intake_signal_cv_;
  bool intake_wanted_ = true;
  bool intake_stopping_ = false;
  std::thread intake_thread_;
};

}  // namespace quillet
