// Element actions of the DevTools engine against a real headless browser:
// references, clicks and their actionability checks, dialogs opened by a
// click, text entry, form values and file selection.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engines/cdp/page_fixture.h"

namespace quillet::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class CdpActions : public PageTest {
 protected:
  // Opens `html` and takes the snapshot that the letters come from.
  TabId open_listed(const std::string& html) {
    const TabId tab = open(html);
    auto snap = engine_->snapshot(tab);
    EXPECT_TRUE(snap.ok()) << snap.error().display();
    return tab;
  }

  // Loads `html` in the table's tab (opened by the first row) and takes the
  // snapshot that the letters come from.
  TabId listed_in(TabId& tab, const std::string& html) {
    if (tab == 0) return tab = open_listed(html);
    load(tab, html);
    auto snap = engine_->snapshot(tab);
    EXPECT_TRUE(snap.ok()) << snap.error().display();
    return tab;
  }
};

const char* kLogPage =
    "<script>window.log=[];function "
    "note(e){log.push(e.type+':'+e.target.id+':'+e.detail+':'+e.button)}</script>"
    "<button id=one onclick='note(event)' ondblclick='note(event)' "
    "oncontextmenu='note(event)'>One</button>"
    "<div id=menu role=button tabindex=0 onclick='note(event)' "
    "style='width:60px;height:20px'>Menu</div>";

TEST_F(CdpActions, ReferencesResolveAgainstTheLastSnapshot) {
  const TabId tab = open_listed(kLogPage);
  struct Case {
    ElementRef ref;
    bool ok;
    ErrorKind kind;
    std::string message_or_log;
  };
  const Case cases[] = {
      {{ElementRefKind::Snapshot, "a"}, true, {}, "click:one:1:0"},
      {{ElementRefKind::Snapshot, "bz"}, true, {}, "click:menu:1:0"},
      // A <button> is a button as much as an element marked role=button.
      {{ElementRefKind::Role, "BUTTON"}, true, {}, "click:one:1:0"},
      {{ElementRefKind::Snapshot, ""}, false, ErrorKind::InvalidArgument, "bad snapshot id"},
      {{ElementRefKind::Role, "link"},
       false,
       ErrorKind::Dom,
       "element ElementRef { kind: Role, value: \"link\" } not found"},
      {{ElementRefKind::Css, "#one"}, true, {}, "click:one:1:0"},
      {{ElementRefKind::Css, "#none"},
       false,
       ErrorKind::Dom,
       "element ElementRef { kind: Css, value: \"#none\" } not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref.debug());
    eval(tab, "window.log=[];1");
    auto done = engine_->click(tab, c.ref);
    ASSERT_EQ(done.ok(), c.ok) << (done.ok() ? "" : done.error().display());
    if (c.ok) {
      EXPECT_EQ(eval(tab, "log.join(' ')"), c.message_or_log);
    } else {
      EXPECT_EQ(done.error().kind, c.kind);
      EXPECT_EQ(done.error().message, c.message_or_log);
      EXPECT_EQ(eval(tab, "log.length"), 0);
    }
  }
}

// Letters name the elements of the document a snapshot read. Once another
// document has loaded, no letter can turn up there by waiting: an action on
// one fails at once and says what to do, until a snapshot names the new page.
TEST_F(CdpActions, LettersOfAPageLoadedSinceTheSnapshotFailAtOnce) {
  const TabId tab = open_listed(kLogPage);
  server_.put("/next.html", kLogPage);
  ASSERT_TRUE(engine_->navigate(tab, server_.url("/next.html")).ok());
  const std::string gone =
      "element 'a' not found: no snapshot has named the elements of this page since it loaded; "
      "take a snapshot first";
  const std::vector<std::pair<const char*, std::function<Status()>>> actions = {
      {"click", [&] { return engine_->click(tab, letter("a")); }},
      {"fill", [&] { return engine_->fill(tab, letter("a"), "x"); }},
  };
  for (const auto& [name, act] : actions) {
    SCOPED_TRACE(name);
    const auto start = Clock::now();
    auto done = act();
    ASSERT_FALSE(done.ok());
    // Waiting for the letter would run the whole actionability time-out;
    // failing at once takes a round trip or two, longer on a busy machine.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kActionabilityMs * 9 / 10))
        << "waited for a letter that cannot come";
    EXPECT_EQ(done.error().kind, ErrorKind::Dom);
    EXPECT_EQ(done.error().message, gone);
  }
  // A reference the page is asked about names its element itself.
  ASSERT_TRUE(engine_->click(tab, {ElementRefKind::Css, "#one"}).ok());
  EXPECT_EQ(eval(tab, "log.join(' ')"), "click:one:1:0");
  // Then a snapshot names the page's elements. A letter it did not give out
  // fails at once, and says so: no element was removed, and no waiting
  // brings it.
  eval(tab, "window.log=[];1");
  ASSERT_TRUE(engine_->snapshot(tab).ok());
  ASSERT_TRUE(engine_->click(tab, letter("b")).ok());
  EXPECT_EQ(eval(tab, "log.join(' ')"), "click:menu:1:0");
  const auto start = Clock::now();
  auto missing = engine_->click(tab, letter("q"));
  ASSERT_FALSE(missing.ok());
  EXPECT_LT(Clock::now() - start, 500ms);
  EXPECT_EQ(missing.error().kind, ErrorKind::Dom);
  EXPECT_EQ(missing.error().message,
            "element 'q' not found: the last snapshot of this page gave no element that letter; "
            "take a snapshot and use its letters");
  EXPECT_EQ(eval(tab, "log.join(' ')"), "click:menu:1:0") << "the missing letter pressed something";
}

// A list that draws only the rows in view, or a framework keyed by
// position, gives a lettered element another item's content: the letter
// follows the element, and an action on it would reach the item the
// snapshot did not list. A control whose own text or label follows its
// state (a field's text, a code editor's caret label, a slider handle
// showing its value) changes under the caller's own actions and is acted on.
TEST_F(CdpActions, ALetterWhoseElementNowShowsOtherContentIsRefused) {
  // Three rows; `shift()` draws each row's element with the next item, as
  // a list does once the first item is deleted or scrolled away.
  const std::string page =
      "<div id=list></div><input id=field>"
      "<textarea id=editor aria-label='Cursor at column 0'></textarea>"
      "<div id=handle role=slider tabindex=0 aria-valuenow=200>200.00</div>"
      "<div id=guests role=spinbutton tabindex=0 aria-valuenow=1 aria-label='1 guest'>1</div>"
      "<div id=note contenteditable=true aria-label='Column 0' style='min-height:20px'></div>"
      "<input id=box type=checkbox aria-label='Select Bob'>"
      "<div id=pick role=combobox tabindex=0 aria-labelledby=named>\u200b</div>"
      "<span id=named>Age</span>"
      "<script>window.hits=[];var items=['Alice','Bob',"
      "'Carol','Dan'];var els=[0,1,2].map(i=>{var b=document.createElement('a');"
      "b.onclick=e=>{e.preventDefault();hits.push(b.dataset.item)};list.append(b);return b});"
      "function draw(from){els.forEach((b,i)=>{var it=items[from+i];b.dataset.item=it;"
      "b.textContent=MODE==='text'?'Delete '+it:'Delete';"
      "b.setAttribute('aria-label',MODE==='label'?'Delete '+it:'Delete');"
      "b.href=MODE==='href'?'#'+it:'#row'})}draw(0);function shift(){draw(1)}"
      "editor.oninput=()=>editor.setAttribute('aria-label','Cursor at column '+"
      "editor.value.length);"
      "note.oninput=()=>note.setAttribute('aria-label','Column '+note.textContent.length);"
      "handle.onclick=()=>{var v=+handle.getAttribute('aria-valuenow')+40;"
      "handle.setAttribute('aria-valuenow',v);handle.textContent=v.toFixed(2);hits.push('handle')};"
      "guests.onclick=()=>{var v=+guests.getAttribute('aria-valuenow')+1;"
      "guests.setAttribute('aria-valuenow',v);guests.setAttribute('aria-label',v+' guests');"
      "hits.push('guests')};box.onclick=()=>hits.push('box');"
      "pick.onclick=()=>{pick.textContent='Ten';hits.push('pick')}</script>";
  enum class Act { Click, Fill };
  struct Case {
    const char* mode;
    const char* letter;
    Act act;
    const char* change;   // the page's own, after a first action on the letter
    const char* message;  // empty: the second action goes through
  };
  const Case cases[] = {
      {"text", "b", Act::Click, "shift()",
       "element 'b' now shows \"Delete Carol\", not \"Delete Bob\" as the last snapshot "
       "listed it (the page has reused the element for other content); take a snapshot "
       "first"},
      {"label", "b", Act::Click, "shift()",
       "element 'b' now is labelled \"Delete Carol\", not \"Delete Bob\" as the last "
       "snapshot listed it (the page has reused the element for other content); take a "
       "snapshot first"},
      {"href", "b", Act::Click, "shift()",
       "element 'b' now links to \"#Carol\", not \"#Bob\" as the last snapshot listed it "
       "(the page has reused the element for other content); take a snapshot first"},
      // A box's label names the item it selects, not its state.
      {"text", "i", Act::Click, "box.setAttribute('aria-label','Select Carol')",
       "element 'i' now is labelled \"Select Carol\", not \"Select Bob\" as the last "
       "snapshot listed it (the page has reused the element for other content); take a "
       "snapshot first"},
      // A field's text is what is typed into it.
      {"text", "d", Act::Fill, "", ""},
      // Typing relabels a code editor's input and an editable region by the caret.
      {"text", "e", Act::Fill, "", ""},
      {"text", "h", Act::Fill, "", ""},
      // A slider handle shows its value, a counter names it.
      {"text", "f", Act::Click, "", ""},
      {"text", "g", Act::Click, "", ""},
      // A drawn select shows what was chosen in it (listed by its label while empty).
      {"text", "j", Act::Click, "", ""},
  };
  TabId table_tab = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.letter);
    const TabId tab =
        listed_in(table_tab, "<script>var MODE='" + std::string(c.mode) + "'</script>" + page);
    auto act = [&] {
      return c.act == Act::Fill ? engine_->fill(tab, letter(c.letter), "one")
                                : engine_->click(tab, letter(c.letter));
    };
    auto first = act();
    ASSERT_TRUE(first.ok()) << first.error().display();
    if (*c.change) eval(tab, std::string(c.change) + ";1");
    const Json pressed = eval(tab, "hits");
    auto again = act();
    if (!*c.message) {
      EXPECT_TRUE(again.ok()) << again.error().display();
      if (again.ok() && c.act == Act::Click) {
        EXPECT_EQ(eval(tab, "hits.length"), static_cast<int>(pressed.size()) + 1);
      }
      continue;
    }
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().kind, ErrorKind::Dom);
    EXPECT_EQ(again.error().message, c.message);
    EXPECT_EQ(eval(tab, "hits"), pressed) << "another item was pressed for the one listed";
    // A snapshot lists the page anew, and its letters work again.
    ASSERT_TRUE(engine_->snapshot(tab).ok());
    auto relisted = act();
    ASSERT_TRUE(relisted.ok()) << relisted.error().display();
    EXPECT_EQ(eval(tab, "hits.length"), static_cast<int>(pressed.size()) + 1);
  }
}

// A row's button reads "Open" in every row: where the list reuses the row
// for another item as it scrolls, only the row tells the items apart. A row
// that stays the item it was (its numbers tick, its word changes in place,
// it moves as the list re-sorts) is acted on as listed.
TEST_F(CdpActions, ARowTheListReusedForAnotherItemIsNotActedOn) {
  const std::string list =
      "<div id=pane style='position:relative;height:200px'></div><script>window.hits=[];"
      "var items=['Alice','Bob','Carol','Dan'],state=['new','new','new','new'],first=0;"
      "var rows=[0,1,2].map(i=>{var r=document.createElement('div');r.setAttribute('role',"
      "'listitem');r.style.cssText='position:absolute;height:30px;left:0';"
      "r.innerHTML='<span></span> <i></i> <button>Open</button>';"
      "r.querySelector('button').onclick=()=>hits.push(r.dataset.item);pane.append(r);return r});"
      "function draw(){rows.forEach((r,i)=>{var n=first+i;r.dataset.item=items[n];"
      "r.style.top=(n*30)+'px';r.firstChild.textContent=items[n];"
      "r.querySelector('i').textContent=state[n]+' '+(n*7+first)})}draw();"
      "function scrolled(){first=1;draw()}"
      "function ticked(){rows.forEach((r,i)=>r.querySelector('i').textContent='new '+(i*11))}"
      "function renamed(){state[1]='sent';draw()}"
      "function resorted(){var t=rows[0].style.top;rows[0].style.top=rows[1].style.top;"
      "rows[1].style.top=t}</script>";
  struct Case {
    const char* change;
    const char* pressed;  // the item the press reached
    const char* error;    // empty: answered ok
  };
  const Case cases[] = {
      {"scrolled()", "",
       "element 'b' now sits in a row that shows \"Carol new 15 Open\", not \"Bob new 7 Open\" as "
       "the last snapshot listed it (the page has reused the row for another item); take a "
       "snapshot first"},
      {"ticked()", "Bob", ""},
      {"renamed()", "Bob", ""},
      {"resorted()", "Bob", ""},
  };
  TabId table_tab = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    const TabId tab = listed_in(table_tab, list);
    eval(tab, std::string(c.change) + ";1");
    auto done = engine_->click(tab, letter("b"));
    if (*c.error) {
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.error().kind, ErrorKind::Dom);
      EXPECT_EQ(done.error().message, c.error);
      EXPECT_EQ(eval(tab, "hits.length"), 0) << "another row's button was pressed";
    } else {
      ASSERT_TRUE(done.ok()) << done.error().display();
      EXPECT_EQ(eval(tab, "hits.join()"), c.pressed);
    }
  }
}

TEST_F(CdpActions, ClickDoubleClickAndRightClickSendTheirButtonAndCount) {
  const TabId tab = open_listed(kLogPage);
  ASSERT_TRUE(engine_->click(tab, letter("a")).ok());
  EXPECT_EQ(eval(tab, "log.join(' ')"), "click:one:1:0");
  eval(tab, "window.log=[];1");
  ASSERT_TRUE(engine_->double_click(tab, letter("a")).ok());
  // As from a mouse: a click, a second click counted as such, then dblclick
  // (a page that counts clicks sees two).
  EXPECT_EQ(eval(tab, "log.join(' ')"), "click:one:1:0 click:one:2:0 dblclick:one:2:0");
  eval(tab, "window.log=[];1");
  ASSERT_TRUE(engine_->right_click(tab, letter("a")).ok());
  EXPECT_EQ(eval(tab, "log.join(' ')"), "contextmenu:one:0:2");

  // Each click drops the cache and reports a change.
  bool dom_changed = false;
  for (const auto& ev : engine_->take_events(tab))
    dom_changed |= ev.kind() == PageEventKind::DomChanged;
  EXPECT_TRUE(dom_changed);
}

