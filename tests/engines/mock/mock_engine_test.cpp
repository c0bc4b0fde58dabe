/*
 * Checks the tab, history, event and waiting behaviour of MockEngine. Most tests open tabs through
 * the fixture, drain the opening events, run an operation and compare the events and change
 * counters that result. Queue and counters are separate: draining events does not lower a counter,
 * and one operation may queue more events than it adds to the counter. The last tests run several
 * threads against one engine, to check that waits wake up, that callbacks of a tab do not overlap
 * and that the history index stays valid.
 */
#include "engines/mock/mock_engine.h"
#include "engines/mock/mock_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillet {
namespace {

using namespace std::chrono_literals;

using testing::mouse;

TabOptions active_options() {
  TabOptions options;
  options.activate = true;
  return options;
}

using testing::types_of;

// Missing tabs are reported the same way by the different calls, with the number written as in
// "tab TabId(7) not found".
void expect_tab_not_found(const EngineError& error, TabId id) {
  EXPECT_EQ(error.kind, ErrorKind::TabNotFound);
  EXPECT_EQ(error.message, "tab TabId(" + std::to_string(id) + ") not found");
}

class MockEngineTest : public ::testing::Test {
 protected:
  // With default options the new tab does not become the active one; tests that need that pass
  // active_options().
  TabId open(const std::string& url, TabOptions options = {}) {
    auto id = engine.new_tab(url, options);
    EXPECT_TRUE(id.ok());
    return *id;
  }
  std::vector<std::string> history_urls(TabId id) {
    std::vector<std::string> out;
    // Held in a variable so that the entries outlive the loop that reads them.
    auto entries = engine.history(id);
    for (const auto& e : *entries) out.push_back(e.url);
    return out;
  }
  MockEngine engine;
};

TEST_F(MockEngineTest, NewEngineIsEmpty) {
  EXPECT_EQ(engine.name(), "mock");
  EXPECT_FALSE(engine.active_tab().has_value());
  EXPECT_TRUE(engine.list_tabs().empty());
  expect_tab_not_found(engine.url(1).error(), 1);
}

TEST_F(MockEngineTest, TabNumbersAndViewHandlesCountFromOne) {
  TabId first = open("about:blank");
  TabId second = open("about:blank");
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(engine.view_handle(first), std::optional<ViewHandle>(ViewHandle::native(1)));
  EXPECT_EQ(engine.view_handle(second), std::optional<ViewHandle>(ViewHandle::native(2)));
  ASSERT_TRUE(engine.close_tab(first).ok());
  // Numbers are not reused: with tab 1 closed and tab 2 open, the next tab is still 3.
  EXPECT_EQ(open("about:blank"), 3u);
  EXPECT_FALSE(engine.view_handle(first).has_value());
}

TEST_F(MockEngineTest, UrlKeptAsGivenAndPageChosen) {
  // The page is chosen without regard to case, so "LogIn" gives the login page, but the URL itself
  // is stored exactly as passed in.
  TabId id = open("https://X.test/LogIn");
  EXPECT_EQ(*engine.url(id), "https://X.test/LogIn");
  EXPECT_EQ(*engine.title(id), "Login");
  // An empty URL is accepted, gets the default page and still makes a history entry.
  TabId blank = open("");
  EXPECT_EQ(*engine.title(blank), "Example Page");
  EXPECT_EQ(history_urls(blank), (std::vector<std::string>{""}));

  auto tabs = engine.list_tabs();
  ASSERT_EQ(tabs.size(), 2u);
  for (const TabInfo& info : tabs) {
    EXPECT_FALSE(info.loading);
    EXPECT_FALSE(info.pinned);
    EXPECT_EQ(info.created_ms, 0u);
    EXPECT_FALSE(info.target_id.has_value());
  }
}

TEST_F(MockEngineTest, OpeningEventsAndCounters) {
  // Counters are compared with a starting value, because the engine's counter runs across its
  // tabs.
  std::uint64_t engine_before = engine.engine_change_seq();
  TabId id = open("https://a.test/");
  auto events = engine.take_events(id);
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0], PageEvent(PageEvent::NavigationStarted{"https://a.test/"}));
  EXPECT_EQ(events[1], PageEvent(PageEvent::NavigationCompleted{"https://a.test/", 200}));
  EXPECT_EQ(events[2], PageEvent(PageEvent::Loaded{"https://a.test/"}));
  EXPECT_EQ(events[3], PageEvent(PageEvent::TitleChanged{"Example Page"}));
  // The tab announces itself last, after the events of its first page load.
  EXPECT_EQ(events[4], PageEvent(PageEvent::TabOpened{id}));
  EXPECT_TRUE(engine.take_events(id).empty());

  // Counter steps do not equal event counts. Opening queues five events but adds 1, navigating
  // queues four and adds 2, and reloading queues three and adds 3, so the tab's counter goes 1, 3,
  // 6. The engine's counter grows by the same steps.
  EXPECT_EQ(engine.tab_change_seq(id), 1u);
  EXPECT_EQ(engine.engine_change_seq(), engine_before + 1);
  ASSERT_TRUE(engine.navigate(id, "https://b.test/search").ok());
  EXPECT_EQ(engine.tab_change_seq(id), 3u);
  EXPECT_EQ(engine.engine_change_seq(), engine_before + 3);
  ASSERT_TRUE(engine.reload(id).ok());
  EXPECT_EQ(engine.tab_change_seq(id), 6u);
  EXPECT_EQ(engine.engine_change_seq(), engine_before + 6);
}

