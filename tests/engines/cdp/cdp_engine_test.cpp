// The DevTools engine against a real headless Chromium on 127.0.0.1, with the
// pages served by a small HTTP server of the test. The browser is required:
// without it these tests fail with a message saying so.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "cdp/client.h"
#include "cdp/launcher.h"
#include "engines/cdp/cdp_engine.h"
#include "engines/cdp/page_fixture.h"
#include "json/debug.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testing::PageServer;

const std::map<std::string, std::string> kPages = {
    {"/a",
     "<html><head><title>Page A</title></head><body><h1>Hello A</h1>"
     "<a href=\"/b\">to b</a><a href=\"/slow\">slow</a><img src=\"/x.png\" alt=\"pic\">"
     "<table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table>"
     "<table><tr><td>other</td></tr></table>"
     "<p class=\"q\">it's</p><p class=\"q\">plain</p></body></html>"},
    {"/b", "<html><head><title>Page B</title></head><body>Hello B</body></html>"},
    {"/slow", "<html><head><title>Slow</title></head><body>Slow page</body></html>"},
    {"/empty", "<html><head><title></title></head><body></body></html>"},
};

// Each case connects its own engine to the program's shared browser, and
// serves kPages from a server of its own.
class CdpEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    browser_ = testing::SharedBrowser::get(error);
    ASSERT_NE(browser_, nullptr) << error;
    for (const auto& [path, body] : kPages) server_.put(path, body);
    engine_ = connect(Config{});
    ASSERT_NE(engine_, nullptr);
  }
  void TearDown() override {
    engine_.reset();
    if (browser_) {
      EXPECT_TRUE(browser_->clean());
    }
  }

  std::unique_ptr<CdpEngine> connect(const Config& config) {
    auto engine = CdpEngine::connect(browser_->ws_url(), config, 5000);
    EXPECT_TRUE(engine.ok()) << engine.error().message;
    return engine.ok() ? std::move(engine).value() : nullptr;
  }
  std::string page(const std::string& path) const { return server_.url(path); }

  TabId open(const std::string& path) {
    auto tab = engine_->new_tab(page(path), TabOptions{std::nullopt, true});
    EXPECT_TRUE(tab.ok()) << tab.error().message;
    if (!tab.ok()) return 0;
    // The page is loaded before a test acts on it, so that nothing the test
    // does races with the first load.
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
      auto state = engine_->evaluate(*tab, "location.pathname+' '+document.readyState");
      if (state.ok() && *state == path + " complete") break;
      engine_->wait_tab_change(*tab, engine_->tab_change_seq(*tab), 20ms);
    }
    return *tab;
  }

  // Takes events until `pred` holds for one of them or `limit` passes; answers
  // everything taken.
  template <class Pred>
  std::vector<PageEvent> events_until(TabId tab, Pred pred,
                                      std::chrono::milliseconds limit = 5000ms) {
    std::vector<PageEvent> all;
    const auto deadline = Clock::now() + limit;
    std::uint64_t seen = engine_->tab_change_seq(tab);
    while (Clock::now() < deadline) {
      bool hit = false;
      for (auto& ev : engine_->take_events(tab)) {
        hit = hit || pred(ev);
        all.push_back(std::move(ev));
      }
      if (hit) break;
      seen = engine_->wait_tab_change(tab, seen, 50ms).first;
    }
    return all;
  }

  testing::SharedBrowser* browser_ = nullptr;
  PageServer server_;
  std::unique_ptr<CdpEngine> engine_;
};

TEST(CdpUserPages, TellsUserPagesFromBrowserPages) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://example.test/", true},
      {"file:///tmp/x.html", true},
      {"", false},
      {"about:blank", false},
      {"about:srcdoc", false},
      {"chrome://newtab/", false},
      {"chrome-untrusted://x", false},
      {"devtools://devtools/x", false},
      {"edge://settings", false},
      {"chrome-extension://abc/p.html", false},
      {"moz-extension://abc", false},
      {"Chrome://newtab", true},
      {"data:text/html,hi", true},
  };
  for (const auto& [url, user] : cases) EXPECT_EQ(is_user_page_url(url), user) << url;
}

