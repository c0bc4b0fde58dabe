/*
 * Tests what engines share, such as the interface's default answers, the cookie and pattern
 * filters, capability flags, the tab-not-found error and shared callbacks, with help from a small
 * in-memory engine. That engine keeps its tabs in a map behind one mutex. Tab edits go through a
 * helper that finds the tab, runs the edit under the lock and then signals a change notifier,
 * which waiting callers use without the mutex. A tab must be opened before it is navigated or
 * given cookies, since an unknown id gives an error.
 */
#include "engine/engine.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/change_notifier.h"

namespace quillet {
namespace {

// A tiny engine: tabs with a URL, cookies and blocked patterns, and nothing
// else. It keeps every default body of the interface, so the tests below see
// those through an Engine reference, and it keeps its lists with the shared
// filters, as real engines do.
class TinyEngine : public Engine {
 public:
  std::string_view name() const override { return "tiny"; }

  // Ids count up from 1 and a closed tab's id is not handed out again, so a stale id cannot reach
  // a newer tab. The new tab becomes active only when the options ask for it.
  Result<TabId> new_tab(const std::string& url, const TabOptions& options) override {
    std::lock_guard lock(mu_);
    TabId id = next_id_++;
    tabs_[id].url = url;
    if (options.activate) active_ = id;
    return id;
  }
  Status close_tab(TabId tab) override {
    std::lock_guard lock(mu_);
    // erase returns how many tabs it removed, so 0 means the id was unknown and nothing changed.
    if (tabs_.erase(tab) == 0) return tab_not_found(tab);
    // Without this reset, active_tab would go on naming a tab that is gone. No other tab takes its
    // place.
    if (active_ == tab) active_.reset();
    return ok_status();
  }
  std::vector<TabInfo> list_tabs() override {
    std::lock_guard lock(mu_);
    std::vector<TabInfo> out;
    // The map is ordered by id and ids only grow, so tabs come out in the order they were opened.
    // Details this engine does not track get fixed values.
    for (const auto& [id, t] : tabs_)
      out.push_back(TabInfo{id, t.url, "", false, false, 0, std::nullopt});
    return out;
  }
  Status switch_tab(TabId tab) override {
    std::lock_guard lock(mu_);
    if (!tabs_.count(tab)) return tab_not_found(tab);
    active_ = tab;
    return ok_status();
  }
  std::optional<TabId> active_tab() override {
    std::lock_guard lock(mu_);
    return active_;
  }
  Result<TabId> new_window(const std::string& url, const TabOptions& options) override {
    // A window is just another tab here, numbered in the same sequence. The lock is left to
    // new_tab, because taking mu_ twice on one thread would be undefined for std::mutex.
    return new_tab(url, options);
  }

  Status navigate(TabId tab, const std::string& url) override {
    return with_tab(tab, [&](Tab& t) { t.url = url; });
  }
  Status go_back(TabId) override { return unsupported("history"); }
  Status go_forward(TabId) override { return unsupported("history"); }
  Status reload(TabId) override { return unsupported("reload"); }
  Status stop_loading(TabId) override { return unsupported("stop"); }

  Result<Snapshot> snapshot(TabId) override { return unsupported("snapshots"); }
  Result<std::string> page_text(TabId) override { return unsupported("page text"); }
  Result<std::string> page_html(TabId) override { return unsupported("page html"); }
  Result<std::vector<Link>> extract_links(TabId) override { return unsupported("links"); }
  Result<std::vector<Image>> extract_images(TabId) override { return unsupported("images"); }
  Result<std::vector<std::vector<std::string>>> extract_table(TabId) override {
    return unsupported("tables");
  }
  Result<Json> evaluate_xpath(TabId, const std::string&) override { return unsupported("xpath"); }