TEST_F(MockEngineTest, EventSequencePerOperation) {
  struct Case {
    const char* what;
    std::function<Status(MockEngine&, TabId)> op;
    std::vector<std::string> types;
  };
  // An empty list means the call succeeds and changes nothing a waiting caller would notice.
  // Moving back at the oldest entry or forward at the newest is such a case, not an error.
  const std::vector<Case> cases = {
      {"navigate",
       [](MockEngine& e, TabId t) { return e.navigate(t, "https://b.test/"); },
       {"navigation_started", "navigation_completed", "loaded", "title_changed"}},
      {"reload",
       [](MockEngine& e, TabId t) { return e.reload(t); },
       {"request", "response", "loaded"}},
      {"back at oldest", [](MockEngine& e, TabId t) { return e.go_back(t); }, {}},
      {"forward at newest", [](MockEngine& e, TabId t) { return e.go_forward(t); }, {}},
      {"stop_loading", [](MockEngine& e, TabId t) { return e.stop_loading(t); }, {}},
      {"set_viewport",
       [](MockEngine& e, TabId t) {
         return e.set_viewport(t, Viewport{10, 10, 1});
       },
       {}},
      {"switch_tab", [](MockEngine& e, TabId t) { return e.switch_tab(t); }, {}},
  };
  for (const Case& c : cases) {
    // A fresh tab for each case keeps the history at one entry, which the back and forward cases
    // depend on.
    TabId id = open("https://a.test/");
    engine.take_events(id);
    std::uint64_t before = engine.tab_change_seq(id);
    ASSERT_TRUE(c.op(engine, id).ok()) << c.what;
    EXPECT_EQ(types_of(engine.take_events(id)), c.types) << c.what;
    // An empty queue alone would not show that the counter stood still, so it is checked too.
    if (c.types.empty()) {
      EXPECT_EQ(engine.tab_change_seq(id), before) << c.what;
    }
  }
}

TEST_F(MockEngineTest, ReloadChangesNothingElse) {
  TabId id = open("https://a.test/");
  ASSERT_TRUE(engine.navigate(id, "https://a.test/login").ok());
  engine.take_events(id);
  ASSERT_TRUE(engine.reload(id).ok());
  EXPECT_EQ(*engine.url(id), "https://a.test/login");
  EXPECT_EQ(*engine.title(id), "Login");
  // The two entries come from opening and navigating; reloading adds none.
  EXPECT_EQ(history_urls(id).size(), 2u);
  auto events = engine.take_events(id);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], PageEvent(PageEvent::Request{"https://a.test/login", "GET"}));
  EXPECT_EQ(events[1], PageEvent(PageEvent::Response{"https://a.test/login", 200}));
  EXPECT_EQ(events[2], PageEvent(PageEvent::Loaded{"https://a.test/login"}));
}

