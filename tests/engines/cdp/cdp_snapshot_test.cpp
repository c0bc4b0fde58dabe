// Snapshots of the DevTools engine against a real headless browser: letters,
// truncation, shadow roots and frames, the cache and its change generation,
// stale letters, cut texts and a busy page.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "cdp/client.h"
#include "engines/cdp/page_fixture.h"

namespace quillet::testing {
namespace {

using namespace std::chrono_literals;

std::string buttons(int from, int count) {
  std::string out;
  for (int i = from; i < from + count; ++i)
    out += "<button id=b" + std::to_string(i) + ">B" + std::to_string(i) + "</button>";
  return out;
}

std::string ids_of(const std::vector<SnapshotElement>& elements) {
  std::string out;
  for (const auto& e : elements) out += e.id_text();
  return out;
}

class CdpSnapshot : public PageTest {
 protected:
  // Opens `html` in the tab in front: a page in the background draws no
  // frames, and its transitions and glides stand still.
  TabId open_in_front(const std::string& html) {
    const TabId tab = open(html);
    EXPECT_TRUE(engine_->switch_tab(tab).ok());
    EXPECT_TRUE(wait_for(tab, "document.visibilityState==='visible'"));
    return tab;
  }
};

TEST_F(CdpSnapshot, LettersGoToTheFirst26InWalkOrderAndTheRestAreCountedAsTruncated) {
  const TabId tab = open("<body>" + buttons(0, 30) + "</body>");
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok()) << snap.error().display();
  EXPECT_EQ(ids_of(snap->interactive), "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(snap->interactive[0].text, "B0");
  EXPECT_EQ(snap->interactive[25].text, "B25");
  EXPECT_EQ(snap->interactive[0].tag, "button");
  EXPECT_EQ(snap->meta.total, 30u);
  EXPECT_TRUE(snap->meta.truncated);
  EXPECT_FALSE(snap->meta.stale);
  EXPECT_EQ(eval(tab, "document.querySelectorAll('[data-zq]').length"), 26);
  EXPECT_EQ(
      eval(tab,
           "['b26','b27','b28','b29'].some(i=>document.getElementById(i).hasAttribute('data-zq'))"),
      false);
  EXPECT_EQ(snap->title, "");
  EXPECT_NE(snap->url.find("/page1.html"), std::string::npos);
}

TEST_F(CdpSnapshot, ShadowRootElementsComeBeforeLaterSiblingsAndFramesContinueTheLetters) {
  server_.put("/inner.html",
              "<body style='margin:0'><button>F1</button><button>F2</button></body>");
  const TabId tab =
      open("<body style='margin:0'><div id=host></div>" + buttons(0, 2) +
           "<iframe src='/inner.html' "
           "style='position:absolute;left:100px;top:200px;border:0;width:300px;height:100px'>"
           "</iframe><script>"
           "const r=document.getElementById('host').attachShadow({mode:'open'});"
           "r.innerHTML='<button>S1</button><button>S2</button>';</script></body>");
  ASSERT_TRUE(
      wait_for(tab, "document.querySelector('iframe').contentDocument.readyState==='complete'"));
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok()) << snap.error().display();
  ASSERT_EQ(ids_of(snap->interactive), "abcd");
  EXPECT_EQ(snap->interactive[0].text, "S1");
  EXPECT_EQ(snap->interactive[2].text, "B0");
  ASSERT_EQ(snap->frames.size(), 1u);
  const SnapshotFrame& frame = snap->frames[0];
  EXPECT_FALSE(frame.cross_origin);
  EXPECT_EQ(frame.total, 2u);
  ASSERT_EQ(ids_of(frame.interactive), "ef");
  EXPECT_EQ(frame.interactive[0].text, "F1");
  EXPECT_DOUBLE_EQ(frame.interactive[0].rect.x, 100.0);
  EXPECT_DOUBLE_EQ(frame.interactive[0].rect.y, 200.0);
  EXPECT_EQ(snap->meta.total, 6u);
}

// A web component labels its control with what the page slots into it, or
// draws its text in its own shadow root; innerText sees neither, and the
// agent would be shown unnamed buttons and boxes (a box in such a label is
// named by it as drawn). Looked up by a selector, an element reads the same.
TEST_F(CdpSnapshot, ComponentsShowTheTextTheyDrawAndTheTextSlottedIntoThem) {
  const TabId tab = open(
      "<body style='margin:0'><x-button id=save>Save <b>all</b></x-button>"
      "<x-check>I agree</x-check><x-tag tabindex=0></x-tag><x-button id=bare></x-button>"
      "<script>"
      "function make(host, html){host.attachShadow({mode:'open'}).innerHTML=html;}"
      "for (const b of document.querySelectorAll('x-button'))"
      "  make(b, '<button><svg width=8 height=8><title>icon</title><rect width=8 height=8/>"
      "</svg><span><slot>Fallback</slot></span><i hidden>busy</i></button>');"
      "make(document.querySelector('x-check'), '<label><input type=checkbox>"
      "<span>\u2713</span> <div><slot></slot></div></label>');"
      "make(document.querySelector('x-tag'), '<style>b{color:red}</style><b>Tag</b> text');"
      "</script></body>");
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok()) << snap.error().display();
  std::vector<std::string> texts;
  for (const auto& e : snap->interactive) texts.push_back(e.tag + ":" + e.text.value_or("(none)"));
  EXPECT_EQ(texts, (std::vector<std::string>{"button:Save all", "label:\u2713 I agree",
                                             "input:\u2713 I agree", "x-tag:Tag text",
                                             "button:Fallback"}));
  auto found = engine_->locate_element(tab, ElementRef{ElementRefKind::Css, "x-check"});
  ASSERT_TRUE(found.ok()) << found.error().display();
  EXPECT_EQ(found->text, "\u2713 I agree");
}

TEST_F(CdpSnapshot, CrossOriginFrameIsListedWithoutElements) {
  PageServer other;
  other.put("/x.html", "<button>X</button>");
  const TabId tab = open("<button>A</button><iframe src='" + other.url("/x.html") + "'></iframe>");
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok()) << snap.error().display();
  ASSERT_EQ(snap->frames.size(), 1u);
  EXPECT_TRUE(snap->frames[0].cross_origin);
  EXPECT_TRUE(snap->frames[0].interactive.empty());
  EXPECT_EQ(snap->frames[0].url, other.url("/x.html"));
  EXPECT_EQ(ids_of(snap->interactive), "a");
}

