// The in-memory engine "mock": an Engine that needs no browser.
//
// Every tab is a `MockTab` record showing one of the demo pages (pages.h),
// with its elements, history, cookies, local storage, injected styles, URL
// patterns, a bounded page-event queue, a change notifier, callbacks and an
// optional frame stream. Every operation runs on the caller's thread and
// answers from these records; a missing tab is kind tab_not_found
// "tab TabId(7) not found" from every fallible operation.
//
// Where the operations are defined:
//   mock_engine.cpp          engine core: tabs, navigation and history, events,
//                            change counters and waits, callbacks, viewport,
//                            view handle, evaluate (through evaluator.h)
//   mock_engine_reads.cpp    snapshot and page reads, XPath subset,
//                            accessibility tree
//   mock_engine_actions.cpp  element resolution, element actions, raw input
//   mock_engine_frames.cpp   captures, frame streams, PDF (over frames.h)
//   mock_engine_storage.cpp  cookies, local storage, styles, URL patterns and
//                            the unsupported operations
//
// Locking. The tab map, the active-tab slot and the default viewport each sit
// behind a read-write lock; every tab has its own read-write lock (`MockTab::
// lock`). Where locks nest the order is: active, then the tab map, then one
// tab, then a change notifier's mutex (the tab's before the engine's). No
// operation holds two tabs; the map's lock is released before a tab's lock is
// taken (except list_tabs, which reads each tab under the map's read lock).
// A tab's event callback runs on the thread that queues the event, under the
// tab's write lock, before the event enters the queue, so one tab's callbacks
// never overlap and see events in queue order; a callback must not call back
// into the engine for the same tab. Waits take a shared handle of a notifier
// and release every lock before they block.
//
// A tab's frame stream never outlives the tab or the engine: close_tab and
// the destructor stop and join it (stop_frame_stream).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/change_notifier.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/images.h"
#include "engine/input_event.h"
#include "engine/page_event.h"
#include "engine/records.h"
#include "engine/snapshot.h"
#include "engine/viewport.h"
#include "engines/mock/frames.h"
#include "engines/mock/pages.h"
#include "json/json.h"

namespace quillet {

// The in-memory engine's record of one open tab. Every field is guarded by
// `lock`: reads under the shared side, changes, event queueing and callbacks
// under the exclusive side.
struct MockTab {
  mutable std::shared_mutex lock;

  std::optional<ViewHandle> view;
  std::string url;  // as the caller passed it, letter case kept
  std::string title;
  std::vector<std::string> history;  // oldest first; never empty
  std::vector<mock::MockElement> elements;
  std::string text;
  std::vector<std::vector<std::string>> table;
  std::vector<Cookie> cookies;
  std::vector<std::string> styles;       // injected CSS, in order of injection
  std::vector<std::string> blocked;      // URL patterns
  std::vector<std::string> intercepted;  // URL patterns
  std::deque<PageEvent> events;          // oldest first, at most kMaxEvents
  std::unordered_map<std::string, std::string> storage;
  ChangeNotifierPtr notifier = std::make_shared<ChangeNotifier>();
  std::size_t history_index = 0;  // always < history.size()
  Viewport viewport;
  std::optional<EventCallback> event_callback;
  std::optional<FrameCallback> frame_callback;
  std::uint64_t frame_seq = 0;
  std::unique_ptr<mock::FrameStream> frame_stream;  // none when not streaming
  bool loading = false;                             // false whenever another operation can look
};

using MockTabPtr = std::shared_ptr<MockTab>;

class MockEngine final : public Engine {
 public:
  // Most events a tab keeps queued; the oldest is dropped beyond it.
  static constexpr std::size_t kMaxEvents = 1024;

  MockEngine();
  // Stops and joins every tab's frame stream.
  ~MockEngine() override;

  MockEngine(const MockEngine&) = delete;
  MockEngine& operator=(const MockEngine&) = delete;

  // --- Engine operations, in the interface's order (the dialog, DevTools and
  // paused-request reads keep the interface's default bodies). ---
  std::string_view name() const override;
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
  Result<ContextId> adopt_browser_context(const std::string& browser_context_id) override;
  Status fulfill_request(TabId tab, const std::string& request_id, std::uint16_t status,
                         const std::optional<std::vector<std::uint8_t>>& body,
                         const std::optional<Json>& headers) override;
  Status continue_request(TabId tab, const std::string& request_id) override;
  Status modify_response(TabId tab, const std::string& request_id, std::uint16_t status,
                         const std::optional<std::vector<std::uint8_t>>& body,
                         const std::optional<Json>& headers) override;
  Status abort_request(TabId tab, const std::string& request_id) override;

  // --- Used by the engine's own files. ---

  // The tab's record, or tab_not_found "tab TabId(7) not found". The map is
  // read-locked only for the lookup.
  Result<MockTabPtr> tab(TabId id) const;

  // Queues one event by the event queue rule: look the tab up (a missing tab
  // drops the event), take its write lock, call its event callback, append
  // the event (dropping the oldest beyond kMaxEvents), bump the tab's and the
  // engine's notifiers.
  void emit_event(TabId id, PageEvent event);

  // Replaces the tab's page with the demo page of `url`; queues
  // navigation_started, navigation_completed, loaded and title_changed and
  // raises each counter by 2. With `push_history` the entries after the
  // current one are cut and the URL appended.
  Status load_page(TabId id, const std::string& url, bool push_history);

  // Position of the first element the reference matches, or none.
  static std::optional<std::size_t> resolve_element(const std::vector<mock::MockElement>& elements,
                                                    const ElementRef& target);

  // Stops the tab's frame stream: takes it out under the tab's write lock,
  // clears its running flag, releases the lock, then joins its thread
  // (mock::stop_and_join). Does nothing when no stream runs. The caller must
  // not hold the tab's lock.
  static void stop_frame_stream(MockTab& tab);

 private:
  // Callback, then append with the bound; the caller holds the tab's write
  // lock and bumps the notifiers itself.
  static void queue_locked(MockTab& tab, TabId id, PageEvent event);
  // Bumps the tab's notifier, then the engine's; under the tab's write lock.
  void bump_locked(MockTab& tab);
  // One step through history; `forward` picks the direction.
  Status move_in_history(TabId id, bool forward);
  // Runs an element action under the tab's write lock, then queues
  // dom_changed. `change` may fail (select_option).
  template <class Change>
  Status act_on_element(TabId id, const ElementRef& target, Change&& change);

  ChangeNotifierPtr notifier_ = std::make_shared<ChangeNotifier>();
  mutable std::shared_mutex tabs_lock_;
  std::unordered_map<TabId, MockTabPtr> tabs_;
  mutable std::shared_mutex active_lock_;
  std::optional<TabId> active_;
  std::atomic<std::uint64_t> next_view_handle_{1};
  mutable std::shared_mutex viewport_lock_;
  Viewport default_viewport_{800, 600, 1.0};
  std::atomic<std::uint32_t> next_tab_id_{1};
};

namespace mock {

// Copies of the cookies whose domain equals `domain` exactly. (storage.cpp)
std::vector<Cookie> cookies_for_domain(const std::vector<Cookie>& cookies, std::string_view domain);

}  // namespace mock
}  // namespace quillet