TEST_F(MockEngineTest, HistoryEntriesAndMoves) {
  TabId id = open("a");
  ASSERT_TRUE(engine.navigate(id, "b-search").ok());
  ASSERT_TRUE(engine.navigate(id, "c").ok());
  // Moving back from "c" keeps it in the list, so the index is 1 of 0 to 2 and the entries on both
  // sides are marked "link".
  ASSERT_TRUE(engine.go_back(id).ok());
  EXPECT_EQ(*engine.url(id), "b-search");
  auto entries = *engine.history(id);
  ASSERT_EQ(entries.size(), 3u);
  std::vector<std::string> transitions;
  for (const auto& e : entries) {
    // The title comes from the page now shown, not from the entry's own URL, so even "a" and "c"
    // report "Search".
    EXPECT_EQ(e.title, "Search");
    transitions.push_back(e.transition);
  }
  EXPECT_EQ(transitions, (std::vector<std::string>{"link", "current", "link"}));

  // Navigating from the middle cuts off what lies ahead: "c" is dropped and "d" takes its place as
  // the current entry.
  ASSERT_TRUE(engine.navigate(id, "d").ok());
  EXPECT_EQ(history_urls(id), (std::vector<std::string>{"a", "b-search", "d"}));
  EXPECT_EQ((*engine.history(id))[2].transition, "current");

  // Going to the URL already shown still adds an entry, so the list is now a, b-search, d, d.
  ASSERT_TRUE(engine.navigate(id, "d").ok());
  EXPECT_EQ(history_urls(id).size(), 4u);

  // From index 3 the moves lead to 2, 1 and back to 2, which is the first "d". Moves change the
  // index and leave the list as it is.
  ASSERT_TRUE(engine.go_back(id).ok());
  ASSERT_TRUE(engine.go_back(id).ok());
  ASSERT_TRUE(engine.go_forward(id).ok());
  EXPECT_EQ(*engine.url(id), "d");
  EXPECT_EQ(history_urls(id).size(), 4u);
}

TEST_F(MockEngineTest, PageReplacementKeepsTabState) {
  TabId id = open("https://a.test/login");
  ASSERT_TRUE(engine.fill(id, ElementRef{ElementRefKind::Snapshot, "b"}, "bob").ok());
  int calls = 0;
  // Set after the fill, so the count below covers only the navigation's four events; changing the
  // viewport sends none.
  ASSERT_TRUE(
      engine.set_event_callback(id, EventCallback([&](TabId, const PageEvent&) { ++calls; })).ok());
  ASSERT_TRUE(engine.set_viewport(id, Viewport{300, 200, 2}).ok());
  ASSERT_TRUE(engine.navigate(id, "https://a.test/login").ok());
  // Same page again: element changes are gone, the rest stays.
  EXPECT_EQ(*engine.page_text(id), "Sign in\n\n\n\nSubmit\nRegister\n Sign in Submit Register");
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(engine.snapshot(id)->viewport, (Viewport{300, 200, 2}));
}

TEST_F(MockEngineTest, QueueKeepsNewest1024) {
  TabId id = open("about:blank");
  engine.take_events(id);
  // 1100 events overflow the 1024 places by 76, so messages "0" to "75" are dropped and "76"
  // becomes the oldest.
  for (int i = 0; i < 1100; ++i) {
    engine.emit_event(id, PageEvent::Console{ConsoleLevel::Log, std::to_string(i)});
  }
  auto events = engine.take_events(id);
  ASSERT_EQ(events.size(), 1024u);
  EXPECT_EQ(events.front().get_if<PageEvent::Console>()->message, "76");
  EXPECT_EQ(events.back().get_if<PageEvent::Console>()->message, "1099");
  // Dropped events still count: 1 from opening the tab plus 1100 emitted. The counter therefore
  // cannot tell how many events are waiting.
  EXPECT_EQ(engine.tab_change_seq(id), 1101u);
}