TEST(CdpSites, TellsOnlyAddressesSurelyOfAnotherSite) {
  struct Case {
    const char* from;
    const char* to;
    bool another;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8000/a", "http://localhost:8000/b", true},
      {"http://127.0.0.1:8000/a", "http://127.0.0.1:9000/b",
       false},  // the port is no part of a site
      {"http://127.0.0.1/a", "http://127.0.0.2/b", true},
      {"https://www.example.com/", "http://example.com/x", false},
      {"https://a.example.com/", "https://b.example.com/", false},
      {"https://example.com/", "https://example.org/", true},
      {"https://EXAMPLE.com./", "https://example.com/", false},
      {"http://user:pw@example.org:81/", "http://example.com/", true},
      {"http://evil.com\\@example.com/", "http://evil.com/", false},
      // One site or not, as far as the browser's rewriting is not known.
      {"http://a.co.uk/", "http://b.co.uk/", false},
      {"http://127.1/", "http://localhost/", false},
      {"http://0x7f.0.0.1/", "http://localhost/", false},
      {"http://127.000.0.1/", "http://localhost/", false},
      {"http://[::1]/", "http://localhost/", false},
      {"http://ex%61mple.com/", "http://other.com/", false},
      {"http://a..com/", "http://other.com/", false},
      {"about:blank", "http://example.com/", false},
      {"http://example.com/", "data:text/html,hi", false},
      {"http://example.com/", "file:///tmp/x.html", false},
      {"", "http://example.com/", false},
      {"http://example.com/", "example.org", false},
      {"http:///", "http://example.com/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(on_another_site(c.from, c.to), c.another) << c.from << " -> " << c.to;
  }
}

TEST_F(CdpEngineTest, AdoptsOpenUserPagesAndChoosesTheActiveTab) {
  // Pages opened behind the engine's back, as a user would have them.
  auto raw = CdpClient::connect(browser_->ws_url(), 5000);
  ASSERT_TRUE(raw.ok()) << raw.error().message;
  std::vector<std::string> targets;
  for (const char* path : {"/a", "/b"}) {
    auto created = (*raw)->call(std::nullopt, "Target.createTarget", Json{{"url", page(path)}});
    ASSERT_TRUE(created.ok()) << created.error().message;
    targets.push_back((*created)["result"]["targetId"].get<std::string>());
  }
  struct Case {
    std::optional<std::string> target_id;
    std::optional<std::string> url_contains;
    std::string expected_target;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::string("/b"), targets[1]},
      {targets[1], std::nullopt, targets[1]},
      {std::string("no-such-target"), std::string("/a"), targets[0]},
      {std::string("no-such-target"), std::string("/nowhere"), ""},  // smallest id
  };
  for (const auto& c : cases) {
    Config config;
    config.cdp_target_id = c.target_id;
    config.cdp_target_url_contains = c.url_contains;
    auto engine = connect(config);
    ASSERT_NE(engine, nullptr);
    auto tabs = engine->list_tabs();
    ASSERT_EQ(tabs.size(), 2u) << "about:blank pages must not be adopted";
    auto active = engine->active_tab();
    ASSERT_TRUE(active);
    std::string active_target;
    TabId smallest = 1000;
    for (const auto& info : tabs) {
      smallest = std::min(smallest, info.id);
      if (info.id == *active) active_target = info.target_id.value_or("");
      ASSERT_TRUE(info.target_id);
      EXPECT_EQ(engine->devtools_page_url(info.id),
                "ws://127.0.0.1:" + std::to_string(browser_->port()) + "/devtools/page/" +
                    *info.target_id);
    }
    if (c.expected_target.empty()) {
      EXPECT_EQ(*active, smallest);
    } else {
      EXPECT_EQ(active_target, c.expected_target);
    }
    EXPECT_EQ(engine->devtools_endpoint(), browser_->ws_url());
  }
  for (const auto& t : targets)
    (void)(*raw)->call(std::nullopt, "Target.closeTarget", Json{{"targetId", t}});
}

TEST_F(CdpEngineTest, PageEndpointDrivesThatPage) {
  auto raw = CdpClient::connect(browser_->ws_url(), 5000);
  ASSERT_TRUE(raw.ok());
  auto created = (*raw)->call(std::nullopt, "Target.createTarget", Json{{"url", page("/a")}});
  ASSERT_TRUE(created.ok());
  const std::string target = (*created)["result"]["targetId"].get<std::string>();
  const std::string page_ws =
      "ws://127.0.0.1:" + std::to_string(browser_->port()) + "/devtools/page/" + target;
  auto engine = CdpEngine::connect(page_ws, Config{}, 5000);
  ASSERT_TRUE(engine.ok()) << engine.error().message;
  // The browser answers the target list on a page's own endpoint too, so the
  // page is adopted like any other; its own URL form keeps the endpoint's base.
  std::optional<TabId> tab;
  for (const auto& info : (*engine)->list_tabs()) {
    if (info.target_id == target) tab = info.id;
  }
  ASSERT_TRUE(tab);
  EXPECT_EQ((*engine)->devtools_page_url(*tab), page_ws);
  Result<Json> title = Json();
  const auto deadline = Clock::now() + 5s;
  do {
    title = (*engine)->evaluate(*tab, "document.readyState==='complete'?document.title:''");
    ASSERT_TRUE(title.ok()) << title.error().message;
  } while (*title == "" && Clock::now() < deadline &&
           ((*engine)->wait_tab_change(*tab, 0, 20ms), true));
  EXPECT_EQ(*title, "Page A");
  engine->reset();
  (void)(*raw)->call(std::nullopt, "Target.closeTarget", Json{{"targetId", target}});
}

TEST_F(CdpEngineTest, ConnectFailureIsTheClientsError) {
  auto engine = CdpEngine::connect("ws://127.0.0.1:1/devtools/browser/x", Config{}, 1000);
  ASSERT_FALSE(engine.ok());
  EXPECT_EQ(engine.error().kind, ErrorKind::Navigation);
  EXPECT_EQ(engine.error().message.rfind("cdp connect: ", 0), 0u) << engine.error().message;
}

