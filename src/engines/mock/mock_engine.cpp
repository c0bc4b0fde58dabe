/*
 * Keeps the in-memory engine's tabs and answers tab management, navigation, history, viewport,
 * event and change-wait calls from their records. An operation on one tab first looks its record
 * up by id and then locks that record, so tabs do not block each other while their contents are
 * read or changed. Page changes run through load_page, which swaps in a demo page and queues the
 * events describing it. Queued events wait in the record until take_events drains them, and the
 * bump after queueing wakes callers blocked in the wait functions. Helpers ending in _locked
 * expect the caller to hold the tab's write lock already.
 */
#include "engines/mock/mock_engine.h"

#include <mutex>
#include <string>
#include <utility>

namespace quillet {

MockEngine::MockEngine() = default;

MockEngine::~MockEngine() {
  // A stream thread holds its own share of the tab record; without this it
  // would go on rendering into a record nobody can reach, past the engine.
  std::vector<MockTabPtr> open;
  {
    // Shared handles are copied out and the map is emptied under its lock, but the joins happen
    // after that lock is released, so no thread is waited for while the map is held.
    std::unique_lock map(tabs_lock_);
    for (auto& [id, record] : tabs_) open.push_back(record);
    tabs_.clear();
  }
  for (const MockTabPtr& record : open) stop_frame_stream(*record);
}

std::string_view MockEngine::name() const { return "mock"; }

void MockEngine::stop_frame_stream(MockTab& record) {
  mock::stop_and_join(record.lock, record.frame_stream);
}

// The answer is a shared handle, so a record stays valid for its holder even when close_tab
// removes it from the map right after the lookup.
Result<MockTabPtr> MockEngine::tab(TabId id) const {
  std::shared_lock map(tabs_lock_);
  auto it = tabs_.find(id);
  if (it == tabs_.end()) return tab_not_found(id);
  return it->second;
}

void MockEngine::queue_locked(MockTab& record, TabId id, PageEvent event) {
  if (record.event_callback) (*record.event_callback)(id, event);
  // The append comes after the callback because the move gives the event's contents away. The loop
  // then trims from the front: with 1024 events queued, one more makes 1025 and the oldest goes.
  record.events.push_back(std::move(event));
  while (record.events.size() > kMaxEvents) record.events.pop_front();
}

void MockEngine::bump_locked(MockTab& record) {
  record.notifier->bump();
  notifier_->bump();
}

// Takes the tab's write lock itself, so it must not be called while that lock is held: a
// shared_mutex is not recursive. Code already under the lock uses queue_locked and bump_locked
// instead.
void MockEngine::emit_event(TabId id, PageEvent event) {
  auto found = tab(id);
  if (!found.ok()) return;
  MockTab& record = **found;
  std::unique_lock lock(record.lock);
  queue_locked(record, id, std::move(event));
  bump_locked(record);
}

// --- Tabs ---

Result<TabId> MockEngine::new_tab(const std::string& url, const TabOptions& options) {
  Viewport viewport;
  if (options.viewport) {
    viewport = *options.viewport;
  } else {
    std::shared_lock lock(viewport_lock_);
    viewport = default_viewport_;
  }
  mock::DemoPage page = mock::page_for_url(url);
  // The record is filled without its lock, since no other thread can reach it before it enters the
  // map.
  auto record = std::make_shared<MockTab>();
  record->url = std::string(url);
  // The title is copied, not moved like the other page parts, because the TitleChanged event below
  // still reads it.
  record->title = page.title;
  record->history.push_back(std::string(url));
  record->history_index = 0;
  record->elements = std::move(page.elements);
  record->text = std::move(page.text);
  record->table = std::move(page.table);
  record->viewport = viewport;
  // The opening events go straight into the queue: nobody can have attached
  // a callback or be waiting on a tab that does not exist yet.
  record->events.push_back(PageEvent::NavigationStarted{std::string(url)});
  record->events.push_back(PageEvent::NavigationCompleted{std::string(url), 200});
  record->events.push_back(PageEvent::Loaded{std::string(url)});
  record->events.push_back(PageEvent::TitleChanged{page.title});

  // fetch_add returns the value before the increment, so the first tab gets id 1, and concurrent
  // calls get distinct ids without a lock.
  TabId id = next_tab_id_.fetch_add(1);
  std::uint64_t view = next_view_handle_.fetch_add(1);
  record->view = ViewHandle::native(view);
  {
    std::unique_lock map(tabs_lock_);
    tabs_[id] = std::move(record);
  }
  // Must follow the insertion into the map: emit_event finds the tab by id and drops the event
  // when the lookup fails. This is also the one bump of the counters for a new tab, after five
  // queued events.
  emit_event(id, PageEvent::TabOpened{id});
  if (options.activate) {
    std::unique_lock lock(active_lock_);
    active_ = id;
  }
  return id;
}

Result<TabId> MockEngine::new_window(const std::string& url, const TabOptions& options) {
  return new_tab(url, options);
}

Result<TabId> MockEngine::new_tab_in_context(const std::string& url, const TabOptions& options,
                                             ContextId /*context*/) {
  return new_tab(url, options);
}

Status MockEngine::close_tab(TabId id) {
  MockTabPtr removed;
  {
    std::unique_lock map(tabs_lock_);
    auto it = tabs_.find(id);
    if (it == tabs_.end()) return tab_not_found(id);
    // Taking the handle out keeps the record alive past the erase, so its stream can be stopped at
    // the end without holding the map's lock.
    removed = std::move(it->second);
    tabs_.erase(it);
  }
  {
    // The map's lock was released above and is taken again inside this one, because the active
    // lock comes before the map in the lock order.
    std::unique_lock lock(active_lock_);
    if (active_ == id) {
      std::shared_lock map(tabs_lock_);
      if (tabs_.empty()) {
        active_.reset();
      } else {
        // Any remaining tab may become active: the map is unordered, so this is not necessarily
        // the neighbour or the most recently used one.
        active_ = tabs_.begin()->first;
      }
    }
  }
  // The stream holds its own share of the record; it must not outlive the tab.
  stop_frame_stream(*removed);
  return ok_status();
}

std::vector<TabInfo> MockEngine::list_tabs() {
  std::vector<TabInfo> out;
  std::shared_lock map(tabs_lock_);
  out.reserve(tabs_.size());
  for (const auto& [id, record] : tabs_) {
    std::shared_lock lock(record->lock);
    TabInfo info;
    info.id = id;
    info.url = record->url;
    info.title = record->title;
    info.loading = record->loading;
    out.push_back(std::move(info));
  }
  return out;
}

Status MockEngine::switch_tab(TabId id) {
  {
    std::shared_lock map(tabs_lock_);
    if (tabs_.find(id) == tabs_.end()) return tab_not_found(id);
  }
  std::unique_lock lock(active_lock_);
  active_ = id;
  return ok_status();
}

std::optional<TabId> MockEngine::active_tab() {
  std::shared_lock lock(active_lock_);
  return active_;
}

// --- Navigation and history ---

Status MockEngine::navigate(TabId id, const std::string& url) {
  QUILLET_TRY(tab(id));
  return load_page(id, url, true);
}

Status MockEngine::load_page(TabId id, const std::string& url, bool push_history) {
  // Sent before the write lock is taken, because emit_event locks the same record. For a missing
  // tab the event is dropped and the lookup below returns the error.
  emit_event(id, PageEvent::NavigationStarted{std::string(url)});
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  std::unique_lock lock(record->lock);
  record->url = std::string(url);
  // Set and cleared within one hold of the write lock, so readers under the shared lock do not see
  // a load in progress.
  record->loading = true;
  mock::DemoPage page = mock::page_for_url(url);
  record->title = std::move(page.title);
  record->elements = std::move(page.elements);
  record->text = std::move(page.text);
  record->table = std::move(page.table);
  record->loading = false;
  if (push_history) {
    // Drops the forward entries. With history a, b, c and index 1, going to d keeps a, b, then
    // appends d and sets the index to 2. The resize never grows the list, as the index is always
    // below its size.
    record->history.resize(record->history_index + 1);
    record->history.push_back(std::string(url));
    record->history_index = record->history.size() - 1;
  }
  queue_locked(*record, id, PageEvent::NavigationCompleted{std::string(url), 200});
  queue_locked(*record, id, PageEvent::Loaded{std::string(url)});
  // Reads the title from the record because page.title was moved from above.
  queue_locked(*record, id, PageEvent::TitleChanged{record->title});
  bump_locked(*record);
  return ok_status();
}

Status MockEngine::move_in_history(TabId id, bool forward) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  std::string target;
  {
    // The bound check, the move and the read of the entry happen under one
    // write lock: checked under a read lock and applied later, a navigation
    // in between could have cut the history below the index being set.
    std::unique_lock lock(record->lock);
    std::size_t index = record->history_index;
    if (forward) {
      // At either end of the history the call succeeds without moving, loading or queueing
      // anything. With three entries and index 2, 2 + 1 >= 3 stops a forward step; the zero test
      // below keeps the unsigned index from wrapping.
      if (index + 1 >= record->history.size()) return ok_status();
      ++index;
    } else {
      if (index == 0) return ok_status();
      --index;
    }
    record->history_index = index;
    target = record->history[index];
  }
  // Runs after the lock's scope has closed, since load_page takes the same lock. Passing false
  // keeps the entries on both sides, so the opposite step still works.
  return load_page(id, target, false);
}