// A letter of an earlier extraction must not stay on an element that is no
// longer listed: the letter now names another element.
TEST_F(CdpSnapshot, LettersOfEarlierRunsAreClearedSoAClickReachesTheListedElement) {
  const TabId tab = open(
      "<div id=old tabindex=0 style='width:80px;height:30px' "
      "onclick='window.hits.push(\"old\")'>old</div>"
      "<button id=now "
      "onclick='window.hits.push(\"now\")'>now</button><script>window.hits=[]</script>");
  auto first = engine_->snapshot(tab);
  ASSERT_TRUE(first.ok()) << first.error().display();
  ASSERT_EQ(first->interactive.size(), 2u);
  EXPECT_EQ(first->interactive[0].text, "old");

  // Still visible, no longer interactive.
  eval(
      tab,
      "const "
      "o=document.getElementById('old');o.removeAttribute('tabindex');o.removeAttribute('onclick');"
      "o.addEventListener('click',()=>window.hits.push('old'));1");
  auto second = engine_->snapshot(tab);
  ASSERT_TRUE(second.ok()) << second.error().display();
  ASSERT_EQ(second->interactive.size(), 1u);
  EXPECT_EQ(second->interactive[0].text, "now");
  EXPECT_EQ(eval(tab, "document.getElementById('old').hasAttribute('data-zq')"), false);

  ASSERT_TRUE(engine_->click(tab, letter("a")).ok());
  EXPECT_EQ(eval(tab, "window.hits.join(',')"), "now");
}

TEST_F(CdpSnapshot, CacheIsReusedUntilThePageChangesOrScrolls) {
  const TabId tab = open("<body style='height:3000px'><button>A</button></body>");
  auto first = engine_->snapshot(tab);
  ASSERT_TRUE(first.ok()) << first.error().display();
  std::this_thread::sleep_for(20ms);
  auto again = engine_->snapshot(tab);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->timestamp_ms, first->timestamp_ms)
      << "the extraction's own letters made the page look changed";

  eval(tab, "document.body.appendChild(document.createElement('button')).textContent='B';1");
  auto changed = engine_->snapshot(tab);
  ASSERT_TRUE(changed.ok());
  EXPECT_EQ(ids_of(changed->interactive), "ab");

  eval(tab, "window.scrollTo(0,500);1");
  std::this_thread::sleep_for(20ms);
  auto scrolled = engine_->snapshot(tab);
  ASSERT_TRUE(scrolled.ok());
  EXPECT_EQ(scrolled->meta.scroll_y, 500u);
  EXPECT_NE(scrolled->timestamp_ms, changed->timestamp_ms);
}

