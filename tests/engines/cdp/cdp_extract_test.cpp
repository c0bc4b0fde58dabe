// The snapshot extraction (src/engines/cdp/extract.js) against the walk it
// replaced (extract_reference.js): on pages of every kind the walk meets, both
// must answer the same JSON text, byte for byte, and leave the same letters
// on the page. Each page also states how many visible interactive elements it
// holds, so that a page that failed to build cannot pass as two equal empty
// answers.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/page_script.h"
#include "engines/cdp/page_fixture.h"
#include "json/json.h"
#include "page_scripts.h"

namespace quillet::testing {
namespace {

// The whole file is copied through the stream buffer. If it cannot be opened, the insertion puts
// nothing into the stream and the result is an empty string, with no error raised here; the marker
// check at the start of compare() turns that into a test failure.
std::string reference_extraction() {
  std::ifstream in(std::string(QUILLET_CDP_TEST_DIR) + "/extract_reference.js");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Called with 'seed', clears every letter in reach of the extraction (the
// document, its open shadow roots and same-origin frames) and puts stale ones
// on every third element; called with 'read', lists every element's letter in
// that same order.
constexpr const char* kLetters = R"js((function (mode) {
  var out = [];
  var i = 0;
  function visit(root) {
    var all = root.querySelectorAll('*');
    for (var k = 0; k < all.length; k++, i++) {
      var el = all[k];
      if (mode === 'read') out.push(String(el.getAttribute('data-zq')));
      else if (i % 3 === 0) el.setAttribute('data-zq', String.fromCharCode(97 + i % 26));
      else el.removeAttribute('data-zq');
      if (el.shadowRoot) visit(el.shadowRoot);
      var doc = null;
      try { doc = el.tagName === 'IFRAME' ? el.contentDocument : null; } catch (e) {}
      if (doc) visit(doc);
    }
  }
  visit(document);
  return mode === 'read' ? out.join(',') : i;
}))js";

// True once every same-origin frame, in the document and its open shadow
// roots, down to frames in frames, has loaded a body with something in it.
constexpr const char* kFramesLoaded = R"js((function () {
  function loaded(doc) {
    if (doc.readyState !== 'complete' || !doc.body || !doc.body.firstElementChild) return false;
    var all = doc.querySelectorAll('*');
    for (var k = 0; k < all.length; k++) {
      var roots = [all[k]];
      if (all[k].shadowRoot) roots.push.apply(roots, all[k].shadowRoot.querySelectorAll('iframe'));
      for (var j = 0; j < roots.length; j++) {
        if (roots[j].tagName !== 'IFRAME') continue;
        var inner = null;
        try { inner = roots[j].contentDocument; } catch (e) {}
        if (inner && !loaded(inner)) return false;
      }
    }
    return true;
  }
  return loaded(document);
})())js";

// One case for compare(). The pages are built by positional initialisation, so the order of these
// fields is part of how the tables below read: name, markup, count, then the optional script. A
// field added in the middle would shift the values in each entry.
struct Page {
  // Shown by SCOPED_TRACE with each failure, which is how a failing page is told apart from the
  // others run by the same test.
  std::string name;
  std::string html;
  // Counted by hand from the markup, or added up while the markup is generated, and checked
  // against meta.total of the reference answer. Changing a page's markup means counting again.
  // Each total here is above zero, so an answer without the field, which reads as 0, fails.
  std::uint64_t total;      // visible interactive elements over all documents walked
  // Both the action and its own condition: the value of its last expression is what wait_for()
  // waits on. The scrolled page scrolls to 1234.5 and then tests scrollY>1234. Scrolling to the
  // same place again changes nothing, so evaluating it more than once does no harm; a new script
  // here should keep that property.
  std::string before = "";  // run once the page has loaded, before both extractions
};