// The centre of a button is often its own label or icon: that is the button.
// A submit the browser's own checks stop sends nothing, and the browser's
// message is in no page text: the click says where it stopped. A form that
// passes, one that asks for no checks and a plain button click as before.
TEST_F(CdpActions, SubmitThatTheBrowsersChecksStopFailsNamingTheField) {
  const TabId tab = open_listed(
      "<form onsubmit='window.sent=(window.sent||0)+1;return false'>"
      "<input name=email type=email required><button>Sign up</button>"
      "<button type=button onclick='window.plain=1'>Help</button></form>"
      "<form novalidate onsubmit='window.loose=1;return false'><input name=n required>"
      "<input type=submit value=Send></form>");
  const std::string stopped =
      "the click on element 'b' sent no form: the browser stopped it at "
      "the field 'email': ";
  for (const char* value : {"", "not-an-email"}) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(engine_->fill(tab, letter("a"), value).ok());
    auto done = engine_->click(tab, letter("b"));
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().kind, ErrorKind::Dom);
    EXPECT_EQ(done.error().message.rfind(stopped, 0), 0u) << done.error().message;
    EXPECT_GT(done.error().message.size(), stopped.size()) << "no message of the browser's";
    EXPECT_EQ(eval(tab, "window.sent===undefined"), true);
  }
  ASSERT_TRUE(engine_->fill(tab, letter("a"), "a@b.co").ok());
  auto sent = engine_->click(tab, letter("b"));
  EXPECT_TRUE(sent.ok()) << sent.error().display();
  EXPECT_EQ(eval(tab, "window.sent"), 1);
  EXPECT_TRUE(engine_->click(tab, letter("c")).ok());
  EXPECT_EQ(eval(tab, "window.plain"), 1);
  EXPECT_TRUE(engine_->click(tab, letter("e")).ok());
  EXPECT_EQ(eval(tab, "window.loose"), 1);
}

// An Enter in a field sends its form as the submit button does, and the
// browser's checks stop it alike; a form that skips them, or a field of none,
// takes the key as it is.
TEST_F(CdpActions, EnterThatTheBrowsersChecksStopFailsNamingTheField) {
  const TabId tab = open_listed(
      "<form onsubmit='window.sent=(window.sent||0)+1;return false'>"
      "<input name=user required><input name=email type=email required>"
      "<button>Sign up</button></form>"
      "<form novalidate onsubmit='window.loose=1;return false'><input name=n required>"
      "<button>Go</button></form><textarea></textarea>");
  const InputEvent enter = InputEvent::Key{KeyAction::Press, "Enter", "Enter", {}, "Enter"};
  const std::string stopped = "the Enter sent no form: the browser stopped it at the field ";
  struct Step {
    const char* field;
    const char* value;
    std::string error;  // empty: the key goes through
  };
  const Step steps[] = {
      {"a", "alice", stopped + "'email': "},
      {"b", "alice", stopped + "'email': "},
      {"b", "alice@example.com", ""},
      {"d", "", ""},
      {"f", "line", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.field) + " " + step.value);
    ASSERT_TRUE(engine_->fill(tab, letter(step.field), step.value).ok());
    auto done = engine_->dispatch_input(tab, enter);
    if (step.error.empty()) {
      EXPECT_TRUE(done.ok()) << done.error().display();
    } else {
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.error().kind, ErrorKind::Dom);
      EXPECT_EQ(done.error().message.rfind(step.error, 0), 0u) << done.error().message;
      EXPECT_GT(done.error().message.size(), step.error.size()) << "no message of the browser's";
    }
  }
  EXPECT_EQ(eval(tab, "[window.sent, window.loose]"), Json::parse("[1, 1]"));
}

// A point outside the viewport (an element nothing can scroll into view)
// reaches nothing: it is never pressed, and the click says why.
TEST_F(CdpActions, ClickOnAPointOutsideTheViewportIsNeverSent) {
  const TabId tab = open_listed(
      "<button style='position:fixed;left:10px;top:5000px' "
      "onclick='window.hit=(window.hit||0)+1'>Far</button>");
  auto done = engine_->click(tab, letter("a"));
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().message,
            "element 'a' not actionable after 1000ms (last: outside the viewport); the page may "
            "still be loading/moving, or the element is covered/absent");
  EXPECT_EQ(eval(tab, "window.hit===undefined"), true);
}

// A link that wraps onto the next line has nothing of its own at the centre
// of the box around both its lines: the text around it is there.
TEST_F(CdpActions, ClickOnALinkThatWrapsLandsOnTheLink) {
  const TabId tab = open_listed(
      "<p style='width:300px;font:16px monospace'>Some long text before the link, then "
      "<a href='#hit' onclick='window.hit=(window.hit||0)+1'>a link that wraps onto the next "
      "line</a> and after.</p>");
  ASSERT_EQ(eval(tab, "document.querySelector('a').getClientRects().length>1"), true)
      << "the link does not wrap";
  auto done = engine_->click(tab, letter("a"));
  ASSERT_TRUE(done.ok()) << done.error().display();
  EXPECT_EQ(eval(tab, "[window.hit, location.hash]"), Json::parse(R"([1, "#hit"])"));
}

TEST_F(CdpActions, AHitOnTheElementsOwnChildIsNotCovered) {
  const TabId tab = open_listed(
      "<button id=b onclick='window.clicked=(window.clicked||0)+1' style='padding:0'>"
      "<span style='display:inline-block;width:120px;height:40px'><i>icon</i></span></button>");
  auto done = engine_->click(tab, letter("a"));
  ASSERT_TRUE(done.ok()) << done.error().display();
  EXPECT_EQ(eval(tab, "window.clicked"), 1);
}

TEST_F(CdpActions, CoveredElementIsNotClickedAndTheBlockerIsNamed) {
  const TabId tab = open_listed(
      "<button id=b onclick='window.clicked=true'>Under</button>"
      "<div role=dialog "
      "style='position:fixed;left:0;top:0;width:100%;height:100%;background:#fff'>Accept</div>");
  const auto start = Clock::now();
  auto done = engine_->click(tab, letter("a"));
  ASSERT_FALSE(done.ok());
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kActionabilityMs));
  EXPECT_EQ(done.error().kind, ErrorKind::Timeout);
  EXPECT_EQ(done.error().message,
            "element 'a' not actionable after 1000ms (last: covered by another element: "
            "{\"role\":\"dialog\",\"tag\":\"div\",\"text\":\"Accept\"}; scroll or close the "
            "overlay first); "
            "the page may still be loading/moving, or the element is covered/absent");
  EXPECT_EQ(eval(tab, "window.clicked===true"), false);
}

// A code editor keeps its input out of sight under the text it draws (a
// transparent textarea, or an EditContext element as wide as nothing) and
// focuses the input when its text is pressed: a click there reaches the
// input. A banner or dialog over such an input still covers it, and a press
// the editor does not turn into the input's focus says so.
TEST_F(CdpActions, ACodeEditorsInputIsPressedThroughTheTextItDraws) {
  // The editor's box holds the input (#c) and the text layer over it, whose
  // press focuses the input as an editor's handler does.
  const auto editor = [](const std::string& input, const std::string& over, bool focuses = true) {
    return "<div id=ed style='position:relative;width:300px;height:120px'>" + input +
           "<div id=layer " + (focuses ? "onmousedown='event.preventDefault();c.focus()' " : "") +
           "style='position:absolute;inset:0;font:14px monospace'>def f(x):<br>    return x</div>" +
           over + "</div>";
  };
  const std::string textarea =
      "<textarea id=c style='position:absolute;left:40px;top:30px;width:7px;height:14px;"
      "opacity:0'></textarea>";
  const std::string edit_context =
      "<div id=c style='position:absolute;left:40px;top:30px;width:0;height:14px'></div>"
      "<script>c.editContext=new EditContext()</script>";
  const std::string not_actionable =
      "element '#c' not actionable after 1000ms (last: covered by another element: ";
  const std::string tail =
      "; scroll or close the overlay first); the page may still be loading/moving, or the "
      "element is covered/absent";
  struct Case {
    const char* name;
    std::string page;
    std::string error;  // empty: the click succeeds and focuses #c
  };
  const Case cases[] = {
      {"a transparent textarea under the text layer", editor(textarea, ""), ""},
      {"an EditContext element as wide as nothing", editor(edit_context, ""), ""},
      {"a text layer that does not focus the input", editor(textarea, "", false),
       "element '#c' was pressed through the editor text drawn over it, but the focus did not "
       "go to it: the page handles presses there itself; focus it another way (type into it)"},
      {"a fixed banner over the editor",
       editor(textarea, "") +
           "<div style='position:fixed;left:0;top:0;width:100%;height:200px;background:#fff'>"
           "We use cookies</div>",
       not_actionable + "{\"role\":null,\"tag\":\"div\",\"text\":\"We use cookies\"}" + tail},
      {"a dialog inside the editor's box",
       editor(textarea,
              "<div role=dialog style='position:absolute;inset:0;background:#fff'>Saved</div>"),
       not_actionable + "{\"role\":\"dialog\",\"tag\":\"div\",\"text\":\"Saved\"}" + tail},
  };
  TabId table_tab = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TabId tab = listed_in(table_tab, c.page);
    auto done = engine_->click(tab, ElementRef{ElementRefKind::Css, "#c"});
    if (c.error.empty()) {
      EXPECT_TRUE(done.ok()) << done.error().display();
    } else {
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.error().message, c.error);
    }
    EXPECT_EQ(eval(tab, "document.activeElement===c"), c.error.empty());
  }
}

// A press on a disabled control, or on an element the page made inert
// (behind its own modal), does nothing, so the click waits for the page to
// free it and fails, naming why, when it never does.
TEST_F(CdpActions, ClickWaitsForADisabledOrInertControlToBeFreed) {
  const TabId tab = open_listed(
      "<button id=b disabled onclick='window.clicked=(window.clicked||0)+1'>Send</button>"
      "<fieldset id=f disabled><button onclick='window.inner=true'>Inner</button></fieldset>"
      "<main inert><button onclick='window.behind=true'>Behind</button></main>"
      "<div role=tab id=tb aria-disabled=true onclick='window.tab=true'>Tab</div>"
      "<label id=lb onclick='window.label=true'><input type=radio disabled>Off</label>"
      // A style library's disabled button and tab, which also take no
      // presses (pointer-events none), named by their words.
      "<button disabled style='pointer-events:none' onclick='window.lib=true'>"
      "<span>Rename</span></button>"
      "<div role=tab aria-disabled=true style='pointer-events:none' onclick='window.lib=true'>"
      "<span>Tab 3</span></div>");
  eval(tab, "setTimeout(()=>{b.disabled=false},300);1");
  auto later = engine_->click(tab, letter("a"));
  ASSERT_TRUE(later.ok()) << later.error().display();
  EXPECT_EQ(eval(tab, "window.clicked"), 1);

  // Disabled by its fieldset, and never enabled.
  auto never = engine_->click(tab, letter("b"));
  ASSERT_FALSE(never.ok());
  EXPECT_EQ(never.error().kind, ErrorKind::Timeout);
  EXPECT_EQ(never.error().message,
            "element 'b' not actionable after 1000ms (last: disabled); the page may still be "
            "loading/moving, or the element is covered/absent");
  EXPECT_EQ(eval(tab, "window.inner===undefined"), true);

  // Marked disabled by the page itself, and the label of a disabled control.
  for (const char* selector : {"#tb", "#lb"}) {
    auto marked = engine_->click(tab, ElementRef{ElementRefKind::Css, selector});
    ASSERT_FALSE(marked.ok()) << selector;
    EXPECT_NE(marked.error().message.find("(last: disabled)"), std::string::npos)
        << marked.error().message;
  }
  EXPECT_EQ(eval(tab, "[window.tab,window.label].join()"), ",");
  for (const char* words : {"Rename", "Tab 3"}) {
    auto off = engine_->click(tab, ElementRef{ElementRefKind::Text, words});
    ASSERT_FALSE(off.ok()) << words;
    EXPECT_NE(off.error().message.find("(last: disabled)"), std::string::npos)
        << off.error().message;
  }
  EXPECT_EQ(eval(tab, "window.lib===undefined"), true);

  // The snapshot lists no inert element: it is reached by its selector.
  auto behind = engine_->click(tab, ElementRef{ElementRefKind::Css, "main button"});
  ASSERT_FALSE(behind.ok());
  EXPECT_EQ(behind.error().message,
            "element 'main button' not actionable after 1000ms (last: inert); the page may "
            "still be loading/moving, or the element is covered/absent");
  EXPECT_EQ(eval(tab, "window.behind===undefined"), true);
}

// A modal dialog shuts off the rest of the page, frames included, without
// marking it: nothing outside the dialog is clicked, typed into or filled
// until the dialog closes, and the failure says what is in the way.
TEST_F(CdpActions, ModalDialogShutsOffThePageBehindIt) {
  server_.put("/inner.html", "<input id=f value=q>");
  const TabId tab = open(
      "<input id=t value=x><button onclick='window.behind=true'>Behind</button>"
      "<iframe src='/inner.html'></iframe>"
      "<dialog id=m><input id=d></dialog><script>m.showModal()</script>");
  ASSERT_TRUE(
      wait_for(tab, "document.querySelector('iframe').contentDocument.readyState==='complete'"));
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok()) << snap.error().display();
  // Only the dialog's own field is listed: nothing else, the frame's content
  // included, takes input while the dialog is open.
  ASSERT_EQ(snap->interactive.size(), 1u);
  ASSERT_EQ(snap->frames.size(), 1u);
  EXPECT_EQ(snap->frames[0].interactive.size(), 0u);
  EXPECT_EQ(snap->meta.total, 1u);
  const auto css = [](const char* v) { return ElementRef{ElementRefKind::Css, v}; };
  const std::string behind = "' is behind the page's open modal dialog (close the dialog first): ";

  auto filled = engine_->fill(tab, css("#t"), "new");
  ASSERT_FALSE(filled.ok());
  EXPECT_EQ(filled.error().kind, ErrorKind::Dom);
  EXPECT_EQ(filled.error().message, "element '#t" + behind + "nothing was filled");
  auto typed = engine_->type_text(tab, css("#f"), "z", false);
  ASSERT_FALSE(typed.ok());
  EXPECT_EQ(typed.error().message, "element '#f" + behind + "nothing was typed");
  auto clicked = engine_->click(tab, css("button"));
  ASSERT_FALSE(clicked.ok());
  EXPECT_EQ(clicked.error().message,
            "element 'button' not actionable after 1000ms (last: behind the page's open modal "
            "dialog; close the dialog first); the page may still be loading/moving, or the "
            "element is covered/absent");
  EXPECT_EQ(
      eval(tab,
           "t.value==='x'&&window.behind===undefined&&"
           "document.querySelector('iframe').contentDocument.getElementById('f').value==='q'"),
      true);

  // The dialog's own field takes input; once it closes, so does the page.
  auto inside = engine_->type_text(tab, letter("a"), "why", false);
  ASSERT_TRUE(inside.ok()) << inside.error().display();
  EXPECT_EQ(eval(tab, "d.value"), "why");
  eval(tab, "m.close();1");
  auto after = engine_->fill(tab, css("#t"), "new");
  ASSERT_TRUE(after.ok()) << after.error().display();
  EXPECT_EQ(eval(tab, "t.value"), "new");
  auto listed = engine_->snapshot(tab);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed->meta.total, 3u) << "the page, its frame included, is listed again";
}

