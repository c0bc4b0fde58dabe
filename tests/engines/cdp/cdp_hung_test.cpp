// A page whose script never yields, and a page that raises one alert after
// another: the engine keeps its deadlines, reads nothing it did not read, and
// leaves the tab usable once the dialogs are answered.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "engine/command_deadline.h"
#include "engines/cdp/page_fixture.h"

namespace quillet::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kDialogMessage = "javascript dialog is open; accept or dismiss it first";

class HungPageTest : public PageTest {
 protected:
  // A page that loads, then runs a script that never returns.
  TabId open_hung(const std::string& title) {
    const TabId tab = open("<title>" + title + "</title><p>busy</p>");
    (void)engine_->evaluate(tab, "setTimeout(()=>{for(;;){}},0),1");
    wait_unanswering(tab);
    return tab;
  }

  // The loop has started once the page stops answering.
  void wait_unanswering(TabId tab) {
    const auto deadline = Clock::now() + milliseconds(5000);
    while (Clock::now() < deadline) {
      const CommandDeadline bounded(Clock::now() + milliseconds(300));
      if (!engine_->evaluate(tab, "1").ok()) return;
    }
    ADD_FAILURE() << "the page kept answering";
  }

  static long long ms_since(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
  }
};

TEST_F(HungPageTest, CommandsEndByTheCallersDeadline) {
  const TabId tab = open_hung("Hung");
  for (const char* expression : {"document.body.innerText", "document.readyState"}) {
    const auto start = Clock::now();
    {
      const CommandDeadline bounded(start + milliseconds(400));
      auto value = engine_->evaluate(tab, expression);
      ASSERT_FALSE(value.ok()) << expression;
      EXPECT_EQ(value.error().kind, ErrorKind::Timeout) << value.error().display();
    }
    EXPECT_LT(ms_since(start), 1500) << expression;
  }
  // Past the deadline nothing more is sent: the call fails at once.
  {
    const CommandDeadline spent(Clock::now());
    const auto start = Clock::now();
    EXPECT_FALSE(engine_->evaluate(tab, "1").ok());
    EXPECT_LT(ms_since(start), 300);
  }
  EXPECT_TRUE(engine_->close_tab(tab).ok());
}

// An element action on a page whose script never yields: its element was
// listed and is there, and the failure says the page did not answer.
TEST_F(HungPageTest, ActionOnAPageThatDoesNotAnswerSaysSo) {
  const TabId tab = open("<title>Form</title><input id=f>");
  ASSERT_TRUE(engine_->snapshot(tab).ok());
  (void)engine_->evaluate(tab, "setTimeout(()=>{for(;;){}},0),1");
  wait_unanswering(tab);
  auto done = engine_->fill(tab, letter("a"), "x");
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().kind, ErrorKind::Timeout);
  EXPECT_NE(done.error().message.find("' not actionable after 1000ms (the page did not answer: "),
            std::string::npos)
      << done.error().message;
  EXPECT_TRUE(engine_->close_tab(tab).ok());
}

// A click whose handler runs a long script of the page's own was delivered:
// the failure says so, not that a protocol command timed out.
TEST_F(HungPageTest, ClickWhoseHandlerRunsOnSaysItWasClicked) {
  const TabId tab = open(
      "<button onclick='const t=Date.now()+1500;while(Date.now()<t);window.done=1'>Crunch</button>");
  ASSERT_TRUE(engine_->snapshot(tab).ok());
  Status done;
  const auto t0 = Clock::now();
  {
    const CommandDeadline bounded(Clock::now() + milliseconds(700));
    done = engine_->click(tab, letter("a"));
  }
  ASSERT_FALSE(done.ok());
  EXPECT_LT(ms_since(t0), 1400) << "the click waited past its caller's deadline";
  EXPECT_EQ(done.error().kind, ErrorKind::Timeout);
  EXPECT_EQ(done.error().message,
            "element 'a' was clicked, but the page had not finished handling it when the call's "
            "time ran out: a script of the page is still running");
  EXPECT_TRUE(wait_for(tab, "window.done===1"));
  EXPECT_TRUE(engine_->close_tab(tab).ok());
}