TEST_F(CdpEngineTest, PageReadsMapThePageResults) {
  const TabId tab = open("/a");
  auto text = engine_->page_text(tab);
  ASSERT_TRUE(text.ok()) << text.error().message;
  EXPECT_NE(text->find("Hello A"), std::string::npos);
  // Without shadow roots the text is the body's rendered text as it stands.
  EXPECT_EQ(*text, engine_->evaluate(tab, "document.body.innerText").value());
  auto html = engine_->page_html(tab);
  ASSERT_TRUE(html.ok());
  EXPECT_EQ(html->rfind("<html>", 0), 0u);

  auto links = engine_->extract_links(tab);
  ASSERT_TRUE(links.ok());
  ASSERT_EQ(links->size(), 2u);
  EXPECT_EQ((*links)[0], (Link{page("/b"), "to b"}));
  auto images = engine_->extract_images(tab);
  ASSERT_TRUE(images.ok());
  ASSERT_EQ(images->size(), 1u);
  EXPECT_EQ((*images)[0].src, page("/x.png"));
  EXPECT_EQ((*images)[0].alt, "pic");
  EXPECT_FALSE((*images)[0].width);
  auto table = engine_->extract_table(tab);
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(*table, (std::vector<std::vector<std::string>>{{"1", "2"}, {"3"}}));

  auto xpath = engine_->evaluate_xpath(tab, "//p[text()=\"it's\"]");
  ASSERT_TRUE(xpath.ok()) << xpath.error().message;
  EXPECT_EQ(*xpath, Json::array({"it's"}));
  auto bad_xpath = engine_->evaluate_xpath(tab, "//p[");
  ASSERT_TRUE(bad_xpath.ok());
  EXPECT_TRUE(bad_xpath->is_object() && bad_xpath->contains("error")) << bad_xpath->dump();

  ASSERT_TRUE(
      engine_->inject_css(tab, "h1::after { content: \"q\\A\"; }\nh1 { color: rgb(1, 2, 3); }")
          .ok());
  auto color = engine_->evaluate(tab, "getComputedStyle(document.querySelector('h1')).color");
  ASSERT_TRUE(color.ok());
  EXPECT_EQ(*color, "rgb(1, 2, 3)");

  auto thrown = engine_->evaluate(tab, "(()=>{throw new Error('boom')})()");
  ASSERT_TRUE(thrown.ok());
  ASSERT_TRUE(thrown->is_object() && thrown->contains("error")) << thrown->dump();
  EXPECT_TRUE((*thrown)["error"].is_string()) << thrown->dump();
  auto awaited = engine_->evaluate(tab, "new Promise(r=>setTimeout(()=>r(7),10))");
  ASSERT_TRUE(awaited.ok());
  EXPECT_EQ(*awaited, 7);

  EXPECT_EQ(engine_->title(tab).value(), "Page A");
  EXPECT_EQ(engine_->url(tab).value(), page("/a"));
  EXPECT_EQ(engine_->title(999).value(), "");
}

TEST_F(CdpEngineTest, LocalStorageRoundTrips) {
  const TabId tab = open("/b");
  ASSERT_TRUE(engine_->storage_clear(tab).ok());
  ASSERT_TRUE(engine_->storage_set(tab, "k\"1", "v\n1").ok());
  ASSERT_TRUE(engine_->storage_set(tab, "n", "null").ok());
  EXPECT_EQ(engine_->storage_get(tab, "k\"1").value(), std::optional<std::string>("v\n1"));
  EXPECT_EQ(engine_->storage_get(tab, "n").value(), std::optional<std::string>("null"));
  EXPECT_EQ(engine_->storage_get(tab, "missing").value(), std::nullopt);
  auto all = engine_->storage_all(tab);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(*all, (std::unordered_map<std::string, std::string>{{"k\"1", "v\n1"}, {"n", "null"}}));
  ASSERT_TRUE(engine_->storage_clear(tab).ok());
  EXPECT_TRUE(engine_->storage_all(tab)->empty());
}

TEST_F(CdpEngineTest, MissingTabsAreReportedBeforeAnyCommand) {
  const EngineError expected(ErrorKind::TabNotFound, "tab TabId(77) not found");
  EXPECT_EQ(engine_->evaluate(77, "1").error(), expected);
  EXPECT_EQ(engine_->navigate(77, "about:blank").error(), expected);
  EXPECT_EQ(engine_->close_tab(77).error(), expected);
  EXPECT_EQ(engine_->switch_tab(77).error(), expected);
  EXPECT_EQ(engine_->history(77).error(), expected);
  EXPECT_EQ(engine_->accept_dialog(77, std::nullopt).error(), expected);
  EXPECT_EQ(engine_->capture_rgba(77).error(), expected);
  EXPECT_TRUE(engine_->take_events(77).empty());
  EXPECT_EQ(engine_->wait_tab_change(77, 5, 1000ms), (std::pair<std::uint64_t, bool>{5, false}));
  EXPECT_FALSE(engine_->devtools_page_url(77));
}