// A script that sets a field's value, ticks a box or picks an option changes
// no markup: the next snapshot must still list the state the page holds.
TEST_F(CdpSnapshot, FieldStateAScriptSetsReachesTheNextSnapshot) {
  const TabId tab = open(
      "<input id=t><input id=c type=checkbox><select id=s><option value=a>A</option>"
      "<option value=b>B</option></select><input id=r type=radio name=g>"
      "<label><input id=h type=checkbox style='position:absolute;opacity:0;width:1px;height:1px;"
      "clip:rect(0 0 0 0)'>Styled</label>");
  struct Case {
    const char* name;
    const char* change;
    const char* letter;
    const char* want;  // the entry's value, checked or selected option, as JSON
  };
  const Case cases[] = {
      {"a field's value", "document.getElementById('t').value='Paris';1", "a", R"("Paris")"},
      {"a box ticked", "document.getElementById('c').checked=true;1", "b", "true"},
      {"an option picked", "document.getElementById('s').value='b';1", "c", R"("b")"},
      {"a radio chosen", "document.getElementById('r').checked=true;1", "d", "true"},
      {"a hidden box its label stands for", "document.getElementById('h').checked=true;1", "e",
       "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = engine_->snapshot(tab);
    ASSERT_TRUE(before.ok()) << before.error().display();
    ASSERT_EQ(ids_of(before->interactive), "abcde");
    eval(tab, c.change);
    auto after = engine_->snapshot(tab);
    ASSERT_TRUE(after.ok()) << after.error().display();
    const Json entry =
        after->interactive.at(static_cast<std::size_t>(c.letter[0] - 'a')).serialize_value();
    const Json want = Json::parse(c.want);
    EXPECT_TRUE(entry.at("value") == want || entry.at("checked") == want ||
                entry.at("selected_option") == want)
        << entry.dump();
  }
}

// The document's observer sees nothing of what happens inside an open shadow
// root or a same-origin frame, nor a frame loading another document, nor a
// custom element's definition: each such change must still reach the next
// snapshot instead of the cached one.
TEST_F(CdpSnapshot, ChangesInsideShadowRootsAndFramesReachTheNextSnapshot) {
  server_.put("/one.html", "<button>F1</button>");
  server_.put("/two.html", "<button>F1</button><button>F2</button>");
  const std::string frame_ready =
      "(function(){var d=document.querySelector('iframe').contentDocument;"
      "return !!d&&d.readyState==='complete'&&d.querySelectorAll('button').length===";
  struct Case {
    const char* name;
    std::string page;
    std::string ready;
    std::string change;
    std::string changed;
  };
  const Case cases[] = {
      {"shadow root",
       "<div id=h></div><script>h.attachShadow({mode:'open'}).innerHTML="
       "'<button>S1</button>'</script>",
       "true", "h.shadowRoot.appendChild(document.createElement('button')).textContent='S2';1",
       "true"},
      {"shadow root in a shadow root",
       "<div id=h></div><script>var inner=document.createElement('div');"
       "h.attachShadow({mode:'open'}).appendChild(inner);"
       "inner.attachShadow({mode:'open'}).innerHTML='<button>S1</button>'</script>",
       "true",
       "h.shadowRoot.firstChild.shadowRoot.appendChild(document.createElement('button'))"
       ".textContent='S2';1",
       "true"},
      // Its definition, loaded late, gives the element its shadow root: no
      // mutation of anything watched.
      {"custom element defined later", "<x-late></x-late><button>B</button>", "true",
       "customElements.define('x-late',class extends HTMLElement{constructor(){super();"
       "this.attachShadow({mode:'open'}).innerHTML='<button>S</button>'}});1",
       "true"},
      {"frame document", "<iframe src='/one.html'></iframe>", frame_ready + "1})()",
       "var d=document.querySelector('iframe').contentDocument;"
       "d.body.appendChild(d.createElement('button')).textContent='F2';1",
       "true"},
      {"frame loading another document", "<iframe src='/one.html'></iframe>", frame_ready + "1})()",
       "document.querySelector('iframe').contentWindow.location.href='/two.html';1",
       frame_ready + "2})()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TabId tab = open(c.page);
    ASSERT_TRUE(wait_for(tab, c.ready));
    auto first = engine_->snapshot(tab);
    ASSERT_TRUE(first.ok()) << first.error().display();
    EXPECT_EQ(first->meta.total, 1u);
    auto again = engine_->snapshot(tab);
    ASSERT_TRUE(again.ok()) << again.error().display();
    EXPECT_EQ(again->timestamp_ms, first->timestamp_ms)
        << "watching the walked roots made the page look changed";

    eval(tab, c.change);
    ASSERT_TRUE(wait_for(tab, c.changed));
    auto changed = engine_->snapshot(tab);
    ASSERT_TRUE(changed.ok()) << changed.error().display();
    EXPECT_EQ(changed->meta.total, 2u) << "the cached snapshot was answered";
  }
}

// What the page shows can change with no mutation at all: a :hover menu
// opens under the mouse, a sideways scroll moves every element, a transition
// shows a button a moment after the snapshot that caught it hidden, a focus
// moved by a script opens a :focus-within panel. The next snapshot must show
// each.
TEST_F(CdpSnapshot, ChangesNoMutationMakesReachTheNextSnapshot) {
  const TabId tab = open(
      "<style>body{margin:0;width:3000px}ul{display:none;margin:0}nav:hover ul{display:block}"
      "#late{visibility:hidden;transition:visibility 0s 1s}#late.shown{visibility:visible}"
      "@keyframes in{from{opacity:0}to{opacity:1}}nav{animation:in 0.1s forwards}"
      "#f:focus-within ul{display:block}</style>"
      "<nav style='height:60px'>Menu<ul><li><a href='#l'>Laptops</a></li></ul></nav>"
      "<div id=f tabindex=-1>Search<ul><li><a href='#s'>Suggestion</a></li></ul></div>"
      "<button id=b style='margin-left:500px'>B</button><button id=late>Late</button>"
      "<script>late.addEventListener('transitionend',()=>window.faded=true)</script>");
  auto first = engine_->snapshot(tab);
  ASSERT_TRUE(first.ok()) << first.error().display();
  ASSERT_EQ(first->meta.total, 1u);
  const double button_x = first->interactive[0].rect.x;

  ASSERT_TRUE(engine_
                  ->dispatch_input(tab, InputEvent::Mouse{MouseAction::Move, 10, 10,
                                                          MouseButton::None, {}, 0})
                  .ok());
  ASSERT_TRUE(wait_for(tab, "getComputedStyle(document.querySelector('ul')).display==='block'"));
  auto hovered = engine_->snapshot(tab);
  ASSERT_TRUE(hovered.ok()) << hovered.error().display();
  ASSERT_EQ(hovered->meta.total, 2u) << "the menu opened under the mouse is not listed";
  EXPECT_EQ(hovered->interactive[0].text, "Laptops");

  eval(tab, "window.scrollTo(100,0);1");
  ASSERT_TRUE(wait_for(tab, "window.scrollX===100"));
  auto scrolled = engine_->snapshot(tab);
  ASSERT_TRUE(scrolled.ok()) << scrolled.error().display();
  ASSERT_EQ(scrolled->meta.total, 2u);
  EXPECT_DOUBLE_EQ(scrolled->interactive[1].rect.x, button_x - 100);

  eval(tab, "late.className='shown';1");
  auto fading = engine_->snapshot(tab);
  ASSERT_TRUE(fading.ok()) << fading.error().display();
  EXPECT_EQ(fading->meta.total, 2u) << "the snapshot was not taken while the button faded in";
  ASSERT_TRUE(wait_for(tab, "window.faded===true"));
  auto faded = engine_->snapshot(tab);
  ASSERT_TRUE(faded.ok()) << faded.error().display();
  EXPECT_EQ(faded->meta.total, 3u) << "the cache of the snapshot taken mid-transition was answered";

  eval(tab, "f.focus();1");
  ASSERT_TRUE(wait_for(tab, "document.activeElement===f"));
  auto focused = engine_->snapshot(tab);
  ASSERT_TRUE(focused.ok()) << focused.error().display();
  ASSERT_EQ(focused->meta.total, 4u) << "the panel the focus opened is not listed";
  EXPECT_EQ(focused->interactive[1].text, "Suggestion");
  // The menu's animation ended long ago and holds its end state: nothing
  // runs, so the cache serves again.
  auto again = engine_->snapshot(tab);
  ASSERT_TRUE(again.ok()) << again.error().display();
  EXPECT_EQ(again->timestamp_ms, focused->timestamp_ms) << "a finished animation ended the cache";
}

// The page keeps the extraction between snapshots; every new document must
// get it again, and the page cannot put something else in its place.
TEST_F(CdpSnapshot, EachNewDocumentIsExtractedAfreshAndThePageCannotSwapTheExtraction) {
  const std::string path = "/again.html";
  server_.put(path, "<button>one</button>");
  auto tab = engine_->new_tab(server_.url(path), TabOptions{});
  ASSERT_TRUE(tab.ok()) << tab.error().display();
  ASSERT_TRUE(wait_for(*tab, "document.readyState==='complete'"));
  auto first = engine_->snapshot(*tab);
  ASSERT_TRUE(first.ok()) << first.error().display();
  ASSERT_EQ(ids_of(first->interactive), "a");

  eval(*tab,
       "try{window.__zqExtractV5=function(){return 'forged'};}catch(e){}"
       "document.body.appendChild(document.createElement('button')).textContent='two';1");
  auto swapped = engine_->snapshot(*tab);
  ASSERT_TRUE(swapped.ok()) << swapped.error().display();
  EXPECT_EQ(ids_of(swapped->interactive), "ab");

  // The same address, a new document.
  server_.put(path, "<button>x</button><button>y</button><button>z</button>");
  ASSERT_TRUE(engine_->navigate(*tab, server_.url(path)).ok());
  ASSERT_TRUE(wait_for(
      *tab, "document.readyState==='complete'&&document.querySelectorAll('button').length===3"));
  auto reloaded = engine_->snapshot(*tab);
  ASSERT_TRUE(reloaded.ok()) << reloaded.error().display();
  ASSERT_EQ(ids_of(reloaded->interactive), "abc");
  EXPECT_EQ(reloaded->interactive[2].text, "z");
}

// The page reacts to the letters with a change of its own, a moment after
// the extraction; that change must reach the next snapshot.
TEST_F(CdpSnapshot, AChangeRightAfterTheExtractionIsNotLost) {
  const TabId tab = open(
      "<button>A</button><script>"
      "let added=false;new MutationObserver(()=>{if(added)return;added=true;"
      "setTimeout(()=>{document.body.appendChild(document.createElement('button')).textContent='"
      "late';},0);})"
      ".observe(document.body,{attributes:true,subtree:true,attributeFilter:['data-zq']});</"
      "script>");
  auto first = engine_->snapshot(tab);
  ASSERT_TRUE(first.ok()) << first.error().display();
  ASSERT_TRUE(wait_for(tab, "document.querySelectorAll('button').length===2"));
  std::this_thread::sleep_for(20ms);
  auto second = engine_->snapshot(tab);
  ASSERT_TRUE(second.ok());
  ASSERT_EQ(second->interactive.size(), 2u);
  EXPECT_EQ(second->interactive[1].text, "late");
}

// An engine that attaches to a running browser finds its pages loaded, so its
// change observer arrives after their root element. A page that then writes
// itself anew (document.open puts a new root in place) has changed all the
// same.
TEST_F(CdpSnapshot, APageLoadedBeforeTheEngineAttachedShowsItsLaterChanges) {
  const std::string browser = engine_->devtools_endpoint().value_or("");
  auto raw = CdpClient::connect(browser, 5000);
  ASSERT_TRUE(raw.ok()) << raw.error().display();
  server_.put("/before.html", "<title>loaded</title><button>old</button>");
  auto created =
      (*raw)->call(std::nullopt, "Target.createTarget", Json{{"url", server_.url("/before.html")}});
  ASSERT_TRUE(created.ok()) << created.error().display();
  const std::string target = (*created)["result"].value("targetId", "");
  // Loaded before any engine holds it, as seen through a session of the
  // test's own that installs nothing in the page.
  auto session = (*raw)->call(std::nullopt, "Target.attachToTarget",
                              Json{{"targetId", target}, {"flatten", true}});
  ASSERT_TRUE(session.ok()) << session.error().display();
  const std::string session_id = (*session)["result"].value("sessionId", "");
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  bool loaded = false;
  while (!loaded && std::chrono::steady_clock::now() < deadline) {
    auto state = (*raw)->call(
        session_id, "Runtime.evaluate",
        Json{{"expression", "document.readyState==='complete'&&document.title==='loaded'"},
             {"returnByValue", true}});
    loaded = state.ok() && (*state)["result"]["result"].value("value", false) == true;
    if (!loaded) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(loaded);

  Config config;
  config.cdp_target_id = target;
  auto attached = CdpEngine::connect(browser, config, 5000);
  ASSERT_TRUE(attached.ok()) << attached.error().display();
  CdpEngine& other = **attached;
  const std::optional<TabId> tab = other.active_tab();
  ASSERT_TRUE(tab);
  // A busy machine may make an extraction outlast its time-out, which answers
  // the earlier elements marked stale; only a fresh answer tells.
  const auto fresh = [&] {
    auto snap = other.snapshot(*tab);
    for (int i = 0; i < 20 && snap.ok() && snap->meta.stale; ++i) snap = other.snapshot(*tab);
    return snap;
  };
  auto first = fresh();
  ASSERT_TRUE(first.ok()) << first.error().display();
  ASSERT_FALSE(first->meta.stale);
  ASSERT_EQ(ids_of(first->interactive), "a");
  EXPECT_EQ(first->interactive[0].text, "old");

  auto written =
      other.evaluate(*tab,
                     "document.open();document.write('<button>new</button><button>two</button>');"
                     "document.close();1");
  ASSERT_TRUE(written.ok()) << written.error().display();
  auto second = fresh();
  ASSERT_TRUE(second.ok()) << second.error().display();
  ASSERT_FALSE(second->meta.stale);
  ASSERT_EQ(ids_of(second->interactive), "ab");
  EXPECT_EQ(second->interactive[0].text, "new");

  attached->reset();
  (void)(*raw)->call(std::nullopt, "Target.closeTarget", Json{{"targetId", target}});
}

// A page from a local file is a document in which the observer registered
// for new documents does not run: the first extraction must leave it watched,
// or every later snapshot repeats the first one.
TEST_F(CdpSnapshot, ALocalFilePageShowsItsChanges) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("quillet-snapshot-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "local.html";
  std::ofstream(file) << "<button>A</button>";
  auto tab = engine_->new_tab("file://" + file.string(), TabOptions{});
  ASSERT_TRUE(tab.ok()) << tab.error().display();
  ASSERT_TRUE(wait_for(*tab, "document.readyState==='complete'&&location.protocol==='file:'"));
  auto first = engine_->snapshot(*tab);
  ASSERT_TRUE(first.ok()) << first.error().display();
  EXPECT_EQ(ids_of(first->interactive), "a");

  eval(*tab, "document.body.appendChild(document.createElement('button')).textContent='B';1");
  auto changed = engine_->snapshot(*tab);
  ASSERT_TRUE(changed.ok()) << changed.error().display();
  EXPECT_FALSE(changed->meta.stale);
  EXPECT_EQ(ids_of(changed->interactive), "ab");
  // Unchanged since: the cache serves it again.
  auto again = engine_->snapshot(*tab);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->timestamp_ms, changed->timestamp_ms);

  (void)engine_->close_tab(*tab);
  std::filesystem::remove_all(dir);
}

// A document that holds the extraction function but has lost its watch (a
// window that outlived the document it watched looks the same to the
// engine) must get the observer again: its changes show, and once it is
// watched the cache serves it.
TEST_F(CdpSnapshot, ADocumentNoLongerWatchedIsWatchedAgain) {
  const TabId tab = open("<button>A</button>");
  auto first = engine_->snapshot(tab);
  ASSERT_TRUE(first.ok()) << first.error().display();
  ASSERT_EQ(ids_of(first->interactive), "a");

  eval(tab, "window.__zqObserved=null;1");
  std::this_thread::sleep_for(20ms);
  auto unchanged = engine_->snapshot(tab);
  ASSERT_TRUE(unchanged.ok()) << unchanged.error().display();
  EXPECT_FALSE(unchanged->meta.stale);
  EXPECT_NE(unchanged->timestamp_ms, first->timestamp_ms)
      << "an unwatched document was served from the cache";
  EXPECT_EQ(eval(tab, "window.__zqObserved===document"), true);

  eval(tab, "document.body.appendChild(document.createElement('button')).textContent='B';1");
  auto changed = engine_->snapshot(tab);
  ASSERT_TRUE(changed.ok()) << changed.error().display();
  EXPECT_EQ(ids_of(changed->interactive), "ab");
  std::this_thread::sleep_for(20ms);
  auto again = engine_->snapshot(tab);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->timestamp_ms, changed->timestamp_ms);
}

TEST_F(CdpSnapshot, TextsCutInsideASurrogatePairOrHoldingLoneSurrogatesStillParse) {
  // 199 letters and an emoji: a cut at 200 units would split the pair.
  const TabId tab = open(
      "<meta charset=utf-8><button id=long></button><input id=odd><script>"
      "document.getElementById('long').textContent='a'.repeat(199)+'\\u{1F600}';"
      "document.getElementById('odd').setAttribute('placeholder','x\\uD800y');</script>");
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok()) << snap.error().display();
  ASSERT_EQ(snap->interactive.size(), 2u);
  EXPECT_EQ(snap->interactive[0].text, std::string(199, 'a'));
  EXPECT_EQ(snap->interactive[1].attrs.at("placeholder"), "x\xEF\xBF\xBDy");
}

