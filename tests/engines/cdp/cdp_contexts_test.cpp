// Browser contexts of the DevTools engine against a real headless browser:
// the numbers they are known by, adoption of a context made elsewhere, tabs
// opened in them, their own cookies, and disposal taking their tabs along;
// and the tabs that pages open, in their opener's context or the default one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "cdp/client.h"
#include "engines/cdp/page_fixture.h"

namespace quillet::testing {
namespace {

// Checks the engine's answers against the browser's own. The helpers read the engine's tab list
// and cookies, or ask the browser over a second connection, and tests compare the two by DevTools
// target and context ids. Helpers that return a value use EXPECT, because a gtest ASSERT can only
// leave a void function; they then return an empty result where they can.
class CdpContexts : public PageTest {
 protected:
  // A second connection of our own to the same browser, to see what the
  // engine's answers cannot show.
  std::unique_ptr<CdpClient> outside() {
    // The engine must have an endpoint to share, as it is dereferenced here. A failed connection
    // gives null, which callers assert on before using the client.
    auto client = CdpClient::connect(*engine_->devtools_endpoint(), 5000);
    EXPECT_TRUE(client.ok()) << client.error().display();
    return client.ok() ? std::move(client).value() : nullptr;
  }

  // The DevTools context each page target of the browser is in.
  std::map<std::string, std::string> contexts_of_targets(CdpClient& client) {
    std::map<std::string, std::string> out;
    // No session is named, so the command goes to the browser as a whole and not to one page.
    auto targets = client.call(std::nullopt, "Target.getTargets", Json::object());
    EXPECT_TRUE(targets.ok());
    if (!targets.ok()) return out;
    for (const Json& info : (*targets)["result"]["targetInfos"]) {
      // Other kinds of target, such as workers, are left out.
      if (info.value("type", "") == "page")
        out[info.value("targetId", "")] = info.value("browserContextId", "");
    }
    return out;
  }

  // Gives an empty string for a tab that is not listed or has no target, so the id has to be read
  // while the tab is still open.
  std::string target_of(TabId tab) {
    for (const TabInfo& info : engine_->list_tabs()) {
      if (info.id == tab) return info.target_id.value_or("");
    }
    return "";
  }

  // The page's title is its own path, which lets a test tell from document.title which page has
  // loaded.
  std::string served(const std::string& path) {
    server_.put(path, "<title>" + path + "</title>");
    return server_.url(path);
  }

