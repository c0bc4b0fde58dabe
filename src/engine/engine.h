// The engine interface: the one way the kernel, the profile and session code
// and every tool reach web pages, with the small records it passes.
//
// `Engine` is abstract: 80 operations in a fixed order (implementations list
// them in the same order), eight of them with shared default bodies here, two
// page reads that combine or spare them (`url_and_title`, `ready_state`), an
// element drag built on snapshots and raw input (`drag`), one element lookup
// in the live page (`locate_element`), a screenshot whose pixels the caller
// places (`capture_rgba_deferred`) and two health queries after them,
// `connection_error` and `page_unreadable`, each with a default too. Every
// operation runs on the caller's thread and returns when its work is done.
// Fallible operations answer Result/Status; an operation that names a tab the
// engine does not hold fails with kind tab_not_found "tab TabId(7) not found"
// (`tab_not_found`), while the operations that answer a plain list, optional
// value, number or pair never fail and answer empty, none, 0 or (seen, false).
// A feature an engine does not offer fails with kind unsupported and a message
// beginning "engine '{name}' does not support".
//
// Locking: the interface holds no state. One engine is shared by every caller
// and every operation may run on several threads at once, so each engine
// guards its own tables and never holds one of its locks while blocked in a
// change wait.
//
// Callbacks (EventCallback, FrameCallback, EncodedFrameCallback) are small
// shared handles over one callable: copying a handle shares the callable, which
// lives until the last copy goes. The record passed to a call is borrowed for
// the duration of the call; the callable must copy what it keeps, and must be
// safe to call from several threads at once, since one callback may serve many
// tabs. Event callbacks run on the thread that produced the event, frame
// callbacks on the engine's frame-producer threads.
//
// The list filters in namespace `engine` work in place, keep the order of the
// entries that stay and compare texts byte for byte.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/error.h"
#include "engine/images.h"
#include "engine/input_event.h"
#include "engine/page_event.h"
#include "engine/records.h"
#include "engine/snapshot.h"
#include "engine/viewport.h"
#include "json/json.h"

namespace quillet {

// TabId (unsigned 32-bit, from records.h) is handed out by each engine from
// its own counter, starting at 1, never twice. An isolated browser context is
// numbered likewise; 0 means the browser's default context.
using ContextId = std::uint32_t;

// The debug form of a tab number, as messages show it: "TabId(7)".
std::string tab_id_debug(TabId tab);
// Kind tab_not_found, "tab TabId(7) not found": how every engine reports a tab
// it does not hold.
EngineError tab_not_found(TabId tab);

// How to open a tab or a window.
struct TabOptions {
  // Opened with this viewport where the engine honours it, else its default.
  std::optional<Viewport> viewport;
  // The new tab becomes the engine's active tab.
  bool activate = false;
};

// What a tool may need from an engine; the value picks a flag (see
// Capabilities::reports).
enum class Capability : std::uint8_t {
  Extended = 0,      // screenshots, PDF, touch, geolocation, time zone, basic auth
  Interception = 1,  // request blocking and interception
};

// The nine flags an engine reports, in their fixed order. Only the first
// (Capability::Extended) and the ninth (Capability::Interception) are read.
struct Capabilities {
  std::array<bool, 9> flags{};

  // All nine set, as both engines report.
  static Capabilities all();
  // The flag at position 8 * value; a value past the flags is not reported.
  bool reports(Capability capability) const;
  // True when every required capability is reported; an empty list always is.
  bool satisfies(std::span<const Capability> required) const;

  bool operator==(const Capabilities&) const = default;
};

// The host view of a tab.
struct ViewHandle {
  enum class Kind : std::uint8_t {
    Native = 0,  // a view the host created
    Osr = 1,     // an off-screen view
  };
  Kind kind = Kind::Native;
  std::uint64_t handle = 0;

  static ViewHandle native(std::uint64_t handle) { return {Kind::Native, handle}; }
  static ViewHandle osr(std::uint64_t handle) { return {Kind::Osr, handle}; }