// Right after a click the page is often still on its way to its next state:
// a backdrop fades in, and only once it has does the dialog show. The
// snapshot waits for the transitions running then, and those their ends
// start, but not for one that outlasts its short wait, nor for an endless
// animation.
TEST_F(CdpSnapshot, TransitionsUnderWayEndBeforeTheSnapshotUnlessTheyRunLong) {
  const TabId tab = open_in_front(
      "<style>#back{opacity:0;transition:opacity 100ms}#back.in{opacity:1}"
      "#box{display:none;transform:translateY(-40px);transition:transform 100ms}"
      "#box.in{transform:none}@keyframes spin{to{transform:rotate(360deg)}}"
      "#spin{width:10px;height:10px;animation:spin 1s linear infinite}"
      "#slow{opacity:0;transition:opacity 3s}#slow.in{opacity:1}</style>"
      "<div id=spin></div><div id=back>backdrop</div>"
      "<div id=box><button>Inside</button></div><div id=slow>slow</div><script>"
      "back.addEventListener('transitionend',()=>{box.style.display='block';"
      "box.offsetHeight;box.classList.add('in')});"
      "slow.addEventListener('transitionend',()=>window.slowDone=true);</script>");
  auto before = engine_->snapshot(tab);
  ASSERT_TRUE(before.ok()) << before.error().display();
  EXPECT_EQ(before->meta.total, 0u);

  eval(tab, "back.classList.add('in');1");
  auto shown = engine_->snapshot(tab);
  ASSERT_TRUE(shown.ok()) << shown.error().display();
  ASSERT_EQ(shown->meta.total, 1u) << "the dialog shown after the backdrop is not listed";
  EXPECT_EQ(shown->interactive[0].text, "Inside");
  EXPECT_EQ(eval(tab, "getComputedStyle(box).transform"), "none")
      << "the snapshot did not wait for the dialog's own transition";

  eval(tab, "slow.classList.add('in');document.body.appendChild(document.createElement('a'));1");
  auto slow = engine_->snapshot(tab);
  ASSERT_TRUE(slow.ok()) << slow.error().display();
  EXPECT_EQ(eval(tab, "window.slowDone===undefined"), true) << "the snapshot waited 3 s";
}