TEST_F(HungPageTest, ReadsAnswerWhatTheBrowserShowsAndReloadEndsALoopOrIsRefused) {
  const TabId tab = open("<title>Before</title><p>first page</p>");
  const std::string hung_url = server_.url("/hung.html");
  // Spins from its first load only, so that a reload brings an idle copy.
  server_.put("/hung.html",
              "<title>Spinning</title><script>sessionStorage.loads=(+sessionStorage.loads||0)+1;"
              "if(sessionStorage.loads==='1')setTimeout(()=>{for(;;){}},300)</script>");
  ASSERT_TRUE(engine_->navigate(tab, hung_url).ok());
  ASSERT_TRUE(wait_for(tab, "document.title==='Spinning'"));
  // Wait until the page stops answering.
  for (auto deadline = Clock::now() + milliseconds(5000); Clock::now() < deadline;) {
    const CommandDeadline bounded(Clock::now() + milliseconds(300));
    if (!engine_->evaluate(tab, "1").ok()) break;
  }

  auto title = engine_->title(tab);
  ASSERT_TRUE(title.ok()) << title.error().display();
  EXPECT_EQ(*title, "Spinning");  // never "Before", the page left behind

  // The loop is ended and the page reloaded.
  auto start = Clock::now();
  Status reloaded = engine_->reload(tab);
  ASSERT_TRUE(reloaded.ok()) << reloaded.error().display();
  EXPECT_TRUE(wait_for(tab, "sessionStorage.loads==='2'"));
  EXPECT_LT(ms_since(start), 6000);

  // A loop that starts again from its timer cannot be ended: refused.
  (void)engine_->evaluate(tab, "setTimeout(()=>setInterval(()=>{for(;;){}},0),0),1");
  wait_unanswering(tab);
  start = Clock::now();
  reloaded = engine_->reload(tab);
  ASSERT_FALSE(reloaded.ok());
  EXPECT_EQ(reloaded.error().kind, ErrorKind::Timeout);
  EXPECT_EQ(reloaded.error().message.rfind("reload did not start: the page has not answered for ",
                                           0),
            0u)
      << reloaded.error().message;
  EXPECT_LT(ms_since(start), 7000);
  title = engine_->title(tab);
  ASSERT_TRUE(title.ok()) << title.error().display();
  EXPECT_EQ(*title, "Spinning");

  // Closing the spinning tab works and leaves the browser serving others.
  EXPECT_TRUE(engine_->close_tab(tab).ok());
  const TabId next = open("<title>After</title><p>fine</p>");
  EXPECT_EQ(eval(next, "document.title"), Json("After"));
  EXPECT_TRUE(engine_->reload(next).ok());
  EXPECT_TRUE(wait_for(next, "document.readyState==='complete'"));
  EXPECT_TRUE(engine_->close_tab(next).ok());
}