TEST_F(CdpActions, MovingElementIsNeverClicked) {
  const TabId tab = open_listed(
      "<style>@keyframes m{from{left:0}to{left:600px}}</style>"
      "<button onclick='window.clicked=true' style='position:absolute;top:50px;animation:m 0.5s "
      "linear "
      "infinite'>Run</button>");
  // Until its first frames the animation has not started and the button
  // stands still; the behaviour under test is a button that moves.
  ASSERT_TRUE(
      wait_for(tab, "document.getAnimations().some(a=>a.playState==='running'&&a.currentTime>50)"));
  auto done = engine_->click(tab, letter("a"));
  ASSERT_FALSE(done.ok());
  EXPECT_NE(done.error().message.find("(last: unstable (element still moving))"), std::string::npos)
      << done.error().message;
  EXPECT_EQ(eval(tab, "window.clicked===true"), false);
}

TEST_F(CdpActions, APressTheMovedElementMissedIsToldNotAnsweredAsGiven) {
  // The rows re-sort as the pointer comes (as a live list does on its own
  // timer): the press lands where the first row's button stood, on the
  // button that took its place. A press that opens something over its own
  // button (a list that opens on the press) reached the button all the same.
  struct Case {
    const char* name;
    const char* event;
    const char* then;
    const char* bought;
    const char* error;  // empty: answered ok
  };
  const Case cases[] = {
      {"re-sorted under the pointer", "mousemove", "l.insertBefore(r2,r1)", "two",
       "element 'a' moved as it was clicked: the press landed on another element: "
       "{\"role\":null,\"tag\":\"button\",\"text\":\"Buy\"} (the page moves or re-sorts what it "
       "shows); take a snapshot and click again if it is still wanted"},
      {"moved away, leaving its list under the pointer", "mousemove", "r1.style.marginTop='60px'",
       "",
       "element 'a' moved as it was clicked: the press landed on what holds it (the page moves or "
       "re-sorts what it shows); take a snapshot and click again if it is still wanted"},
      {"left where it was", "mousemove", "0", "one", ""},
      {"opening a layer over itself as it is pressed", "mousedown",
       "document.body.insertAdjacentHTML('beforeend','<div "
       "style=\"position:fixed;inset:0\"></div>');"
       "log.push('opened')",
       "opened", ""},
      // A suggestion list takes its choice on the press and closes: the
      // release falls on what was under it.
      {"taken on the press, its list closing under the release", "mousedown",
       "l.style.display='none';log.push('chose')", "chose", ""},
  };
  TabId table_tab = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TabId tab = listed_in(
        table_tab, std::string("<style>li{height:30px}ul{padding:0 0 90px}</style><ul id=l>"
                               "<li id=r1><button onclick=\"log.push('one')\">Buy</button>"
                               "<li id=r2><button onclick=\"log.push('two')\">Buy</button></ul>"
                               "<script>var log=[],moved=false;document.addEventListener('") +
                       c.event + "',function(){if(!moved){moved=true;" + c.then +
                       ";}},true)</script>");
    auto done = engine_->click(tab, letter("a"));
    if (*c.error) {
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.error().kind, ErrorKind::Dom);
      EXPECT_EQ(done.error().message, c.error);
    } else {
      EXPECT_TRUE(done.ok()) << done.error().display();
    }
    EXPECT_EQ(eval(tab, "log.join()"), c.bought);
  }
}

TEST_F(CdpActions, AReleaseFollowsAnElementThatTheBlurOfThePressMoved) {
  // As a form that checks a field when it loses the focus (its resolver's
  // promise): the press on "Add item" blurs the empty title, and the check
  // puts an error line above the button before the release. Let go where it
  // was pressed, the click would go to the form.
  struct Case {
    const char* name;
    const char* on_blur;  // run in a microtask after the title's blur
    const char* log;
    const char* error;  // empty: answered ok
  };
  const Case cases[] = {
      {"an error line put above it",
       "errs.innerHTML='<p style=\"margin:4px 0\">Title required</p>'", "add", ""},
      {"nothing moved", "0", "add", ""},
      {"moved under a banner",
       "errs.innerHTML='<p style=\"margin:4px 0\">Title required</p>';"
       "document.body.insertAdjacentHTML('beforeend','<div style=\"position:fixed;left:0;right:0;"
       "top:0;height:300px;background:#fee\">Saving</div>')",
       "",
       "element 'b' moved as it was pressed (the field the press took the focus from changed the "
       "page as it lost it), and the release could not follow it: it is now covered by "
       "{\"role\":null,\"tag\":\"div\",\"text\":\"Saving\"}; its click went to what held both "
       "points. Take a snapshot and click again if it is still wanted"},
  };
  TabId table_tab = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TabId tab = listed_in(
        table_tab,
        std::string("<form id=f onsubmit='return false' style='padding:20px'><input id=title>"
                    "<div id=errs></div><button type=button id=add>Add item</button></form>"
                    "<script>var log=[];title.addEventListener('blur',()=>Promise.resolve()"
                    ".then(()=>{") +
            c.on_blur +
            "}));document.addEventListener('click',e=>log.push(e.target.id||e.target.tagName),"
            "true)</script>");
    ASSERT_EQ(eval(tab, "title.focus(),document.activeElement.id"), "title");
    auto done = engine_->click(tab, letter("b"));
    if (*c.error) {
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.error().kind, ErrorKind::Dom);
      EXPECT_EQ(done.error().message, c.error);
    } else {
      EXPECT_TRUE(done.ok()) << done.error().display();
    }
    if (*c.log)
      EXPECT_EQ(eval(tab, "log.join()"), c.log);
    else
      EXPECT_NE(eval(tab, "log.join()"), "add");
  }
}

TEST_F(CdpActions, ClickInsideASameOriginFrameLandsOnTheElement) {
  server_.put("/inner.html", "<button id=f onclick='parent.hit=\"frame\"'>In frame</button>");
  const TabId tab = open(
      "<div style='height:150px'></div><iframe src='/inner.html' "
      "style='margin-left:200px'></iframe>");
  ASSERT_TRUE(
      wait_for(tab, "document.querySelector('iframe').contentDocument.readyState==='complete'"));
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok());
  ASSERT_EQ(snap->frames.size(), 1u);
  ASSERT_EQ(snap->frames[0].interactive.size(), 1u);
  auto done = engine_->click(tab, letter(snap->frames[0].interactive[0].id_text()));
  ASSERT_TRUE(done.ok()) << done.error().display();
  EXPECT_EQ(eval(tab, "window.hit"), "frame");
}

// The browser holds the reply to the release while the dialog is open; the
// click is done once the dialog is there, and the engine leaves it open.
TEST_F(CdpActions, ClickThatOpensADialogReturnsOnceItIsOpen) {
  const TabId tab = open_listed("<button onclick='alert(\"hello\")'>Alert</button>");
  const auto start = Clock::now();
  auto done = engine_->click(tab, letter("a"));
  const auto took = Clock::now() - start;
  ASSERT_TRUE(done.ok()) << done.error().display();
  EXPECT_LT(took, 3s);
  auto dialog = engine_->pending_dialog(tab);
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(dialog->message, "hello");
  EXPECT_EQ(dialog->kind, "alert");
  ASSERT_TRUE(engine_->dismiss_dialog(tab).ok());
  EXPECT_TRUE(wait_for(tab, "true"));
}

// A press lands on a point of the element's own that shows. One whose centre
// holds a control of its own (a card's Delete button, the child nodes of an
// open tree node) is pressed beside it; where the control leaves none, on the
// centre. One that a box of a fixed height cuts in part (a card's "Read
// more", the slide peeking out of a carousel) is pressed on what shows of it,
// as a user presses it; a box it is positioned out of cuts nothing of it.
TEST_F(CdpActions, APressLandsOnAShownPointOfTheElementsOwn) {
  const std::string card =
      "<div role=link id=card style='width:260px;height:90px;display:flex;flex-direction:column;"
      "align-items:center;justify-content:center'><b>Invoice #42</b><button id=del>Delete"
      "</button></div>";
  const std::string tree =
      "<ul role=tree><li role=treeitem id=src aria-expanded=true><span>src</span><ul role=group>"
      "<li role=treeitem id=x>main.c</li><li role=treeitem id=y>util.c</li>"
      "<li role=treeitem id=z>io.c</li></ul></li></ul>";
  const std::string face =
      "<a href='#went' id=link style='display:inline-block'><button id=go style='margin:0'>Go"
      "</button></a>";
  const std::string log =
      "<script>window.log=[];document.addEventListener('click',e=>log.push(e.target.id||"
      "e.target.closest('[id]').id))</script>";
  // 16px of the button's 40 (48px of its 120 across) show; its centre is
  // cut away.
  const auto cut = [](const std::string& box, const std::string& at) {
    return "<div style='width:300px;height:60px;border:1px solid;position:relative;" + box +
           "'><button id=b style='position:absolute;width:120px;height:40px;" + at +
           "'>More</button></div>";
  };
  const std::pair<std::string, Json> cases[] = {
      {card, Json::array({"card"})},
      {tree, Json::array({"src"})},
      {face, Json::array({"go"})},
      {cut("overflow:hidden", "left:10px;top:44px"), Json::array({"b"})},
      {cut("overflow:hidden", "left:10px;top:-24px"), Json::array({"b"})},
      {cut("overflow:hidden", "left:-72px;top:10px"), Json::array({"b"})},
      {cut("overflow-y:clip", "left:10px;top:44px"), Json::array({"b"})},
      {"<div style='height:60px;overflow:hidden'><button id=b style='height:40px;"
       "margin-top:44px'>More</button></div>",
       Json::array({"b"})},
      // The box that cuts comes between the button and the one it is placed
      // in: the whole button shows below it.
      {"<div style='position:relative'><div style='height:10px;overflow:hidden'><button id=b "
       "style='position:absolute;top:20px;height:40px'>Menu</button></div></div>",
       Json::array({"b"})},
  };
  TabId table_tab = 0;
  for (const auto& [html, pressed] : cases) {
    SCOPED_TRACE(html);
    const TabId tab = listed_in(table_tab, html + log);
    auto done = engine_->click(tab, letter("a"));
    EXPECT_TRUE(done.ok()) << done.error().display();
    EXPECT_EQ(eval(tab, "log"), pressed);
  }
}

// A list that scrolls one way and cuts off what overflows the other (a
// select's popup, a command palette, a chat pane) is scrolled the way a user
// scrolls it to bring an item below its fold or past its edge in; the way
// it cuts, nobody scrolls it, and an item out there is refused. A list that
// puts back a scroll made while the pointer is elsewhere (a select's popup
// going back to the chosen option) is scrolled with the wheel over it.
TEST_F(CdpActions, AListIsScrolledOnlyAlongTheAxesThatScroll) {
  struct Case {
    const char* name;
    const char* overflow;
    const char* at;     // where the item lies in the list's 1000px square of content
    const char* after;  // [how the list scrolled, where the other axis stayed]
    const char* error;
    const char* page = "";  // the list's own handlers
  };
  const Case cases[] = {
      // First, in a tab of its own, so that no pointer rests over the list.
      {"scrolls down, puts back a scroll the pointer is not over",
       "overflow-x:hidden;overflow-y:auto", "left:10px;top:800px",
       "[l.scrollTop > 0, l.scrollLeft]", "",
       "var over=false;l.onpointerover=function(){over=true};"
       "l.onpointerleave=function(){over=false};"
       "l.onscroll=function(){if(!over)l.scrollTop=0}"},
      {"scrolls down, takes the wheel for itself", "overflow-x:hidden;overflow-y:auto",
       "left:10px;top:800px", "[l.scrollTop > 0, l.scrollLeft]", "",
       "l.addEventListener('wheel',function(e){e.preventDefault()},{passive:false})"},
      {"scrolls down, cuts sideways: item below", "overflow-x:hidden;overflow-y:auto",
       "left:10px;top:800px", "[l.scrollTop > 0, l.scrollLeft]", ""},
      {"scrolls sideways, cuts down: item to the right", "overflow-y:hidden;overflow-x:auto",
       "left:800px;top:10px", "[l.scrollLeft > 0, l.scrollTop]", ""},
      {"scrolls sideways, cuts down: item below", "overflow-y:hidden;overflow-x:auto",
       "left:10px;top:800px", "[l.scrollTop === 0, l.scrollLeft]",
       "element 'a' not actionable after 1000ms (last: hidden: outside the box of a container "
       "that clips it and that only the page scrolls (a carousel's window: use its own "
       "buttons)); the page may still be loading/moving, or the element is covered/absent"},
  };
  TabId table_tab = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TabId tab = listed_in(
        table_tab, std::string("<div id=l style='width:200px;height:100px;border:1px solid;") +
                       c.overflow +
                       "'><div style='position:relative;width:1000px;height:1000px'>"
                       "<button style='position:absolute;" +
                       c.at +
                       "' onclick='window.chosen=1'>Tokyo</button></div></div>"
                       "<script>window.chosen=0;" +
                       c.page + "</script>");
    auto done = engine_->click(tab, letter("a"));
    if (*c.error) {
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.error().message, c.error);
      EXPECT_EQ(eval(tab, "window.chosen"), 0);
    } else {
      EXPECT_TRUE(done.ok()) << done.error().display();
      EXPECT_EQ(eval(tab, "window.chosen"), 1);
    }
    EXPECT_EQ(eval(tab, c.after), Json::parse("[true, 0]"));
  }
}