  Status click(TabId, const ElementRef&) override { return unsupported("clicks"); }
  Status fill(TabId, const ElementRef&, const std::string&) override { return unsupported("fill"); }
  Status select_option(TabId, const ElementRef&, const std::string&) override {
    return unsupported("select");
  }
  Status set_checked(TabId, const ElementRef&, bool) override { return unsupported("checkboxes"); }
  Status upload_files(TabId, const ElementRef&, const std::vector<std::string>&) override {
    return unsupported("uploads");
  }
  Status inject_css(TabId, const std::string&) override { return unsupported("styles"); }

  Status dispatch_input(TabId, const InputEvent&) override { return unsupported("raw input"); }
  Result<Json> evaluate(TabId, const std::string&) override { return unsupported("evaluation"); }

  Status set_viewport(TabId, const Viewport&) override { return unsupported("viewports"); }
  Result<RgbaImage> capture_rgba(TabId) override { return unsupported("captures"); }
  // The return type has no room for an error, so a missing view is told by nullopt and not by an
  // Unsupported error.
  std::optional<ViewHandle> view_handle(TabId) override { return std::nullopt; }
  Result<ViewFrame> capture_view_frame(TabId) override { return unsupported("frames"); }
  Status set_touch_emulation(TabId, bool) override { return unsupported("touch emulation"); }
  Status set_geolocation(TabId, double, double, double) override {
    return unsupported("geolocation override");
  }
  Status set_timezone(TabId, const std::string&) override {
    return unsupported("timezone override");
  }
  Result<EncodedImage> capture_encoded(TabId, const std::string&) override {
    return unsupported("encoded capture");
  }

  Result<std::string> title(TabId) override { return unsupported("titles"); }
  Result<std::string> url(TabId tab) override {
    // Locks and looks up the tab itself instead of using with_tab, so asking for a URL does not
    // bump the notifier or wake a waiter.
    std::lock_guard lock(mu_);
    auto it = tabs_.find(tab);
    if (it == tabs_.end()) return tab_not_found(tab);
    return it->second.url;
  }

  Result<std::vector<Cookie>> get_cookies(TabId tab,
                                          const std::optional<std::string>& domain) override {
    std::vector<Cookie> out;
    // The lambda fills out while mu_ is held, and with_tab has returned before out is used, so
    // capturing it by reference is fine.
    Status s = with_tab(tab, [&](Tab& t) {
      for (const auto& c : t.cookies)
        if (!domain || c.domain == *domain) out.push_back(c.clone());
    });
    // with_tab answers a Status, so its error has to be moved out to become the error of this
    // Result. For an unknown tab the lambda did not run and out is dropped.
    if (!s.ok()) return std::move(s).error();
    return out;
  }
  Status set_cookie(TabId tab, const Cookie& cookie) override {
    return with_tab(tab, [&](Tab& t) {
      // Dropping before appending keeps one cookie per name and domain, and a replaced cookie
      // moves to the end of the list. The path is not compared, so a cookie at "/p" replaces its
      // namesake at "/".
      engine::drop_same_cookie(t.cookies, cookie);
      t.cookies.push_back(cookie.clone());
    });
  }
  Status delete_cookies(TabId tab, const std::optional<std::string>& domain,
                        const std::optional<std::string>& name) override {
    return with_tab(tab, [&](Tab& t) { engine::drop_matching_cookies(t.cookies, domain, name); });
  }
  Result<std::optional<std::string>> storage_get(TabId, const std::string&) override {
    return unsupported("storage");
  }
  Status storage_set(TabId, const std::string&, const std::string&) override {
    return unsupported("storage");
  }
  Result<std::unordered_map<std::string, std::string>> storage_all(TabId) override {
    return unsupported("storage");
  }
  Status storage_clear(TabId) override { return unsupported("storage"); }