TEST_F(MockEngineTest, ActiveTabRules) {
  TabId a = open("a", active_options());
  TabId b = open("b");
  EXPECT_EQ(engine.active_tab(), a);
  // Closing a tab that is not active leaves the active one alone.
  ASSERT_TRUE(engine.close_tab(b).ok());
  EXPECT_EQ(engine.active_tab(), a);
  TabId c = open("c");
  // Closing the active tab hands the role to the one that remains, here c. Once that is closed
  // too, there is no active tab.
  ASSERT_TRUE(engine.close_tab(a).ok());
  EXPECT_EQ(engine.active_tab(), c);
  ASSERT_TRUE(engine.close_tab(c).ok());
  EXPECT_FALSE(engine.active_tab().has_value());
  // Opening without the flag leaves "none" as it is.
  TabId d = open("d");
  EXPECT_FALSE(engine.active_tab().has_value());
  ASSERT_TRUE(engine.switch_tab(d).ok());
  EXPECT_EQ(engine.active_tab(), d);
  // A failed switch must not clear or replace the active tab.
  expect_tab_not_found(engine.switch_tab(99).error(), 99);
  EXPECT_EQ(engine.active_tab(), d);
  // Closing queues nothing anywhere.
  std::uint64_t before = engine.engine_change_seq();
  ASSERT_TRUE(engine.close_tab(d).ok());
  EXPECT_EQ(engine.engine_change_seq(), before);
}

TEST_F(MockEngineTest, ViewportDefaultChangesEvenForMissingTab) {
  // The call reports the missing tab but still stores the size as the default for tabs opened
  // later.
  expect_tab_not_found(engine.set_viewport(5, Viewport{1024, 700, 1.5}).error(), 5);
  TabId id = open("about:blank");
  EXPECT_EQ(engine.snapshot(id)->viewport, (Viewport{1024, 700, 1.5}));
  TabOptions options;
  // A viewport given in the options wins over that default.
  options.viewport = Viewport{10, 20, 1};
  TabId own = open("about:blank", options);
  EXPECT_EQ(engine.snapshot(own)->viewport, (Viewport{10, 20, 1}));
}

TEST_F(MockEngineTest, MissingTabAnswers) {
  using Op = std::function<Status(MockEngine&)>;
  // Results of different types are reduced to a Status so that one loop can check them. Calls that
  // return a value pass on their error, which is there because tab 7 was never opened.
  const std::vector<std::pair<const char*, Op>> failing = {
      {"close_tab", [](MockEngine& e) { return e.close_tab(7); }},
      {"navigate", [](MockEngine& e) { return e.navigate(7, "x"); }},
      {"go_back", [](MockEngine& e) { return e.go_back(7); }},
      {"go_forward", [](MockEngine& e) { return e.go_forward(7); }},
      {"reload", [](MockEngine& e) { return e.reload(7); }},
      {"stop_loading", [](MockEngine& e) { return e.stop_loading(7); }},
      {"set_event_callback",
       [](MockEngine& e) {
         return e.set_event_callback(7, EventCallback([](TabId, const PageEvent&) {}));
       }},
      {"set_frame_callback",
       [](MockEngine& e) {
         return e.set_frame_callback(7, FrameCallback([](TabId, const ViewFrame&) {}));
       }},
      {"title", [](MockEngine& e) -> Status { return e.title(7).error(); }},
      {"history", [](MockEngine& e) -> Status { return e.history(7).error(); }},
      {"snapshot", [](MockEngine& e) -> Status { return e.snapshot(7).error(); }},
      {"page_html", [](MockEngine& e) -> Status { return e.page_html(7).error(); }},
      {"evaluate_xpath",
       [](MockEngine& e) -> Status { return e.evaluate_xpath(7, "//a").error(); }},
      {"accessibility_tree",
       [](MockEngine& e) -> Status { return e.accessibility_tree(7).error(); }},
      {"evaluate", [](MockEngine& e) -> Status { return e.evaluate(7, "1").error(); }},
      {"click",
       [](MockEngine& e) {
         return e.click(7, ElementRef{ElementRefKind::Snapshot, "a"});
       }},
      {"type_text",
       [](MockEngine& e) {
         return e.type_text(7, ElementRef{ElementRefKind::Css, "input"}, "x", false);
       }},
      {"mouse click",
       [](MockEngine& e) { return e.dispatch_input(7, mouse(MouseAction::Click, 1, 1)); }},
      {"key press",
       [](MockEngine& e) {
         return e.dispatch_input(7, InputEvent::Key{KeyAction::Press, "a", "KeyA", {}, "a"});
       }},
  };
  for (const auto& [what, op] : failing) {
    Status s = op(engine);
    ASSERT_FALSE(s.ok()) << what;
    expect_tab_not_found(s.error(), 7);
  }
  // These calls have no error to return, so a missing tab shows as an empty list, a zero counter
  // or no handle.
  EXPECT_TRUE(engine.take_events(7).empty());
  EXPECT_EQ(engine.tab_change_seq(7), 0u);
  EXPECT_FALSE(engine.view_handle(7).has_value());
  // Unlike the other two callback setters, this one accepts a tab that does not exist.
  EXPECT_TRUE(
      engine.set_encoded_frame_callback(7, EncodedFrameCallback([](TabId, const EncodedFrame&) {}))
          .ok());
  auto start = std::chrono::steady_clock::now();
  // With no tab to wait for, the call hands back the number it was given, 42, and reports no
  // change. The time check makes sure it returns at once and does not sit out the ten seconds.
  EXPECT_EQ(engine.wait_tab_change(7, 42, 10s), std::make_pair(std::uint64_t{42}, false));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  // Input that does not look the tab up succeeds without effect.
  EXPECT_TRUE(engine.dispatch_input(7, InputEvent::Wheel{1, 1, 0, 10}).ok());
  EXPECT_TRUE(engine.dispatch_input(7, InputEvent::Key{KeyAction::Down, "a", "KeyA", {}, ""}).ok());
  // A failed navigation queued nothing anywhere.
  EXPECT_EQ(engine.engine_change_seq(), 0u);
}