// A confirm the handler puts off to a later task or frame (as libraries that
// submit a form on the next frame do) is open for the caller who asks right
// after the click, and answering it reaches the page.
TEST_F(CdpActions, AConfirmAClickPutsOffIsPendingRightAfterIt) {
  struct Case {
    const char* name;
    const char* later;
    bool asked_first;
  };
  const Case cases[] = {
      {"task", "setTimeout(ask, 0)", true},
      {"frame", "requestAnimationFrame(ask)", true},
      {"frame, dismissed unasked", "requestAnimationFrame(ask)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TabId tab = open_listed(std::string("<script>function ask(){window.answer="
                                              "confirm('Delete it?')}</script><button onclick='") +
                                  c.later + "'>Delete</button>");
    ASSERT_TRUE(engine_->click(tab, letter("a")).ok());
    if (c.asked_first) {
      auto dialog = engine_->pending_dialog(tab);
      ASSERT_TRUE(dialog.has_value());
      EXPECT_EQ(dialog->message, "Delete it?");
    }
    ASSERT_TRUE(engine_->dismiss_dialog(tab).ok());
    EXPECT_FALSE(engine_->pending_dialog(tab).has_value());
    EXPECT_EQ(eval(tab, "window.answer"), false);
  }
}

// A page that raises its dialogs one after another opens the next as soon as
// one is answered: asked right after, it is pending, not missed.
TEST_F(CdpActions, TheNextOfDialogsRaisedInARowIsPendingRightAfterAnAnswer) {
  const TabId tab = open_listed(
      "<button onclick='for(var i=1;i<=3;i++)alert(\"step \"+i);window.done=1'>Go</button>");
  ASSERT_TRUE(engine_->click(tab, letter("a")).ok());
  for (int step = 1; step <= 3; ++step) {
    SCOPED_TRACE(step);
    auto dialog = engine_->pending_dialog(tab);
    ASSERT_TRUE(dialog.has_value());
    EXPECT_EQ(dialog->message, "step " + std::to_string(step));
    ASSERT_TRUE(step % 2 == 1 ? engine_->accept_dialog(tab, std::nullopt).ok()
                              : engine_->dismiss_dialog(tab).ok());
  }
  EXPECT_FALSE(engine_->pending_dialog(tab).has_value());
  EXPECT_EQ(eval(tab, "window.done"), 1);
}

// Text entry, form values, file selection and the dialogs their handlers
// open: a suite of its own, so that it runs beside the clicks' on a browser
// of its own.
class CdpFormActions : public CdpActions {};

TEST_F(CdpFormActions, FillSetsTheValueWithInputAndChangeEvents) {
  const TabId tab = open_listed(
      "<input id=i oninput='window.ev=(window.ev||\"\")+\"i\"' onchange='window.ev+=\"c\"' "
      "value='old'>");
  ASSERT_TRUE(engine_->fill(tab, letter("a"), "new \"quoted\"\nline").ok());
  EXPECT_EQ(eval(tab, "document.getElementById('i').value"), "new \"quoted\"line");
  EXPECT_EQ(eval(tab, "window.ev"), "ic");
  EXPECT_EQ(eval(tab, "document.activeElement.id"), "i");
}

TEST_F(CdpFormActions, FillOnAHiddenElementTimesOut) {
  const TabId tab = open_listed("<input id=i><button id=h onclick='1'>h</button>");
  eval(tab, "document.getElementById('i').style.display='none';1");
  auto done = engine_->fill(tab, letter("a"), "x");
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().kind, ErrorKind::Timeout);
  EXPECT_EQ(done.error().message, "element 'a' not actionable after 1000ms (not found or hidden)");
}

TEST_F(CdpFormActions, TypeTextClearsWhenAskedAndTypesOnce) {
  const TabId tab =
      open_listed("<input id=i oninput='window.seen=(window.seen||[]).concat(this.value)'>");
  ASSERT_TRUE(engine_->type_text(tab, letter("a"), "xyz", false).ok());
  EXPECT_EQ(eval(tab, "document.getElementById('i').value"), "xyz");
  eval(tab, "window.seen=[];1");
  ASSERT_TRUE(engine_->type_text(tab, letter("a"), "Ünï", true).ok());
  EXPECT_EQ(eval(tab, "document.getElementById('i').value"), "Ünï");
  // The clearing shows as an input event with the field empty.
  EXPECT_EQ(eval(tab, "window.seen[0]"), "");

  (void)engine_->take_events(tab);
  ASSERT_TRUE(engine_->type_text(tab, letter("a"), "", false).ok());
  EXPECT_EQ(eval(tab, "document.getElementById('i').value"), "Ünï");
  bool dom_changed = false;
  for (const auto& ev : engine_->take_events(tab))
    dom_changed |= ev.kind() == PageEventKind::DomChanged;
  EXPECT_TRUE(dom_changed);
}

// Text typed where the focus did not go would land in the field that had
// it before: typing there is refused, and the other field keeps its text. A
// focus the element hands on to a field inside it is followed.
TEST_F(CdpFormActions, TypingGoesOnlyWhereTheFocusWent) {
  struct Case {
    const char* name;
    std::string element;  // listed first ("a"), then the field #prev ("b")
    bool clear;
    std::string error;  // empty: typed
    std::string after;  // true once the page shows what it should
    std::string words = {};  // typed at by these words, else at "a"
    // false where the element is pressed first (it keeps the focus and takes
    // no text), whose wait for a field to take the focus takes its own time
    bool quick = true;
  };
  // An editor that draws a paragraph anew whenever an attribute of it
  // changes (or it takes the focus), as one that owns its markup does.
  const std::string redrawing =
      "<div id=t contenteditable=true><p>Hello there</p></div><script>"
      "function redraw(){var p=t.querySelector('p');var q=document.createElement('p');"
      "q.textContent=p.textContent;t.replaceChild(q,p)}"
      "new MutationObserver(redraw).observe(t,{subtree:true,attributeFilter:['data-zq']});"
      "t.addEventListener('focus',redraw)</script>";
  const Case cases[] = {
      {"a disabled field", "<input id=t disabled value=x>", true,
       "element 'a' is disabled: nothing was typed", "t.value==='x'"},
      {"a read-only field", "<input id=t readonly value=x>", false,
       "element 'a' is read-only: nothing was typed", "t.value==='x'"},
      {"an element that takes no focus", "<div id=t onclick='1'>Name</div>", false,
       "element 'a' did not take the focus (not focusable): nothing was typed",
       "t.textContent==='Name'"},
      {"a wrapper that hands the focus on",
       "<div id=w tabindex=0 onfocus='t.focus()'>Name <input id=t></div>", false, "",
       "t.value==='hi'"},
      // A select's box whose filter field takes the focus only from a press,
      // as a user gives it before typing.
      {"a wrapper whose field takes the focus from a press",
       "<div id=w tabindex=0 style='padding:10px 10px 10px 120px' "
       "onmousedown='event.preventDefault();t.focus()'><input id=t style='width:20px'></div>",
       true, "", "t.value==='hi'&&document.activeElement===t"},
      {"a focusable element with no field", "<div id=t tabindex=0 style='padding:10px'>Name</div>",
       false,
       "element 'a' took none of the text: the focus is on a <div>, which takes no text (nor did "
       "a press on it give a field the focus): name the text field itself",
       "t.textContent==='Name'"},
      // A grid's cell that keeps the focus and opens its editor at the first
      // key: the keys go on into the editor, as they would from a keyboard.
      {"a cell that opens its editor at the first key",
       "<table><tr><td id=t tabindex=0 style='padding:10px' onkeydown='if(!window.ed){"
       "window.ed=document.createElement(\"textarea\");document.body.append(ed);ed.focus()}'>"
       "Banana</td></tr></table>",
       false,
       "",
       "ed.value==='hi'&&t.textContent==='Banana'",
       {},
       false},
      // Words inside an editing host are typed into the host where a click
      // on them puts the caret, though the editor drew them anew.
      {"words inside an editor that draws them anew", redrawing, false, "",
       "t.textContent==='Hello therehi'&&t.querySelectorAll('p').length===1", "Hello there"},
      // A field that hands the focus on as the keys begin (a date picker
      // whose calendar takes it at the first): the keys went there, not
      // into the field.
      {"a field that hands the focus to a calendar",
       "<input id=t onkeydown='cal.focus()'><div id=cal tabindex=0>16</div>", false,
       "element 'a' did not take the focus: the page gave it to a <div> instead as the keys "
       "began, and none of the text went in: name the field that takes it",
       "t.value===''"},
  };
  TabId table_tab = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TabId tab = listed_in(table_tab, c.element + "<input id=prev>");
    eval(tab, "prev.focus();prev.value='before';1");
    const auto start = Clock::now();
    auto done = engine_->type_text(
        tab, c.words.empty() ? letter("a") : ElementRef{ElementRefKind::Text, c.words}, "hi",
        c.clear);
    if (c.error.empty()) {
      EXPECT_TRUE(done.ok()) << done.error().display();
      if (c.quick) {
        EXPECT_LT(Clock::now() - start, 900ms) << "the focus handed on was not seen";
      }
    } else {
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.error().kind, ErrorKind::Dom);
      EXPECT_EQ(done.error().message, c.error);
    }
    EXPECT_EQ(eval(tab, c.after), true);
    EXPECT_EQ(eval(tab, "prev.value"), "before") << "the text went to the field focused before";
  }

  // Nor does a script fill, choose or check in a disabled or inert field,
  // which a user cannot.
  const TabId tab = open_listed(
      "<input id=t disabled value=x><select id=s disabled><option>p</option><option>q</option>"
      "</select><div inert><input id=i value=y><input type=checkbox id=k></div>"
      "<input id=r readonly value=2026-12-16>");
  auto filled = engine_->fill(tab, letter("a"), "new");
  ASSERT_FALSE(filled.ok());
  EXPECT_EQ(filled.error().message, "element 'a' is disabled: nothing was filled");
  EXPECT_EQ(eval(tab, "t.value"), "x");
  auto picked = engine_->fill(tab, letter("c"), "2026-12-24");
  ASSERT_FALSE(picked.ok());
  EXPECT_EQ(picked.error().message, "element 'c' is read-only: nothing was filled");
  EXPECT_EQ(eval(tab, "r.value"), "2026-12-16");
  auto selected = engine_->select_option(tab, letter("b"), "q");
  ASSERT_FALSE(selected.ok());
  EXPECT_EQ(selected.error().message, "element 'b' is disabled: nothing was selected");
  EXPECT_EQ(eval(tab, "s.value"), "p");
  // The snapshot lists no inert field: they are reached by their selectors.
  const std::string inert = "' is inert (the page shut it off, as behind its own modal): ";
  auto typed = engine_->type_text(tab, ElementRef{ElementRefKind::Css, "#i"}, "z", true);
  ASSERT_FALSE(typed.ok());
  EXPECT_EQ(typed.error().message, "element '#i" + inert + "nothing was typed");
  auto checked = engine_->set_checked(tab, ElementRef{ElementRefKind::Css, "#k"}, true);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error().message, "element '#k" + inert + "nothing was changed");
  EXPECT_EQ(eval(tab, "i.value==='y'&&!k.checked"), true);
}

// An editor that keeps its own model of the text takes every edit from the
// beforeinput event it sees, cancels the browser's own and renders from the
// model; a script's edit sends no such event and would leave the model
// behind. Its text is changed only through input, then.
TEST_F(CdpFormActions, EditorKeepingItsOwnModelTakesFillsAndTyping) {
  const std::string editor =
      "<div id=ed contenteditable=true>old text</div><script>window.model='old text';"
      "window.locked=false;ed.addEventListener('beforeinput',e=>{e.preventDefault();"
      "if(locked)return;var all=getSelection().toString()===ed.textContent;"
      "if(e.inputType==='insertText')model=(all?'':model)+e.data;"
      "else if(e.inputType==='deleteContentBackward')model=all?'':model.slice(0,-1);"
      "ed.textContent=model})</script>";
  struct Case {
    const char* name;
    std::function<Status(TabId)> act;
    const char* model;
  };
  const Case cases[] = {
      {"fill", [&](TabId t) { return engine_->fill(t, letter("a"), "new words"); }, "new words"},
      {"fill with nothing", [&](TabId t) { return engine_->fill(t, letter("a"), ""); }, ""},
      {"type", [&](TabId t) { return engine_->type_text(t, letter("a"), "typed", true); }, "typed"},
      {"type with no text", [&](TabId t) { return engine_->type_text(t, letter("a"), "", true); },
       ""},
      {"type after", [&](TabId t) { return engine_->type_text(t, letter("a"), "!", false); },
       "old text!"},
  };
  TabId table_tab = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TabId tab = listed_in(table_tab, editor);
    auto done = c.act(tab);
    ASSERT_TRUE(done.ok()) << done.error().display();
    EXPECT_EQ(eval(tab, "[model, ed.textContent]"), Json::array({c.model, c.model}));
  }

  // An editor that turns every edit down keeps its text, and the fill says so.
  const TabId tab = open_listed(editor);
  eval(tab, "locked=true;1");
  auto refused = engine_->fill(tab, letter("a"), "new words");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::Dom);
  EXPECT_EQ(refused.error().message,
            "element 'a' did not take the text (the page turned the edit down): nothing was "
            "filled");
  EXPECT_EQ(eval(tab, "[model, ed.textContent]"), Json::array({"old text", "old text"}));
  auto same = engine_->fill(tab, letter("a"), "old text");
  EXPECT_TRUE(same.ok()) << "a region that holds the text already has taken it";

  // One that draws the edit a few frames later has taken it too.
  const TabId later = open_listed(
      "<div id=ed contenteditable=true>old</div><script>ed.addEventListener('beforeinput',e=>{"
      "e.preventDefault();var t=e.data;setTimeout(()=>{ed.textContent=t},40)})</script>");
  auto drawn = engine_->fill(later, letter("a"), "new");
  ASSERT_TRUE(drawn.ok()) << drawn.error().display();
  EXPECT_EQ(eval(later, "ed.textContent"), "new");
}

// A dialog that traps the focus takes it straight back from a field behind
// it: no user can reach the field, and neither fills, typing nor a choice
// write there.
TEST_F(CdpFormActions, AFieldADialogKeepsTheFocusFromTakesNoFillTypingOrChoice) {
  const std::string trapped =
      "<input id=behind value=old><select id=plan><option>free<option>pro</select>"
      "<div id=modal style='position:fixed;inset:0;background:#eee'><input id=inside></div>"
      "<script>inside.focus();"
      "document.addEventListener('focusin',e=>{if(!modal.contains(e.target))inside.focus()})"
      "</script>";
  struct Case {
    const char* name;
    std::function<Status(TabId)> act;
    const char* refused;
  };
  const Case cases[] = {
      {"fill", [&](TabId t) { return engine_->fill(t, letter("a"), "new"); },
       "element 'a' did not take the focus: the page gave it to a <input> instead (a dialog open "
       "over it?): nothing was filled"},
      {"type", [&](TabId t) { return engine_->type_text(t, letter("a"), "new", true); },
       "element 'a' did not take the focus: the page gave it to a <input> instead (a dialog open "
       "over it?): nothing was typed"},
      {"select", [&](TabId t) { return engine_->select_option(t, letter("b"), "pro"); },
       "element 'b' did not take the focus: the page gave it to a <input> instead (a dialog open "
       "over it?): nothing was selected"},
  };
  TabId table_tab = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TabId tab = listed_in(table_tab, trapped);
    auto refused = c.act(tab);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, ErrorKind::Dom);
    EXPECT_EQ(refused.error().message, c.refused);
    EXPECT_EQ(eval(tab, "[behind.value, plan.value, inside.value]"),
              Json::array({"old", "free", ""}));
  }
}