  Status block_urls(TabId tab, const std::vector<std::string>& patterns, bool enabled) override {
    return with_tab(tab, [&](Tab& t) {
      // Disabling takes the given patterns off the list and leaves the rest blocked. The return
      // skips the adding loop below.
      if (!enabled) return engine::drop_patterns(t.blocked, patterns);
      for (const auto& p : patterns)
        if (std::find(t.blocked.begin(), t.blocked.end(), p) == t.blocked.end())
          t.blocked.push_back(p);
    });
  }
  Status set_interception(TabId, const std::vector<std::string>&, bool) override {
    return unsupported("interception");
  }
  Status set_basic_auth(TabId, const std::string&, const std::string&) override {
    return unsupported("basic auth");
  }

  std::vector<PageEvent> take_events(TabId) override { return {}; }
  std::uint64_t tab_change_seq(TabId) override { return 0; }
  // Tab changes are not tracked, so this returns at once, whatever the time-out, and hands back
  // the caller's own number as unchanged.
  std::pair<std::uint64_t, bool> wait_tab_change(TabId, std::uint64_t seen,
                                                 std::chrono::milliseconds) override {
    return {seen, false};
  }
  std::uint64_t engine_change_seq() override { return notifier_.current(); }
  std::pair<std::uint64_t, bool> wait_engine_change(std::uint64_t seen,
                                                    std::chrono::milliseconds timeout) override {
    // mu_ must not be held here: with_tab bumps while holding it, so a waiter with the lock would
    // block the very change it waits for.
    bool changed = notifier_.wait(seen, timeout);
    // The number is read after the wait, so it may already be past the bump that ended it. Passing
    // it as the next seen value skips those bumps in one go.
    return {notifier_.current(), changed};
  }

  Status set_event_callback(TabId, std::optional<EventCallback>) override {
    return unsupported("event callbacks");
  }
  Status set_frame_callback(TabId, std::optional<FrameCallback>) override {
    return unsupported("frame callbacks");
  }
  // Answers success but does not keep the callback, so nothing is ever called through it.
  Status set_encoded_frame_callback(TabId, std::optional<EncodedFrameCallback>) override {
    return ok_status();
  }

  Status double_click(TabId, const ElementRef&) override { return unsupported("clicks"); }
  Status right_click(TabId, const ElementRef&) override { return unsupported("clicks"); }
  Status type_text(TabId, const ElementRef&, const std::string&, bool) override {
    return unsupported("typing");
  }
  Status insert_text(TabId, const std::string&) override {
    return unsupported("focused text insertion");
  }

  Status start_screencast(TabId, const FrameStreamOptions&) override {
    return unsupported("frame streams");
  }
  Status stop_screencast(TabId) override { return unsupported("frame streams"); }
  Result<std::vector<std::uint8_t>> print_pdf(TabId) override { return unsupported("pdf"); }
  Result<std::vector<HistoryEntry>> history(TabId) override { return unsupported("history"); }
  Result<Json> accessibility_tree(TabId) override { return unsupported("accessibility"); }

  Result<ContextId> create_browser_context() override {
    return unsupported("isolated browser contexts");
  }
  Status dispose_browser_context(ContextId) override {
    return unsupported("disposing browser contexts");
  }
  Result<TabId> new_tab_in_context(const std::string& url, const TabOptions& options,
                                   ContextId context) override {
    // No context can be created or adopted here, which leaves 0 as the one id accepted; it opens
    // an ordinary tab.
    if (context != 0) return unsupported("isolated browser contexts");
    return new_tab(url, options);
  }
  Result<ContextId> adopt_browser_context(const std::string&) override {
    return unsupported("adopting browser contexts");
  }

  Status fulfill_request(TabId, const std::string&, std::uint16_t,
                         const std::optional<std::vector<std::uint8_t>>&,
                         const std::optional<Json>&) override {
    return unsupported("request interception");
  }
  Status continue_request(TabId, const std::string&) override {
    return unsupported("request interception");
  }
  Status modify_response(TabId, const std::string&, std::uint16_t,
                         const std::optional<std::vector<std::uint8_t>>&,
                         const std::optional<Json>&) override {
    return unsupported("request interception");
  }
  Status abort_request(TabId, const std::string&) override {
    return unsupported("request interception");
  }