// A box the page draws (a button with role checkbox or switch) shows its
// state through aria-checked, as the checkbox tool reads it; a native box
// through its own state.
TEST_F(CdpSnapshot, BoxesThePageDrawsShowTheStateTheyTell) {
  const TabId tab =
      open("<input type=checkbox checked aria-checked=false>"
           "<button role=checkbox aria-checked=true>A</button>"
           "<button role=switch aria-checked=false>B</button>"
           "<span role=checkbox tabindex=0 aria-checked=mixed>C</span>"
           "<button role=checkbox>D</button><button>E</button>");
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok()) << snap.error().display();
  std::vector<std::optional<bool>> states;
  for (const auto& el : snap->interactive) states.push_back(el.checked);
  EXPECT_EQ(states, (std::vector<std::optional<bool>>{true, true, false, true, std::nullopt,
                                                     std::nullopt}));
}

// A range the page draws (a rating, a component's slider) has no value
// property: its value is the one it tells, in words where it gives them.
TEST_F(CdpSnapshot, RangesThePageDrawsShowTheValueTheyTell) {
  const TabId tab = open(
      "<div role=slider tabindex=0 aria-valuenow=3 aria-valuemax=5>Rating</div>"
      "<div role=SpinButton tabindex=0 aria-valuenow=7 aria-valuetext='7 nights'>Stay</div>"
      "<div role=slider tabindex=0>No value</div>"
      "<div role=button tabindex=0 aria-valuenow=4>Not a range</div>"
      "<input type=range value=6>");
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok()) << snap.error().display();
  std::vector<std::optional<std::string>> values;
  for (const auto& el : snap->interactive) values.push_back(el.value);
  EXPECT_EQ(values, (std::vector<std::optional<std::string>>{"3", "7 nights", std::nullopt,
                                                             std::nullopt, "6"}));
  // A key that moves it is seen by the next snapshot.
  ASSERT_EQ(eval(tab,
                 "document.querySelector('[role=slider]').setAttribute('aria-valuenow','4'),"
                 "true"),
            true);
  snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok()) << snap.error().display();
  EXPECT_EQ(snap->interactive[0].value, "4");
}

// An element that shows no text is listed with its value, but a list item's
// value is its number in the list, which it does not show: the empty "none"
// option of a drawn list read as "0".
TEST_F(CdpSnapshot, AnEmptyListItemIsNotListedWithItsNumber) {
  const TabId tab = open(
      "<ul role=listbox><li role=option tabindex=0 style='height:20px'></li>"
      "<li role=option tabindex=0>Pear</li></ul><progress value=0.5 tabindex=0></progress>");
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok()) << snap.error().display();
  std::vector<std::string> texts;
  for (const auto& el : snap->interactive) texts.push_back(el.text.value_or("(none)"));
  EXPECT_EQ(texts, (std::vector<std::string>{"Pear", "", "Pear", "0.5"}));
}