Status MockEngine::go_back(TabId id) { return move_in_history(id, false); }

Status MockEngine::go_forward(TabId id) { return move_in_history(id, true); }

// Leaves the page's contents as they are and only queues three events, each raising both counters
// by one. The URL is copied out first because emit_event needs the write lock.
Status MockEngine::reload(TabId id) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  std::string url;
  {
    std::shared_lock lock(record->lock);
    url = record->url;
  }
  emit_event(id, PageEvent::Request{url, "GET"});
  emit_event(id, PageEvent::Response{url, 200});
  emit_event(id, PageEvent::Loaded{url});
  return ok_status();
}

Status MockEngine::stop_loading(TabId id) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  std::unique_lock lock(record->lock);
  record->loading = false;
  return ok_status();
}

Result<std::string> MockEngine::title(TabId id) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  std::shared_lock lock(record->lock);
  return record->title;
}

Result<std::string> MockEngine::url(TabId id) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  std::shared_lock lock(record->lock);
  return record->url;
}

Result<std::vector<HistoryEntry>> MockEngine::history(TabId id) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  std::shared_lock lock(record->lock);
  std::vector<HistoryEntry> out;
  out.reserve(record->history.size());
  for (std::size_t i = 0; i < record->history.size(); ++i) {
    // Only URLs are stored per entry, so each entry carries the tab's present title.
    out.push_back(HistoryEntry{record->history[i], record->title,
                               i == record->history_index ? "current" : "link"});
  }
  return out;
}