// A code editor takes its input through a textarea nobody sees, which holds
// the current line (or nothing) while the editor keeps the document: a value
// written there replaces a line, or goes in front of the code. Fills, typing
// and clears replace the whole document, as the select-all key chooses it.
TEST_F(CdpFormActions, EditorInputThroughAnUnseenTextareaReplacesTheWholeDocument) {
  // `holds_line`: the textarea holds the first line and an edit there
  // replaces it; else it holds nothing and its text goes in at the caret.
  const auto editor = [](const char* style, bool holds_line) {
    return std::string(
               "<pre id=view></pre><textarea id=ta style='position:absolute;left:20px;"
               "top:40px;width:4px;height:4px;") +
           style +
           "'></textarea><script>var doc='def hello():\\n    return 1',caret=0,all=false,"
           "hold=" +
           (holds_line ? "true" : "false") +
           ";"
           "function draw(){view.textContent=doc;ta.value=hold?doc.split('\\n')[0]:''}draw();"
           "ta.addEventListener('keydown',e=>{if(e.ctrlKey&&e.key==='a'){e.preventDefault();"
           "all=true;ta.value=''}else if(e.key==='Backspace'&&all){e.preventDefault();all=false;"
           "doc='';caret=0;draw()}});"
           "ta.addEventListener('input',()=>{var v=ta.value;if(window.locked){"
           "ta.value=hold?doc.split('\\n')[0]:'';return}if(all){doc=v;caret=v.length;all=false}"
           "else if(hold){var ls=doc.split('\\n');ls[0]=v;doc=ls.join('\\n')}"
           "else{doc=doc.slice(0,caret)+v+doc.slice(caret);caret+=v.length}draw()})</script>";
  };
  struct Editor {
    const char* name;
    std::string page;
  };
  const Editor editors[] = {
      {"unseen layer, holding a line", editor("opacity:0", true)},
      {"transparent text, holding nothing", editor("color:transparent", false)},
  };
  struct Case {
    const char* name;
    std::function<Status(TabId)> act;
    const char* document;
  };
  const Case cases[] = {
      {"fill", [&](TabId t) { return engine_->fill(t, letter("a"), "x = 1\ny = 2"); },
       "x = 1\ny = 2"},
      {"type", [&](TabId t) { return engine_->type_text(t, letter("a"), "x = 1", true); }, "x = 1"},
      {"clear", [&](TabId t) { return engine_->fill(t, letter("a"), ""); }, ""},
  };
  TabId table_tab = 0;
  for (const auto& e : editors) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(e.name) + ": " + c.name);
      const TabId tab = listed_in(table_tab, e.page);
      auto done = c.act(tab);
      ASSERT_TRUE(done.ok()) << done.error().display();
      EXPECT_EQ(eval(tab, "doc"), c.document);
    }
    // An editor that turns the edit down puts its field back and draws
    // nothing new: the fill says so.
    SCOPED_TRACE(std::string(e.name) + ": turned down");
    const TabId tab = listed_in(table_tab, e.page);
    eval(tab, "locked=true;1");
    auto refused = engine_->fill(tab, letter("a"), "x = 1");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message,
              "element 'a' did not take the text (the page turned the edit down): nothing was "
              "filled");
    EXPECT_EQ(eval(tab, "doc"), "def hello():\n    return 1");
  }

  // A plain field nobody sees (laid over text the page draws from it) has
  // its own value chosen by the key and replaced whole.
  const TabId plain = open_listed(
      "<pre id=shown></pre><textarea id=ta style='color:transparent;position:absolute;top:0'>"
      "old\ncode</textarea><script>ta.oninput=()=>{shown.textContent=ta.value}</script>");
  auto filled = engine_->fill(plain, letter("a"), "new");
  ASSERT_TRUE(filled.ok()) << filled.error().display();
  EXPECT_EQ(eval(plain, "[ta.value, shown.textContent]"), Json::array({"new", "new"}));
}

// A code editor may take its input through an EditContext element kept at
// its caret, as wide as nothing, with a read-only textarea beside it that no
// user reaches. The element gets the letter, and fills, typing and clears go
// to the editor's document; one that turns the edit down is told.
TEST_F(CdpFormActions, EditorInputThroughAnEditContextReachesTheDocument) {
  const std::string page =
      "<pre id=view></pre><div style='position:relative;width:300px;height:80px'>"
      "<textarea readonly tabindex=-1 aria-hidden=true style='position:absolute;top:0;"
      "color:transparent'></textarea><div id=ed role=textbox tabindex=0 aria-label=Code "
      "style='position:absolute;top:0;left:40px;width:0;height:19px'></div></div><script>"
      "var doc='def hello():\\n    return 1',ec=new EditContext();ed.editContext=ec;"
      "ec.updateText(0,0,doc);function draw(){view.textContent=doc}draw();"
      "ec.addEventListener('textupdate',()=>{if(!window.locked){doc=ec.text;draw()}});"
      // The editor's own keys: select all, the end of the document, a line break.
      "ed.addEventListener('keydown',e=>{var n=ec.text.length,s=ec.selectionStart;"
      "if(e.ctrlKey&&e.key==='a'){e.preventDefault();ec.updateSelection(0,n)}"
      "else if(e.ctrlKey&&e.key==='End'){e.preventDefault();ec.updateSelection(n,n)}"
      "else if(e.key==='Enter'){e.preventDefault();ec.updateText(s,ec.selectionEnd,'\\n');"
      "ec.updateSelection(s+1,s+1);doc=ec.text;draw()}})</script>";
  struct Case {
    const char* name;
    std::function<Status(TabId)> act;
    const char* document;
  };
  const Case cases[] = {
      {"fill", [&](TabId t) { return engine_->fill(t, letter("a"), "x = 1\ny = 2"); },
       "x = 1\ny = 2"},
      {"type", [&](TabId t) { return engine_->type_text(t, letter("a"), "x = 1\ny", true); },
       "x = 1\ny"},
      {"type on", [&](TabId t) { return engine_->type_text(t, letter("a"), " + 2", false); },
       "def hello():\n    return 1 + 2"},
      {"clear", [&](TabId t) { return engine_->fill(t, letter("a"), ""); }, ""},
      {"by role",
       [&](TabId t) {
         return engine_->fill(t, ElementRef{ElementRefKind::Role, "textbox"}, "z");
       },
       "z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TabId tab = open_listed(page);
    auto done = c.act(tab);
    ASSERT_TRUE(done.ok()) << done.error().display();
    EXPECT_EQ(eval(tab, "[doc, view.textContent]"), Json::array({c.document, c.document}));
  }
  const TabId tab = open_listed(page);
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok()) << snap.error().display();
  ASSERT_EQ(snap->interactive.size(), 1u);
  EXPECT_EQ(snap->interactive[0].tag, "div");
  eval(tab, "locked=true;1");
  auto refused = engine_->fill(tab, letter("a"), "x = 1");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message,
            "element 'a' did not take the text (the page turned the edit down): nothing was "
            "filled");
  EXPECT_EQ(eval(tab, "doc"), "def hello():\n    return 1");
}

// A row of short fields (the boxes of a code, a card number in four) passes
// the focus on as each fills: the text goes on where the focus went, as
// typed keys do; a lone short field keeps what fits, and the rest is told
// as not gone in.
TEST_F(CdpFormActions, TypingPastAFullFieldGoesOnWhereThePageMovesTheFocus) {
  const std::string row =
      "<input id=short maxlength=3><script>function row(n,size){var "
      "d=document.createElement('div');d.id='r'+size;"
      "for(var i=0;i<n;i++){var b=document.createElement('input');b.maxLength=size;d.append(b);}"
      "document.body.append(d);var boxes=[...d.children];boxes.forEach((b,i)=>b.oninput=()=>{"
      "if(b.value.length===size&&boxes[i+1])boxes[i+1].focus()});}"
      "row(6,1);row(4,4);"
      // Boxes that pass the focus on a frame after each character.
      "(function(){var d=document.createElement('div');d.id='late';"
      "for(var i=0;i<6;i++){var b=document.createElement('input');b.maxLength=1;d.append(b);}"
      "document.body.append(d);var boxes=[...d.children];boxes.forEach((b,i)=>b.oninput=()=>{"
      "if(b.value.length===1&&boxes[i+1])requestAnimationFrame(()=>boxes[i+1].focus())});})()"
      "</script>";
  const TabId tab = open_listed(row);
  struct Case {
    const char* letter;
    const char* text;
    const char* read;
    const char* expected;
  };
  const Case cases[] = {
      {"b", "123456", "[...r1.children].map(b=>b.value).join()", "1,2,3,4,5,6"},
      {"l", "123456", "[...late.children].map(b=>b.value).join()", "1,2,3,4,5,6"},
      {"h",
       "4242\xF0\x9F\x98\x80"
       "4242424242",
       "[...r4.children].map(b=>b.value).join()",
       "4242,\xF0\x9F\x98\x80"
       "42,4242,4242"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    auto done = engine_->type_text(tab, letter(c.letter), c.text, true);
    ASSERT_TRUE(done.ok()) << done.error().display();
    EXPECT_EQ(eval(tab, c.read), std::string(c.expected));
  }
  // Past the last box, or from a box after the first, the keys would go to
  // a full box that keeps the focus: the typing stops there and says so.
  struct Past {
    const char* letter;
    const char* text;
    const char* message;
    const char* expected;
  };
  const Past past[] = {
      {"b", "1234567",
       "typing into element 'b': the <input> the focus is in is full (its maxlength) after 6 "
       "characters and keeps the focus: 1 of the 7 typed did not go in",
       "1,2,3,4,5,6"},
      {"c", "123456",
       "typing into element 'c': the <input> the focus is in is full (its maxlength) after 5 "
       "characters and keeps the focus: 1 of the 6 typed did not go in",
       "9,1,2,3,4,5"},
      {"h",
       "4242\xF0\x9F\x98\x80"
       "424242424242",
       "typing into element 'h': the <input> the focus is in is full (its maxlength) after 15 "
       "characters and keeps the focus: 2 of the 17 typed did not go in",
       "4242,\xF0\x9F\x98\x80"
       "42,4242,4242"},
  };
  for (const auto& c : past) {
    SCOPED_TRACE(std::string("past ") + c.letter);
    // The code's first box filled already where the typing starts at the second.
    eval(tab, std::string("document.querySelectorAll('input').forEach(b=>b.value='');") +
                  (c.letter[0] == 'c' ? "r1.children[0].value='9';" : "") + "1");
    auto done = engine_->type_text(tab, letter(c.letter), c.text, false);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().kind, ErrorKind::Dom);
    EXPECT_EQ(done.error().message, c.message);
    EXPECT_EQ(eval(tab, std::string("[...r") + (c.letter[0] == 'h' ? "4" : "1") +
                            ".children].map(b=>b.value).join()"),
              std::string(c.expected));
  }
  // A field that keeps the focus once full loses the rest: that is told.
  auto cut = engine_->type_text(tab, letter("a"), "abcdef", true);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().kind, ErrorKind::Dom);
  EXPECT_EQ(cut.error().message,
            "element 'a' takes at most 3 more characters (its maxlength): 3 of the 6 typed did "
            "not go in");
  EXPECT_EQ(eval(tab, "short.value"), "abc");
}

// A page that filters what is typed as it comes (a field for digits that
// puts back what it held on anything else) judges each key: text typed in
// one insertion that it turns down goes in a character at a time, and text
// it takes none of fails.
TEST_F(CdpFormActions, TypingAFieldFiltersGoesInAsKeysWould) {
  const TabId tab = open_listed(
      "<input id=d oninput=\"if(/\\D/.test(this.value))this.value=this.dataset.ok||'';"
      "else this.dataset.ok=this.value\"><input id=full maxlength=2 value=ab>");
  auto mixed = engine_->type_text(tab, letter("a"), "12a45", true);
  ASSERT_TRUE(mixed.ok()) << mixed.error().display();
  EXPECT_EQ(eval(tab, "d.value"), "1245");

  const std::string none =
      "' took none of the text: the page turned every character down (or "
      "the field is full)";
  auto letters = engine_->type_text(tab, letter("a"), "abc", false);
  ASSERT_FALSE(letters.ok());
  EXPECT_EQ(letters.error().kind, ErrorKind::Dom);
  EXPECT_EQ(letters.error().message, "element 'a" + none);
  EXPECT_EQ(eval(tab, "d.value"), "1245");
  auto full = engine_->type_text(tab, letter("b"), "c", false);
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().message, "element 'b" + none);
}

// A date or time field takes no inserted text: its parts take keys, each
// part passing the focus on once full, in the order the browser shows them
// (month, day, year here). Typing again starts at the first part.
TEST_F(CdpFormActions, TypingADateOrTimeFieldPressesItsParts) {
  const TabId tab =
      open_listed("<input type=date id=d><input type=time id=t><input type=datetime-local id=dt>");
  struct Case {
    const char* field;
    const char* text;
    const char* read;
    const char* value;
  };
  const Case cases[] = {
      {"a", "12162026", "d.value", "2026-12-16"},
      {"a", "01022027", "d.value", "2027-01-02"},
      {"b", "0930PM", "t.value", "21:30"},
      {"c", "12162026\t0930A", "dt.value", "2026-12-16T09:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto typed = engine_->type_text(tab, letter(c.field), c.text, true);
    ASSERT_TRUE(typed.ok()) << typed.error().display();
    EXPECT_EQ(eval(tab, c.read), c.value);
  }
  auto part = engine_->type_text(tab, letter("a"), "1216", true);
  ASSERT_FALSE(part.ok());
  EXPECT_EQ(part.error().kind, ErrorKind::Dom);
  EXPECT_EQ(part.error().message,
            "element 'a' holds no whole value after the keys: a date field takes yyyy-mm-dd "
            "through fill_form, or every part as typed keys in the order it shows them");
  EXPECT_EQ(eval(tab, "d.value"), "");

  // Typed into again while it has the focus, a field starts at its first
  // part without losing the focus: a grid's date editor ends its edit on
  // blur and takes the field away.
  const TabId editor =
      open_listed("<input type=date id=e onblur='window.left=(window.left||0)+1;this.remove()'>");
  ASSERT_TRUE(engine_->type_text(editor, letter("a"), "12162026", true).ok());
  auto again = engine_->type_text(editor, letter("a"), "01022027", true);
  ASSERT_TRUE(again.ok()) << again.error().display();
  EXPECT_EQ(eval(editor, "e.value"), "2027-01-02");
  EXPECT_EQ(eval(editor, "window.left||0"), 0);

  // A week field shows its week before its year: its value typed as given
  // fills the parts wrongly, and the call says so.
  const TabId week = open_listed("<input type=week id=w>");
  auto wrong = engine_->type_text(week, letter("a"), "2024-W12", true);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().kind, ErrorKind::Dom);
  EXPECT_EQ(wrong.error().message,
            "element 'a' holds \"" + eval(week, "w.value").get<std::string>() +
                "\" after the keys, not \"2024-W12\": fill_form sets a week field to yyyy-Www");
}