  bool operator==(const ViewHandle&) const = default;
};

// A tab's network as its engine follows it (Engine::network_activity).
struct NetworkActivity {
  // False: the engine sees none of the page's requests.
  bool followed = false;
  // Requests under way: started and not ended, except those answered whose
  // body has then been still for a while (a body the page never reads, a
  // stream gone quiet), which the browser may never report as ended.
  std::size_t in_flight = 0;
  // When a request last started, was answered, received data or ended.
  std::chrono::steady_clock::time_point last{};
  // The address of one request under way, for a message.
  std::string waiting_on;
};

// A shared handle over one callable. A std::function alone would copy the
// callable with every tab it is attached to; the handle shares one instead,
// and keeps it alive while any tab or caller still holds it. Calling a handle
// made from an empty function does nothing.
template <class... Args>
class SharedCallback {
 public:
  using Function = std::function<void(Args...)>;

  explicit SharedCallback(Function fn) : fn_(std::make_shared<const Function>(std::move(fn))) {}

  void operator()(Args... args) const {
    if (*fn_) (*fn_)(args...);
  }

  // Whether both handles share one callable.
  bool shares_with(const SharedCallback& other) const { return fn_ == other.fn_; }

 private:
  std::shared_ptr<const Function> fn_;
};

// For every page event the engine queues on the tab.
using EventCallback = SharedCallback<TabId, const PageEvent&>;
// For every decoded frame of the tab's frame stream.
using FrameCallback = SharedCallback<TabId, const ViewFrame&>;
// For every undecoded (JPEG) frame of the tab's frame stream.
using EncodedFrameCallback = SharedCallback<TabId, const EncodedFrame&>;

class Engine {
 public:
  virtual ~Engine();

  // --- Name and capabilities (0-3) ---

  // "mock" or "chromium"; used in status, capability errors and unsupported
  // messages.
  virtual std::string_view name() const = 0;
  // Default: all nine flags set.
  virtual Capabilities capabilities() const;
  // The tab's DevTools inspector address. Default: none.
  virtual std::optional<std::string> devtools_page_url(TabId tab);
  // The DevTools WebSocket endpoint the engine is attached to. Default: none.
  virtual std::optional<std::string> devtools_endpoint();

  // --- Tabs and windows (4-9) ---

  // Opens a tab and starts loading `url`; with activate it becomes the active
  // tab.
  virtual Result<TabId> new_tab(const std::string& url, const TabOptions& options) = 0;
  // Afterwards the tab is not listed and every operation on it answers
  // tab_not_found; closing the active tab lets the engine choose the next.
  virtual Status close_tab(TabId tab) = 0;
  // One entry per open tab, in no particular order.
  virtual std::vector<TabInfo> list_tabs() = 0;
  virtual Status switch_tab(TabId tab) = 0;
  virtual std::optional<TabId> active_tab() = 0;
  // As new_tab, in a new browser window where the engine has windows.
  virtual Result<TabId> new_window(const std::string& url, const TabOptions& options) = 0;

  // --- Navigation and history (10-14) ---

  virtual Status navigate(TabId tab, const std::string& url) = 0;
  virtual Status go_back(TabId tab) = 0;
  virtual Status go_forward(TabId tab) = 0;
  // Reloads without bypassing the cache.
  virtual Status reload(TabId tab) = 0;
  virtual Status stop_loading(TabId tab) = 0;

  // --- Snapshot and page reads (15-21) ---

  // Listed elements carry the letters a to z that snapshot references name.
  virtual Result<Snapshot> snapshot(TabId tab) = 0;
  virtual Result<std::string> page_text(TabId tab) = 0;
  virtual Result<std::string> page_html(TabId tab) = 0;
  // In page order.
  virtual Result<std::vector<Link>> extract_links(TabId tab) = 0;
  virtual Result<std::vector<Image>> extract_images(TabId tab) = 0;
  // The rows of the first table as cell texts; no table gives no rows.
  virtual Result<std::vector<std::vector<std::string>>> extract_table(TabId tab) = 0;
  virtual Result<Json> evaluate_xpath(TabId tab, const std::string& expression) = 0;

  // --- Element actions (22-27); a target matching nothing is the engine's error ---