// --- Viewport and view ---

Status MockEngine::set_viewport(TabId id, const Viewport& viewport) {
  {
    // This default is what later new_tab calls without a viewport of their own start with.
    std::unique_lock lock(viewport_lock_);
    default_viewport_ = viewport;
  }
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  std::unique_lock lock(record->lock);
  record->viewport = viewport;
  return ok_status();
}

std::optional<ViewHandle> MockEngine::view_handle(TabId id) {
  auto found = tab(id);
  if (!found.ok()) return std::nullopt;
  std::shared_lock lock((*found)->lock);
  return (*found)->view;
}

// --- Events and change counters ---

std::vector<PageEvent> MockEngine::take_events(TabId id) {
  auto found = tab(id);
  if (!found.ok()) return {};
  MockTab& record = **found;
  std::unique_lock lock(record.lock);
  std::vector<PageEvent> out(std::make_move_iterator(record.events.begin()),
                             std::make_move_iterator(record.events.end()));
  // The move leaves emptied events in the queue, so it has to be cleared for each event to be
  // handed out once.
  record.events.clear();
  return out;
}

// Answers 0 for a missing tab.
std::uint64_t MockEngine::tab_change_seq(TabId id) {
  auto found = tab(id);
  if (!found.ok()) return 0;
  std::shared_lock lock((*found)->lock);
  return (*found)->notifier->current();
}

// The copied handle keeps the notifier alive if the tab is closed during the wait. A missing tab
// returns at once with the caller's own number and false. The number is read after the wait, so it
// can include later bumps.
std::pair<std::uint64_t, bool> MockEngine::wait_tab_change(TabId id, std::uint64_t seen,
                                                           std::chrono::milliseconds timeout) {
  ChangeNotifierPtr notifier;
  {
    auto found = tab(id);
    if (!found.ok()) return {seen, false};
    std::shared_lock lock((*found)->lock);
    notifier = (*found)->notifier;
  }
  bool changed = notifier->wait(seen, timeout);
  return {notifier->current(), changed};
}

std::uint64_t MockEngine::engine_change_seq() { return notifier_->current(); }

std::pair<std::uint64_t, bool> MockEngine::wait_engine_change(std::uint64_t seen,
                                                              std::chrono::milliseconds timeout) {
  bool changed = notifier_->wait(seen, timeout);
  return {notifier_->current(), changed};
}

// --- Callbacks ---

Status MockEngine::set_event_callback(TabId id, std::optional<EventCallback> callback) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  std::unique_lock lock(record->lock);
  // Callbacks run under this same write lock, so once the call returns the previous callback is no
  // longer running for this tab. An empty optional removes it.
  record->event_callback = std::move(callback);
  return ok_status();
}

Status MockEngine::set_frame_callback(TabId id, std::optional<FrameCallback> callback) {
  QUILLET_ASSIGN_OR_RETURN(MockTabPtr record, tab(id));
  std::unique_lock lock(record->lock);
  record->frame_callback = std::move(callback);
  return ok_status();
}

Status MockEngine::set_encoded_frame_callback(TabId /*tab*/,
                                              std::optional<EncodedFrameCallback> /*callback*/) {
  // This engine produces no encoded frames.
  return ok_status();
}

}  // namespace quillet