  std::vector<std::string> cookie_names(TabId tab) {
    std::vector<std::string> names;
    auto cookies = engine_->get_cookies(tab, std::nullopt);
    EXPECT_TRUE(cookies.ok());
    for (const Cookie& c : *cookies) names.push_back(c.name);
    // Sorted so that comparisons do not depend on the order in which cookies are returned.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Domain and path are the same for every cookie made here, so only the browser context can keep
// two of them apart.
Cookie cookie(const std::string& name) {
  Cookie c;
  c.name = name;
  c.value = "1";
  c.domain = "127.0.0.1";
  c.path = "/";
  return c;
}

// Number and DevTools id must map to each other both ways, whether the engine made the context or
// adopted it.
TEST_F(CdpContexts, EachContextIsKnownByOneNumber) {
  auto created = engine_->create_browser_context();
  ASSERT_TRUE(created.ok()) << created.error().display();
  const auto devtools_id = engine_->browser_context_devtools_id(*created);
  ASSERT_TRUE(devtools_id && !devtools_id->empty());
  // Adopting a context the engine made itself gives back its existing number instead of a second
  // one.
  EXPECT_EQ(engine_->adopt_browser_context(*devtools_id).value(), *created);

  // A context another client made is adopted under a new number, once.
  auto client = outside();
  ASSERT_NE(client, nullptr);
  // Made over the second connection, so the engine has no number for it until it is adopted.
  auto made = client->call(std::nullopt, "Target.createBrowserContext", Json::object());
  ASSERT_TRUE(made.ok());
  const std::string theirs = (*made)["result"]["browserContextId"].get<std::string>();
  auto adopted = engine_->adopt_browser_context(theirs);
  ASSERT_TRUE(adopted.ok()) << adopted.error().display();
  EXPECT_NE(*adopted, *created);
  EXPECT_EQ(engine_->adopt_browser_context(theirs).value(), *adopted);
  EXPECT_EQ(engine_->browser_context_devtools_id(*adopted), theirs);

  // An empty id is refused for being empty, while an id the browser does not have is reported as a
  // context that no longer exists.
  const std::vector<std::pair<std::string, EngineError>> refused = {
      {"", EngineError(ErrorKind::InvalidArgument, "empty browserContextId")},
      {"0123456789ABCDEF", EngineError(ErrorKind::InvalidArgument,
                                       "browser context '0123456789ABCDEF' no longer exists")},
  };
  for (const auto& [id, error] : refused)
    EXPECT_EQ(engine_->adopt_browser_context(id).error(), error) << id;
  // For an unknown number the lookup just gives nothing, whereas disposal is an error.
  EXPECT_EQ(engine_->browser_context_devtools_id(99), std::nullopt);
  EXPECT_EQ(engine_->dispose_browser_context(99).error(),
            EngineError(ErrorKind::InvalidArgument, "context 99 not found"));
}

// Placement is checked in the browser's target list first, then through its effect on cookies.
TEST_F(CdpContexts, TabsOpenInTheirContextAndKeepTheirCookies) {
  auto context = engine_->create_browser_context();
  ASSERT_TRUE(context.ok()) << context.error().display();
  auto inside = engine_->new_tab_in_context(served("/inside"), TabOptions{}, *context);
  ASSERT_TRUE(inside.ok()) << inside.error().display();
  auto plain = engine_->new_tab(served("/plain"), TabOptions{});
  ASSERT_TRUE(plain.ok());
  // A number the engine never handed out opens in the browser's own context.
  auto unknown = engine_->new_tab_in_context(served("/unknown"), TabOptions{}, 42);
  ASSERT_TRUE(unknown.ok()) << unknown.error().display();

  auto client = outside();
  ASSERT_NE(client, nullptr);
  // Read once, after all three tabs are open, so that the comparisons below use the same state.
  auto where = contexts_of_targets(*client);
  EXPECT_EQ(where[target_of(*inside)], *engine_->browser_context_devtools_id(*context));
  // The default context's id is not known to the test, so it is pinned down by comparison:
  // different from the created one, and shared by the plain tab and the tab with the unknown
  // number.
  EXPECT_NE(where[target_of(*plain)], where[target_of(*inside)]);
  EXPECT_EQ(where[target_of(*unknown)], where[target_of(*plain)]);

  ASSERT_TRUE(engine_->set_cookie(*inside, cookie("inner")).ok());
  ASSERT_TRUE(engine_->set_cookie(*plain, cookie("outer")).ok());
  EXPECT_EQ(cookie_names(*inside), std::vector<std::string>{"inner"});
  EXPECT_EQ(cookie_names(*plain), std::vector<std::string>{"outer"});
  // No cookie was set through this tab; it sees "outer" because it shares the default context with
  // the plain tab.
  EXPECT_EQ(cookie_names(*unknown), std::vector<std::string>{"outer"});
}

// One tab stays outside the context, so the test can show that disposal takes the context's tabs
// and nothing else.
TEST_F(CdpContexts, DisposingAContextRemovesItsTabsAtOnce) {
  auto context = engine_->create_browser_context();
  ASSERT_TRUE(context.ok()) << context.error().display();
  auto plain = engine_->new_tab(served("/plain"), TabOptions{});
  ASSERT_TRUE(plain.ok());
  auto first = engine_->new_tab_in_context(served("/first"), TabOptions{}, *context);
  // This tab is opened as the active one, so disposal has to choose a new active tab as well as
  // drop the old ones.
  auto second =
      engine_->new_tab_in_context(served("/second"), TabOptions{std::nullopt, true}, *context);
  ASSERT_TRUE(first.ok() && second.ok());
  // Saved before disposal, since target_of gives an empty string once the tab has left the list.
  const std::string gone_target = target_of(*first);
  ASSERT_EQ(engine_->active_tab(), second.value());

  ASSERT_TRUE(engine_->dispose_browser_context(*context).ok());
  // Read with no waiting: the tabs must be off the list by the time disposal returns.
  const auto tabs = engine_->list_tabs();
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].id, *plain);
  EXPECT_EQ(engine_->active_tab(), plain.value()) << "the active tab went with its context";
  EXPECT_EQ(engine_->evaluate(*first, "1").error().kind, ErrorKind::TabNotFound);
  EXPECT_EQ(engine_->browser_context_devtools_id(*context), std::nullopt);
  // The number is forgotten on disposal, so a second attempt fails just like one with a number
  // never handed out.
  EXPECT_EQ(engine_->dispose_browser_context(*context).error(),
            EngineError(ErrorKind::InvalidArgument,
                        "context " + std::to_string(*context) + " not found"));