  virtual Status click(TabId tab, const ElementRef& target) = 0;
  virtual Status fill(TabId tab, const ElementRef& target, const std::string& value) = 0;
  virtual Status select_option(TabId tab, const ElementRef& target, const std::string& value) = 0;
  virtual Status set_checked(TabId tab, const ElementRef& target, bool checked) = 0;
  virtual Status upload_files(TabId tab, const ElementRef& target,
                              const std::vector<std::string>& paths) = 0;
  virtual Status inject_css(TabId tab, const std::string& css) = 0;

  // --- Raw input and evaluation (28-29) ---

  virtual Status dispatch_input(TabId tab, const InputEvent& event) = 0;
  virtual Result<Json> evaluate(TabId tab, const std::string& expression) = 0;
  // Where the tab's pointer was last sent (viewport CSS px), by any mouse
  // input of the engine's: raw moves, presses and releases, a click's, a
  // drag's. None before the first, or where the engine does not follow it
  // (the default).
  virtual std::optional<std::pair<double, double>> pointer_position(TabId tab);

  // --- Viewport, captures and emulation (30-37) ---

  virtual Status set_viewport(TabId tab, const Viewport& viewport) = 0;
  // The tab's viewport decoded to RGBA.
  virtual Result<RgbaImage> capture_rgba(TabId tab) = 0;
  // None for a missing tab or a tab without a host view.
  virtual std::optional<ViewHandle> view_handle(TabId tab) = 0;
  // Advances the tab's frame number and captures.
  virtual Result<ViewFrame> capture_view_frame(TabId tab) = 0;
  virtual Status set_touch_emulation(TabId tab, bool enabled) = 0;
  virtual Status set_geolocation(TabId tab, double latitude, double longitude, double accuracy) = 0;
  virtual Status set_timezone(TabId tab, const std::string& timezone_id) = 0;
  // `format` "png" or "jpeg"; the size is read from the data.
  virtual Result<EncodedImage> capture_encoded(TabId tab, const std::string& format) = 0;

  // --- Page identity (38-39) ---

  virtual Result<std::string> title(TabId tab) = 0;
  virtual Result<std::string> url(TabId tab) = 0;
  // The URL, then the title, each as url() and title() answer them. Default:
  // those two calls; an engine that reads both in one page visit overrides it.
  virtual Result<std::pair<std::string, std::string>> url_and_title(TabId tab);
  // The page's document.readyState ("loading", "interactive", "complete"), or
  // the empty text when it cannot be read. Default: evaluates
  // "document.readyState||''"; an engine that follows the document's loading
  // through its events answers from them where they tell.
  virtual std::string ready_state(TabId tab);
  // The page's network as the engine follows it, for a wait until it goes
  // quiet. Default: not followed, for an engine whose pages make no requests.
  virtual NetworkActivity network_activity(TabId tab);
  // Drags the element `from` onto the element `to` with the left button held,
  // as a hand does: press on `from`, cross the distance in `engine::drag_path`
  // steps, release over `to`. Both are snapshot letters of the tab's last
  // snapshot. Default: a fresh snapshot gives both centres (a letter it lacks
  // fails with kind dom "element {} not found"), then mouse events through
  // `dispatch_input`; an engine that sees the live page waits for `from` to
  // be actionable and still first and releases where `to` is by then.
  virtual Status drag(TabId tab, const ElementRef& from, const ElementRef& to);

  // --- Cookies and local storage (40-46) ---

  // With a domain, only the cookies whose domain equals it.
  virtual Result<std::vector<Cookie>> get_cookies(TabId tab,
                                                  const std::optional<std::string>& domain) = 0;
  // Replaces a cookie of the same name and domain (engine::drop_same_cookie).
  virtual Status set_cookie(TabId tab, const Cookie& cookie) = 0;
  // Domain first, then name: removes the cookies matching every criterion
  // given; with neither, all (engine::drop_matching_cookies).
  virtual Status delete_cookies(TabId tab, const std::optional<std::string>& domain,
                                const std::optional<std::string>& name) = 0;
  // None when the key is absent.
  virtual Result<std::optional<std::string>> storage_get(TabId tab, const std::string& key) = 0;
  virtual Status storage_set(TabId tab, const std::string& key, const std::string& value) = 0;
  virtual Result<std::unordered_map<std::string, std::string>> storage_all(TabId tab) = 0;
  virtual Status storage_clear(TabId tab) = 0;

  // --- Request blocking and interception (47-49) ---