TEST_F(HungPageTest, NavigateEndsALoopOrTellsTheNavigationWasNotDone) {
  server_.put("/target.html", "<title>Target</title><p>arrived</p>");
  const std::string target = server_.url("/target.html");
  struct Case {
    const char* script;
    bool spins_at_once;
    const char* failure;  // none: navigated
  };
  const Case cases[] = {
      {"setTimeout(()=>{for(;;){}},0)", true, nullptr},
      // Ended, the loop starts again from its timer.
      {"setTimeout(()=>setInterval(()=>{for(;;){}},0),0)", true, " did not start: "},
      // Answers until the navigation is handed to it.
      {"addEventListener('pagehide',()=>{for(;;){}})", false, " did not commit within "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const TabId tab = open("<title>Left</title><p>first</p>");
    (void)engine_->evaluate(tab, std::string(c.script) + ",1");
    if (c.spins_at_once) wait_unanswering(tab);
    Status moved = engine_->navigate(tab, target);
    auto page = moved.ok() ? engine_->url_and_title(tab)
                           : Result<std::pair<std::string, std::string>>(moved.error());
    if (!c.failure) {
      ASSERT_TRUE(page.ok()) << page.error().display();
      EXPECT_EQ(*page, std::make_pair(target, std::string("Target")));
      EXPECT_EQ(eval(tab, "document.title"), Json("Target"));
    } else {
      ASSERT_FALSE(page.ok());
      EXPECT_EQ(page.error().kind, ErrorKind::Timeout);
      EXPECT_EQ(page.error().message.rfind("navigation to " + target + c.failure, 0), 0u)
          << page.error().message;
      auto title = engine_->title(tab);
      ASSERT_TRUE(title.ok()) << title.error().display();
      EXPECT_EQ(*title, "Left");
    }
    EXPECT_TRUE(engine_->close_tab(tab).ok());
  }
}

// A page whose markup never ends (a server that holds the connection) never
// reaches DOMContentLoaded. The navigation answers after half a second of
// parsing; the reads after it must not each wait out their time-out for the
// rest of the page, but read what has come.
TEST_F(HungPageTest, APageWhoseMarkupNeverEndsIsReadAsItStands) {
  const TabId tab = open("<title>Before</title><p>before</p>");
  server_.put("/stream.html", "<title>Streaming</title><p>first part</p><button>Early</button>");
  const auto start = Clock::now();
  ASSERT_TRUE(engine_->navigate(tab, server_.url("/stream.html")).ok());
  auto page = engine_->url_and_title(tab);
  ASSERT_TRUE(page.ok()) << page.error().display();
  EXPECT_EQ(page->second, "Streaming");
  auto state = engine_->evaluate(tab, "document.readyState + '|' + document.body.innerText");
  ASSERT_TRUE(state.ok()) << state.error().display();
  EXPECT_EQ(*state, "loading|first part\n\nEarly");
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok()) << snap.error().display();
  EXPECT_FALSE(snap->meta.stale);
  ASSERT_EQ(snap->interactive.size(), 1u);
  EXPECT_EQ(snap->interactive[0].text, "Early");
  // Each would otherwise have waited its whole time-out (5 s for the
  // evaluation) for a parse that does not end.
  EXPECT_LT(ms_since(start), 3000);
  EXPECT_TRUE(engine_->close_tab(tab).ok());
}

TEST_F(HungPageTest, AlertChainRefusesNavigationAndCapturesUntilAnswered) {
  const std::string elsewhere = server_.url("/elsewhere.html");
  server_.put("/elsewhere.html", "<title>Elsewhere</title><p>here</p>");
  const TabId tab =
      open("<title>Alerts</title><button onclick='for(let i=0;i<3;i++)alert(\"n\"+i)'>go</button>");
  // A click whose handler raises the chain; the first alert is then pending.
  (void)engine_->evaluate(tab, "setTimeout(()=>document.querySelector('button').click(),0),1");
  for (int answered = 0; answered < 3; ++answered) {
    const auto opened = Clock::now() + milliseconds(5000);
    while (!engine_->pending_dialog(tab) && Clock::now() < opened) (void)engine_->take_events(tab);
    ASSERT_TRUE(engine_->pending_dialog(tab)) << "alert " << answered << " did not open";

    const auto start = Clock::now();
    auto expect_refused = [&](const Status& status, const char* what) {
      ASSERT_FALSE(status.ok()) << what;
      EXPECT_EQ(status.error().message, kDialogMessage) << what;
    };
    expect_refused(engine_->navigate(tab, elsewhere), "navigate");
    expect_refused(engine_->reload(tab), "reload");
    expect_refused(engine_->go_back(tab), "back");
    auto rgba = engine_->capture_rgba(tab);
    expect_refused(rgba.ok() ? Status() : Status(rgba.error()), "screenshot");
    auto encoded = engine_->capture_encoded(tab, "png");
    expect_refused(encoded.ok() ? Status() : Status(encoded.error()), "encoded screenshot");
    auto pdf = engine_->print_pdf(tab);
    expect_refused(pdf.ok() ? Status() : Status(pdf.error()), "pdf");
    EXPECT_LT(ms_since(start), 1500) << "refusals must not wait";

    ASSERT_TRUE(engine_->accept_dialog(tab, std::nullopt).ok());
  }
  // Answered: the tab works again.
  ASSERT_TRUE(wait_for(tab, "document.title==='Alerts'"));
  ASSERT_TRUE(engine_->navigate(tab, elsewhere).ok());
  EXPECT_TRUE(wait_for(tab, "document.title==='Elsewhere'"));
  EXPECT_TRUE(engine_->capture_rgba(tab).ok());
  EXPECT_TRUE(engine_->close_tab(tab).ok());
}