TEST_F(CdpFormActions, TypeTextReachesAFieldInsideAShadowRoot) {
  const TabId tab = open(
      "<div "
      "id=host></div><script>document.getElementById('host').attachShadow({mode:'open'}).innerHTML="
      "'<input id=s>';</script>");
  ASSERT_TRUE(engine_->snapshot(tab).ok());
  const auto start = Clock::now();
  ASSERT_TRUE(engine_->type_text(tab, letter("a"), "deep", false).ok());
  EXPECT_LT(Clock::now() - start, 900ms) << "the focus inside the shadow root was not seen";
  EXPECT_EQ(eval(tab, "document.getElementById('host').shadowRoot.getElementById('s').value"),
            "deep");
}

TEST_F(CdpFormActions, SelectOptionAndSetCheckedFireChange) {
  const TabId tab = open_listed(
      "<select id=s oninput='window.heard=(window.heard||[])"
      ".concat(\"input\")' onchange='window.sc=this.value;window.heard=(window.heard||[])"
      ".concat(\"change\")'><option value=x>X</option><option "
      "value=y>Y</option><option value=gone disabled>Sold out</option><optgroup disabled "
      "label=Old><option value=old>Old</option></optgroup></select>"
      "<input type=checkbox id=c onchange='window.cc=this.checked'>");
  ASSERT_TRUE(engine_->select_option(tab, letter("a"), "y").ok());
  EXPECT_EQ(eval(tab, "window.sc"), "y");
  // As from a user's choice: input, then change.
  EXPECT_EQ(eval(tab, "window.heard.join(' ')"), "input change");
  // What no user can choose is refused, and the choice stays.
  for (const char* off : {"gone", "old"}) {
    auto refused = engine_->select_option(tab, letter("a"), off);
    ASSERT_FALSE(refused.ok()) << off;
    EXPECT_EQ(refused.error().kind, ErrorKind::Dom);
    EXPECT_EQ(refused.error().message,
              std::string("option '") + off + "' of element 'a' is disabled: nothing was selected");
  }
  EXPECT_EQ(eval(tab, "s.value + ' ' + window.sc"), "y y");
  ASSERT_TRUE(engine_->set_checked(tab, letter("b"), true).ok());
  EXPECT_EQ(eval(tab, "window.cc"), true);
  // The next snapshot shows the new values.
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok());
  EXPECT_EQ(snap->interactive[0].value, "y");
  EXPECT_EQ(snap->interactive[1].checked, true);

  auto missing = engine_->set_checked(tab, letter("q"), true);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ErrorKind::Dom);
}

// A page that does not keep a choice (a plan only sales may pick, a
// controlled select that turns it down in a later task, or ignores it) holds
// its old one: neither select_option nor fill answers the choice as made.
TEST_F(CdpFormActions, AChoiceThePagePutsBackIsRefused) {
  struct Case {
    const char* name;
    const char* handler;  // the select's onchange
  };
  const Case cases[] = {
      {"as it changes", "if(this.value==='team')this.value='basic'"},
      {"a task later", "var s=this;if(s.value==='team')setTimeout(function(){s.value='basic'})"},
      {"a frame later",
       "var s=this;if(s.value==='team')requestAnimationFrame(function(){s.value='basic'})"},
  };
  TabId table_tab = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TabId tab =
        listed_in(table_tab, std::string("<select id=s onchange=\"") + c.handler +
                                 "\"><option value=basic>Basic</option><option value=team>Team"
                                 "</option><option value=pro>Pro</option></select>");
    for (const bool filling : {false, true}) {
      auto refused = filling ? engine_->fill(tab, letter("a"), "team")
                             : engine_->select_option(tab, letter("a"), "team");
      ASSERT_FALSE(refused.ok()) << filling;
      EXPECT_EQ(refused.error().kind, ErrorKind::InvalidArgument);
      EXPECT_EQ(refused.error().message,
                "element 'a' refused option 'team': the page put back 'basic' (its change "
                "handler turned the choice down)");
      EXPECT_EQ(eval(tab, "s.value"), "basic");
    }
    // What the page keeps is taken.
    EXPECT_TRUE(engine_->select_option(tab, letter("a"), "pro").ok());
    EXPECT_EQ(eval(tab, "s.value"), "pro");
  }
}

// A box is set the way a user sets it, by a click: frameworks follow the
// click (a change event alone leaves their state behind and their next
// render puts the box back), and a switch has nothing but a click handler.
// What the click cannot change is an error, never reported done.
TEST_F(CdpFormActions, CheckedStatesAreSetByAClickOrRefused) {
  struct Case {
    const char* name;
    std::string page;  // the element to set is listed first ("a")
    bool checked;
    std::string error;  // empty: succeeds
    std::string after;  // true once the page shows the wanted state
  };
  // Its state follows the click; a change puts the box back to that state.
  const std::string followed =
      "<input type=checkbox id=c><script>window.state=false;"
      "c.addEventListener('click',()=>{state=c.checked});"
      "c.addEventListener('change',()=>{c.checked=state})</script>";
  // A size picker the page draws anew on each choice (a section re-rendered
  // whole): the button clicked is gone, and the one in its place shows the
  // choice. `take` is what the click handler chooses; `later` puts the redraw
  // off to a task, as a render scheduled by a framework.
  const auto redrawn = [](const char* take, bool later) {
    return std::string(
               "<div id=section></div><script>window.picks=0;var size=null;function draw(){"
               "section.innerHTML='<div role=radiogroup aria-label=Size>'+['M','L'].map(s=>"
               "'<button role=radio aria-checked='+(s===size)+'>'+s+'</button>').join('')+"
               "'</div>';section.querySelectorAll('button').forEach(b=>b.onclick=()=>{picks++;"
               "size=") +
           take + ";" + (later ? "setTimeout(draw)" : "draw()") + "})}draw()</script>";
  };
  const std::string shown =
      "[...section.querySelectorAll('button')].map(b=>b.getAttribute("
      "'aria-checked')).join()";
  const Case cases[] = {
      {"a box a framework follows", followed, true, "", "state===true&&c.checked"},
      {"a radio the page draws anew as it is chosen", redrawn("b.textContent", false), true, "",
       shown + "==='true,false'&&picks===1"},
      {"a radio the page draws anew a task later", redrawn("b.textContent", true), true, "",
       shown + "==='true,false'&&picks===1"},
      {"a radio the page draws anew unchosen", redrawn("null", false), true,
       "element 'a' stayed unchecked: the page did not take the click (disabled, or a handler "
       "refused it)",
       shown + "==='false,false'&&picks===1"},
      // Nothing takes its place: the click reached it, and no state is left
      // to read.
      {"a box the page takes away as it is clicked",
       "<p id=p><span role=checkbox aria-checked=false tabindex=0 "
       "onclick='p.textContent=\"Subscribed\"'>Subscribe</span></p>",
       true, "", "p.textContent==='Subscribed'"},
      {"unchecking it", followed + "<script>c.checked=state=true</script>", false, "",
       "state===false&&!c.checked"},
      {"a label standing for a hidden box",
       "<label id=l><input type=checkbox id=c style='display:none'>Terms</label>", true, "",
       "c.checked"},
      {"a switch",
       "<button role=switch aria-checked=false id=s "
       "onclick='this.setAttribute(\"aria-checked\",String(this.getAttribute(\"aria-checked\")"
       "!==\"true\"));window.clicks=(window.clicks||0)+1'>Mail</button>",
       true, "", "s.getAttribute('aria-checked')==='true'&&clicks===1"},
      {"a switch already on is not clicked",
       "<button role=switch aria-checked=true id=s onclick='window.clicks=1'>Mail</button>", true,
       "", "s.getAttribute('aria-checked')==='true'&&window.clicks===undefined"},
      {"an SVG toggle",
       "<svg width=40 height=20><rect id=t role=switch aria-checked=false width=40 height=20 "
       "onclick='this.setAttribute(\"aria-checked\",\"true\")'/></svg>",
       true, "", "t.getAttribute('aria-checked')==='true'"},
      {"a radio", "<input type=radio name=p id=r onclick='window.picked=this.checked'>", true, "",
       "r.checked&&picked===true"},
      {"a disabled box", "<input type=checkbox id=c disabled>", true,
       "element 'a' stayed unchecked: the page did not take the click (disabled, or a handler "
       "refused it)",
       "!c.checked"},
      {"a box whose handler refuses", "<input type=checkbox id=c onclick='event.preventDefault()'>",
       true,
       "element 'a' stayed unchecked: the page did not take the click (disabled, or a handler "
       "refused it)",
       "!c.checked"},
      // A component's toggle cancels the click, which puts the box back, and
      // sets the state itself as it draws anew.
      {"a box whose page takes its click over",
       "<label id=l><input type=checkbox id=c>Alerts</label><script>window.on=false;"
       "l.addEventListener('click',e=>{if(e.target!==c)return;e.preventDefault();on=!on;"
       "requestAnimationFrame(()=>{c.checked=on})})</script>",
       true, "", "c.checked&&on===true"},
      {"no checked state", "<div tabindex=0 id=d>Agree</div>", true,
       "element 'a' has no checked state: a <div> is not a checkbox or radio and has no "
       "aria-checked",
       "d.checked===undefined"},
      // Pressed as a user presses it: the page hears the whole press, from
      // the browser, not a script's click alone.
      {"a box that hears the press",
       "<input type=checkbox id=c><script>window.heard=[];"
       "['pointerdown','mousedown','mouseup','click'].forEach(t=>c.addEventListener(t,"
       "e=>heard.push(t+(e.isTrusted?'':'(script)'))))</script>",
       true, "", "c.checked&&heard.join()==='pointerdown,mousedown,mouseup,click'"},
      {"a drawn box that acts on pointerdown",
       "<div role=checkbox aria-checked=false tabindex=0 id=b "
       "onpointerdown='this.setAttribute(\"aria-checked\",\"true\")'>News</div>",
       true, "", "b.getAttribute('aria-checked')==='true'"},
  };
  TabId table_tab = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TabId tab = listed_in(table_tab, c.page);
    auto done = engine_->set_checked(tab, letter("a"), c.checked);
    if (c.error.empty()) {
      EXPECT_TRUE(done.ok()) << done.error().display();
    } else {
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.error().kind, ErrorKind::Dom);
      EXPECT_EQ(done.error().message, c.error);
    }
    EXPECT_EQ(eval(tab, c.after), true);
  }

  // Words inside a drawn box name the box (a component's checkbox holds its
  // label's span), as a label's words name its input; a link of their own
  // among them does not.
  struct Worded {
    const char* name;
    std::string page;
    const char* words;
    std::string error;  // empty: succeeds
    std::string after;
  };
  const std::string flips =
      " tabindex=0 onclick='this.setAttribute(\"aria-checked\",String(this.getAttribute("
      "\"aria-checked\")!==\"true\"))'";
  const Worded worded[] = {
      {"a checkbox holding its words",
       "<div role=checkbox aria-checked=false id=b" + flips +
           "><span class=mark></span><span>I accept the terms</span></div>",
       "I accept the terms", "", "b.getAttribute('aria-checked')==='true'"},
      {"a radio holding its words",
       "<div role=radiogroup><div role=radio aria-checked=false id=b" + flips +
           "><span>Large</span></div></div>",
       "Large", "", "b.getAttribute('aria-checked')==='true'"},
      {"a link inside a box",
       "<div role=checkbox aria-checked=false id=b" + flips +
           ">I accept <a href='#terms'>the terms</a></div>",
       "the terms",
       "element 'the terms' has no checked state: a <a> is not a checkbox or radio and has no "
       "aria-checked",
       "b.getAttribute('aria-checked')==='false'&&location.hash===''"},
  };
  for (const Worded& c : worded) {
    SCOPED_TRACE(c.name);
    const TabId tab = listed_in(table_tab, c.page);
    auto done = engine_->set_checked(tab, ElementRef{ElementRefKind::Text, c.words}, true);
    if (c.error.empty()) {
      EXPECT_TRUE(done.ok()) << done.error().display();
    } else {
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.error().message, c.error);
    }
    EXPECT_EQ(eval(tab, c.after), true);
  }
}

// A label stands for its control; an element that takes no value is refused
// instead of being given one that nothing shows.
TEST_F(CdpFormActions, FillReachesALabelsControlAndRefusesElementsWithoutAValue) {
  const TabId tab = open_listed(
      "<label>Name <input id=n oninput='window.typed=this.value'></label>"
      "<button id=b>Go</button>"
      "<x-field id=x tabindex=0>custom</x-field><script>customElements.define('x-field',"
      "class extends HTMLElement{set value(v){this.textContent=v}get value(){return "
      "this.textContent}})</script>");
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok()) << snap.error().display();
  ASSERT_EQ(snap->interactive.size(), 4u);
  ASSERT_EQ(snap->interactive[0].tag, "label");
  ASSERT_EQ(snap->interactive[2].tag, "button");

  auto filled = engine_->fill(tab, letter("a"), "Ada");
  ASSERT_TRUE(filled.ok()) << filled.error().display();
  EXPECT_EQ(eval(tab, "n.value+'/'+window.typed"), "Ada/Ada");
  // Typing through the label finds the control focused at once.
  const auto start = Clock::now();
  ASSERT_TRUE(engine_->type_text(tab, letter("a"), "!", false).ok());
  EXPECT_LT(Clock::now() - start, 900ms) << "the focus on the label's control was not seen";
  EXPECT_EQ(eval(tab, "n.value"), "Ada!");

  auto refused = engine_->fill(tab, letter("c"), "x");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::Dom);
  EXPECT_EQ(refused.error().message,
            "element 'c' cannot be filled: a <button> is not a text field or an editable region");
  EXPECT_EQ(eval(tab, "b.value"), "");

  ASSERT_TRUE(engine_->fill(tab, letter("d"), "set").ok());
  EXPECT_EQ(eval(tab, "x.textContent"), "set");

  // A file input takes files only; writing its value throws in the page.
  const TabId files = open_listed("<input type=file id=f>");
  auto file = engine_->fill(files, letter("a"), "/tmp/a.pdf");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().message,
            "element 'a' cannot be filled: a <input type=file> is not a text field or an "
            "editable region");
}