// Ties the two scripts to one page. Opening tabs, evaluating scripts, waiting and the first page
// server come from PageTest; this class adds the reference script and a second server. Tests only
// have to register the framed documents and hand over a Page, since compare() does the opening,
// seeding, running, checking and closing in the order they depend on.
class CdpExtract : public PageTest {
 protected:
  // Opens `page`, runs both extractions from the same seeded letters and
  // compares what they answer and leave behind.
  void compare(const Page& page) {
    // An ASSERT that fails below returns from this function only, not from the test that called
    // it, so the loop over pages carries on with the next page and the trace says which one broke.
    SCOPED_TRACE(page.name);
    // The marker is a comment inside the reference script. An empty string from an unreadable file
    // cannot contain it, so a wrong test directory is reported as such instead of surfacing later
    // as a script error.
    ASSERT_NE(reference_.find("/*ZQ_EXTRACT_V3*/"), std::string::npos)
        << "extract_reference.js not found in " << QUILLET_CDP_TEST_DIR;
    // A tab id of 0 is taken as a page that did not open. The id is used for each later step, so
    // there is no point in going on without one.
    const TabId tab = open(page.html);
    ASSERT_NE(tab, 0u);
    // The two extractions run one after the other on the same live page. A frame that finished
    // loading between them would add elements to the second answer only, and the difference would
    // look like a fault in the script. Cross-origin frames are not waited for, because their
    // contentDocument is null.
    ASSERT_TRUE(wait_for(tab, kFramesLoaded)) << "frames did not load";
    // Runs after the frames have loaded, so that late layout does not undo what the script sets
    // up, and before either extraction, so that both see the same state.
    if (!page.before.empty()) {
      ASSERT_TRUE(wait_for(tab, page.before)) << page.before;
    }
    // One full round for one script: seed, extract, read back. It is a single lambda so that the
    // reference and the new script get identical treatment. It returns the answer and the letters
    // as text, which lets the caller compare them without knowing their structure.
    const auto run = [&](std::string_view script) {
      // Needed in each round, because the round before left its own letters on the page. The seed
      // depends only on an element's position: element 0 gets 'a', element 3 gets 'd', element 27
      // gets 'b' (27 % 26 = 1), and elements 1 and 2 are cleared. Both scripts therefore start
      // from the same stale letters and have to deal with them alike.
      eval(tab, std::string(kLetters) + "('seed')");
      // The script text is a function expression, so it is wrapped in parentheses and called to
      // get its answer.
      const Json answer = eval(tab, "(" + std::string(script) + ")()");
      // Has to come before the next round's seeding, which overwrites these letters. Elements are
      // listed in the order they were seeded, so equal lists mean the same letter on the same
      // element, and not merely the same set of letters.
      const Json letters = eval(tab, std::string(kLetters) + "('read')");
      // A string answer is taken raw, since dumping it would add quotes and escapes to the text
      // under comparison. Anything else is dumped, so that an unexpected null or object still
      // shows up as readable text in the failure message instead of failing in the conversion.
      return std::pair(answer.is_string() ? answer.get<std::string>() : answer.dump(),
                       letters.is_string() ? letters.get<std::string>() : letters.dump());
    };
    // All six parts filled in here are also given to the new script below. A change to one of them
    // alters both sides at once, so the equality checks may not notice it; the page totals are the
    // independent check on such a change, as far as it alters the count.
    const auto [old_answer, old_letters] =
        run(scripts::fill(reference_, {{"CLIPPED_AWAY", scripts::engines_cdp_clipped_away},
                                       {"SHOWN_TEXT", scripts::engines_cdp_shown_text},
                                       {"MODAL_OF", scripts::engines_cdp_modal_of},
                                       {"SHADOW_MODAL", scripts::engines_cdp_shadow_modal},
                                       {"FRAME_OFFSET", scripts::engines_cdp_frame_offset},
                                       {"HEADER_PARTS", scripts::engines_cdp_header_parts}}));
    // Runs second, on the same tab. Beyond the six shared parts this script takes five more:
    // DEEP_FOCUS, INTERACTIVE_ROLES, ARIA_CHECKED, ROW_CONTEXT and ANIMATIONS. A placeholder added
    // to extract.js needs an entry in this list too.
    const auto [new_answer, new_letters] =
        run(scripts::fill(scripts::engines_cdp_extract,
                          {{"DEEP_FOCUS", scripts::engines_cdp_deep_focus},
                           {"INTERACTIVE_ROLES", scripts::engines_cdp_interactive_roles},
                           {"ARIA_CHECKED", scripts::engines_cdp_aria_checked},
                           {"CLIPPED_AWAY", scripts::engines_cdp_clipped_away},
                           {"SHOWN_TEXT", scripts::engines_cdp_shown_text},
                           {"ROW_CONTEXT", scripts::engines_cdp_row_context},
                           {"MODAL_OF", scripts::engines_cdp_modal_of},
                           {"SHADOW_MODAL", scripts::engines_cdp_shadow_modal},
                           {"ANIMATIONS", scripts::engines_cdp_animations},
                           {"FRAME_OFFSET", scripts::engines_cdp_frame_offset},
                           {"HEADER_PARTS", scripts::engines_cdp_header_parts}}));
    // Compared as text, so the order of keys, the form of numbers and the escaping count as well
    // as the values. These two checks do not stop the function, so one run reports differences in
    // the answer and in the letters together.
    EXPECT_EQ(new_answer, old_answer);
    EXPECT_EQ(new_letters, old_letters);

    // Only the reference answer is parsed. The new one has just been required to equal it, so
    // checking the total once covers both.
    auto parsed = json::parse(old_answer);
    ASSERT_TRUE(parsed.ok()) << old_answer;
    EXPECT_EQ((*parsed)["meta"].value("total", std::uint64_t{0}), page.total) << old_answer;
    // An element without the attribute is listed as "null", which holds no 'a', so a match in the
    // joined list can only come from an attribute value.
    EXPECT_NE(old_letters.find('a'), std::string::npos) << "no letter was given";
    // Closed per page, so that the tabs of a long table do not pile up in the browser while the
    // later pages run.
    EXPECT_TRUE(engine_->close_tab(tab).ok());
  }