TEST_F(MockEngineTest, WaitsWakeOnChange) {
  TabId id = open("about:blank");
  // Read before the wait, as the caller's mark of what it has already seen. The wait returns once
  // the counter differs from this mark.
  std::uint64_t seen = engine.tab_change_seq(id);
  // Nothing happens on the tab, so the wait runs out and returns the unchanged number.
  auto [gen, changed] = engine.wait_tab_change(id, seen, 20ms);
  EXPECT_FALSE(changed);
  EXPECT_EQ(gen, seen);

  // The reload may finish before the wait begins. That is no problem, because the wait compares
  // with the earlier mark and does not need to catch the moment of change. The new number is only
  // checked to be larger, since the wait may wake after the first of the reload's three steps.
  std::thread t([&] { (void)engine.reload(id); });
  auto [gen2, changed2] = engine.wait_tab_change(id, seen, 5s);
  t.join();
  EXPECT_TRUE(changed2);
  EXPECT_GT(gen2, seen);

  // Taken after the first thread has joined, so that the reload's steps cannot satisfy this wait.
  std::uint64_t engine_seen = engine.engine_change_seq();
  std::thread t2([&] { (void)engine.new_tab("x", {}); });
  auto [egen, echanged] = engine.wait_engine_change(engine_seen, 5s);
  t2.join();
  EXPECT_TRUE(echanged);
  EXPECT_GT(egen, engine_seen);
}

TEST_F(MockEngineTest, CallbacksSeeEventsBeforeTheyAreQueued) {
  TabId id = open("about:blank");
  engine.take_events(id);
  std::vector<PageEvent> seen;
  std::vector<std::size_t> queued_at_call;
  ASSERT_TRUE(engine
                  .set_event_callback(id, EventCallback([&](TabId tab, const PageEvent& event) {
                                        EXPECT_EQ(tab, id);
                                        seen.push_back(event);
                                      }))
                  .ok());
  ASSERT_TRUE(engine.navigate(id, "https://a.test/login").ok());
  ASSERT_TRUE(engine.click(id, ElementRef{ElementRefKind::Snapshot, "f"}).ok());
  // The callback and the queue must hold the same events in the same order: four from the
  // navigation and one from the click.
  EXPECT_EQ(seen, engine.take_events(id));
  ASSERT_EQ(seen.size(), 5u);

  // Passing nullopt removes the callback; the reload after it still queues events but must not
  // reach seen.
  ASSERT_TRUE(engine.set_event_callback(id, std::nullopt).ok());
  ASSERT_TRUE(engine.reload(id).ok());
  EXPECT_EQ(seen.size(), 5u);
}