TEST_F(CdpEngineTest, TabsOpenCloseAndSwitch) {
  auto first = engine_->new_tab(page("/a"), TabOptions{});
  ASSERT_TRUE(first.ok());
  EXPECT_FALSE(engine_->active_tab()) << "a tab opened without activate is not active";
  const auto opening = engine_->take_events(*first);
  ASSERT_GE(opening.size(), 3u);
  EXPECT_EQ(opening[0], PageEvent(PageEvent::NavigationStarted{page("/a")}));
  EXPECT_EQ(opening[1], PageEvent(PageEvent::NavigationCompleted{page("/a"), 200}));
  EXPECT_EQ(opening[2], PageEvent(PageEvent::Loaded{page("/a")}));

  auto second = engine_->new_tab("about:blank", TabOptions{std::nullopt, true});
  ASSERT_TRUE(second.ok());
  EXPECT_GT(*second, *first);
  EXPECT_EQ(engine_->active_tab(), second.value());
  ASSERT_TRUE(engine_->switch_tab(*first).ok());
  EXPECT_EQ(engine_->active_tab(), first.value());

  // Closing a tab that is not active leaves the active one alone.
  ASSERT_TRUE(engine_->close_tab(*second).ok());
  EXPECT_EQ(engine_->active_tab(), first.value());
  EXPECT_EQ(engine_->list_tabs().size(), 1u);
  EXPECT_EQ(engine_->list_tabs()[0].url, page("/a"));
  // Closing the last, active tab leaves none.
  ASSERT_TRUE(engine_->close_tab(*first).ok());
  EXPECT_FALSE(engine_->active_tab());
  EXPECT_EQ(engine_->evaluate(*first, "1").error().kind, ErrorKind::TabNotFound);
}

TEST_F(CdpEngineTest, NavigationEventsCarryTheRealUrls) {
  const TabId tab = open("/a");
  (void)engine_->take_events(tab);
  ASSERT_TRUE(engine_->navigate(tab, page("/b")).ok());
  auto is_loaded = [](const PageEvent& ev) { return ev.kind() == PageEventKind::Loaded; };
  auto events = events_until(
      tab, [](const PageEvent& ev) { return ev.kind() == PageEventKind::NavigationCompleted; });
  auto more = events_until(tab, is_loaded, 2000ms);
  events.insert(events.end(), more.begin(), more.end());
  bool started = false, completed = false, loaded = false;
  for (const auto& ev : events) {
    if (auto s = ev.get_if<PageEvent::NavigationStarted>()) {
      EXPECT_EQ(s->url, page("/b"));
      started = true;
    } else if (auto c = ev.get_if<PageEvent::NavigationCompleted>()) {
      EXPECT_EQ(c->url, page("/b"));
      EXPECT_EQ(c->status, 200);
      completed = true;
    } else if (auto l = ev.get_if<PageEvent::Loaded>()) {
      EXPECT_EQ(l->url, page("/b"));
      loaded = true;
    }
  }
  EXPECT_TRUE(started && completed && loaded);

  // A navigation the page starts itself reports its target, not the old URL.
  ASSERT_TRUE(engine_->evaluate(tab, "location.href='/a';1").ok());
  events = events_until(
      tab, [](const PageEvent& ev) { return ev.kind() == PageEventKind::NavigationCompleted; });
  std::vector<std::string> started_urls;
  for (const auto& ev : events) {
    if (auto s = ev.get_if<PageEvent::NavigationStarted>()) started_urls.push_back(s->url);
    if (auto c = ev.get_if<PageEvent::NavigationCompleted>()) {
      EXPECT_EQ(c->url, page("/a"));
    }
  }
  EXPECT_EQ(started_urls, std::vector<std::string>{page("/a")});
}

TEST_F(CdpEngineTest, EvaluationAfterANavigatingActionSeesTheNewDocument) {
  const TabId tab = open("/a");
  // The page starts a navigation to a page that answers slowly; the old
  // document is complete and must not answer for the new one.
  ASSERT_TRUE(
      engine_->evaluate(tab, "document.querySelector('a[href=\"/slow\"]').click();true").ok());
  auto path = engine_->evaluate(tab, "location.pathname");
  ASSERT_TRUE(path.ok()) << path.error().message;
  EXPECT_EQ(*path, "/slow");
  ASSERT_TRUE(engine_->navigate(tab, page("/slow")).ok());
  EXPECT_EQ(engine_->evaluate(tab, "document.title").value(), "Slow");
  // A fragment navigation commits no document and must not hold evaluation up.
  ASSERT_TRUE(engine_->navigate(tab, page("/slow#part")).ok());
  const auto start = Clock::now();
  EXPECT_EQ(engine_->evaluate(tab, "location.hash").value(), "#part");
  EXPECT_LT(Clock::now() - start, 1s);
}