// A field that turns a value down empties itself: that is an error, and the
// field keeps the value it had. Values it only rewrites still count as taken.
TEST_F(CdpFormActions, FillThatAFieldTurnsDownIsRefusedAndUndone) {
  struct Case {
    const char* name;
    std::string field;
    std::string value;
    std::string error;  // empty: taken
    std::string shown;  // the field's value afterwards
    bool heard = false;  // whether a refused value reached the page's input handler
    ErrorKind kind = ErrorKind::InvalidArgument;
  };
  const Case cases[] = {
      {"a date in another form", "<input type=date id=f value=2026-01-02>", "12/16/2026",
       "element 'a' refused the value (left as it was): a date field takes yyyy-mm-dd",
       "2026-01-02"},
      {"a date in its form", "<input type=date id=f>", "2026-12-16", "", "2026-12-16"},
      {"text in a number field", "<input type=number id=f value=3>", "three",
       "element 'a' refused the value (left as it was): a number field takes a number", "3"},
      // A slider would put a value past its ends or between its steps to
      // the nearest it holds: not the value asked for.
      {"a range past its end", "<input type=range id=f max=10>", "50",
       "element 'a' refused the value (left as it was): the slider holds 0 to 10 in steps of 1, "
       "and the nearest value it holds is 10",
       "5"},
      {"a range at its end", "<input type=range id=f max=10 value=10>", "50",
       "element 'a' refused the value (left as it was): the slider holds 0 to 10 in steps of 1, "
       "and the nearest value it holds is 10",
       "10"},
      {"a range between its steps", "<input type=range id=f min=0 max=10 step=2 value=4>", "5",
       "element 'a' refused the value (left as it was): the slider holds 0 to 10 in steps of 2, "
       "and the nearest value it holds is 6",
       "4"},
      {"a range on its step", "<input type=range id=f max=10 step=2>", "6.0", "", "6"},
      {"words in a range", "<input type=range id=f max=10 value=3>", "ten",
       "element 'a' refused the value (left as it was): a range field takes a number", "3"},
      {"emptying a range", "<input type=range id=f max=10 value=3>", "",
       "element 'a' refused the value (left as it was): a range field takes a number", "3"},
      {"emptying a colour", "<input type=color id=f value=#00ff00>", "",
       "element 'a' refused the value (left as it was): a color field takes #rrggbb", "#00ff00"},
      // A select takes only what a user could choose from it.
      {"an option a select does not hold", "<select id=f><option>a<option>b</select>", "c",
       "option 'c' not in [\"a\", \"b\"]", "a"},
      {"emptying a select", "<select id=f><option>a<option>b</select>", "",
       "option '' not in [\"a\", \"b\"]", "a"},
      {"a disabled option", "<select id=f><option>a<option disabled>b</select>", "b",
       "option 'b' of element 'a' is disabled: nothing was selected", "a", false, ErrorKind::Dom},
      {"an option of a disabled group",
       "<select id=f><option>a<optgroup disabled><option>b</optgroup></select>", "b",
       "option 'b' of element 'a' is disabled: nothing was selected", "a", false, ErrorKind::Dom},
      {"an option it holds", "<select id=f><option>a<option>b</select>", "b", "", "b"},
      {"a colour by its name", "<input type=color id=f value=#00ff00>", "red",
       "element 'a' refused the value (left as it was): a color field takes #rrggbb", "#00ff00"},
      {"a colour in capitals", "<input type=color id=f>", "#FF0000", "", "#ff0000"},
      {"a time field", "<input type=time id=f>", "9am",
       "element 'a' refused the value (left as it was): a time field takes hh:mm or hh:mm:ss", ""},
      {"line ends rewritten by a text area", "<textarea id=f></textarea>", "a\r\nb", "", "a\nb"},
      {"emptying a field", "<input id=f value=old>", "", "", ""},
      {"past the maxlength", "<input id=f maxlength=3 value=ab>", "abcd",
       "element 'a' takes at most 3 characters (its maxlength): nothing was filled", "ab"},
      {"up to the maxlength", "<input id=f maxlength=3>", "abc", "", "abc"},
      // A page keeping the value in its own state puts the old one back.
      {"a value the page puts back",
       "<input id=f value=12 oninput=\"if(!/^\\d*$/.test(this.value))this.value='12'\">", "1a",
       "element 'a' refused the value: the page put back what the field held (its input handler "
       "turned the value down)",
       "12", true},
      {"a value the page rewrites", "<input id=f oninput='this.value=this.value.toUpperCase()'>",
       "ada", "", "ADA"},
      // A field that formats what it is given may show just what it held.
      {"a value the page formats as the field shows it already",
       "<input id=f value='(555) 123-4567' oninput=\"var d=this.value.replace(/\\D/g,'');"
       "this.value='('+d.slice(0,3)+') '+d.slice(3,6)+'-'+d.slice(6)\">",
       "5551234567", "", "(555) 123-4567"},
      {"a code the page writes in capitals as it showed it",
       "<input id=f value=AB12 oninput='this.value=this.value.toUpperCase()'>", "ab12", "", "AB12"},
      // The page may judge the value as it handles the change instead: a
      // quantity stepper clamps it, a field puts its old text back.
      {"a number the page clamps as it changes",
       "<input type=number id=f min=1 max=5 value=1 "
       "onchange='this.value=Math.max(1,Math.min(5,this.value))'>",
       "9",
       "element 'a' refused the value: the page changed it to 5 (its handlers hold the number "
       "to limits of their own)",
       "5", true},
      {"a number the page empties as it changes",
       "<input type=number id=f value=2 onchange=\"if(this.value>5)this.value=''\">", "9",
       "element 'a' refused the value: the page emptied it (its handlers hold the number to "
       "limits of their own)",
       "", true},
      {"a value the page puts back as it changes",
       "<input id=f value=Happy onchange=\"if(this.value.split(' ').length>3)"
       "this.value='Happy'\">",
       "to my dear old friend",
       "element 'a' refused the value: the page put back what the field held (its change "
       "handler turned the value down)",
       "Happy", true},
      {"a number the page writes in its own form as it changes",
       "<input type=number id=f onchange='this.value=Number(this.value).toFixed(2)'>", "3", "",
       "3.00"},
      {"a value the page formats as it changes as the field shows it already",
       "<input id=f value='(555) 123-4567' onchange=\"var d=this.value.replace(/\\D/g,'');"
       "this.value='('+d.slice(0,3)+') '+d.slice(3,6)+'-'+d.slice(6)\">",
       "5551234567", "", "(555) 123-4567"},
  };
  TabId table_tab = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TabId tab = listed_in(table_tab, c.field +
                                               "<script>f.addEventListener('input',()=>window."
                                               "fired=1)</script>");
    auto done = engine_->fill(tab, letter("a"), c.value);
    if (c.error.empty()) {
      EXPECT_TRUE(done.ok()) << done.error().display();
    } else {
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.error().kind, c.kind);
      EXPECT_EQ(done.error().message, c.error);
      EXPECT_EQ(eval(tab, "window.fired===undefined"), !c.heard) << "a refused value fired input";
    }
    EXPECT_EQ(eval(tab, "f.value"), c.shown);
  }
}

TEST_F(CdpFormActions, UploadFilesSetsTheChosenFiles) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("quillet-upload-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "note.txt";
  std::ofstream(file) << "hello";
  const std::string note =
      "onchange='window.names=(window.names||[]).concat([...this.files].map(f=>f.name))'";
  // The input itself; the control of a label over a hidden one (an "Attach"
  // button); the one hidden input of a drop zone; one inside a shadow root;
  // the hidden input whose chooser a button's handler opens, at once or a
  // moment later.
  const TabId tab = open_listed(
      "<input type=file id=f multiple " + note +
      ">"
      "<label>Attach<input type=file hidden " +
      note +
      "></label>"
      "<div role=button tabindex=0>Drop files here<input type=file style='display:none' " +
      note +
      "></div><div id=host></div><button>Plain</button>"
      "<button onclick='opened.click()'>Upload</button><input type=file id=opened hidden " +
      note +
      "><button onclick='setTimeout(()=>later.click(),100)'>Later</button>"
      "<input type=file id=later hidden " +
      note +
      ">"
      "<div id=two><input type=file><input type=file></div><script>host.attachShadow({mode:"
      "'open'}).innerHTML=\"<input type=file " +
      note + ">\"</script>");
  ASSERT_TRUE(engine_->snapshot(tab).ok());
  for (const char* id : {"a", "b", "c", "d", "f", "g"}) {
    auto done = engine_->upload_files(tab, letter(id), {file.string()});
    ASSERT_TRUE(done.ok()) << id << ": " << done.error().display();
  }
  EXPECT_TRUE(wait_for(tab, "(window.names||[]).length===6&&window.names.every(n=>n==='note.txt')"))
      << eval(tab, "window.names").dump();
  EXPECT_EQ(eval(tab, "opened.files.length+later.files.length"), 2);

  // Anything else is named, and nothing is set: a button that opens no
  // chooser was clicked for nothing.
  auto none = engine_->upload_files(tab, letter("e"), {file.string()});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().kind, ErrorKind::Dom);
  EXPECT_EQ(none.error().message,
            "element 'e' is no file input and holds none, and a click on it opened no file "
            "chooser: a <button>");
  auto two = engine_->upload_files(tab, {ElementRefKind::Css, "#two"}, {file.string()});
  ASSERT_FALSE(two.ok());
  EXPECT_EQ(two.error().message.substr(two.error().message.find("' holds")),
            "' holds 2 file inputs: upload to one of them");
  EXPECT_EQ(eval(tab, "[...two.children].every(i=>i.files.length===0)"), true);
  std::filesystem::remove_all(dir);
}

// A handler of the page's that opens a JavaScript dialog holds the browser's
// answer until the dialog closes. The action was delivered: it is done once
// the dialog is open, the dialog pending, as a click that opens one is.
TEST_F(CdpFormActions, ActionWhoseHandlerOpensADialogIsDoneWithTheDialogPending) {
  struct Case {
    const char* name;
    std::string page;
    std::function<Status(TabId)> act;
    const char* after;  // true once the dialog is accepted
  };
  const Case cases[] = {
      {"fill", "<input id=f oninput=\"alert('seen '+this.value)\">",
       [&](TabId t) { return engine_->fill(t, letter("a"), "x@y"); }, "f.value==='x@y'"},
      // Typed keys are each heard: the text's last one opens it here.
      {"type", "<input id=f value=x@ oninput=\"alert('seen '+this.value)\">",
       [&](TabId t) { return engine_->type_text(t, letter("a"), "y", false); }, "f.value==='x@y'"},
      {"fill an editable region",
       "<div id=f contenteditable=true oninput=\"alert('seen '+this.textContent)\">old</div>",
       [&](TabId t) { return engine_->fill(t, letter("a"), "x@y"); }, "f.textContent==='x@y'"},
      {"check", "<input type=checkbox id=f onclick=\"alert('seen '+this.checked)\">",
       [&](TabId t) { return engine_->set_checked(t, letter("a"), true); }, "f.checked"},
      {"select",
       "<select id=f onchange=\"alert('seen '+this.value)\"><option>p</option><option>x@y</option>"
       "</select>",
       [&](TabId t) { return engine_->select_option(t, letter("a"), "x@y"); }, "f.value==='x@y'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TabId tab = open_listed(c.page);
    const auto start = Clock::now();
    auto done = c.act(tab);
    ASSERT_TRUE(done.ok()) << done.error().display();
    EXPECT_LT(Clock::now() - start, 3s) << "the action waited for the dialog to close";
    auto dialog = engine_->pending_dialog(tab);
    ASSERT_TRUE(dialog.has_value());
    EXPECT_EQ(dialog->message.rfind("seen ", 0), 0u) << dialog->message;
    ASSERT_TRUE(engine_->accept_dialog(tab, std::nullopt).ok());
    EXPECT_EQ(eval(tab, c.after), true);
  }

  // A dialog opened as the field is cleared stops the typing before it
  // starts; typed a character at a time (a row of one-character boxes), the
  // text stops where the dialog opened.
  const TabId cleared = open_listed("<input id=f value=old oninput=\"alert('cleared')\">");
  auto first = engine_->type_text(cleared, letter("a"), "new", true);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().message,
            "a javascript dialog opened before anything was typed in element 'a': accept or "
            "dismiss it, then type the rest");
  ASSERT_TRUE(engine_->accept_dialog(cleared, std::nullopt).ok());
  EXPECT_EQ(eval(cleared, "f.value"), "");

  const TabId tab = open_listed(
      "<input id=b1 maxlength=1><input id=b2 maxlength=1><input id=b3 maxlength=1><script>"
      "b1.oninput=()=>{if(b1.value)b2.focus()};b2.oninput=()=>{if(b2.value){alert('second');"
      "b3.focus()}}</script>");
  auto cut = engine_->type_text(tab, letter("a"), "123", true);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().kind, ErrorKind::Dom);
  EXPECT_EQ(cut.error().message,
            "a javascript dialog opened after 2 characters in element 'a': accept or dismiss it, "
            "then type the rest");
  ASSERT_TRUE(engine_->pending_dialog(tab).has_value());
  ASSERT_TRUE(engine_->accept_dialog(tab, std::nullopt).ok());
  EXPECT_EQ(eval(tab, "b1.value+b2.value+b3.value"), "12");

  // A dialog open before the action is another matter: nothing is done.
  eval(tab, "setTimeout(()=>alert('before'),0);1");
  std::uint64_t seen = engine_->tab_change_seq(tab);
  const auto deadline = Clock::now() + 3s;
  while (!engine_->pending_dialog(tab) && Clock::now() < deadline)
    seen = engine_->wait_tab_change(tab, seen, 50ms).first;
  ASSERT_TRUE(engine_->pending_dialog(tab).has_value());
  const auto acting = Clock::now();
  for (const auto& blocked :
       {engine_->fill(tab, letter("c"), "3"), engine_->click(tab, letter("c"))}) {
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().message, "javascript dialog is open; accept or dismiss it first");
  }
  EXPECT_LT(Clock::now() - acting, 900ms) << "the actions waited for the dialog to close";
}