  // Enabled adds the patterns to the tab's blocked ones, otherwise removes them
  // (engine::drop_patterns).
  virtual Status block_urls(TabId tab, const std::vector<std::string>& patterns, bool enabled) = 0;
  // Turns pausing of matching requests on for the patterns, or off.
  virtual Status set_interception(TabId tab, const std::vector<std::string>& patterns,
                                  bool enabled) = 0;
  // Answers the tab's later authentication challenges with these credentials.
  virtual Status set_basic_auth(TabId tab, const std::string& user,
                                const std::string& password) = 0;

  // --- Page events and change waits (50-54) ---

  // Removes and answers the tab's queued events, oldest first; empty for a
  // missing tab.
  virtual std::vector<PageEvent> take_events(TabId tab) = 0;
  // The generation of the tab's change notifier; 0 for a missing tab.
  virtual std::uint64_t tab_change_seq(TabId tab) = 0;
  // Waits on the tab's notifier with no engine lock held, then answers the
  // generation read after the wait and whether it moved from `seen`; a missing
  // tab answers (seen, false) at once.
  virtual std::pair<std::uint64_t, bool> wait_tab_change(TabId tab, std::uint64_t seen,
                                                         std::chrono::milliseconds timeout) = 0;
  virtual std::uint64_t engine_change_seq() = 0;
  // As wait_tab_change on the engine-wide notifier.
  virtual std::pair<std::uint64_t, bool> wait_engine_change(std::uint64_t seen,
                                                            std::chrono::milliseconds timeout) = 0;

  // --- Per-tab callbacks (55-57); each replaces the previous one, none removes it ---

  virtual Status set_event_callback(TabId tab, std::optional<EventCallback> callback) = 0;
  virtual Status set_frame_callback(TabId tab, std::optional<FrameCallback> callback) = 0;
  // An engine that produces no encoded frames accepts and drops it.
  virtual Status set_encoded_frame_callback(TabId tab,
                                            std::optional<EncodedFrameCallback> callback) = 0;

  // --- Dialogs (58-60) ---

  // The JavaScript dialog waiting on the tab. Default: none.
  virtual std::optional<PendingDialog> pending_dialog(TabId tab);
  // Accepts it, answering a prompt with the text. Default: success, no effect.
  virtual Status accept_dialog(TabId tab, const std::optional<std::string>& prompt_text);
  // Default: success, no effect.
  virtual Status dismiss_dialog(TabId tab);

  // --- More element actions and text input (61-64) ---

  virtual Status double_click(TabId tab, const ElementRef& target) = 0;
  virtual Status right_click(TabId tab, const ElementRef& target) = 0;
  // With clear the old value is removed first.
  virtual Status type_text(TabId tab, const ElementRef& target, const std::string& text,
                           bool clear) = 0;
  // Inserts at the focused element.
  virtual Status insert_text(TabId tab, const std::string& text) = 0;

  // --- Frame streams, PDF, history, accessibility (65-69) ---

  // Starts the tab's frame producer, which calls the tab's frame callbacks
  // until stopped.
  virtual Status start_screencast(TabId tab, const FrameStreamOptions& options) = 0;
  // Returns after the producer's thread has ended.
  virtual Status stop_screencast(TabId tab) = 0;
  virtual Result<std::vector<std::uint8_t>> print_pdf(TabId tab) = 0;
  // Oldest first.
  virtual Result<std::vector<HistoryEntry>> history(TabId tab) = 0;
  // One JSON value whose shape is the engine's own.
  virtual Result<Json> accessibility_tree(TabId tab) = 0;

  // --- Browser contexts (70-74) ---

  virtual Result<ContextId> create_browser_context() = 0;
  // Closes the context and its tabs.
  virtual Status dispose_browser_context(ContextId context) = 0;
  // As new_tab, inside the context; 0 is the default context.
  virtual Result<TabId> new_tab_in_context(const std::string& url, const TabOptions& options,
                                           ContextId context) = 0;
  // The browser's own identifier of the context. Default: none.
  virtual std::optional<std::string> browser_context_devtools_id(ContextId context);
  // Takes over a context that already exists in the browser.
  virtual Result<ContextId> adopt_browser_context(const std::string& browser_context_id) = 0;