TEST_F(CdpEngineTest, RefusedNavigationIsANavigationError) {
  const TabId tab = open("/a");
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  ::close(fd);  // bound, never listened: the port refuses connections
  auto status = engine_->navigate(tab, "http://127.0.0.1:" + std::to_string(port) + "/");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, ErrorKind::Navigation);
  EXPECT_NE(status.error().message.find("net::ERR_CONNECTION_REFUSED"), std::string::npos)
      << status.error().message;
}

// The browser runs a javascript: address in the page it is sent to and then
// answers that the navigation was aborted: it is refused before anything
// runs, however the scheme is written.
TEST_F(CdpEngineTest, JavascriptAddressesAreRefusedAndRunNothing) {
  const TabId tab = open("/a");
  auto read = [&](const char* expression) {
    auto value = engine_->evaluate(tab, expression);
    EXPECT_TRUE(value.ok()) << expression;
    return value.ok() ? *value : Json();
  };
  const Json before = read("location.href");
  for (const std::string url : {"javascript:window.ran=1", " JavaScript:window.ran=1",
                                "java\tscript:window.ran=1", "\x01javascript:window.ran=1"}) {
    SCOPED_TRACE(url);
    auto sent = engine_->navigate(tab, url);
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().kind, ErrorKind::InvalidArgument);
    EXPECT_EQ(sent.error().message,
              "navigation to " + debug::clipped(url) +
                  " refused: a javascript: address runs a script in the page instead of loading "
                  "one (execute_js runs scripts)");
    auto opened = engine_->new_tab(url, TabOptions{});
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind, ErrorKind::InvalidArgument);
  }
  EXPECT_EQ(read("window.ran===undefined&&location.href"), before);
  EXPECT_EQ(engine_->list_tabs().size(), 1u);
  // A scheme that only begins so is an address like any other.
  auto other = engine_->navigate(tab, "javascripts:x");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error().kind, ErrorKind::Navigation);
}

TEST_F(CdpEngineTest, HistoryStepsAndEdges) {
  const TabId tab = open("/a");
  ASSERT_TRUE(engine_->go_back(tab).ok()) << "stepping past the start is a silent success";
  ASSERT_TRUE(engine_->navigate(tab, page("/b")).ok());
  ASSERT_TRUE(engine_->evaluate(tab, "document.readyState").ok());
  auto history = engine_->history(tab);
  ASSERT_TRUE(history.ok());
  ASSERT_GE(history->size(), 2u);
  EXPECT_EQ(history->back().url, page("/b"));
  EXPECT_EQ(history->back().title, "Page B");

  ASSERT_TRUE(engine_->go_back(tab).ok());
  EXPECT_EQ(engine_->evaluate(tab, "location.pathname").value(), "/a");
  ASSERT_TRUE(engine_->go_forward(tab).ok());
  EXPECT_EQ(engine_->evaluate(tab, "location.pathname").value(), "/b");
  ASSERT_TRUE(engine_->go_forward(tab).ok());
  ASSERT_TRUE(engine_->evaluate(tab, "window.marker=1").ok());
  ASSERT_TRUE(engine_->reload(tab).ok());
  EXPECT_EQ(engine_->evaluate(tab, "typeof window.marker").value(), "undefined");
  EXPECT_TRUE(engine_->stop_loading(tab).ok());
}

TEST_F(CdpEngineTest, DialogIsRecordedWithoutThePumpAndBlocksNothing) {
  const TabId tab = open("/b");
  (void)engine_->take_events(tab);
  ASSERT_TRUE(
      engine_->evaluate(tab, "setTimeout(()=>{window.answer=prompt('name?','bob')},0);1").ok());
  // Nobody takes events: the dialog must still be noticed.
  std::optional<PendingDialog> dialog;
  std::uint64_t seen = engine_->tab_change_seq(tab);
  const auto deadline = Clock::now() + 3s;
  while (!dialog && Clock::now() < deadline) {
    seen = engine_->wait_tab_change(tab, seen, 50ms).first;
    dialog = engine_->pending_dialog(tab);
  }
  ASSERT_TRUE(dialog);
  EXPECT_EQ(*dialog, (PendingDialog{"name?", "prompt", std::string("bob")}));

  const auto start = Clock::now();
  auto blocked = engine_->evaluate(tab, "1+1");
  EXPECT_LT(Clock::now() - start, 1s) << "evaluation waited for the dialog";
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().kind, ErrorKind::Evaluate);

  ASSERT_TRUE(engine_->accept_dialog(tab, std::string("alice")).ok());
  EXPECT_FALSE(engine_->pending_dialog(tab));
  EXPECT_EQ(engine_->evaluate(tab, "window.answer").value(), "alice");
  bool dialog_event = false;
  for (const auto& ev : engine_->take_events(tab)) {
    if (auto d = ev.get_if<PageEvent::Dialog>()) {
      dialog_event = d->message == "name?" && d->kind == "prompt";
    }
  }
  EXPECT_TRUE(dialog_event);
  EXPECT_FALSE(engine_->pending_dialog(tab))
      << "pumping the old opening event must not bring the dialog back";

  auto none_open = engine_->dismiss_dialog(tab);
  ASSERT_FALSE(none_open.ok());
  EXPECT_EQ(none_open.error().message.rfind("cdp error: ", 0), 0u);
}