// Callbacks of one tab never overlap and see events in queue order, while
// several threads act on that tab and on others.
TEST_F(MockEngineTest, CallbacksUnderConcurrentOperations) {
  TabId watched = open("https://a.test/login");
  TabId other = open("https://a.test/search");
  // Drained before the callback is set, so that queue and callback start level and can be compared
  // in full at the end.
  engine.take_events(watched);
  // Counts callbacks now running. Finding it above zero on entry means that another call has not
  // finished yet.
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::mutex mu;
  std::vector<PageEvent> delivered;
  ASSERT_TRUE(engine
                  .set_event_callback(watched, EventCallback([&](TabId, const PageEvent& event) {
                                        if (inside.fetch_add(1) != 0) overlapped = true;
                                        {
                                          // Keeps the vector intact even if callbacks do overlap,
                                          // so that the test fails on its checks and not by
                                          // corrupting memory.
                                          std::lock_guard lock(mu);
                                          delivered.push_back(event);
                                        }
                                        // Gives other threads a chance to run while this callback
                                        // is still inside, which makes an overlap more likely to
                                        // show.
                                        std::this_thread::yield();
                                        inside.fetch_sub(1);
                                      }))
                  .ok());
  constexpr int kRounds = 100;  // 800 events: all fit in the queue
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) (void)engine.reload(watched);
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      (void)engine.set_checked(watched, ElementRef{ElementRefKind::Snapshot, "d"}, i % 2 == 0);
    }
  });
  threads.emplace_back([&] {
    // Both URLs lead to the login page, so "d" remains its checkbox whichever navigation came
    // last. A page without it would make set_checked fail and the event total fall short.
    for (int i = 0; i < kRounds; ++i) (void)engine.navigate(watched, i % 2 ? "login" : "a-login");
  });
  // Adds load from another tab and from reading calls. None of this may add events to the watched
  // tab.
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      (void)engine.navigate(other, "x");
      (void)engine.snapshot(watched);
      (void)engine.list_tabs();
    }
  });
  for (auto& t : threads) t.join();

  EXPECT_FALSE(overlapped);
  std::vector<PageEvent> queued = engine.take_events(watched);
  // 3 per reload, 1 per check, 4 per navigation; all still in the queue.
  ASSERT_EQ(delivered.size(), static_cast<std::size_t>(kRounds * 8));
  // Equal order, not just equal content: events must reach the callback in the order in which they
  // enter the queue, whichever thread caused them.
  EXPECT_EQ(delivered, queued);
}

// A navigation that cuts the history while another thread moves back must
// never leave the index past the end of the list.
TEST_F(MockEngineTest, ConcurrentHistoryMovesKeepIndexInRange) {
  TabId id = open("start");
  std::atomic<bool> stop{false};
  std::thread navigator([&] {
    for (int i = 0; i < 300; ++i) {
      (void)engine.navigate(id, "n" + std::to_string(i));
      // Stepping back every third round makes the next navigation cut the list, which is the
      // moment when a stale index could point past its end.
      if (i % 3 == 0) (void)engine.go_back(id);
    }
    stop = true;
  });
  // Moves in both directions until the navigator is done, so that index changes fall between the
  // navigator's own steps.
  std::thread mover([&] {
    while (!stop) {
      (void)engine.go_back(id);
      (void)engine.go_forward(id);
    }
  });
  // Exactly one entry has to be current in each reading; a count of 0 would mean that the index
  // fits no entry. A failed assertion here ends only this thread's function, and the other two
  // still finish through stop.
  std::thread checker([&] {
    while (!stop) {
      auto entries = engine.history(id);
      ASSERT_TRUE(entries.ok());
      int current = 0;
      for (const auto& e : *entries) current += e.transition == "current";
      ASSERT_EQ(current, 1);
    }
  });
  navigator.join();
  mover.join();
  checker.join();
}

}  // namespace
}  // namespace quillet