  // The test framework builds a new fixture object for each test, so the file is read once per
  // test and reused for all the pages that test compares.
  const std::string reference_ = reference_extraction();
  // Serves the document for the cross-origin frame. Neither the walk in kLetters nor the wait in
  // kFramesLoaded can enter that frame.
  PageServer other_;  // another origin
};

// The framed documents are put on the servers before any page is opened, because the iframes
// request them as soon as their page loads. The longer pages are assembled first as strings, and
// the table then lists them beside the short ones.
TEST_F(CdpExtract, EdgeCasePagesGiveTheSameAnswerAndLetters) {
  // This button must not appear in the total of the frames page: the frame's origin differs from
  // the page's, so the page's scripts cannot reach its document.
  other_.put("/cross.html", "<button>cross</button>");
  // Used by the frames page and itself holding a frame, which gives two levels of nesting. The
  // fixed offsets, with no margins or borders, put the inner frame at a known place within the
  // outer one.
  server_.put("/inner.html",
              "<body style='margin:0'><button>F1</button><button>F2</button>"
              "<iframe src='/nested.html' style='border:0;position:absolute;left:10px;top:40px;"
              "width:200px;height:60px'></iframe></body>");
  // Requested from three places: inside inner.html, in a shadow root, and in a frame with
  // display:none. The last adds nothing, so the frames page comes to 7: T1, F1, F2, N1, the srcdoc
  // button, N1 again from the shadow root, and T2.
  server_.put("/nested.html", "<body style='margin:0'><a href='#n'>N1</a></body>");

  // Two kinds of depth on one page: 400 nested divs with a button above, halfway and at the
  // bottom, then shadow roots nested 12 deep. That makes 3 + 12 = 15 elements, the total given in
  // the table.
  std::string deep = "<button>top</button>";
  for (int i = 0; i < 400; ++i) {
    deep += "<div class=d" + std::to_string(i % 5) + ">";
    // Placed just after the 201st div opens, so this button has 200 more levels opened after it.
    // It checks that the walk resumes correctly on both sides of a control in the middle of a deep
    // branch.
    if (i == 200) deep += "<button>middle</button>";
  }
  // Sits inside all 400 divs, since the closing tags are only added on the next step.
  deep += "<button>bottom</button>";
  for (int i = 0; i < 400; ++i) deep += "</div>";
  // Each turn attaches a root to the last div of the root before it, so the roots nest instead of
  // lying side by side, and each level adds one button. The divs cannot be written out in the
  // markup string, because a root has to exist before the next one can be attached inside it.
  deep +=
      "<div id=chain></div><script>"
      "var at=document.getElementById('chain');"
      "for(var i=0;i<12;i++){var r=at.attachShadow({mode:'open'});"
      "r.innerHTML='<button>level '+i+'</button><div></div>';at=r.lastElementChild;}"
      "</script>";

  // An image drawn 16 pixels square, with the attributes given.
  const auto img = [](const std::string& attributes) {
    // The picture is inline, so it needs no request to a server, and the fixed width and height
    // give it a box. The caller's attributes come last in the tag, which is how a style such as
    // display:none is added.
    return "<img src='data:image/gif;base64,R0lGODlhAQABAAAAACH5BAEKAAEALAAAAAABAAEAAAICTAEAOw==' "
           "width=16 height=16 " +
           attributes + ">";
  };
  // Each control takes its name from a different source, or from two that compete: alt, title,
  // aria-label, an empty aria-label beside a title, or its own text beside a title. With the
  // gallery link opened at the end there are 13 elements; pictures inside a link count as part of
  // the link.
  std::string named = "<a href='#h'>" + img("alt='Home page'") + "</a>" +
                      img("role=button tabindex=0 alt='' title=Marker") +
                      "<button title=' Delete row '><svg width=10 height=10>"
                      "<rect width=10 height=10 /></svg></button>" +
                      "<input type=image alt=Search><input type=reset value='' title=Undo>"
                      "<input title='Your email'><textarea title=Notes></textarea>"
                      "<button aria-label='' title='Blank label'></button>"
                      "<button aria-label=Close title='Close it'></button>"
                      "<a href='#t'>" +
                      img("alt='' title=inner") + "</a>" +
                      "<div contenteditable=true title=Editor style='height:20px'></div>"
                      "<button title='Save the draft'>Save</button><a href='#g'>";
  // Fills one link with 25 pictures. Picture 3 is not displayed, so its alt text tests that hidden
  // content is treated alike by both scripts. The other 24 carry 9 * 17 + 15 * 18 = 423 characters
  // of alt text, so the link's name also has to cope with length.
  for (int i = 0; i < 25; ++i) {
    named += img("alt='gallery picture " + std::to_string(i) + "'" +
                 (i == 3 ? " style='display:none'" : ""));
  }
  named += "</a>";

  // Empty fields and boxes named by their labels, in the document and in a
  // shadow root whose ids are its own; boxes whose values show nothing.
  const std::string labelled =
      "<span id=l1>Age</span><div id=f1 role=combobox tabindex=0 aria-labelledby='l1 f1'>"
      "&#8203;</div><label for=f2 style='pointer-events:none'>Email</label><input id=f2>"
      "<label for=f3>Name</label><input id=f3 value=Ada><input aria-labelledby='l4 l1'>"
      "<span id=l4>Search</span><input aria-label=Query aria-labelledby=l1>"
      "<label>Subscribe <input type=checkbox></label><label><input type=radio value=r></label>"
      "<button role=checkbox id=f5 value=on style='width:12px;height:12px'></button>"
      "<label for=f5>Email me</label><button role=switch value=on "
      "style='width:12px;height:12px'></button><label>Remember me <span role=checkbox "
      "tabindex=0 style='display:inline-block;width:12px;height:12px'></span></label>"
      "<span id=in>Outside</span><div id=labelhost></div><script>"
      "document.getElementById('labelhost').attachShadow({mode:'open'}).innerHTML="
      "'<span id=in>Inside</span><input aria-labelledby=in><textarea aria-labelledby=gone>"
      "</textarea>';</script>";

  // Totals include controls in open shadow roots and same-origin frames but not those out of
  // reach. The first page gives 34: s1, s2 and deep, the button after host, slotted and own, the
  // focus host and its input, 25 buttons in many, and the one after it; the closed root and the
  // unslotted button add nothing. On the labels page, 12 controls and 5 labels give 17, the label
  // with pointer-events:none being left out. On the modal page only the 3 controls inside the
  // dialog and outside its inert part count.
  const std::vector<Page> pages = {
      {"open, closed and nested shadow roots, slots and a shadow host that takes focus",
       "<div id=host></div><button>after host</button><div id=closed></div>"
       "<div id=slotter><button>slotted</button><button slot=none>unslotted</button></div>"
       "<div id=focus tabindex=0 style='width:50px;height:20px'></div>"
       "<div id=many></div><button>after many</button><script>"
       "function $(i){return document.getElementById(i)}var "
       "r=$('host').attachShadow({mode:'open'});"
       "r.innerHTML=\"<button>s1</button><div id=inner></div><a href='#s'>s2</a>\";"
       "r.getElementById('inner').attachShadow({mode:'open'}).innerHTML='<button>deep</button>';"
       "$('closed').attachShadow({mode:'closed'}).innerHTML='<button>shut away</button>';"
       "$('slotter').attachShadow({mode:'open'}).innerHTML='<slot></slot><button>own</button>';"
       "$('focus').attachShadow({mode:'open'}).innerHTML='<input value=in-shadow>';"
       "var m='';for(var i=0;i<25;i++)m+='<button>m'+i+'</button>';"
       "$('many').attachShadow({mode:'open'}).innerHTML=m;</script>",
       34},
      {"same-origin frames, nested, from srcdoc, in a shadow root, hidden, and a cross-origin one",
       "<body style='margin:0'><button>T1</button>"
       "<iframe name=first src='/inner.html' style='position:absolute;left:100px;top:200px;"
       "border:0;width:300px;height:150px'></iframe>"
       "<iframe srcdoc='<button>srcdoc</button>'></iframe><div id=h></div>"
       "<iframe src='" +
           other_.url("/cross.html") +
           "'></iframe><iframe style='display:none' src='/nested.html'></iframe>"
           "<button>T2</button><script>"
           "document.getElementById('h').attachShadow({mode:'open'}).innerHTML=\"<iframe "
           "src='/nested.html'></iframe>\";"
           "</script></body>",
       7},
      {"hidden every way, and visible children of hidden parents",
       "<button style='display:none'>none</button><button style='visibility:hidden'>vh</button>"
       "<div style='visibility:hidden'><button style='visibility:visible'>shown</button>"
       "<button>inherits hidden</button></div><button style='opacity:0'>clear</button>"
       "<button hidden>attr</button><button style='pointer-events:none'>pe</button>"
       "<button disabled style='pointer-events:none'>pe off</button>"
       "<div role=tab aria-disabled=true style='pointer-events:none'>tab off</div>"
       "<div style='pointer-events:none'><button disabled>in a part stopped</button></div>"
       "<div aria-disabled=true style='pointer-events:none'><button disabled>group off</button>"
       "</div><div style='pointer-events:none'><button style='pointer-events:auto'>back</button>"
       "<a href='#x'>inherits none</a></div><button style='visibility:collapse'>collapse</button>"
       "<button style='display:contents'>contents</button>"
       "<div style='content-visibility:hidden'><button>skipped content</button></div>"
       "<details><summary>S</summary><button>in closed details</button></details>"
       "<input type=hidden name=h value=v><dialog><button>in closed dialog</button></dialog>"
       "<div style='display:none'><a href='#y'>x</a><input></div><select><option>o</option>"
       "</select><div role=button style='display:none'>role</div>"
       "<img usemap='#m' width=40 height=40 alt=''><map name=m>"
       "<area shape=rect coords='0,0,20,20' href='#area'></map>"
       "<label><input type=checkbox style='position:absolute;width:1px;height:1px;"
       "overflow:hidden;clip:rect(0 0 0 0)'>visually hidden box</label>"
       "<select style='position:absolute;width:1px;padding:0;border:0;clip-path:inset(50%)'>"
       "<option>v</option>"
       "</select><button style='width:1px;padding:0;border:0;overflow:hidden'>thin</button>"
       "<button style='position:absolute;clip:rect(0 20px 20px 0)'>clipped in part</button>",
       12},
      {"covered, off-screen, zero-size, transformed and scrolled",
       "<body style='margin:0'><button>under</button>"
       "<div style='position:absolute;left:0;top:0;width:300px;height:100px;background:red'>"
       "</div><button style='position:absolute;left:-9999px'>left off</button>"
       "<a href='#far' style='position:absolute;top:5000px'>far</a>"
       "<button style='position:fixed;bottom:0;right:0'>fixed</button>"
       "<button style='width:0;padding:0;border:0;overflow:hidden'>zero width</button>"
       "<div tabindex=0 style='height:0'>zero height</div>"
       "<button style='transform:scale(0)'>scaled away</button><a href='#e'></a>"
       "<button style='width:0.4px;height:0.4px;padding:0;border:0;overflow:hidden'>sub</button>"
       "<button style='transform:rotate(45deg)'>turned</button>"
       "<div style='width:100px;height:50px;overflow:auto'>"
       "<button style='margin-top:200px'>scrolled away inside</button></div>"
       "<button style='position:absolute;top:-500px'>above</button>"
       "<div style='height:6000px'></div></body>",
       8, "window.scrollTo(0,1234.5);window.scrollY>1234"},
      {"inputs of every type, selects, roles, tab indices, handlers, editable regions and more "
       "than 26 of them",
       "<form><input value=text><input type=password value=pw><input type=email "
       "placeholder=mail><input type=number value=3><input type=search aria-label=find>"
       "<input type=tel name=phone><input type=url><input type=checkbox checked>"
       "<input type=radio name=r><input type=file><input type=range><input type=color>"
       "<input type=date><input type=datetime-local><input type=month><input type=week>"
       "<input type=time><input type=submit><input type=reset><input type=button value=b>"
       "<input type=image alt=go><input type=hidden value=h><input disabled value=off>"
       "<select name=s><option value=one>1</option><option value=two selected>2</option>"
       "</select><select multiple><option>m</option></select><select></select>"
       "<textarea>area text</textarea><button disabled>dis</button><label>lab</label></form>"
       "<span role=button aria-disabled=true>aria</span><span role=LINK>upper</span>"
       "<span role='button link'>two roles</span><div role=tab>tab</div>"
       "<div role=unknown>unknown</div><div tabindex=0>t0</div><div tabindex=-1>t-1</div>"
       "<div onclick='1'>click</div><span onmousedown='1'>down</span>"
       "<span onkeydown='1'>key</span><div contenteditable=true>edit</div>"
       "<div contenteditable>empty attr</div><div contenteditable=plaintext-only>plain</div>"
       "<audio controls></audio><video controls width=40 height=30></video>"
       "<svg width=60 height=30><a href='#svg'><rect width=10 height=10 /></a>"
       "<rect x=20 width=10 height=10 tabindex=0 /><circle cx=45 cy=5 r=5 onclick='1' /></svg>"
       "<x-widget tabindex=0>widget</x-widget><x-plain>plain</x-plain>"
       "<details><summary>sum</summary></details><a>no href</a>"
       "<button><span>inner</span></button>",
       45},
      {"rows a focusable list draws as clickable, and elements out of the tab order that are "
       "not such rows",
       "<style>.i{cursor:pointer}</style><ul tabindex=0><li class=i><div tabindex=-1>r1</div>"
       "</li><li class=i><div tabindex=-1>r2 <span tabindex=-1>in r2</span></div></li>"
       "<li class=i tabindex=-1 style='display:none'>gone</li></ul>"
       "<h2 tabindex=-1>skip target</h2><main tabindex=-1 class=i>loose</main>"
       "<a href='#l'><span tabindex=-1>linked</span></a>"
       "<div tabindex=0 class=i><span tabindex=-1>card</span></div>"
       "<div role=listbox tabindex=0><div role=option tabindex=-1 class=i>opt</div></div>"
       "<x-menu tabindex=0><x-row tabindex=-1 class=i>custom</x-row></x-menu>",
       9},
      {"elements moved by the pointer, and elements with only one of their marks",
       "<style>.m{cursor:move}.h{display:inline-block;width:8px;height:8px;cursor:ew-resize}"
       "</style><div draggable=true>native</div><span draggable=TRUE>upper</span>"
       "<div draggable=false class=m>refused</div><div class=m style='touch-action:none'>cdk"
       "<b class=drag-label>part</b><i class=h style='touch-action:none'></i></div>"
       "<div class='React-Draggable' style='cursor:grab'>tile</div>"
       "<div class=sortable-item style='cursor:url(g.png) 1 1, grabbing'>sorted</div>"
       "<div class=m>plain move</div><div class=drop-zone>drop</div>"
       "<div style='touch-action:none'>panless</div><div class=resizer>no cursor</div>"
       "<svg width=20 height=20><rect class=drag width=9 height=9 style='cursor:move' /></svg>"
       "<x-card class=draggable style='display:block;cursor:move'>custom</x-card>",
       8},
      {"containers listed through the one control they hold, and those that stay listed",
       "<table><tr><td role=GRIDCELL><button>1</button></td><td role=gridcell> <button>2</button>"
       " <!-- --></td><td role=gridcell><span><b><button>3</button></b></span></td>"
       "<td role=gridcell>Today <button>4</button></td><td role=gridcell></td>"
       "<td role=gridcell><button>5</button><button>x</button></td>"
       "<td role=gridcell tabindex=0><button>6</button></td>"
       "<td role=gridcell onclick='1'><button>7</button></td>"
       "<td role=gridcell><button style='display:none'>8</button></td>"
       "<td role=gridcell><button aria-label=Next></button>9</td></tr></table>"
       "<div role=row><div role=gridcell><a href='#10'>10</a></div></div>"
       "<div role=tablist><div role=tab>One</div></div>"
       "<div role=listbox><div role=option>A</div><div role=option>B</div></div>"
       "<div role=dialog><iframe srcdoc='<button>framed</button>'></iframe></div>"
       "<div role=tabpanel id=panel></div><script>document.getElementById('panel')"
       ".attachShadow({mode:'open'}).innerHTML='<button>shadowed</button>';</script>",
       24},
      {"grid cells that draw one slotted control, header parts that sort, and controls in a "
       "visually hidden wrapper",
       "<div id=grid><span slot=h1><span aria-label='Sort by Name' style='cursor:pointer'>Name"
       "</span></span><span slot=h2><input type=checkbox aria-label=All><i "
       "style='cursor:pointer'>all</i></span><span slot=c1><b><button>Edit</button></b></span>"
       "<span slot=c2><input type=checkbox aria-label='Select row'></span><span slot=c3>Olivia"
       "</span></div><table><tr><th><span style='cursor:pointer'>Plain</span></th>"
       "<th style='cursor:pointer'><span>Whole</span></th></tr></table>"
       "<label><span style='position:absolute;width:1px;height:1px;overflow:hidden;"
       "clip-path:inset(50%)'><input type=checkbox></span>Remember me</label>"
       "<div aria-hidden=true style='position:absolute;width:1px;height:1px;overflow:hidden;"
       "clip:rect(0 0 0 0)'><label>Pick<select><option>Cat</option></select></label>"
       "<button aria-label=Dismiss></button></div><script>"
       "document.getElementById('grid').attachShadow({mode:'open'}).innerHTML='<table role=grid>"
       "<tr><th role=columnheader tabindex=-1><slot name=h1></slot></th><th role=columnheader "
       "tabindex=-1><slot name=h2></slot></th></tr><tr><td role=gridcell tabindex=-1><slot "
       "name=c1></slot></td><td role=gridcell><slot name=c2></slot></td><td role=gridcell>"
       "<slot name=c3></slot></td></tr></table>';</script>",
       7},
      {"long, cut, ill-formed and hidden texts",
       "<button id=long>" + std::string(300, 'x') + "</button><button id=pair>" +
           std::string(199, 'a') +
           "\xF0\x9F\x98\x80tail</button><button id=lone></button>"
           "<input id=val aria-label=l><button>  <span style='display:none'>secret</span> "
           "shown </button><button><div>line1</div><div>line2</div></button>"
           "<button style='text-transform:uppercase'>upper</button><button>   </button>"
           "<input value='" +
           std::string(250, 'v') +
           "'><textarea>typed\ntext</textarea><a href='#i'><img alt=pic width=10 height=10></a>"
           "<script>document.getElementById('lone').textContent='a\\uD800b';"
           "var v=document.getElementById('val');v.value='x\\uDC00y';"
           "v.setAttribute('aria-label','z\\uD83D');</script>",
       11},
      {"elements named only by alt or title, and those whose text their title does not give", named,
       13},
      {"empty fields and boxes named by their labels", labelled, 17},
      {"deep nesting and a chain of shadow roots", deep, 15},
      {"inert subtrees and the page behind an open modal dialog, frames and shadow roots on "
       "both sides",
       "<div inert><button>under inert</button><a href='#i'>inert link</a></div>"
       "<button>behind</button><div id=out></div><iframe srcdoc='<button>framed</button>'>"
       "</iframe><dialog id=m><button>in modal</button><div id=in></div>"
       "<iframe srcdoc='<button>framed in modal</button>'></iframe>"
       "<div inert><button>inert in modal</button></div></dialog><script>"
       "document.getElementById('out').attachShadow({mode:'open'}).innerHTML="
       "'<button>shadow behind</button>';"
       "document.getElementById('in').attachShadow({mode:'open'}).innerHTML="
       "'<button>shadow in modal</button>';"
       "document.getElementById('m').showModal();</script>",
       3},
  };
  // Pages are independent: each gets its own tab, so an entry can be added, removed or moved
  // without affecting the others. The documents served above are shared, however, and editing one
  // changes the frames page.
  for (const Page& page : pages) compare(page);
}