// A page whose renderer crashes answers nothing again: whatever waited on it
// ends at once, every later call says the page crashed, and a navigation or a
// reload gives the tab a working page again.
TEST_F(HungPageTest, CrashedPageSaysSoUntilANavigationOrReload) {
  server_.put("/b", "<title>After</title><p>after</p>");
  const TabId tab = open("<title>Before</title><p>before</p>");
  const std::string crashed = "the page crashed (its renderer ended: ";
  auto crash = [&] {
    // The browser's own page that ends its renderer; the navigation itself
    // is reported as aborted.
    (void)engine_->navigate(tab, "chrome://crash");
  };
  auto says_crashed = [&](const auto& result, const char* what) {
    ASSERT_FALSE(result.ok()) << what;
    EXPECT_EQ(result.error().kind, ErrorKind::Evaluate) << what;
    EXPECT_EQ(result.error().message.rfind(crashed, 0), 0u)
        << what << ": " << result.error().message;
  };

  // An evaluation the page never answers (a promise that takes 20 s) ends
  // with the crash, not with its time-out.
  std::optional<Result<Json>> waited;
  const auto start = Clock::now();
  std::thread waiting(
      [&] { waited = engine_->evaluate(tab, "new Promise(r=>setTimeout(()=>r(1),20000))"); });
  std::this_thread::sleep_for(milliseconds(200));
  crash();
  waiting.join();
  ASSERT_TRUE(waited.has_value());
  says_crashed(*waited, "the evaluation in flight");
  EXPECT_LT(ms_since(start), 4000);

  says_crashed(engine_->evaluate(tab, "1"), "an evaluation");
  says_crashed(engine_->snapshot(tab), "a snapshot");
  says_crashed(engine_->capture_rgba(tab), "a screenshot");
  says_crashed(engine_->click(tab, ElementRef{ElementRefKind::Css, "p"}), "a click");

  ASSERT_TRUE(engine_->navigate(tab, server_.url("/b")).ok());
  auto after = engine_->evaluate(tab, "location.pathname");
  ASSERT_TRUE(after.ok()) << after.error().display();
  EXPECT_EQ(*after, "/b");

  crash();
  const auto deadline = Clock::now() + milliseconds(5000);
  while (engine_->evaluate(tab, "1").ok() && Clock::now() < deadline) {
    engine_->wait_tab_change(tab, engine_->tab_change_seq(tab), milliseconds(20));
  }
  says_crashed(engine_->evaluate(tab, "1"), "after the second crash");
  ASSERT_TRUE(engine_->reload(tab).ok());
  EXPECT_TRUE(engine_->snapshot(tab).ok());
  auto reloaded = engine_->evaluate(tab, "location.pathname");
  ASSERT_TRUE(reloaded.ok()) << reloaded.error().display();
  EXPECT_EQ(*reloaded, "/b");
}

}  // namespace
}  // namespace quillet::testing