  auto client = outside();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(contexts_of_targets(*client).count(gone_target), 0u)
      << "the browser closed the context's pages";
  // The engine goes on: the plain tab still answers and new contexts get new numbers.
  EXPECT_EQ(engine_->evaluate(*plain, "1+1").value(), Json(2));
  // Numbers are not reused: a stale one can't come to mean a newer context.
  EXPECT_GT(engine_->create_browser_context().value(), *context);
}

// Pages that a page opens (a link with a target, window.open) are tabs of the
// engine like the ones it opens itself.
class CdpOpenedPages : public CdpContexts {
 protected:
  // The listed tabs whose URL begins with `prefix`, once there are `count` of
  // them (what is listed after 5 s otherwise).
  std::vector<TabInfo> listed(const std::string& prefix, std::size_t count) {
    // A page opened by another page reaches the tab list some time after the script has run, so
    // the list is polled. The steady clock keeps the limit independent of changes to the system
    // time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<TabInfo> found;
    for (;;) {
      // Each round starts afresh, so tabs that have closed since the last look are not counted.
      found.clear();
      for (TabInfo& info : engine_->list_tabs()) {
        // rfind with position 0 can only match at the start, which makes this a prefix test:
        // "/many" also finds "/many?7".
        if (info.url.rfind(prefix, 0) == 0) found.push_back(std::move(info));
      }
      // The count must match exactly. With 0 this waits for tabs to disappear and returns at the
      // first look that finds none; a surplus is waited on too and returned at the deadline, so
      // callers check the size themselves.
      if (found.size() == count || std::chrono::steady_clock::now() >= deadline) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Opens a popup at `url` from `tab` the way a script does.
  void open_from(TabId tab, const std::string& url) {
    // The double negation turns the window object into a boolean, which can be sent back as a
    // plain value. A blocked popup would give false and pass here too; whether the page really
    // opened shows in the later wait on listed. Writing the URL as JSON makes it a quoted script
    // string.
    EXPECT_TRUE(eval(tab, "!!window.open(" + json::write(Json(url)) + ")").is_boolean());
  }

  // The page targets of the browser whose URL begins with `prefix`.
  std::size_t browser_pages(CdpClient& client, const std::string& prefix) {
    // Asks the browser and not the engine, so it also counts pages the engine does not list.
    auto targets = client.call(std::nullopt, "Target.getTargets", Json::object());
    EXPECT_TRUE(targets.ok());
    if (!targets.ok()) return 0;
    std::size_t count = 0;
    for (const Json& info : (*targets)["result"]["targetInfos"]) {
      if (info.value("type", "") == "page" && info.value("url", "").rfind(prefix, 0) == 0) ++count;
    }
    return count;
  }
};

// Each way of opening goes through the same life: listed, loaded, snapshotted, logging to the
// console, made active and closed.
TEST_F(CdpOpenedPages, APageOpenedByATabIsATab) {
  struct Case {
    std::string name;
    std::string path;
    std::function<void(TabId)> open_popup;
  };
  // The popup pages are served before the opener is built, because its markup contains their URLs.
  const std::string link_page = served("/by-link");
  const std::string button_page = served("/by-button");
  const std::string script_page = served("/by-script");
  const std::vector<Case> cases = {
      {"click on a link with a target", "/by-link",
       [&](TabId tab) { ASSERT_TRUE(engine_->click(tab, letter("a")).ok()); }},
      {"click on a button that calls window.open", "/by-button",
       [&](TabId tab) { ASSERT_TRUE(engine_->click(tab, letter("b")).ok()); }},
      {"window.open from a script", "/by-script", [&](TabId tab) { open_from(tab, script_page); }},
  };
  const TabId opener =
      open("<a href='" + link_page + "' target=_blank>link</a>" +
           "<button onclick=\"window.open('" + button_page + "')\">button</button>");
  // One snapshot of the opener serves both clicks; it is not repeated after the popups' own
  // snapshots.
  ASSERT_TRUE(engine_->snapshot(opener).ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous round closed its popup while that was the active tab, so the opener is made
    // active again. Without this, the check that the popup did not take over would depend on which
    // tab was chosen then.
    auto switched = engine_->switch_tab(opener);
    ASSERT_TRUE(switched.ok()) << switched.error().display();
    c.open_popup(opener);

    const auto popups = listed(server_.url(c.path), 1);
    ASSERT_EQ(popups.size(), 1u) << "the opened page is listed once";
    const TabId popup = popups[0].id;
    EXPECT_NE(popup, opener);
    EXPECT_EQ(engine_->active_tab(), opener) << "the caller's tab stays active";
    // A tab can be listed before its page has loaded, so the title is waited for before the size
    // and the snapshot are read.
    EXPECT_TRUE(wait_for(popup, "document.title===" + json::write(Json(c.path))));
    EXPECT_EQ(eval(popup, "innerWidth+'x'+innerHeight"), Json("1000x700"))
        << "the configured viewport";
    auto snap = engine_->snapshot(popup);
    ASSERT_TRUE(snap.ok()) << snap.error().display();
    EXPECT_EQ(snap->title, c.path);
    (void)engine_->take_events(popup);
    // Earlier events were just drained, so the message looked for below comes from this call.
    eval(popup, "console.log('from the popup')");
    const auto events = engine_->take_events(popup);
    EXPECT_NE(std::find(events.begin(), events.end(),
                        PageEvent(PageEvent::Console{ConsoleLevel::Log, "from the popup"})),
              events.end());
    // The popup is made active first, so the close that follows is that of an active tab.
    ASSERT_TRUE(engine_->switch_tab(popup).ok());
    EXPECT_EQ(engine_->active_tab(), popup);

    ASSERT_TRUE(engine_->close_tab(popup).ok());
    EXPECT_TRUE(listed(server_.url(c.path), 0).empty());
  }
  ASSERT_TRUE(engine_->close_tab(opener).ok());
}

// The popup must depend on neither its opener nor the engine to end: it survives the one and can
// close itself without the other.
TEST_F(CdpOpenedPages, OutlivesItsOpenerAndLeavesWhenItClosesItself) {
  const std::string url = served("/outliving");
  const TabId opener = open("<title>opener</title>");
  open_from(opener, url);
  // Closed at once, before the tab list was read.
  ASSERT_TRUE(engine_->close_tab(opener).ok());
  // The opener is already closed here, so the popup has to be picked up without it.
  const auto popups = listed(url, 1);
  ASSERT_EQ(popups.size(), 1u) << "closing the opener leaves what it opened";
  const TabId popup = popups[0].id;
  EXPECT_TRUE(wait_for(popup, "document.readyState==='complete'"));

  // The close is put off by a timer so that the evaluation can return its 1 before the page goes
  // away; closing directly could cut off the answer.
  eval(popup, "setTimeout(()=>window.close(),0),1");
  EXPECT_TRUE(listed(url, 0).empty()) << "a page that closed itself leaves the list";
  // The tab's number is now as unknown as after a normal close, for evaluating and for closing
  // alike.
  EXPECT_EQ(engine_->evaluate(popup, "1").error().kind, ErrorKind::TabNotFound);
  EXPECT_EQ(engine_->close_tab(popup).error().kind, ErrorKind::TabNotFound);
}

// The popup is opened by script and given no context, so its place can only come from its opener.
TEST_F(CdpOpenedPages, StaysInItsOpenersContext) {
  auto context = engine_->create_browser_context();
  ASSERT_TRUE(context.ok()) << context.error().display();
  const std::string url = served("/in-context");
  auto opener = engine_->new_tab_in_context(served("/context-opener"), TabOptions{}, *context);
  ASSERT_TRUE(opener.ok()) << opener.error().display();
  open_from(*opener, url);
  const auto popups = listed(url, 1);
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_TRUE(wait_for(popups[0].id, "location.href===" + json::write(Json(url))));

  auto client = outside();
  ASSERT_NE(client, nullptr);
  // The context is confirmed from the browser's own record, not just from the engine's list.
  EXPECT_EQ(contexts_of_targets(*client)[target_of(popups[0].id)],
            *engine_->browser_context_devtools_id(*context));
  // The context's cookies are the popup's.
  ASSERT_TRUE(engine_->set_cookie(*opener, cookie("inner")).ok());
  // Set through the opener and read through the popup, which shows that the two share cookies.
  EXPECT_EQ(cookie_names(popups[0].id), std::vector<std::string>{"inner"});

  ASSERT_TRUE(engine_->dispose_browser_context(*context).ok());
  EXPECT_TRUE(listed(url, 0).empty()) << "disposing the context takes the popup along";
}

// Being in the same browser is not enough to become a tab: neither a page made by another client
// nor the popup it opens may be listed.
TEST_F(CdpOpenedPages, PagesOthersOpenAreNotTabs) {
  auto client = outside();
  ASSERT_NE(client, nullptr);
  const std::string theirs = served("/theirs");
  const std::string their_popup = served("/their-popup");
  auto created = client->call(std::nullopt, "Target.createTarget", Json{{"url", theirs}});
  ASSERT_TRUE(created.ok());
  const std::string target = (*created)["result"]["targetId"].get<std::string>();
  // With flatten, commands for the page travel over this same connection, marked with the session
  // id. The evaluation below needs that session because it runs in the page and not in the
  // browser.
  auto attached = client->call(std::nullopt, "Target.attachToTarget",
                               Json{{"flatten", true}, {"targetId", target}});
  ASSERT_TRUE(attached.ok());
  const std::string session = (*attached)["result"]["sessionId"].get<std::string>();
  // userGesture makes the script count as a user's action, so that the browser's popup blocking
  // does not stop the window from opening.
  auto opened =
      client->call(session, "Runtime.evaluate",
                   Json{{"expression", "!!window.open(" + json::write(Json(their_popup)) + ")"},
                        {"userGesture", true}});
  ASSERT_TRUE(opened.ok()) << opened.error().display();
  // The engine's own tabs are listed once each, beside them.
  const std::string mine = served("/mine");
  auto tab = engine_->new_tab(mine, TabOptions{});
  ASSERT_TRUE(tab.ok());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Waits until the browser really has the popup; an empty tab list before that would prove
  // nothing.
  while (browser_pages(*client, their_popup) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(browser_pages(*client, their_popup), 1u);

  // A wait for 0 ends at the first look that finds none. The engine's own tab, opened after the
  // foreign pages, is then found, which shows that the list does work.
  EXPECT_TRUE(listed(theirs, 0).empty());
  EXPECT_TRUE(listed(their_popup, 0).empty());
  EXPECT_EQ(listed(mine, 1).size(), 1u);

  ASSERT_TRUE(engine_->close_tab(*tab).ok());
  auto targets = client->call(std::nullopt, "Target.getTargets", Json::object());
  ASSERT_TRUE(targets.ok());
  // The engine does not list these pages, so the test closes them itself, picking them by exact
  // URL.
  for (const Json& info : (*targets)["result"]["targetInfos"]) {
    const std::string url = info.value("url", "");
    if (url == theirs || url == their_popup) {
      (void)client->call(std::nullopt, "Target.closeTarget",
                         Json{{"targetId", info.value("targetId", "")}});
    }
  }
}

// All the popups are opened before the list is first read, so the engine has to keep up with a
// burst and neither lose a page nor list one twice.
TEST_F(CdpOpenedPages, ManyOpenedPagesAreListedAndClosed) {
  constexpr std::size_t kPopups = 20;
  const std::string prefix = served("/many");
  const TabId opener = open("<title>many</title>");
  // The query gives each popup its own URL, from "?0" to "?19", while all of them still match the
  // one prefix.
  for (std::size_t i = 0; i < kPopups; ++i) open_from(opener, prefix + "?" + std::to_string(i));
  const auto popups = listed(prefix, kPopups);
  ASSERT_EQ(popups.size(), kPopups);
  for (const TabInfo& popup : popups) ASSERT_TRUE(engine_->close_tab(popup.id).ok());

  auto client = outside();
  ASSERT_NE(client, nullptr);
  // Target.closeTarget answers before the page is gone.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The loop ends when the pages are gone or after 5 s; the check after it tells the two apart.
  while (browser_pages(*client, prefix) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(browser_pages(*client, prefix), 0u) << "every popup's page is closed";
  EXPECT_TRUE(listed(prefix, 0).empty());
  ASSERT_TRUE(engine_->close_tab(opener).ok());
}

}  // namespace
}  // namespace quillet::testing