// A page the size the walk is tuned for: thousands of rows, a few kinds of
// element in each, hidden ones among them.
TEST_F(CdpExtract, LargeGeneratedPageGivesTheSameAnswerAndLetters) {
  // The expected total follows from this number, since it is added up in the loop. At 3000 rows it
  // is 2 + 3000 links + 273 focusable divs + 177 checkboxes = 3452.
  constexpr int kRows = 3000;
  std::string html = "<body><button onclick='1'>Go</button><input id=field>";
  // Starts at 2 for the button and the field that stand before the rows.
  std::uint64_t total = 2;
  for (int i = 0; i < kRows; ++i) {
    const std::string n = std::to_string(i);
    html += "<div class=row><span>Row " + n + "</span><a href='#r" + n + "'>link " + n +
            "</a><p>text <b>bold</b></p>";
    // The link is the only element that each row is sure to contribute; the span and the paragraph
    // are plain text and do not count.
    ++total;
    // Not added to the total, because it is not displayed. The divisors 7, 11, 13 and 17 are
    // different primes, so the rows show many mixtures of the extras; row 0 has all four and adds
    // 3 to the total, its link, focusable div and checkbox.
    if (i % 7 == 0) html += "<button style='display:none'>hidden " + n + "</button>";
    if (i % 11 == 0) {
      // Listed on account of its tabindex alone, as it has no role or handler. The total is raised
      // in the same branch, which keeps markup and count together.
      html += "<div tabindex=0>focusable " + n + "</div>";
      ++total;
    }
    // Hidden by visibility, so it still takes up space in the layout, unlike the display:none
    // button above; it is not counted either.
    if (i % 13 == 0) html += "<span role=button style='visibility:hidden'>ghost</span>";
    if (i % 17 == 0) {
      // The state is given only by an ARIA attribute, so this element exercises the reading of
      // role and aria-checked at scale.
      html += "<span role=checkbox aria-checked=false>check " + n + "</span>";
      ++total;
    }
    html += "</div>";
  }
  // The script field is left at its empty default, so extraction starts as soon as the page has
  // loaded.
  compare({"generated rows", html + "</body>", total});
}

}  // namespace
}  // namespace quillet::testing