// OK on a prompt nobody typed into answers its default text; an empty text
// given is an empty answer.
TEST_F(CdpEngineTest, PromptAcceptedAsItStandsAnswersItsDefault) {
  const TabId tab = open("/b");
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "bob"},
      {std::string(), ""},
  };
  for (const auto& [given, answer] : cases) {
    SCOPED_TRACE(given ? "'" + *given + "'" : "no text");
    ASSERT_TRUE(
        engine_->evaluate(tab, "setTimeout(()=>{window.answer=prompt('name?','bob')},0);1").ok());
    std::uint64_t seen = engine_->tab_change_seq(tab);
    const auto deadline = Clock::now() + 3s;
    while (!engine_->pending_dialog(tab) && Clock::now() < deadline)
      seen = engine_->wait_tab_change(tab, seen, 50ms).first;
    ASSERT_TRUE(engine_->pending_dialog(tab));
    ASSERT_TRUE(engine_->accept_dialog(tab, given).ok());
    EXPECT_EQ(engine_->evaluate(tab, "window.answer").value(), answer);
  }
}

TEST_F(CdpEngineTest, DialogOpenedDuringAnEvaluationEndsItPromptly) {
  struct Case {
    const char* expression;
    const char* message;
    const char* kind;
  };
  const Case cases[] = {
      // The evaluation itself opens the dialog: its reply is held back.
      {"alert('hi');1", "hi", "alert"},
      // A dialog opens while an awaited evaluation is still in flight.
      {"new Promise(r=>setTimeout(()=>{r(confirm('sure?'))},150))", "sure?", "confirm"},
  };
  const TabId tab = open("/b");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    const auto start = Clock::now();
    auto result = engine_->evaluate(tab, c.expression);
    EXPECT_LT(Clock::now() - start, 2s) << "the evaluation waited for its time-out";
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, ErrorKind::Evaluate);
    EXPECT_EQ(result.error().message, "javascript dialog is open; accept or dismiss it first");
    auto dialog = engine_->pending_dialog(tab);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->message, c.message);
    EXPECT_EQ(dialog->kind, c.kind);
    // The engine leaves the dialog to its caller.
    engine_->wait_tab_change(tab, engine_->tab_change_seq(tab), 200ms);
    EXPECT_TRUE(engine_->pending_dialog(tab)) << "the dialog was answered by the engine";
    ASSERT_TRUE(engine_->dismiss_dialog(tab).ok());
    EXPECT_EQ(engine_->evaluate(tab, "document.title").value(), "Page B");
  }
}

// A page that raises a dialog while it loads in a new tab answers none of the
// commands that set up its session: the opening must neither wait them out
// nor leave the dialog unknown, and the session works once it is closed.
TEST_F(CdpEngineTest, NewTabWhosePageAlertsWhileLoadingOpensAtOnce) {
  server_.put("/alerting", "<title>Alerting</title><script>alert('welcome')</script><p>after</p>");
  const auto start = Clock::now();
  auto tab = engine_->new_tab(page("/alerting"), TabOptions{std::nullopt, true});
  ASSERT_TRUE(tab.ok()) << tab.error().display();
  EXPECT_LT(Clock::now() - start, 2s) << "the opening waited on the page's dialog";
  std::uint64_t seen = engine_->tab_change_seq(*tab);
  const auto deadline = Clock::now() + 3s;
  while (!engine_->pending_dialog(*tab) && Clock::now() < deadline)
    seen = engine_->wait_tab_change(*tab, seen, 50ms).first;
  auto dialog = engine_->pending_dialog(*tab);
  ASSERT_TRUE(dialog) << "the dialog the page raised was not recorded";
  EXPECT_EQ(dialog->message, "welcome");
  auto blocked = engine_->evaluate(*tab, "1");
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().message, "javascript dialog is open; accept or dismiss it first");

  ASSERT_TRUE(engine_->accept_dialog(*tab, std::nullopt).ok());
  EXPECT_EQ(engine_->evaluate(*tab, "document.title + ' ' + document.body.innerText").value(),
            "Alerting after");
  // The session's domains were enabled behind the dialog: a navigation is
  // seen through its events.
  (void)engine_->take_events(*tab);
  ASSERT_TRUE(engine_->navigate(*tab, page("/b")).ok());
  bool loaded = false;
  for (const auto& ev : engine_->take_events(*tab))
    loaded = loaded || ev.kind() == PageEventKind::NavigationStarted;
  EXPECT_TRUE(loaded) << "no navigation event after the dialog closed";
  auto snap = engine_->snapshot(*tab);
  ASSERT_TRUE(snap.ok());
  EXPECT_EQ(snap->title, "Page B");
}