// An element that shows no text is listed with the name a reader gets for
// it: a map marker or an image button by its alt, a logo link by the alt of
// the image it draws, an icon button by its tooltip, an empty field or a
// box by its label; the agent would otherwise be shown entries it cannot
// tell apart. An aria-label names an element in a field of its own, and a
// field's text stays what is typed into it. A box's value is what its form
// sends, never what it shows. An action on such a letter finds it as it was
// listed.
TEST_F(CdpSnapshot, ElementsShowingNoTextAreListedByTheirAltOrTitle) {
  const auto img = [](const std::string& attributes) {
    return "<img src='data:image/gif;base64,R0lGODlhAQABAAAAACH5BAEKAAEALAAAAAABAAEAAAICTAEAOw==' "
           "width=16 height=16 " +
           attributes + ">";
  };
  const std::string icon = "<svg width=10 height=10><rect width=10 height=10 /></svg>";
  const std::string drawn = "style='display:inline-block;width:12px;height:12px'";
  struct Case {
    std::string html;
    std::vector<std::string> texts;  // of the entries it lists, in order
  };
  const Case cases[] = {
      {"<a href='#home'>" + img("alt='Home page'") + "</a>", {"Home page"}},
      {img("role=button tabindex=0 alt='North store'"), {"North store"}},
      {img("role=button tabindex=0 alt='' title='Central store'"), {"Central store"}},
      {"<button title=' Delete row ' onclick='window.deleted=true'>" + icon + "</button>",
       {"Delete row"}},
      {"<input type=image alt=Search title=Go>", {"Search"}},
      {"<input type=submit value='' title=Send>", {"Send"}},
      // The dark-mode logo the page does not draw names nothing.
      {"<a href='#logo'>" + img("alt=Dark style='display:none'") + img("alt=Light") + "</a>",
       {"Light"}},
      {"<a href='#pager'>" + img("alt=Previous") + img("alt=Next") + "</a>", {"Previous Next"}},
      {"<button title='Save the draft'>Save</button>", {"Save"}},
      {"<button aria-label=Close title='Close the dialog'>" + icon + "</button>", {""}},
      {"<input title='Your email'>", {""}},
      {"<div role=button tabindex=0 style='height:20px' title='" + std::string(250, 't') +
           "'></div>",
       {std::string(200, 't')}},
      // A drawn select showing a zero-width space, labelled by its label and
      // its own text.
      {"<span id=age-label>Age</span><div id=age role=combobox tabindex=0 "
       "aria-labelledby='age-label age'>&#8203;</div>",
       {"Age"}},
      // A floating label that lets presses through is not listed itself.
      {"<label for=mail style='pointer-events:none'>Email</label><input id=mail>", {"Email"}},
      {"<label for=who>Name</label><input id=who value=Ada>", {"Name", "Ada"}},
      {"<input aria-labelledby='q-a q-b'><span id=q-a>Search</span> <span id=q-b>terms</span>",
       {"Search terms"}},
      {"<input aria-label=Query aria-labelledby=q-a>", {""}},
      // A native box's value ("on") is not what it shows.
      {"<label>Subscribe <input type=checkbox></label>", {"Subscribe", "Subscribe"}},
      {"<button role=checkbox id=news value=on aria-checked=false " + drawn +
           "></button><label for=news>Email me</label>",
       {"Email me", "Email me"}},
      {"<button role=radio id=pro value=pro aria-checked=false " + drawn +
           "></button><label for=pro>Pro plan</label>",
       {"Pro plan", "Pro plan"}},
      {"<button role=switch value=on aria-checked=true " + drawn + "></button>", {""}},
      // A select's value button, named by its label and the choice its
      // aria-labelledby names, or by its label while nothing is chosen.
      {"<span id=plan-label>Plan</span><div role=button tabindex=0 aria-haspopup=listbox "
       "aria-labelledby='plan-label plan-value'><span id=plan-value>Pro</span></div>",
       {"Plan Pro"}},
      {"<span id=size-label>Size</span><button aria-haspopup=listbox "
       "aria-labelledby=size-label " +
           drawn + "></button>",
       {"Size"}},
      // Its label says nothing of the choice it shows: both are kept.
      {"<span id=tier-label>Professional plan</span><button aria-haspopup=listbox "
       "aria-labelledby=tier-label>Pro</button>",
       {"Professional plan Pro"}},
      // A rating's star: the label standing for a clipped radio that only
      // its aria-label names.
      {"<label for=star " + drawn +
           "></label><input type=radio id=star aria-label=3 style='position:absolute;width:1px;"
           "height:1px;overflow:hidden;clip:rect(0,0,0,0)'>",
       {"3"}},
  };
  // The table is shown in two pages, each within the window the snapshot
  // lists (what lies below it is left out).
  const std::size_t half = std::size(cases) / 2;
  std::map<std::string, std::string> values;
  for (const auto& [from, to] :
       {std::pair{std::size_t{0}, half}, std::pair{half, std::size(cases)}}) {
    std::string html;
    std::vector<std::string> expected;
    for (std::size_t i = from; i < to; i++) {
      html += "<div>" + cases[i].html + "</div>";
      expected.insert(expected.end(), cases[i].texts.begin(), cases[i].texts.end());
    }
    const TabId tab = open(html);
    auto snap = engine_->snapshot(tab);
    ASSERT_TRUE(snap.ok()) << snap.error().display();
    ASSERT_FALSE(snap->meta.truncated);
    std::vector<std::string> texts;
    for (const auto& el : snap->interactive) texts.push_back(el.text.value_or("(none)"));
    EXPECT_EQ(texts, expected);
    for (const auto& el : snap->interactive) {
      if (el.tag == "input" && el.text && el.value) values[*el.text] = *el.value;
    }
    if (from == 0) {
      ASSERT_TRUE(engine_->click(tab, letter("d")).ok());
      EXPECT_EQ(eval(tab, "window.deleted===true"), true);
    }
  }
  // The name is no value: a field named by its label still reads as empty.
  EXPECT_EQ(values["Email"], "");
  EXPECT_EQ(values["Search terms"], "");
  EXPECT_EQ(values["Ada"], "Ada");
}