TEST_F(CdpFormActions, InsertTextGoesToTheFocusedFieldAndEmptyTextNeedsNoTab) {
  EXPECT_TRUE(engine_->insert_text(4242, "").ok());
  auto unknown = engine_->insert_text(4242, "x");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().kind, ErrorKind::TabNotFound);

  const TabId tab = open("<input id=i autofocus>");
  eval(tab, "document.getElementById('i').focus();1");
  ASSERT_TRUE(engine_->insert_text(tab, "typed").ok());
  EXPECT_EQ(eval(tab, "document.getElementById('i').value"), "typed");
}

// Css, xpath and text references name elements the snapshot lists by letter
// only, or not at all: past the 26th letter, or not counted as interactive.
class CdpLiveReferences : public CdpActions {
 protected:
  static ElementRef css(const std::string& v) { return {ElementRefKind::Css, v}; }
  static ElementRef xpath(const std::string& v) { return {ElementRefKind::Xpath, v}; }
  static ElementRef text(const std::string& v) { return {ElementRefKind::Text, v}; }

  // Thirty buttons, a calendar of plain day spans, a grid whose headers sort
  // on a listener, form fields and a hidden button.
  TabId open_widgets() {
    return open_listed(
        "<script>window.log=[];function note(e){log.push(e.type+':'+e.currentTarget.id)}</script>"
        "<div id=many></div>"
        "<table id=grid><thead><tr><th id=name>Name</th><th id=age>Age</th></tr></thead>"
        "<tbody><tr><td>Ann</td><td>31</td></tr></tbody></table>"
        "<div class=cal><span class=day id=d14>14</span> <span class=day id=d15>15</span></div>"
        "<input id=field oninput='window.typed=this.value'>"
        "<select id=sel onchange='window.picked=this.value'><option value=x>X</option>"
        "<option value=y>Y</option></select>"
        "<input type=checkbox id=box onchange='window.ticked=this.checked'>"
        "<div id=notes contenteditable=true>Notes</div>"
        "<button id=ghost onclick='note(event)' style='display:none'>Ghost</button>"
        "<script>"
        "for(var i=1;i<=30;i++){var b=document.createElement('button');b.id='b'+i;"
        "b.textContent='Button '+i;b.onclick=b.ondblclick=b.oncontextmenu=note;"
        "document.getElementById('many').appendChild(b);}"
        "document.querySelectorAll('th,.day').forEach(function(el){"
        "el.addEventListener('click',note);});"
        "</script>");
  }
};

TEST_F(CdpLiveReferences, EveryKindReachesElementsTheSnapshotDoesNotName) {
  const TabId tab = open_widgets();
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok());
  ASSERT_TRUE(snap->meta.truncated) << "the page must hold more elements than letters";

  struct Case {
    const char* name;
    std::function<Status(TabId)> act;
    std::string read;
    Json expected;
  };
  const Case cases[] = {
      {"click css past the letters", [&](TabId t) { return engine_->click(t, css("#b30")); },
       "log.join(' ')", "click:b30"},
      {"click xpath", [&](TabId t) { return engine_->click(t, xpath("//button[@id='b28']")); },
       "log.join(' ')", "click:b28"},
      {"click text", [&](TabId t) { return engine_->click(t, text("Button 27")); }, "log.join(' ')",
       "click:b27"},
      {"double click css", [&](TabId t) { return engine_->double_click(t, css("#b29")); },
       "log.join(' ')", "click:b29 click:b29 dblclick:b29"},
      {"right click xpath",
       [&](TabId t) { return engine_->right_click(t, xpath("//*[@id='b26']")); }, "log.join(' ')",
       "contextmenu:b26"},
      {"calendar day by text", [&](TabId t) { return engine_->click(t, text("15")); },
       "log.join(' ')", "click:d15"},
      {"grid header by css", [&](TabId t) { return engine_->click(t, css("#grid th + th")); },
       "log.join(' ')", "click:age"},
      {"grid header by text", [&](TabId t) { return engine_->click(t, text("Name")); },
       "log.join(' ')", "click:name"},
      {"fill css", [&](TabId t) { return engine_->fill(t, css("#field"), "hello"); },
       "window.typed", "hello"},
      {"type xpath",
       [&](TabId t) { return engine_->type_text(t, xpath("//input[@id='field']"), "abc", true); },
       "document.getElementById('field').value", "abc"},
      {"select css", [&](TabId t) { return engine_->select_option(t, css("#sel"), "y"); },
       "window.picked", "y"},
      {"check xpath",
       [&](TabId t) { return engine_->set_checked(t, xpath("//input[@type='checkbox']"), true); },
       "window.ticked", true},
      {"fill an editable region by text",
       [&](TabId t) { return engine_->fill(t, text("Notes"), "Done"); },
       "document.getElementById('notes').textContent", "Done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    eval(tab, "window.log=[];1");
    auto done = c.act(tab);
    ASSERT_TRUE(done.ok()) << done.error().display();
    EXPECT_EQ(eval(tab, c.read), c.expected);
  }
}

// The browser measures content it skips (a closed <details>, a subtree with
// content-visibility: hidden) though nothing of it shows: it is neither
// listed nor pressed, where a press would land on whatever holds it. Opened,
// the same element is both.
TEST_F(CdpLiveReferences, ContentTheBrowserSkipsIsNeitherListedNorPressed) {
  const TabId tab = open_listed(
      "<details id=d><summary>More</summary>"
      "<button id=inside onclick='window.pressed=1'>Inside</button></details>"
      "<div id=skipped style='content-visibility:hidden'><a href='#s'>Skipped</a></div>"
      "<button>After</button>");
  auto listed = [&] {
    std::string texts;
    auto snap = engine_->snapshot(tab);
    EXPECT_TRUE(snap.ok());
    if (snap.ok()) {
      for (const auto& element : snap->interactive) texts += element.text.value_or("") + ";";
    }
    return texts;
  };
  EXPECT_EQ(listed(), "More;After;");
  auto pressed = engine_->click(tab, css("#inside"));
  ASSERT_FALSE(pressed.ok());
  EXPECT_EQ(pressed.error().message,
            "element '#inside' not actionable after 1000ms (last: hidden); the page may still be "
            "loading/moving, or the element is covered/absent");
  EXPECT_FALSE(engine_->set_checked(tab, css("#inside"), true).ok());
  EXPECT_EQ(eval(tab, "window.pressed===undefined&&location.hash===''"), true);

  eval(tab, "d.open=true;skipped.style.contentVisibility='visible';1");
  EXPECT_EQ(listed(), "More;Inside;Skipped;After;");
  EXPECT_TRUE(engine_->click(tab, css("#inside")).ok());
  EXPECT_EQ(eval(tab, "window.pressed"), 1);
}

// Styled boxes hide their input (out of the layout, clipped to a pixel, or
// under its own label) and show only the label; floating labels lie over
// their fields. A press on the label is what reaches the control then, as it
// is for a user; a label whose only content takes presses itself (a link)
// cannot stand for it.
TEST_F(CdpLiveReferences, PressesReachAControlThroughItsLabel) {
  struct Case {
    const char* name;
    std::string page;   // the control is #c
    bool checks;        // a box: also set through set_checked
    std::string after;  // true once one click reached the control
    std::string error;  // empty: the click succeeds
  };
  const std::string under_label =
      "<style>.w{position:relative;padding-left:24px}"
      ".w input{position:absolute;z-index:-1;opacity:0;left:0}"
      ".w label::before{content:'';position:absolute;left:0;top:2px;width:16px;height:16px;"
      "border:1px solid #666;background:#fff}</style>";
  const Case cases[] = {
      {"a box out of the layout inside its label",
       "<label><input type=checkbox id=c style='display:none'><span>Accept terms</span></label>",
       true, "c.checked", ""},
      {"a box under its own label",
       under_label + "<div class=w><input type=checkbox id=c><label for=c>News</label></div>", true,
       "c.checked", ""},
      {"a box clipped to a pixel, whose centre lies on the page around it",
       "<div>Sign in</div><label><input type=checkbox id=c "
       "style='position:absolute;width:1px;height:1px;margin:-1px;overflow:hidden;"
       "clip:rect(0 0 0 0)'> Remember me</label> <button style='height:40px'>Help</button>",
       true, "c.checked", ""},
      {"a radio out of the layout",
       "<input type=radio name=s id=o checked><label>"
       "<input type=radio name=s id=c style='display:none'>Large</label>",
       true, "c.checked&&!o.checked", ""},
      {"a field under its floating label",
       "<div style='position:relative;width:200px'><input id=c style='width:200px;height:40px'>"
       "<label for=c style='position:absolute;left:0;top:10px;width:200px'>Email</label></div>",
       false, "document.activeElement===c", ""},
      {"a hidden box whose label is a link",
       "<label for=c><a href='#terms'>the terms</a></label>"
       "<input type=checkbox id=c style='display:none'>",
       false, "!c.checked&&location.hash===''",
       "element '#c' not actionable after 1000ms (last: hidden); the page may still be "
       "loading/moving, or the element is covered/absent"},
  };
  TabId table_tab = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TabId tab = listed_in(table_tab, c.page);
    auto done = engine_->click(tab, css("#c"));
    if (c.error.empty()) {
      EXPECT_TRUE(done.ok()) << done.error().display();
    } else {
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.error().message, c.error);
    }
    EXPECT_EQ(eval(tab, c.after), true);
    if (!c.checks) continue;
    // Back as it was, then set through the label as checking sets it.
    eval(tab, "c.checked=false;1");
    auto checked = engine_->set_checked(tab, css("#c"), true);
    EXPECT_TRUE(checked.ok()) << checked.error().display();
    EXPECT_EQ(eval(tab, c.after), true);
  }
}

TEST_F(CdpLiveReferences, UploadReachesAFileInputByCss) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("quillet-live-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "live.txt";
  std::ofstream(file) << "hello";
  const TabId tab =
      open_listed("<input type=file id=f onchange='window.names=[...this.files].map(f=>f.name)'>");
  auto done = engine_->upload_files(tab, css("input[type=file]"), {file.string()});
  EXPECT_TRUE(done.ok()) << done.error().display();
  EXPECT_TRUE(wait_for(tab, "JSON.stringify(window.names)==='[\"live.txt\"]'"));
  std::filesystem::remove_all(dir);
}

TEST_F(CdpLiveReferences, FailuresAreCleanAndNothingIsActedOn) {
  const TabId tab = open_widgets();
  const std::string not_actionable_tail =
      "; the page may still be loading/moving, or the element is covered/absent";
  struct Case {
    ElementRef ref;
    ErrorKind kind;
    std::string message;  // the whole message, or its start for the browser's own words
    bool prefix;
  };
  const Case cases[] = {
      {css("#ghost"), ErrorKind::Timeout,
       "element '#ghost' not actionable after 1000ms (last: hidden)" + not_actionable_tail, false},
      {css("#none"), ErrorKind::Dom, "element ElementRef { kind: Css, value: \"#none\" } not found",
       false},
      {xpath("//nav"), ErrorKind::Dom,
       "element ElementRef { kind: Xpath, value: \"//nav\" } not found", false},
      // A shown text is matched whole, and a hidden element shows none.
      {text("Button"), ErrorKind::Dom,
       "element ElementRef { kind: Text, value: \"Button\" } not found", false},
      {text("Ghost"), ErrorKind::Dom,
       "element ElementRef { kind: Text, value: \"Ghost\" } not found", false},
      {css("##bad"), ErrorKind::InvalidArgument, "invalid selector \"##bad\": ", true},
      {xpath("//["), ErrorKind::InvalidArgument, "invalid XPath expression \"//[\": ", true},
      {xpath("count(//button)"), ErrorKind::InvalidArgument,
       "invalid XPath expression \"count(//button)\": ", true},
      // Values are data, never script.
      {css("'),window.pwned=1,('"), ErrorKind::InvalidArgument,
       "invalid selector \"'),window.pwned=1,('\": ", true},
      {text("\"+(window.pwned=1)+\""), ErrorKind::Dom,
       "element ElementRef { kind: Text, value: \"\\\"+(window.pwned=1)+\\\"\" } not found", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref.debug());
    eval(tab, "window.log=[];1");
    auto done = engine_->click(tab, c.ref);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().kind, c.kind);
    if (c.prefix) {
      EXPECT_EQ(done.error().message.rfind(c.message, 0), 0u) << done.error().message;
      EXPECT_GT(done.error().message.size(), c.message.size());
    } else {
      EXPECT_EQ(done.error().message, c.message);
    }
    EXPECT_EQ(eval(tab, "log.length"), 0);
  }
  EXPECT_EQ(eval(tab, "window.pwned===undefined"), true);

  auto fill = engine_->fill(tab, css("#ghost"), "x");
  ASSERT_FALSE(fill.ok());
  EXPECT_EQ(fill.error().message,
            "element '#ghost' not actionable after 1000ms (not found or hidden)");
}

TEST_F(CdpLiveReferences, LookupDescribesTheElementAndKeepsOneSpareLetter) {
  const TabId tab = open_widgets();
  // A listed element keeps its own letter and the page is not marked.
  auto first = engine_->locate_element(tab, css("#b1"));
  ASSERT_TRUE(first.ok()) << first.error().display();
  EXPECT_EQ(first->id_text(), "a");
  EXPECT_EQ(first->text, "Button 1");

  auto header = engine_->locate_element(tab, css("#age"));
  ASSERT_TRUE(header.ok()) << header.error().display();
  EXPECT_EQ(header->id_text(), "*");
  EXPECT_EQ(header->tag, "th");
  EXPECT_EQ(header->text, "Age");
  EXPECT_TRUE(header->visible);
  EXPECT_GT(header->rect.width, 0);
  EXPECT_EQ(header->refs.back(), css("#age"));

  auto day = engine_->locate_element(tab, text("14"));
  ASSERT_TRUE(day.ok()) << day.error().display();
  EXPECT_EQ(day->tag, "span");
  // The spare letter moved to the day.
  EXPECT_EQ(eval(tab, "[...document.querySelectorAll('[data-zq=\"*\"]')].map(e=>e.id).join()"),
            "d14");

  auto ghost = engine_->locate_element(tab, css("#ghost"));
  ASSERT_TRUE(ghost.ok()) << ghost.error().display();
  EXPECT_FALSE(ghost->visible);

  // The next extraction takes the spare letter away.
  eval(tab, "document.body.appendChild(document.createElement('p'));1");
  // A busy machine can make an extraction miss its time-out; the next one runs.
  bool extracted = false;
  for (int i = 0; i < 10 && !extracted; ++i) {
    auto again = engine_->snapshot(tab);
    ASSERT_TRUE(again.ok());
    extracted = !again->meta.stale;
  }
  ASSERT_TRUE(extracted);
  EXPECT_EQ(eval(tab, "document.querySelectorAll('[data-zq=\"*\"]').length"), 0);
}

}  // namespace
}  // namespace quillet::testing