  // Lets a test look at the stored patterns, which the tests do not read through the interface. It
  // returns a copy made under the lock, and at throws std::out_of_range for an unknown tab instead
  // of answering an error.
  std::vector<std::string> blocked(TabId tab) {
    std::lock_guard lock(mu_);
    return tabs_.at(tab).blocked;
  }

 private:
  // What one tab holds. These fields are touched only with mu_ held.
  struct Tab {
    std::string url;
    std::vector<Cookie> cookies;
    std::vector<std::string> blocked;
  };

  // Finds the tab, runs f on it and signals the change, all under mu_. So f must not call an
  // operation that locks mu_ again. An unknown tab gives the error with neither f nor the bump
  // having run. Whatever f returns is ignored, so f has no way to make the operation fail.
  template <class F>
  Status with_tab(TabId tab, F&& f) {
    std::lock_guard lock(mu_);
    auto it = tabs_.find(tab);
    if (it == tabs_.end()) return tab_not_found(tab);
    f(it->second);
    // The bump follows the edit, so a waiter that wakes and then takes mu_ finds the new state,
    // not the old one.
    notifier_.bump();
    return ok_status();
  }
  // Returns a bare EngineError because that converts to a Status as well as to a Result of
  // whatever type, so one helper serves all the refusals above. For history the message reads
  // "engine 'tiny' does not support history".
  EngineError unsupported(std::string_view what) const {
    return EngineError(ErrorKind::Unsupported, "engine '" + std::string(name()) +
                                                   "' does not support " + std::string(what));
  }

  // Guards tabs_, active_ and next_id_. The notifier is read and waited on without it.
  std::mutex mu_;
  std::map<TabId, Tab> tabs_;
  // Empty until a tab is opened with activate set or switched to, and empty again once that tab
  // closes.
  std::optional<TabId> active_;
  // Several tests count on the first tab of a fresh engine being 1, because they compare error
  // messages that contain the id.
  TabId next_id_ = 1;
  ChangeNotifier notifier_;
};

// An engine that reports only some flags, to show where each capability is read.
class FlaggedEngine : public TinyEngine {
 public:
  // The flags are fixed when the engine is built, and everything but capabilities behaves as in
  // TinyEngine.
  explicit FlaggedEngine(Capabilities caps) : caps_(caps) {}
  Capabilities capabilities() const override { return caps_; }