// A suggestion menu drawn as a focusable list whose rows take clicks but no
// focus (a tab index of -1, a pointer cursor): each row gets a letter of its
// own, and a click on one picks that row, not whichever sits at the list's
// middle. A skip link's target, a row with no lettered container and one
// whose pointer is its lettered link's or card's stay unlettered.
TEST_F(CdpSnapshot, ClickableRowsOfAFocusableListGetLettersOfTheirOwn) {
  const TabId tab = open(
      "<style>.item{cursor:pointer}</style><input id=city value=Ber>"
      "<ul id=menu tabindex=0><li class=item><div tabindex=-1>Berlin</div></li>"
      "<li class=item><div tabindex=-1>Bern</div></li>"
      "<li class=item><div tabindex=-1>Bergen</div></li></ul>"
      "<h2 tabindex=-1>Results</h2><main tabindex=-1 class=item>Loose</main>"
      "<a href='#x'><span tabindex=-1>Linked</span></a>"
      "<div tabindex=0 style='cursor:pointer'><span tabindex=-1>Card</span></div><script>"
      "menu.addEventListener('click',e=>{var li=e.target.closest('li');"
      "if(li)city.value=li.textContent})</script>");
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok()) << snap.error().display();
  std::vector<std::string> texts;
  for (const auto& el : snap->interactive) texts.push_back(el.text.value_or("(none)"));
  EXPECT_EQ(texts, (std::vector<std::string>{"Ber", "Berlin\nBern\nBergen", "Berlin", "Bern",
                                             "Bergen", "Linked", "Card"}));
  ASSERT_TRUE(engine_->click(tab, letter("d")).ok());
  EXPECT_EQ(eval(tab, "city.value"), "Bern");
}

// An element a user can only press and move gets a letter, so that drag
// reaches it: a native draggable item, a sortable list's item its library
// marked for dragging (a class, an inline touch-action it wrote) and showed
// as movable by its cursor, a dashboard's tile and its resize handle. A
// move cursor, a library's class or a touch-action alone marks nothing, nor
// does a part of an item that shows the item's cursor.
TEST_F(CdpSnapshot, ElementsMovedByThePointerGetLetters) {
  const TabId tab = open(
      "<style>.box{cursor:move}.drop-zone{height:20px}.handle{position:absolute;right:0;"
      "bottom:0;width:10px;height:10px;cursor:se-resize}</style>"
      "<div draggable=true>Native</div><img draggable=false alt=Still width=10 height=10>"
      "<div class=box style='touch-action:none;user-select:none;-webkit-user-drag:none'>Item</div>"
      "<div class='tile react-draggable' style='position:relative;height:40px;cursor:move'>Tile"
      "<span class='react-resizable-handle handle'></span></div>"
      "<div class=drag-picker style='cursor:url(grip.png) 2 2, grab'>Grip</div>"
      "<div class=box>Plain move</div><div class=drop-zone>Drop here</div>"
      "<div style='touch-action:none'>Panless</div>"
      "<div class=box style='touch-action:none'><span class=drag-label>Inside</span></div>");
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok()) << snap.error().display();
  std::vector<std::string> listed;
  for (const auto& el : snap->interactive) listed.push_back(el.tag + " " + el.text.value_or(""));
  EXPECT_EQ(listed, (std::vector<std::string>{"div Native", "div Item", "div Tile", "span ",
                                              "div Grip", "div Inside"}));
}

// A date picker's grid: a cell that holds nothing but its day's button is
// that button (one letter per day, not two), down through a wrapper and
// past blank space. A cell with words of its own beside its button, with
// two buttons, with a tab index of its own or with no button at all keeps
// its letter; so does one whose button is hidden. A row whose one cell
// reads the same is that cell, and so on down to the link in it.
TEST_F(CdpSnapshot, ACellHoldingOnlyItsButtonIsListedAsTheButton) {
  const TabId tab = open(
      "<table id=month><tr><td role=gridcell></td><td role=gridcell><button>1</button></td>"
      "<td role=gridcell> <button>2</button> </td>"
      "<td role=gridcell><span><button>3</button></span></td>"
      "<td role=gridcell>Today <button>4</button></td>"
      "<td role=gridcell><button>5</button> <button>x</button></td>"
      "<td role=gridcell tabindex=0><button>6</button></td>"
      "<td role=gridcell><span><button style='display:none'>7</button></span></td>"
      "</tr></table>"
      "<div role=row><div role=gridcell><a href='#9'>9</a></div></div><script>"
      "month.addEventListener('click',e=>{window.picked=e.target.textContent})</script>");
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok()) << snap.error().display();
  std::vector<std::string> listed;
  for (const auto& el : snap->interactive) listed.push_back(el.tag + " " + el.text.value_or(""));
  EXPECT_EQ(listed, (std::vector<std::string>{"td ", "button 1", "button 2", "button 3",
                                              "td Today 4", "button 4", "td 5 x", "button 5",
                                              "button x", "td 6", "button 6", "td 7", "a 9"}));
  ASSERT_TRUE(engine_->click(tab, letter("d")).ok());
  EXPECT_EQ(eval(tab, "window.picked"), "3");
}

// What a click begins, a page may show only a frame or two later (a menu
// library sets the menu's display in an animation frame and starts its
// transition in the next): the snapshot right after the click lists it.
TEST_F(CdpSnapshot, SnapshotRightAfterInputListsWhatTheNextFramesShow) {
  const TabId tab = open_in_front(
      "<button onclick=\"requestAnimationFrame(()=>one.hidden=false);"
      "requestAnimationFrame(()=>requestAnimationFrame(()=>two.hidden=false))\">Open</button>"
      "<a id=one href=#a hidden>One</a><a id=two href=#b hidden>Two</a>");
  ASSERT_TRUE(engine_->snapshot(tab).ok());
  ASSERT_TRUE(engine_->click(tab, letter("a")).ok());
  auto after = engine_->snapshot(tab);
  ASSERT_TRUE(after.ok()) << after.error().display();
  std::vector<std::string> texts;
  for (const auto& el : after->interactive) texts.push_back(el.text.value_or(""));
  EXPECT_EQ(texts, (std::vector<std::string>{"Open", "One", "Two"}));
}