  // --- Intercepted requests (75-79) ---

  // The tab's paused requests. Default: an empty list.
  virtual std::vector<Json> pending_requests(TabId tab);
  // Answers the paused request with this response. An absent body differs from
  // an empty one; headers pass unchanged for the engine to judge.
  virtual Status fulfill_request(TabId tab, const std::string& request_id, std::uint16_t status,
                                 const std::optional<std::vector<std::uint8_t>>& body,
                                 const std::optional<Json>& headers) = 0;
  virtual Status continue_request(TabId tab, const std::string& request_id) = 0;
  // Answers the paused request with a modified response.
  virtual Status modify_response(TabId tab, const std::string& request_id, std::uint16_t status,
                                 const std::optional<std::vector<std::uint8_t>>& body,
                                 const std::optional<Json>& headers) = 0;
  virtual Status abort_request(TabId tab, const std::string& request_id) = 0;

  // --- Live element lookup (beyond the 80) ---

  // The element a css, xpath or text reference names in the live page when
  // the snapshot lists none under it: the first match in document order (for
  // a text, the innermost element whose shown text is the value), described
  // as a snapshot describes its elements and reachable by its `id` letter
  // until the next snapshot. A snapshot letter names the element the last
  // snapshot gave it, measured now (a page never lettered is snapshot
  // first). Kind dom "element {} not found" when nothing matches;
  // invalid_argument for a selector or expression the page cannot read.
  // Default: a letter is looked up in a snapshot, anything else is not found
  // (an engine whose snapshot lists every reference of its elements has
  // nothing more to look at).
  virtual Result<SnapshotElement> locate_element(TabId tab, const ElementRef& target);

  // --- Screenshot into the caller's memory (beyond the 80) ---

  // What capture_rgba answers, with the pixels written later by the answer's
  // `write` into memory the caller owns (a host's own object), so that a
  // large picture is not allocated twice. Default: capture_rgba, then a copy.
  virtual Result<DeferredRgba> capture_rgba_deferred(TabId tab);

  // --- Health (beyond the 80) ---

  // The error every operation of this engine now answers because it lost its
  // browser for good (the DevTools engine once its connection is gone), or
  // none while it works. Never blocks. Default: none.
  virtual std::optional<EngineError> connection_error();
  // The error every script on the tab's page now answers because the page
  // cannot run one until something changes (the DevTools engine: a javascript
  // dialog open on it, its renderer gone), or none. Callers that read a
  // failed evaluation as "nothing there" ask this first: a page that cannot
  // be read is not a page without the thing. Never blocks. Default: kind
  // evaluate "javascript dialog is open; accept or dismiss it first" while
  // `pending_dialog` answers one, else none.
  virtual std::optional<EngineError> page_unreadable(TabId tab);
};

namespace engine {

// Appends each of `given`, in order, unless an equal entry is already in the
// list (a pattern given twice is appended once).
void add_patterns(std::vector<std::string>& patterns, const std::vector<std::string>& given);

// The points a drag moves through after pressing at `from`, ending at `to`:
// `kDragSteps` even steps, then `to` once more, so that the page sees the
// pointer cross the distance (drag thresholds) and move over the target
// again after entering it (HTML5 drop targets accept on a dragover).
inline constexpr int kDragSteps = 10;
std::vector<std::pair<double, double>> drag_path(std::pair<double, double> from,
                                                 std::pair<double, double> to);

// Removes every entry equal to one of `given`, all copies; no given patterns
// leave the list unchanged.
void drop_patterns(std::vector<std::string>& patterns, const std::vector<std::string>& given);

// Whether the cookie's domain equals `domain` (when given) and its name equals
// `name` (when given); with neither, every cookie matches. Exact byte compares.
bool cookie_matches(const Cookie& cookie, const std::optional<std::string>& domain,
                    const std::optional<std::string>& name);

// Removes every cookie that `cookie_matches`.
void drop_matching_cookies(std::vector<Cookie>& cookies, const std::optional<std::string>& domain,
                           const std::optional<std::string>& name);

// Removes every cookie with the name and domain of `cookie`; no other field is
// compared.
void drop_same_cookie(std::vector<Cookie>& cookies, const Cookie& cookie);

}  // namespace engine

}  // namespace quillet