// The body's rendered text leaves out shadow roots: a page built of web
// components would read as empty. Their text follows the document's, with
// nothing a shadow root does not draw (its style sheet, hidden parts). A
// component's icon is an SVG drawing, which has no rendered text to read:
// only its text elements are.
TEST_F(CdpEngineTest, PageTextTakesInTheTextOfShadowRoots) {
  server_.put("/components",
              "<p>Top</p><div id=h><i>slotted</i></div><script>"
              "const r=h.attachShadow({mode:'open'});"
              "r.innerHTML='<style>p{color:red}</style><p>Inside <slot></slot></p>"
              "<span hidden>secret</span><div style=\"display:contents\"><b>Contents</b></div>"
              "<svg width=10 height=10><title>icon</title><path d=\"M0 0h10v10z\"/></svg>"
              "<svg width=60 height=20><text y=15>Drawn</text></svg>"
              "<div id=n></div>';"
              "r.getElementById('n').attachShadow({mode:'open'}).innerHTML='<em>Nested</em>';"
              "</script>");
  const TabId tab = open("/components");
  auto text = engine_->page_text(tab);
  ASSERT_TRUE(text.ok()) << text.error().message;
  const auto light = engine_->evaluate(tab, "document.body.innerText").value().get<std::string>();
  EXPECT_EQ(*text, light + "\nInside\nContents\nDrawn\nNested");
  EXPECT_EQ(text->find("secret"), std::string::npos);
  EXPECT_EQ(text->find("color"), std::string::npos);
}

// A page that shows an answer in a frame of its own (a payment form) would
// read without it, and a wait for that answer would never end. A frame that
// is not shown, or of another origin, adds nothing.
TEST_F(CdpEngineTest, PageTextTakesInTheTextOfSameOriginFrames) {
  PageServer other;
  other.put("/foreign", "<p>foreign</p>");
  server_.put("/pay", "<p>Paid <b>42</b></p><iframe src='/nested'></iframe>");
  server_.put("/nested", "<p>Receipt</p>");
  server_.put("/hidden", "<p>unseen</p>");
  server_.put("/checkout", "<p>Checkout</p><iframe src='/pay'></iframe>"
                           "<iframe src='/hidden' style='display:none'></iframe>"
                           "<iframe src='" + other.url("/foreign") + "'></iframe>");
  const TabId tab = open("/checkout");
  // Loaded: the page's load waits for its frames'.
  auto text = engine_->page_text(tab);
  ASSERT_TRUE(text.ok()) << text.error().message;
  EXPECT_EQ(*text, "Checkout\nPaid 42\nReceipt");
}

// A page that asks before it is left holds the navigation behind its prompt,
// and the browser answers nothing until the prompt is closed: the call must
// say so at once instead of running into its time-out, and the prompt then
// decides, as a user's answer would.
TEST_F(CdpEngineTest, LeavePromptEndsTheNavigationCallAndDecidesIt) {
  server_.put("/leave",
              "<title>Draft</title><body style='height:200px'>draft<script>"
              "addEventListener('beforeunload',e=>{e.preventDefault();e.returnValue=''})"
              "</script></body>");
  const TabId tab = open("/leave");
  // The browser asks only on a page the user has acted on.
  auto act = [&] {
    return engine_->dispatch_input(
        tab, InputEvent::Mouse{MouseAction::Click, 20, 20, MouseButton::Left, {}, 1});
  };
  auto at = [&](const std::string& path) {
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
      auto now = engine_->evaluate(tab, "location.pathname+' '+document.readyState");
      if (now.ok() && *now == path + " complete") return true;
      engine_->wait_tab_change(tab, engine_->tab_change_seq(tab), 20ms);
    }
    return false;
  };
  auto held = [&](const Status& left, const std::string& what) {
    ASSERT_FALSE(left.ok());
    EXPECT_EQ(left.error().kind, ErrorKind::Navigation);
    EXPECT_EQ(left.error().message,
              what +
                  " waits on the page's leave prompt (beforeunload): dialog_accept leaves "
                  "the page, dialog_dismiss stays on it");
    auto dialog = engine_->pending_dialog(tab);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->kind, "beforeunload");
  };

  ASSERT_TRUE(act().ok());
  const auto start = Clock::now();
  held(engine_->navigate(tab, page("/b")), "navigation to " + page("/b"));
  EXPECT_LT(Clock::now() - start, 2s) << "the navigation waited for its time-out";
  ASSERT_TRUE(engine_->dismiss_dialog(tab).ok());
  EXPECT_TRUE(at("/leave"));

  held(engine_->navigate(tab, page("/b")), "navigation to " + page("/b"));
  ASSERT_TRUE(engine_->accept_dialog(tab, std::nullopt).ok());
  EXPECT_TRUE(at("/b"));
  EXPECT_FALSE(engine_->pending_dialog(tab));

  // The browser answers a reload or a history step before it asks the page:
  // the prompt that comes after ends them alike.
  ASSERT_TRUE(engine_->go_back(tab).ok());
  ASSERT_TRUE(at("/leave"));
  ASSERT_TRUE(act().ok());
  held(engine_->reload(tab), "reload");
  ASSERT_TRUE(engine_->dismiss_dialog(tab).ok());
  EXPECT_TRUE(at("/leave"));
  held(engine_->go_forward(tab), "going forward to " + page("/b"));
  ASSERT_TRUE(engine_->accept_dialog(tab, std::nullopt).ok());
  EXPECT_TRUE(at("/b"));
}