// A link to a place on a page that asks for smooth scrolling glides there
// over many frames: the snapshot after the click shows the page where it
// came to rest.
TEST_F(CdpSnapshot, SnapshotAfterAClickWaitsForTheGlideItStarted) {
  // On a page whose body does not scroll (a panel open over it) the browser
  // starts the glide some frames after the press, later than two frames.
  for (const char* body : {"", "overflow:hidden"}) {
    SCOPED_TRACE(body);
    const TabId tab = open_in_front(
        std::string("<style>html{scroll-behavior:smooth}body{margin:0;height:6000px;") + body +
        "}</style><a href='#far'>Go down</a>"
        "<h2 id=far style='position:absolute;top:1500px;margin:0'>Far</h2>");
    ASSERT_TRUE(engine_->snapshot(tab).ok());
    ASSERT_TRUE(engine_->click(tab, letter("a")).ok());
    auto after = engine_->snapshot(tab);
    ASSERT_TRUE(after.ok()) << after.error().display();
    EXPECT_EQ(after->meta.scroll_y, 1500u);
    EXPECT_TRUE(engine_->close_tab(tab).ok());
  }
}

// A page may replace the browser's frame call with its own, even one that
// throws: the snapshot after input then reads the page at once, and a click
// still looks twice before it presses.
TEST_F(CdpSnapshot, APageThatRefusesFrameCallsIsStillReadAndClicked) {
  const TabId tab = open(
      "<script>window.requestAnimationFrame=function(){throw new Error('no frames')};</script>"
      "<button style='position:absolute;left:0;top:0;width:80px;height:30px' "
      "onmouseup=\"document.body.insertAdjacentHTML('beforeend','<a href=#n>New</a>')\">Add"
      "</button>");
  ASSERT_TRUE(engine_->snapshot(tab).ok());
  for (auto kind : {MouseAction::Down, MouseAction::Up}) {
    ASSERT_TRUE(
        engine_->dispatch_input(tab, InputEvent::Mouse{kind, 20, 10, MouseButton::Left, {}, 1})
            .ok());
  }
  auto after = engine_->snapshot(tab);
  ASSERT_TRUE(after.ok()) << after.error().display();
  EXPECT_FALSE(after->meta.stale);
  ASSERT_EQ(after->interactive.size(), 2u);
  EXPECT_EQ(after->interactive[1].text, "New");
  // A click by letter looks twice, a frame's time apart.
  ASSERT_TRUE(engine_->click(tab, letter("a")).ok());
  EXPECT_EQ(eval(tab, "document.querySelectorAll('a').length"), 2);
}

// Old libraries give the built-in prototypes a toJSON of their own (arrays
// written as texts): the snapshot is written as if they had none, and the
// page keeps them.
TEST_F(CdpSnapshot, APagesToJsonOnBuiltInPrototypesLeavesTheSnapshotAlone) {
  const TabId tab = open(
      "<button>Go</button><input placeholder=Name><script>"
      "Array.prototype.toJSON=function(){return 'a list'};"
      "Object.defineProperty(Object.prototype,'toJSON',{value:function(){return 1},"
      "configurable:true,writable:true});"
      "String.prototype.toJSON=function(){return 'a text'};</script>");
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok()) << snap.error().display();
  ASSERT_EQ(snap->interactive.size(), 2u);
  EXPECT_EQ(snap->interactive[0].text, "Go");
  EXPECT_EQ(snap->interactive[1].attrs.at("placeholder"), "Name");
  EXPECT_EQ(eval(tab,
                 "JSON.stringify([1])+JSON.stringify({a:1})+"
                 "String.prototype.toJSON.call('x')"),
            "\"a list\"1a text");
}

TEST_F(CdpSnapshot, BusyPageAnswersTheEarlierElementsMarkedStale) {
  const TabId tab = open("<button>A</button>");
  auto first = engine_->snapshot(tab);
  ASSERT_TRUE(first.ok());
  eval(tab,
       "document.body.appendChild(document.createElement('button'));"
       "setTimeout(()=>{const t=Date.now()+2500;while(Date.now()<t){}},0);1");
  auto busy = engine_->snapshot(tab);
  ASSERT_TRUE(busy.ok()) << busy.error().display();
  EXPECT_TRUE(busy->meta.stale);
  EXPECT_EQ(ids_of(busy->interactive), "a");
  // Nothing stale is cached: once the page answers, the change shows.
  ASSERT_TRUE(wait_for(tab, "true", 5000ms));
  // The extraction given up ran once the page was free, and may have given
  // the letters to other elements than the caller was shown: a letter is
  // refused until the page is read again.
  auto doubted = engine_->click(tab, letter("a"));
  ASSERT_FALSE(doubted.ok());
  EXPECT_EQ(doubted.error().kind, ErrorKind::Dom);
  EXPECT_EQ(doubted.error().message,
            "element 'a' not found: the page was busy when the last snapshot read it, and may "
            "have named its elements anew since; take a snapshot first");
  auto after = engine_->snapshot(tab);
  ASSERT_TRUE(after.ok());
  EXPECT_FALSE(after->meta.stale);
  EXPECT_EQ(ids_of(after->interactive), "ab");
  EXPECT_TRUE(engine_->click(tab, letter("a")).ok());
}

// A page that is busy right after it loads (an app hydrating) answers none
// of the elements of the page the tab has left: their letters name the new
// page's elements once the extraction given up has run there.
TEST_F(CdpSnapshot, BusyPageAfterANavigationAnswersNoneOfTheLeftPagesElements) {
  const TabId tab = open("<button>Help</button><input placeholder=Name>");
  auto first = engine_->snapshot(tab);
  ASSERT_TRUE(first.ok());
  ASSERT_EQ(ids_of(first->interactive), "ab");
  server_.put("/busy.html",
              "<title>Busy app</title><button onclick='window.bought=1'>Buy now</button><script>"
              "const t=Date.now()+3000;while(Date.now()<t){}</script>");
  (void)engine_->navigate(tab, server_.url("/busy.html"));
  auto busy = engine_->snapshot(tab);
  ASSERT_TRUE(busy.ok()) << busy.error().display();
  EXPECT_TRUE(busy->meta.stale);
  EXPECT_EQ(ids_of(busy->interactive), "");
  EXPECT_EQ(busy->meta.total, 0u);
  ASSERT_TRUE(wait_for(tab, "document.readyState==='complete'", 10000ms));
  EXPECT_FALSE(engine_->click(tab, letter("a")).ok());
  EXPECT_EQ(eval(tab, "window.bought === undefined"), true);
}

TEST_F(CdpSnapshot, UnknownTabIsReported) {
  auto snap = engine_->snapshot(999);
  ASSERT_FALSE(snap.ok());
  EXPECT_EQ(snap.error().kind, ErrorKind::TabNotFound);
  EXPECT_EQ(snap.error().message, "tab TabId(999) not found");
}

}  // namespace
}  // namespace quillet::testing
