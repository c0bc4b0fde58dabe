// Element actions of the DevTools engine against a real headless browser:
// references, clicks and their actionability checks, dialogs opened by a
// click, text entry, form values and file selection.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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
      {{ElementRefKind::Role, "BUTTON"}, true, {}, "click:menu:1:0"},
      {{ElementRefKind::Snapshot, ""}, false, ErrorKind::InvalidArgument, "bad snapshot id"},
      {{ElementRefKind::Role, "link"},
       false,
       ErrorKind::Dom,
       "element ElementRef { kind: Role, value: \"link\" } not found"},
      {{ElementRefKind::Css, "#one"},
       false,
       ErrorKind::Dom,
       "element ElementRef { kind: Css, value: \"#one\" } not found"},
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

TEST_F(CdpActions, ClickDoubleClickAndRightClickSendTheirButtonAndCount) {
  const TabId tab = open_listed(kLogPage);
  ASSERT_TRUE(engine_->click(tab, letter("a")).ok());
  EXPECT_EQ(eval(tab, "log.join(' ')"), "click:one:1:0");
  eval(tab, "window.log=[];1");
  ASSERT_TRUE(engine_->double_click(tab, letter("a")).ok());
  // One press and release with count 2: a click of detail 2, then dblclick.
  EXPECT_EQ(eval(tab, "log.join(' ')"), "click:one:2:0 dblclick:one:2:0");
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

TEST_F(CdpActions, FillSetsTheValueWithInputAndChangeEvents) {
  const TabId tab = open_listed(
      "<input id=i oninput='window.ev=(window.ev||\"\")+\"i\"' onchange='window.ev+=\"c\"' "
      "value='old'>");
  ASSERT_TRUE(engine_->fill(tab, letter("a"), "new \"quoted\"\nline").ok());
  EXPECT_EQ(eval(tab, "document.getElementById('i').value"), "new \"quoted\"line");
  EXPECT_EQ(eval(tab, "window.ev"), "ic");
  EXPECT_EQ(eval(tab, "document.activeElement.id"), "i");
}

TEST_F(CdpActions, FillOnAHiddenElementTimesOut) {
  const TabId tab = open_listed("<input id=i><button id=h onclick='1'>h</button>");
  eval(tab, "document.getElementById('i').style.display='none';1");
  auto done = engine_->fill(tab, letter("a"), "x");
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().kind, ErrorKind::Timeout);
  EXPECT_EQ(done.error().message, "element 'a' not actionable after 1000ms (not found or hidden)");
}

TEST_F(CdpActions, TypeTextClearsWhenAskedAndTypesOnce) {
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

TEST_F(CdpActions, TypeTextReachesAFieldInsideAShadowRoot) {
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

TEST_F(CdpActions, SelectOptionAndSetCheckedFireChange) {
  const TabId tab = open_listed(
      "<select id=s onchange='window.sc=this.value'><option value=x>X</option><option "
      "value=y>Y</option></select>"
      "<input type=checkbox id=c onchange='window.cc=this.checked'>");
  ASSERT_TRUE(engine_->select_option(tab, letter("a"), "y").ok());
  EXPECT_EQ(eval(tab, "window.sc"), "y");
  ASSERT_TRUE(engine_->set_checked(tab, letter("b"), true).ok());
  EXPECT_EQ(eval(tab, "window.cc"), true);
  // The next snapshot shows the new values.
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok());
  EXPECT_EQ(snap->interactive[0].value, "y");
  EXPECT_EQ(snap->interactive[1].checked, true);

  auto missing = engine_->set_checked(tab, letter("q"), true);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ErrorKind::Timeout);
}

TEST_F(CdpActions, UploadFilesSetsTheChosenFiles) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("quillet-upload-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "note.txt";
  std::ofstream(file) << "hello";
  const TabId tab = open_listed(
      "<input type=file id=f multiple onchange='window.names=[...this.files].map(f=>f.name)'>");
  auto done = engine_->upload_files(tab, letter("a"), {file.string()});
  ASSERT_TRUE(done.ok()) << done.error().display();
  EXPECT_TRUE(wait_for(tab, "JSON.stringify(window.names)==='[\"note.txt\"]'"));
  std::filesystem::remove_all(dir);
}

TEST_F(CdpActions, InsertTextGoesToTheFocusedFieldAndEmptyTextNeedsNoTab) {
  EXPECT_TRUE(engine_->insert_text(4242, "").ok());
  auto unknown = engine_->insert_text(4242, "x");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().kind, ErrorKind::TabNotFound);

  const TabId tab = open("<input id=i autofocus>");
  eval(tab, "document.getElementById('i').focus();1");
  ASSERT_TRUE(engine_->insert_text(tab, "typed").ok());
  EXPECT_EQ(eval(tab, "document.getElementById('i').value"), "typed");
}

}  // namespace
}  // namespace quillet::testing