TEST_F(CdpEngineTest, ConsoleAndNetworkEvents) {
  const TabId tab = open("/b");
  (void)engine_->take_events(tab);
  ASSERT_TRUE(
      engine_
          ->evaluate(tab,
                     "console.info('x');console.log(42);console.warn('w');console.error('e');"
                     "console.table([1]);fetch('/a');1")
          .ok());
  std::vector<PageEvent::Console> console;
  bool request = false, response = false;
  events_until(tab, [&](const PageEvent& ev) {
    if (auto c = ev.get_if<PageEvent::Console>()) console.push_back(*c);
    if (auto r = ev.get_if<PageEvent::Request>())
      request = request || (r->url == page("/a") && r->method == "GET");
    if (auto r = ev.get_if<PageEvent::Response>())
      response = response || (r->url == page("/a") && r->status == 200);
    return console.size() >= 5 && request && response;
  });
  const std::vector<PageEvent::Console> expected = {{ConsoleLevel::Debug, "x"},
                                                    {ConsoleLevel::Log, "42"},
                                                    {ConsoleLevel::Warning, "w"},
                                                    {ConsoleLevel::Error, "e"},
                                                    {ConsoleLevel::Log, ""}};
  ASSERT_EQ(console.size(), expected.size());
  for (std::size_t i = 0; i + 1 < expected.size(); ++i) EXPECT_EQ(console[i], expected[i]) << i;
  EXPECT_EQ(console.back().level, ConsoleLevel::Log);
  EXPECT_TRUE(request);
  EXPECT_TRUE(response);
}

TEST_F(CdpEngineTest, LargeConsoleTextsAreClippedBeforeTheyWait) {
  const TabId tab = open("/b");
  (void)engine_->take_events(tab);
  // Twenty texts of 64 KiB would hold 1.3 MiB in the host until someone
  // collects them. The two-byte character straddles the cut.
  auto logged = engine_->evaluate(tab,
                                  "const big='x'.repeat(4095)+'\u00e9'+'x'.repeat(1<<16);"
                                  "for(let i=0;i<20;i++)console.log(big);console.log('done');1");
  ASSERT_TRUE(logged.ok()) << logged.error().display();
  std::vector<std::string> messages;
  events_until(tab, [&](const PageEvent& ev) {
    if (auto c = ev.get_if<PageEvent::Console>()) messages.push_back(c->message);
    return !messages.empty() && messages.back() == "done";
  });
  ASSERT_EQ(messages.size(), 21u);
  // Cut on a character boundary and marked as cut.
  const std::string clipped = std::string(4095, 'x') + "\u2026";
  for (std::size_t i = 0; i + 1 < messages.size(); ++i) EXPECT_EQ(messages[i], clipped) << i;
}

TEST_F(CdpEngineTest, PushedEventsReachTheCallbackAndKeepTheNewest) {
  const TabId tab = open("/b");
  (void)engine_->take_events(tab);
  std::vector<std::string> seen_by_callback;
  ASSERT_TRUE(engine_
                  ->set_event_callback(tab, EventCallback([&](TabId t, const PageEvent& ev) {
                                         if (auto c = ev.get_if<PageEvent::Console>()) {
                                           EXPECT_EQ(t, tab);
                                           seen_by_callback.push_back(c->message);
                                         }
                                       }))
                  .ok());
  // The page's own last load events (its load event, the end of its
  // loading) each bump the tab too: the count starts once they are in.
  for (const auto quiet_by = Clock::now() + 2s; Clock::now() < quiet_by;) {
    if (!engine_->wait_tab_change(tab, engine_->tab_change_seq(tab), 100ms).second) break;
  }
  const std::uint64_t tab_before = engine_->tab_change_seq(tab);
  const std::uint64_t engine_before = engine_->engine_change_seq();
  for (int i = 0; i < 1030; ++i)
    engine_->push_event(tab, PageEvent::Console{ConsoleLevel::Log, std::to_string(i)});
  EXPECT_EQ(engine_->tab_change_seq(tab) - tab_before, 1030u);
  EXPECT_GE(engine_->engine_change_seq() - engine_before, 1030u);
  EXPECT_EQ(seen_by_callback.size(), 1030u);
  ASSERT_TRUE(engine_->set_event_callback(tab, std::nullopt).ok());
  const auto taken = engine_->take_events(tab);
  EXPECT_EQ(taken.size(), 1024u);
  // The page's own late events (a request of its load) may be pumped in
  // behind ours; each pushes out one more of our oldest.
  std::vector<std::string> queued;
  for (const auto& ev : taken) {
    if (auto c = ev.get_if<PageEvent::Console>()) queued.push_back(c->message);
  }
  const std::size_t foreign = taken.size() - queued.size();
  ASSERT_EQ(queued.size(), 1024u - foreign);
  EXPECT_EQ(queued.front(), std::to_string(6 + foreign));
  EXPECT_EQ(queued.back(), "1029");
  EXPECT_TRUE(engine_->set_event_callback(999, std::nullopt).ok());
}

}  // namespace
}  // namespace quillet