 private:
  Capabilities caps_;
};

// Path and value have defaults so that a test spells out just the parts its filter looks at. Other
// fields keep what a default Cookie gives them.
Cookie cookie(const std::string& name, const std::string& domain, const std::string& path = "/",
              const std::string& value = "v") {
  Cookie c;
  c.name = name;
  c.value = value;
  c.domain = domain;
  c.path = path;
  return c;
}

// "name@domain" for each cookie, in order, so lists compare at a glance.
std::vector<std::string> keys(const std::vector<Cookie>& cookies) {
  std::vector<std::string> out;
  for (const auto& c : cookies) out.push_back(c.name + "@" + c.domain);
  return out;
}

TEST(EngineDefaults, SharedBodiesAnswerNoneEmptyAndSuccess) {
  TinyEngine tiny;
  Engine& engine = tiny;
  TabId tab = engine.new_tab("about:blank", TabOptions{std::nullopt, true}).value();
  // No tab 99 was opened, so the second round shows that the default bodies do not check the tab:
  // even a dialog answer for an unknown tab reports success.
  for (TabId t : {tab, TabId{99}}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(engine.devtools_page_url(t), std::nullopt);
    EXPECT_EQ(engine.pending_dialog(t), std::nullopt);
    EXPECT_TRUE(engine.accept_dialog(t, std::string("answer")).ok());
    EXPECT_TRUE(engine.accept_dialog(t, std::nullopt).ok());
    EXPECT_TRUE(engine.dismiss_dialog(t).ok());
    EXPECT_TRUE(engine.pending_requests(t).empty());
  }
  EXPECT_EQ(engine.devtools_endpoint(), std::nullopt);
  EXPECT_EQ(engine.browser_context_devtools_id(0), std::nullopt);
  EXPECT_EQ(engine.browser_context_devtools_id(3), std::nullopt);

  const Capabilities caps = engine.capabilities();
  // An engine that does not override capabilities claims all of them, so one with gaps has to say
  // so itself.
  for (std::size_t i = 0; i < caps.flags.size(); ++i) EXPECT_TRUE(caps.flags[i]) << "flag " << i;
  EXPECT_TRUE(caps.reports(Capability::Extended));
  EXPECT_TRUE(caps.reports(Capability::Interception));
}

TEST(Capabilities, EachCapabilityReadsItsOwnFlag) {
  // Indices count from 0, so with({8}) sets the ninth flag and leaves the other eight off.
  auto with = [](std::initializer_list<std::size_t> set) {
    Capabilities c;
    for (std::size_t i : set) c.flags[i] = true;
    return c;
  };
  // An empty list of requirements is met by an engine with no flags at all, which is why the none
  // column is true in each row.
  const std::vector<Capability> none;
  const std::vector<Capability> extended = {Capability::Extended};
  const std::vector<Capability> interception = {Capability::Interception};
  const std::vector<Capability> both = {Capability::Interception, Capability::Extended};
  struct Case {
    const char* name;
    Capabilities caps;
    // The expected answers, named after the requirement lists above: in the loop, none is the list
    // and c.none the answer expected for it.
    bool none, extended, interception, both;
  };
  // Extended follows flag 0 and Interception flag 8, and the seven between affect neither. Both
  // needs the two together, so either flag alone fails it. The last row would catch Interception
  // being read from the second flag.
  const Case cases[] = {
      {"all", Capabilities::all(), true, true, true, true},
      {"no flags", Capabilities{}, true, false, false, false},
      {"first only", with({0}), true, true, false, false},
      {"ninth only", with({8}), true, false, true, false},
      {"the seven between", with({1, 2, 3, 4, 5, 6, 7}), true, false, false, false},
      {"second flag is not interception", with({0, 1}), true, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FlaggedEngine flagged(c.caps);
    // The call goes through the base type on purpose, to show that callers who hold an Engine get
    // the overriding answer.
    const Capabilities caps = static_cast<Engine&>(flagged).capabilities();
    EXPECT_EQ(caps.satisfies(none), c.none);
    EXPECT_EQ(caps.satisfies(extended), c.extended);
    EXPECT_EQ(caps.satisfies(interception), c.interception);
    EXPECT_EQ(caps.satisfies(both), c.both);
  }
  // A value past the nine flags is never reported, not read out of bounds.
  EXPECT_FALSE(Capabilities::all().reports(static_cast<Capability>(2)));
}

TEST(TabNotFound, MessageHoldsTheDebugForm) {
  // The last id is the largest 32-bit unsigned value; it must print in full and not as a negative
  // number.
  const std::pair<TabId, std::string> cases[] = {
      {1, "tab TabId(1) not found"},
      {7, "tab TabId(7) not found"},
      {0, "tab TabId(0) not found"},
      {4294967295u, "tab TabId(4294967295) not found"},
  };
  for (const auto& [tab, message] : cases) {
    EngineError e = tab_not_found(tab);
    EXPECT_EQ(e.kind, ErrorKind::TabNotFound);
    EXPECT_EQ(e.message, message);
  }
  EXPECT_EQ(tab_id_debug(7), "TabId(7)");

  TinyEngine engine;
  TabId tab = engine.new_tab("a", {}).value();
  // The id was valid a moment ago, so the error below comes from the lookup after closing, not
  // from an id that was never given out.
  ASSERT_TRUE(engine.close_tab(tab).ok());
  Status s = engine.navigate(tab, "b");
  ASSERT_FALSE(s.ok());
  // The first tab of a fresh engine has id 1. The text before the colon comes from the error kind,
  // the rest is the message unchanged.
  EXPECT_EQ(s.error().display(), "quillet[tab_not_found]: tab TabId(1) not found");
}

TEST(DropPatterns, RemovesEveryCopyAndKeepsOrder) {
  using List = std::vector<std::string>;
  struct Case {
    const char* name;
    List list, given, expected;
  };
  // An item goes when it equals one of the given patterns exactly, however often it occurs. From
  // c, a, d, b, c with c and b given, a and d stay in that order. Patterns are compared as text,
  // so "*.png" does not remove "*.PNG".
  const Case cases[] = {
      {"all copies", {"a", "b", "a"}, {"a"}, {"b"}},
      {"no given patterns", {"a", "b", "a"}, {}, {"a", "b", "a"}},
      {"several given, order kept", {"c", "a", "d", "b", "c"}, {"c", "b"}, {"a", "d"}},
      {"absent pattern", {"a", "b"}, {"z"}, {"a", "b"}},
      {"case-sensitive", {"*.PNG", "*.png"}, {"*.png"}, {"*.PNG"}},
      {"empty list", {}, {"a"}, {}},
      {"everything", {"x", "x"}, {"x", "y"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The filter edits the list in place and the cases are const, so it works on a copy.
    List list = c.list;
    engine::drop_patterns(list, c.given);
    EXPECT_EQ(list, c.expected);
  }
}

TEST(DropMatchingCookies, BothCriteriaMustMatch) {
  // The cookies differ from the first one in a single respect each: another name, another domain,
  // the case of the name, the case of the domain, or a leading dot. A filter that is too loose
  // therefore removes one too many.
  const std::vector<Cookie> jar = {cookie("a", "x.com"), cookie("b", "x.com"),
                                   cookie("a", "y.com"), cookie("A", "x.com"),
                                   cookie("a", "X.com"), cookie("a", ".x.com")};
  using Opt = std::optional<std::string>;
  struct Case {
    const char* name;
    Opt domain, cookie_name;
    std::vector<std::string> left;
  };
  // A criterion that is left out matches all cookies, so giving neither empties the jar. With
  // "x.com" and "a" together just the first of the six goes, since the others miss on name or
  // domain. The last row shows that a name in the domain's place finds nothing.
  const Case cases[] = {
      {"domain only", "x.com", std::nullopt, {"a@y.com", "a@X.com", "a@.x.com"}},
      {"name only", std::nullopt, "a", {"b@x.com", "A@x.com"}},
      {"both", "x.com", "a", {"b@x.com", "a@y.com", "A@x.com", "a@X.com", "a@.x.com"}},
      {"neither", std::nullopt, std::nullopt, {}},
      {"no match",
       "z.com",
       "a",
       {"a@x.com", "b@x.com", "a@y.com", "A@x.com", "a@X.com", "a@.x.com"}},
      {"name given as domain",
       "a",
       std::nullopt,
       {"a@x.com", "b@x.com", "a@y.com", "A@x.com", "a@X.com", "a@.x.com"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the full jar, so what one case removes cannot hide a mistake in the
    // next.
    std::vector<Cookie> list = jar;
    engine::drop_matching_cookies(list, c.domain, c.cookie_name);
    EXPECT_EQ(keys(list), c.left);
  }
}

TEST(DropSameCookie, ComparesNameAndDomainOnly) {
  std::vector<Cookie> list = {cookie("a", "x.com", "/"), cookie("a", "y.com"),
                              cookie("a", "x.com", "/deep", "other"), cookie("b", "x.com"),
                              cookie("A", "x.com")};
  engine::drop_same_cookie(list, cookie("a", "x.com", "/elsewhere", "new"));
  EXPECT_EQ(keys(list), (std::vector<std::string>{"a@y.com", "b@x.com", "A@x.com"}));
}

// The engine's cookie operations built on the filters: setting drops the old
// cookie of that name and domain and appends the new one; deleting takes the
// domain first and the name second.
TEST(EngineCookies, SetReplacesAndDeleteTakesDomainThenName) {
  TinyEngine tiny;
  Engine& engine = tiny;
  TabId tab = engine.new_tab("https://x.com", {}).value();
  ASSERT_TRUE(engine.set_cookie(tab, cookie("a", "d", "/", "1")).ok());
  ASSERT_TRUE(engine.set_cookie(tab, cookie("b", "d")).ok());
  // Same name and domain as the first cookie, so that one is dropped and this one lands after b.
  ASSERT_TRUE(engine.set_cookie(tab, cookie("a", "d", "/p", "2")).ok());
  ASSERT_TRUE(engine.set_cookie(tab, cookie("a", "e")).ok());
  auto all = engine.get_cookies(tab, std::nullopt);
  ASSERT_TRUE(all.ok());
  // The last cookie has another domain and so replaced nothing, which leaves three cookies after
  // four calls.
  EXPECT_EQ(keys(*all), (std::vector<std::string>{"b@d", "a@d", "a@e"}));
  EXPECT_EQ((*all)[1].value, "2");

  // Swapped arguments (name where the domain goes) delete nothing.
  ASSERT_TRUE(engine.delete_cookies(tab, std::string("a"), std::string("d")).ok());
  // No cookie has the domain "a", so all three are still there.
  EXPECT_EQ(engine.get_cookies(tab, std::nullopt)->size(), 3u);
  ASSERT_TRUE(engine.delete_cookies(tab, std::string("d"), std::string("a")).ok());
  EXPECT_EQ(keys(*engine.get_cookies(tab, std::nullopt)), (std::vector<std::string>{"b@d", "a@e"}));

  // The one open tab is 1, so this asks for tab 2.
  auto missing = engine.set_cookie(tab + 1, cookie("a", "d"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "tab TabId(2) not found");
}

TEST(EngineBlocking, DisablingDropsThePatterns) {
  TinyEngine engine;
  TabId tab = engine.new_tab("about:blank", {}).value();
  ASSERT_TRUE(engine.block_urls(tab, {"*.png", "*.js", "*.png", "ads"}, true).ok());
  EXPECT_EQ(engine.blocked(tab), (std::vector<std::string>{"*.png", "*.js", "ads"}));
  ASSERT_TRUE(engine.block_urls(tab, {"*.png", "ads"}, false).ok());
  EXPECT_EQ(engine.blocked(tab), (std::vector<std::string>{"*.js"}));
  // An empty list with enabled false means drop nothing, not clear everything.
  ASSERT_TRUE(engine.block_urls(tab, {}, false).ok());
  EXPECT_EQ(engine.blocked(tab), (std::vector<std::string>{"*.js"}));
}

TEST(SharedCallback, CopiesShareOneCallableThatOutlivesTheOriginal) {
  // Held by shared_ptr and captured by value, so the log lives as long as any callable that writes
  // to it.
  auto calls = std::make_shared<std::vector<std::string>>();
  std::optional<EventCallback> kept;
  {
    EventCallback original([calls](TabId tab, const PageEvent& ev) {
      calls->push_back(std::to_string(tab) + ":" + std::string(to_string(ev.kind())));
    });
    kept = original;
    EXPECT_TRUE(kept->shares_with(original));
    // Called while the original still exists; the call after the block goes through the copy
    // alone, and both must land in the same log.
    original(1, PageEvent::DomChanged{});
  }
  (*kept)(2, PageEvent::Loaded{"u"});
  EXPECT_EQ(*calls, (std::vector<std::string>{"1:dom_changed", "2:loaded"}));

  EventCallback other([calls](TabId, const PageEvent&) {});
  // Sharing is about being copies of one callback. This one was built separately, so it shares
  // nothing with kept.
  EXPECT_FALSE(other.shares_with(*kept));

  FrameCallback empty{FrameCallback::Function{}};
  empty(1, ViewFrame{});  // an empty callable is not called, and nothing breaks
}

}  // namespace
}  // namespace quillet
