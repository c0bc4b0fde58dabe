"""The interaction, form, dialog and raw-input tools on the DevTools engine
"chromium", through the Python module, against a real headless Chromium; and
the navigation, wait/assertion and interaction families answering as they do
on the in-memory engine."""

import contextlib
import json
import time

import pytest
import quillet

from conftest import LOGIN, run_python, tool, tool_error, snapshot, js, listed


NOT_ACTIONABLE = (
    "quillet[timeout]: element 'a' not actionable after 1000ms (last: {}); "
    "the page may still be loading/moving, or the element is covered/absent"
)

LOG_PAGE = (
    "<script>window.log = []; function note(e) { log.push(e.type + ':' + e.target.id + ':' + e.detail + ':' + e.button) }"
    "</script><button id=one onclick='note(event)' ondblclick='note(event)' oncontextmenu='note(event)'>One</button>"
    "<div id=menu role=button tabindex=0 onclick='note(event)' style='width:60px;height:20px'>Menu</div>"
)


# --- Clicks ------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "name,params,reply,log",
    [
        ("click", {"id": "a"}, {"clicked": "a", "ok": True}, "click:one:1:0"),
        ("click", {"id": "b"}, {"clicked": "b", "ok": True}, "click:menu:1:0"),
        # The first button listed: a <button> is one as much as role=button.
        ("click", {"ref": {"kind": "role", "value": "button"}}, {"clicked": "button", "ok": True}, "click:one:1:0"),
        # One press and release with count 2: a click of detail 2, then the dblclick.
        ("dblclick", {"id": "a"}, {"clicked": "a", "ok": True}, "click:one:1:0 click:one:2:0 dblclick:one:2:0"),
        ("right_click", {"id": "a"}, {"button": "right", "clicked": "a", "ok": True}, "contextmenu:one:0:2"),
    ],
)
def test_clicks_send_their_button_and_count(cdp, page, name, params, reply, log):
    listed(cdp, page, LOG_PAGE)
    assert tool(cdp, name, params) == reply
    assert js(cdp, "log.join(' ')") == log


UNGIVEN = ("quillet[dom]: element '{}' not found: the last snapshot of this page gave no "
           "element that letter; take a snapshot and use its letters")


@pytest.mark.parametrize(
    "name,params,message",
    [
        # A letter the snapshot never gave: nothing was removed.
        ("click", {"id": "q"}, UNGIVEN.format("q")),
        ("click", {"ref": {"kind": "css", "value": "#none"}},
         'quillet[dom]: element ElementRef { kind: Css, value: "#none" } not found'),
        ("click", {"ref": {"kind": "role", "value": "link"}},
         'quillet[dom]: element ElementRef { kind: Role, value: "link" } not found'),
        ("drag", {"from": "c", "to": "a"}, UNGIVEN.format("c")),
        ("drag", {"from": "a", "to": "c"}, UNGIVEN.format("c")),
    ],
)
def test_clicks_on_nothing_fail_and_click_nothing(cdp, page, name, params, message):
    listed(cdp, page, LOG_PAGE)
    assert tool_error(cdp, name, params) == message
    assert js(cdp, "log.length") == 0


def test_a_submit_the_browsers_checks_stop_names_the_field_and_sends_nothing(cdp, page):
    listed(cdp, page, "<form onsubmit='window.sent = true; return false'>"
                      "<input name=email type=email required><button>Sign up</button></form>")
    message = tool_error(cdp, "click", id="b")
    assert message.startswith("quillet[dom]: the click on element 'b' sent no form: the browser "
                              "stopped it at the field 'email': "), message
    assert js(cdp, "window.sent === undefined") is True
    tool(cdp, "fill_form", values={"a": "a@b.co"})
    assert tool(cdp, "click", id="b") == {"clicked": "b", "ok": True}
    assert js(cdp, "window.sent") is True


def test_a_form_the_browser_does_not_check_is_sent_though_its_page_checks_it(cdp, page):
    # The pattern of a common style library: novalidate, and the page's own
    # checkValidity() in its submit handler marks the fields.
    listed(cdp, page, "<form novalidate onsubmit='window.sent = (window.sent || 0) + 1; "
                      "this.checkValidity(); return false'>"
                      "<input name=email type=email required><button>Sign up</button></form>")
    assert tool(cdp, "click", id="b") == {"clicked": "b", "ok": True}
    assert js(cdp, "window.sent") == 1


@pytest.mark.parametrize(
    "html,prepare,last",
    [
        ("<button onclick='window.clicked = true'>Under</button>"
         "<div role=dialog style='position:fixed;left:0;top:0;width:100%;height:100%;background:#fff'>Accept</div>",
         None,
         'covered by another element: {"role":"dialog","tag":"div","text":"Accept"}; '
         "scroll or close the overlay first"),
        ("<style>@keyframes m { from { left: 0 } to { left: 600px } }</style>"
         "<button onclick='window.clicked = true' style='position:absolute;top:50px;"
         "animation:m 0.5s linear infinite'>Run</button>",
         # Until its first frames the animation has not started and the button stands still.
         "document.getAnimations().some(a => a.playState === 'running' && a.currentTime > 50)",
         "unstable (element still moving)"),
        # A graph node under its label: the label is named by what it draws.
        ("<svg width=200 height=100><circle role=button cx=50 cy=50 r=30 "
         "onclick='window.clicked = true'/><text x=50 y=60 font-size=30 "
         "text-anchor=middle>gamma</text></svg>",
         None,
         'covered by another element: {"role":null,"tag":"text","text":"gamma"}; '
         "scroll or close the overlay first"),
        # Icon buttons that overlap: the one in the way is named by its label.
        ("<button aria-label='Previous page' onclick='window.clicked = true' "
         "style='width:40px;height:30px'></button><button aria-label='Next page' "
         "style='width:40px;height:30px;margin-left:-30px;position:relative'></button>",
         None,
         'covered by another element: {"label":"Next page","role":null,"tag":"button","text":""}; '
         "scroll or close the overlay first"),
        # A mask over the whole window that the page put in the button's own
        # box, painting nothing: it lies in a layer of its own.
        ("<div><button onclick='window.clicked = true'>Under</button>"
         "<div style='position:fixed;inset:0'></div></div>",
         None,
         'covered by another element: {"role":null,"tag":"div","text":""}; '
         "scroll or close the overlay first"),
        # A note laid over the button inside its small box hides it.
        ("<span style='position:relative;display:inline-block'><button "
         "onclick='window.clicked = true'>Save</button><span style='position:absolute;inset:0;"
         "background:#333;color:#fff'>Saved</span></span>",
         None,
         'covered by another element: {"role":null,"tag":"span","text":"Saved"}; '
         "scroll or close the overlay first"),
    ],
    ids=["covered", "moving", "covered by svg text", "covered by icon button",
         "covered by a mask over the window", "covered by a note over it in its box"],
)
def test_an_element_that_is_not_actionable_is_never_clicked(cdp, page, html, prepare, last):
    listed(cdp, page, html)
    if prepare:
        tool(cdp, "wait_for_condition", script=prepare)
    begin = time.monotonic()
    assert tool_error(cdp, "click", id="a") == NOT_ACTIONABLE.format(last)
    assert time.monotonic() - begin >= 1.0
    assert js(cdp, "window.clicked === true") is False


# Parts of a widget that lie over its lettered control and take a user's
# press for it; the widget listens on itself (or on the part), as component
# libraries do, not on the control.
OPENS = "<script>widget.addEventListener('click', () => { window.opened = (window.opened || 0) + 1 })</script>"


@pytest.mark.parametrize(
    "html,params",
    [
        # A select showing its chosen value over its (empty) input.
        ("<div id=widget style='width:240px;border:1px solid #ccc;cursor:pointer'>"
         "<div style='position:relative;height:24px'><div style='position:absolute;left:0;width:120px'>"
         "<input role=combobox aria-label=Role readonly style='border:0;width:100%'></div>"
         "<div style='position:absolute;left:0;width:100%;height:24px'>Editor</div></div></div>",
         {"id": "a"}),
        # A transparent touch target laid over a small select, with its own handler.
        ("<div style='display:inline-block;position:relative;padding:8px'>"
         "<div role=combobox tabindex=0 style='width:52px'>5</div><div id=widget "
         "style='position:absolute;left:-16px;top:-4px;width:84px;height:48px;cursor:pointer'></div></div>",
         {"id": "a"}),
        # A select's placeholder words that let presses through to it, named by text.
        ("<div id=widget tabindex=0 style='position:relative;width:200px;height:30px;cursor:pointer'>"
         "<div style='position:absolute;inset:0;pointer-events:none'>Choose plan</div></div>",
         {"ref": {"kind": "text", "value": "Choose plan"}}),
    ],
    ids=["chosen value over the input", "touch target over the select", "placeholder words"],
)
def test_a_part_of_the_elements_own_widget_over_it_takes_the_press(cdp, page, html, params):
    listed(cdp, page, html + OPENS)
    assert tool(cdp, "click", params)["ok"] is True
    assert js(cdp, "window.opened") == 1


@pytest.mark.parametrize("name", ["checkbox", "radio"])
def test_a_box_under_an_overlay_is_not_set(cdp, page, name):
    listed(cdp, page, f"<label><input type={name} id=box>Agree</label>"
           "<div role=dialog style='position:fixed;inset:0;background:#fff'>Accept cookies</div>")
    assert tool_error(cdp, name, id="a", checked=True) == NOT_ACTIONABLE.format(
        'covered by another element: {"role":"dialog","tag":"div","text":"Accept cookies"}; '
        "scroll or close the overlay first")
    assert js(cdp, "document.getElementById('box').checked") is False


def test_a_slide_a_carousel_window_cuts_off_is_not_scrolled_to(cdp, page):
    # No user can scroll the window: only its own buttons move it.
    page("<div id=window style='width:200px;overflow:hidden'><div style='display:flex;width:1200px'>"
         + "".join(f"<button id=s{i} style='flex:0 0 200px' onclick='window.bought = {i}'>Buy {i}"
                   "</button>" for i in range(6))
         + "</div></div><button id=next onclick='document.getElementById(\"window\").scrollLeft "
           "+= 200'>Next</button>")
    assert tool_error(cdp, "click", ref={"kind": "css", "value": "#s4"}) == (
        "quillet[timeout]: element '#s4' not actionable after 1000ms (last: hidden: outside the "
        "box of a container that clips it and that only the page scrolls (a carousel's window: use "
        "its own buttons)); the page may still be loading/moving, or the element is "
        "covered/absent")
    assert js(cdp, "[window.bought === undefined, document.getElementById('window').scrollLeft]") == [
        True, 0]
    # Once the page brings it into its window, it is pressed.
    tool(cdp, "click", ref={"kind": "css", "value": "#next"})
    assert tool(cdp, "click", ref={"kind": "css", "value": "#s1"}) == {"clicked": "#s1", "ok": True}
    assert js(cdp, "window.bought") == 1


def test_a_button_shown_while_the_pointer_is_over_its_row_is_clicked(cdp, page):
    page("<style>.del { visibility: hidden } .row:hover .del { visibility: visible }</style>"
         "<div class=row onclick='window.row = true'>Invoice 2 "
         "<button class=del id=d onclick='window.deleted = 2'>Delete</button></div>")
    assert tool(cdp, "click", ref={"kind": "css", "value": "#d"}) == {"clicked": "#d", "ok": True}
    assert js(cdp, "window.deleted") == 2


@pytest.mark.parametrize("style,last", [
    ("visibility:hidden", "hidden (visibility), also with the pointer over it"),
    # A style library's way to turn a link off.
    ("pointer-events:none", "it takes no presses (pointer-events: none): a press there lands on "
                            "what holds it"),
], ids=["hidden", "taking no presses"])
def test_a_press_that_would_land_on_what_holds_the_element_is_refused(cdp, page, style, last):
    page(f"<div onclick='window.row = true'><a href='#x' id=go style='{style}' "
         "onclick='window.clicked = true'>Go</a></div>")
    assert tool_error(cdp, "click", ref={"kind": "css", "value": "#go"}) == (
        f"quillet[timeout]: element '#go' not actionable after 1000ms (last: {last}); "
        "the page may still be loading/moving, or the element is covered/absent")
    assert js(cdp, "[window.row === true, window.clicked === true, location.hash]") == [False, False, ""]


def test_words_inside_a_control_are_pressed_through_that_control(cdp, page):
    # A consent bar's button whose words let presses through to it, and a
    # shipping option drawn as a card whose radio is stretched over it.
    page("<script>window.log = []</script>"
         "<button onclick='log.push(\"accept\")'><span style='pointer-events:none'>Accept all</span>"
         "</button><style>.card{position:relative;display:block;width:200px;padding:10px}"
         ".card input{position:absolute;inset:0;margin:0;opacity:0}</style>"
         "<label class=card><input type=radio name=ship value=standard checked><b>Standard</b></label>"
         "<label class=card><input type=radio name=ship value=overnight><b>Overnight</b></label>"
         "<label class=card><input type=radio name=ship value=pickup><b>Pickup</b></label>")
    assert tool(cdp, "click", ref={"kind": "text", "value": "Accept all"})["ok"] is True
    assert tool(cdp, "click", ref={"kind": "text", "value": "Overnight"})["ok"] is True
    assert js(cdp, "[log, document.querySelector('[name=ship]:checked').value]") == [
        ["accept"], "overnight"]
    assert tool(cdp, "radio", ref={"kind": "text", "value": "Pickup"})["ok"] is True
    assert js(cdp, "document.querySelector('[name=ship]:checked').value") == "pickup"
    # The consent bar drawn in a frame of the page's own site.
    js(cdp, "document.body.insertAdjacentHTML('beforeend', '<iframe id=bar srcdoc=\"<button "
            "onclick=parent.log.push(1)><span style=pointer-events:none>Reject all</span></button>\">"
            "</iframe>'); 1")
    tool(cdp, "wait_for_condition", script="bar.contentDocument && bar.contentDocument.querySelector('span')")
    assert tool(cdp, "click", ref={"kind": "text", "value": "Reject all"})["ok"] is True
    assert js(cdp, "log") == ["accept", 1]


def test_a_hidden_element_times_out_as_not_found_or_hidden(cdp, page):
    listed(cdp, page, "<input id=i><button onclick='window.clicked = true'>b</button>")
    js(cdp, "document.getElementById('i').style.display = 'none'; 1")
    assert tool_error(cdp, "click", id="a") == NOT_ACTIONABLE.format("hidden")
    message = "quillet[timeout]: element 'a' not actionable after 1000ms (not found or hidden)"
    assert tool_error(cdp, "fill_form", values={"a": "x"}) == message
    assert tool_error(cdp, "type", id="a", text="x") == message
    assert js(cdp, "document.getElementById('i').value") == ""


def test_a_button_whose_centre_is_its_own_label_is_clicked(cdp, page):
    listed(cdp, page,
           "<button onclick='window.clicked = (window.clicked || 0) + 1' style='padding:0'>"
           "<span style='display:inline-block;width:120px;height:40px'><i>icon</i></span></button>")
    assert tool(cdp, "click", id="a") == {"clicked": "a", "ok": True}
    assert js(cdp, "window.clicked") == 1



def test_a_click_scrolls_only_an_element_not_reached_where_it_is(cdp, page):
    # A menu that closes when the page scrolls, as popovers do: its items are
    # in view, and a scroll before the press would close it under the click.
    page("<body style='margin:0;height:3000px'>"
         "<div style='position:absolute;top:1200px'><button id=open "
         "onclick='menu.hidden=false'>Actions</button>"
         "<div id=menu hidden><button onclick='window.chosen=\"archive\"'>Archive</button></div></div>"
         "<header style='position:fixed;top:0;left:0;right:0;height:60px;background:#fff'>Header</header>"
         "<button id=far style='position:absolute;top:2500px' onclick='window.far=1'>Far</button>"
         "<script>addEventListener('scroll', () => { menu.hidden = true })</script></body>")
    tool(cdp, "set_scroll_position", x=0, y=1100)
    tool(cdp, "click", ref={"kind": "css", "value": "#open"})
    assert js(cdp, "scrollY") == 1100
    tool(cdp, "click", ref={"kind": "text", "value": "Archive"})
    assert js(cdp, "[window.chosen, scrollY]") == ["archive", 1100]
    # Out of view, or under the fixed header: brought into view first.
    tool(cdp, "click", ref={"kind": "css", "value": "#far"})
    assert js(cdp, "window.far") == 1
    tool(cdp, "set_scroll_position", x=0, y=1180)
    tool(cdp, "click", ref={"kind": "css", "value": "#open"})
    assert js(cdp, "scrollY") != 1180 and js(cdp, "menu.hidden") is False


FILTERS_PAGE = """<title>Filters</title>
<ul id=list></ul>
<p><a href="#/">All</a> <a href="#/active">Active</a> <a href="#/done">Done</a></p>
<script>
// The list is redrawn when the hash changes, which moves the links below it.
function draw() {
  var n = {'#/active': 1, '#/done': 4}[location.hash] || 8;
  var html = '';
  for (var i = 0; i < n; i++) html += '<li style="height:30px">item ' + i + '</li>';
  document.getElementById('list').innerHTML = html;
}
window.addEventListener('hashchange', draw);
draw();
</script>"""


def test_a_click_right_after_one_that_redraws_the_page_reaches_its_element(cdp, page):
    # Each click's hashchange redraw moves the next link; a click aimed where
    # the link stood before that redraw would land on nothing and still
    # report success.
    page(FILTERS_PAGE)
    letters = {e["text"]: e["id"] for e in json.loads(cdp.snapshot())["interactive"]}
    missed = []
    for _ in range(8):
        for text, hash_ in (("Active", "#/active"), ("Done", "#/done"), ("All", "#/")):
            tool(cdp, "click", id=letters[text])
            now = tool(cdp, "execute_js", script="location.hash")["result"]
            if now != hash_:
                missed.append((text, now))
    assert missed == []


def test_a_click_that_opens_an_alert_returns_once_it_is_open_and_leaves_it_to_the_caller(cdp, page):
    listed(cdp, page, "<button onclick='alert(\"hello\"); window.after = true'>Alert</button>")
    begin = time.monotonic()
    assert tool(cdp, "click", id="a") == {"clicked": "a", "ok": True}
    assert time.monotonic() - begin < 3
    dialog = {"dialog": {"default_prompt": "", "kind": "alert", "message": "hello"}}
    assert tool(cdp, "pending_dialog") == dialog
    time.sleep(0.3)  # time in which an engine that answers dialogs itself would have
    assert tool(cdp, "pending_dialog") == dialog
    tool(cdp, "dialog_accept")
    assert tool(cdp, "pending_dialog") == {"dialog": None}
    assert js(cdp, "window.after") is True


def test_a_prompt_takes_the_text_it_is_accepted_with(cdp, page):
    listed(cdp, page, "<button onclick='window.answer = prompt(\"name?\", \"bob\")'>Ask</button>")
    tool(cdp, "click", id="a")
    assert tool(cdp, "pending_dialog") == {"dialog": {"default_prompt": "bob", "kind": "prompt", "message": "name?"}}
    tool(cdp, "dialog_accept", prompt_text="alice")
    assert js(cdp, "window.answer") == "alice"
    assert tool_error(cdp, "dialog_dismiss").startswith("quillet[navigation]: cdp error: ")


def test_a_prompt_right_after_an_alert_is_accepted_with_its_default_text(cdp, page):
    # The prompt opens as the alert is answered: accepted at once, before the
    # browser has told of it, it still answers its default as OK would.
    listed(cdp, page, "<button onclick='alert(\"hi\"); window.answers = (window.answers || [])"
                      ".concat(prompt(\"name?\", \"bob\"))'>Ask</button>")
    for _ in range(5):
        tool(cdp, "click", id="a")
        tool(cdp, "dialog_accept")
        tool(cdp, "dialog_accept")
    assert js(cdp, "window.answers") == ["bob"] * 5


@pytest.mark.parametrize("name,params", [
    ("click", {"id": "b"}),
    ("fill_form", {"values": {"b": "x"}}),
    ("type", {"id": "b", "text": "x"}),
])
def test_an_element_the_page_replaced_since_the_snapshot_is_gone_at_once(cdp, page, name, params):
    # A list that draws its rows anew puts an equal node in place of the
    # lettered one: the letter leads nowhere, and no waiting brings it back.
    listed(cdp, page, "<button id=one>One</button><div id=list><input id=row></div>")
    js(cdp, "list.innerHTML = '<input id=row>'; 1")
    begin = time.monotonic()
    assert tool_error(cdp, name, params) == (
        "quillet[dom]: element 'b' not found: no element of the page holds its letter now "
        "(the page removed or replaced it since the snapshot); take a snapshot first")
    assert time.monotonic() - begin < 1.0
    assert js(cdp, "row.value") == ""


def test_an_element_found_by_its_text_and_then_removed_is_named_so(cdp, page):
    # A grid sorted while the click waited for the row to show: the text
    # reference named no letter, and a snapshot would not bring the row back.
    # The row goes as the pointer comes over the layer covering it, once the
    # reference was looked up (a timer raced the lookup on a busy machine).
    listed(cdp, page, "<button id=row>Customer 3</button><div style='position:fixed;inset:0;"
                      "background:#fff'></div><script>addEventListener('mousemove', "
                      "() => row.remove(), {once: true})</script>")
    assert tool_error(cdp, "click", ref={"kind": "text", "value": "Customer 3"}) == (
        "quillet[dom]: element 'Customer 3' not found: the page removed or replaced it since it "
        "was looked up (a list sorted or drawn again); look it up again")


# A long page whose chapters the browser draws only as they near the view
# (content-visibility: auto). Chapter 20 holds a closed <details> and chapter
# 10 a closed panel; after the last chapter come a section hidden for good
# and a closed <details>.
LONG_PAGE = (
    "<style>section{content-visibility:auto;contain-intrinsic-size:auto 500px}</style>"
    "<script>window.clicked = []</script>"
    + "".join(f"<section><h2>Chapter {i}</h2><p>Paragraph marker-{i}.</p>"
              f"<button onclick='clicked.push({i})'>Open {i}</button></section>" for i in range(30))
    .replace("Open 20</button>", "Open 20</button><details><summary>Notes</summary>Folded note</details>")
    .replace("Open 10</button>", "Open 10</button><div style='max-height:0;overflow:hidden'>"
             "<p>Collapsed answer</p></div>")
    + "<section style='content-visibility:hidden'><p>Hidden chapter</p></section>"
    "<details><summary>More</summary><p>Folded chapter</p></details>"
)


def test_text_of_sections_drawn_only_near_the_view_is_read_and_reached(cdp, page):
    # The sections off screen are on the page (find-in-page finds them), but
    # their rendered text is empty until drawn: the waits timed out, and a
    # text reference to one of their buttons was not found.
    page(LONG_PAGE)
    text = tool(cdp, "get_page_text")["text"]
    assert "Chapter 25\n\nParagraph marker-25.\n\nOpen 25" in text
    assert "Notes" in text and "Collapsed answer" in text
    for hidden in ["Folded note", "Hidden chapter", "Folded chapter"]:
        assert hidden not in text
    assert tool(cdp, "wait_for_text", text="marker-25", timeout_ms=1000) == {"found": True}
    assert tool(cdp, "assert_text_contains", text="Chapter 29") == {"contains": True}
    assert tool_error(cdp, "wait_for_text", text="Collapsed answer", timeout_ms=200) == (
        "quillet[timeout]: wait_for_text('Collapsed answer') timed out after 200ms")
    assert tool_error(cdp, "assert_text_contains", text="Folded note") == (
        "quillet[dom]: assert_text_contains: 'Folded note' not found")
    # The press comes once the sections scrolled near are drawn and the page
    # holds still.
    assert tool(cdp, "click", ref={"kind": "text", "value": "Open 25"}) == {
        "clicked": "Open 25", "ok": True}
    assert js(cdp, "clicked") == [25]


def test_a_letter_names_its_element_not_a_copy_the_page_made_of_it(cdp, page):
    # A row cloned to add another carries the letter too, and comes first.
    listed(cdp, page, "<div id=list><div class=row>Invoice 1 <button "
           "onclick='window.hit = this.parentNode.dataset.name'>Delete</button></div></div>"
           "<script>list.firstChild.dataset.name = 'one'</script>")
    js(cdp, "const copy = list.firstChild.cloneNode(true); copy.dataset.name = 'copy';"
            " list.prepend(copy); 1")
    assert js(cdp, "document.querySelectorAll('[data-zq=a]').length") == 2
    assert tool(cdp, "click", id="a") == {"clicked": "a", "ok": True}
    assert js(cdp, "window.hit") == "one"
    # Once the element is gone, a copy written in its place stands for it.
    js(cdp, "list.innerHTML = list.lastChild.outerHTML; window.hit = null; 1")
    assert tool(cdp, "click", id="a") == {"clicked": "a", "ok": True}
    assert js(cdp, "window.hit") == "one"


@pytest.mark.parametrize("name", ["get_element_text", "get_element_info", "is_visible", "extract_text",
                                  "hover", "focus"])
def test_a_call_by_reference_leaves_the_letters_of_the_callers_snapshot(cdp, page, name):
    # A page changed since the caller's snapshot (a button put in front) is
    # not lettered anew by a call that looks an element up by reference:
    # the caller's letters keep naming what its snapshot listed.
    listed(cdp, page, "<div id=bar></div><button id=one onclick='window.hit=\"one\"'>One</button>"
           "<p id=words>Words</p>")
    js(cdp, "const b = document.createElement('button'); b.textContent = 'Delete all';"
            " b.onclick = () => { window.hit = 'deleted' }; bar.append(b); 1")
    tool(cdp, name, ref={"kind": "css", "value": "#words" if name != "focus" else "#one"})
    assert tool(cdp, "click", id="a") == {"clicked": "a", "ok": True}
    assert js(cdp, "window.hit") == "one"


def test_a_page_the_back_forward_cache_gives_back_is_read_again_before_its_letters_act(
        cdp, page, page_server):
    other = page_server.add("<title>B</title><button>B one</button><button>B two</button>")
    first = page_server.add(f"<title>A</title><button onclick='window.hit = 1'>A one</button>"
                            f"<a href='{other}'>to B</a>"
                            "<script>addEventListener('pageshow', e => window.kept = e.persisted)</script>")
    page("<title>start</title>")
    tool(cdp, "navigate", url=first)
    snapshot(cdp)
    tool(cdp, "click", id="b")
    tool(cdp, "wait_for_condition", script="document.title === 'B'", timeout_ms=5000)
    snapshot(cdp)
    # `back` answers without naming the page's elements anew: the letters the
    # caller holds are the other page's.
    assert tool(cdp, "back") == {"ok": True, "url": first}
    assert js(cdp, "window.kept") is True
    assert tool_error(cdp, "click", id="a") == (
        "quillet[dom]: element 'a' not found: no snapshot has named the elements of this page "
        "since it loaded; take a snapshot first")
    assert js(cdp, "window.hit") is None
    snapshot(cdp)
    assert tool(cdp, "click", id="a") == {"clicked": "a", "ok": True}
    assert js(cdp, "window.hit") == 1


def test_an_element_the_page_takes_out_and_puts_back_is_acted_on(cdp, page):
    listed(cdp, page, "<div id=list><button id=b onclick='window.hit = true'>Row</button></div>")
    js(cdp, "const b = document.getElementById('b'); b.remove();"
            " setTimeout(() => list.appendChild(b), 100); 1")
    assert tool(cdp, "click", id="a") == {"clicked": "a", "ok": True}
    assert js(cdp, "window.hit") is True


@pytest.mark.parametrize("letter,css,read", [("b", "#ed", "ed.textContent"),
                                             ("c", "#field", "field.value")])
def test_an_element_the_page_takes_its_letter_off_keeps_it_until_it_is_replaced(cdp, page,
                                                                                letter, css, read):
    # An editor writes its root's attributes anew as its focus moves, which
    # drops the letter's mark: the element is the same, and its letter still
    # names it. One the page then puts a new element in place of is gone.
    listed(cdp, page, "<button>One</button><div id=ed contenteditable role=textbox></div>"
           "<input id=field><script>for (const el of [ed, field]) for (const type of "
           "['focus', 'blur']) el.addEventListener(type, () => { el.removeAttribute('data-zq');"
           " el.className = type })</script>")
    assert tool(cdp, "click", id=letter) == {"clicked": letter, "ok": True}
    # Found by a reference meanwhile, it is still the letter's element.
    tool(cdp, "click", ref={"kind": "css", "value": css})
    tool(cdp, "type", id=letter, text="Hello")
    tool(cdp, "type", id=letter, text=" agent", clear=False)
    assert js(cdp, read) == "Hello agent"
    assert tool(cdp, "fill_form", values={letter: "Filled"})["filled"] == [letter]
    assert js(cdp, read) == "Filled"
    js(cdp, "for (const el of [ed, field]) { const copy = el.cloneNode(true);"
            " copy.removeAttribute('data-zq'); el.replaceWith(copy) } 1")
    assert tool_error(cdp, "type", id=letter, text="x") == (
        f"quillet[dom]: element '{letter}' not found: no element of the page holds its letter "
        "now (the page removed or replaced it since the snapshot); take a snapshot first")


# --- Pages that replace the built-ins the tools' page scripts use ---------------------------


BUILT_IN_PAGE = (
    "<body style='height:3000px'><script>{}</script>"
    "<button id=go onclick='window.clicked = true'>Go</button><input id=field></body>"
)


@pytest.mark.parametrize(
    "patch",
    [
        # Old sites keep their class names in a global of that name.
        "var CSS = {active: 'is-active'};",
        # A scheduler that took the frame call over and stalled.
        "window.requestAnimationFrame = function () { return 1; };",
        "window.Promise = undefined;",
        "JSON.stringify = function () { return '{}'; };",
        "JSON.stringify = function () { throw new Error('no'); };",
    ],
)
def test_a_page_that_replaces_built_ins_is_still_driven(cdp, page, patch):
    page(BUILT_IN_PAGE.format(patch))
    # A key first: the snapshot after input waits for the page to settle.
    tool(cdp, "press", key="Shift")
    listed_ids = [e["id"] for e in snapshot(cdp)["interactive"]]
    assert listed_ids == ["a", "b"]
    begin = time.monotonic()
    assert tool(cdp, "click", id="a") == {"clicked": "a", "ok": True}
    assert time.monotonic() - begin < 3.0
    assert tool(cdp, "fill_form", values={"b": "typed"})["ok"] is True
    assert tool(cdp, "scroll", dy=400)["ok"] is True
    assert js(cdp, "[window.clicked === true, field.value, scrollY]") == [True, "typed", 400]


CLASS_PAGE = (
    "<script>{}</script>"
    "<input id=zip value=10115><select id=speed><option value=std>Standard</option>"
    "<option value=exp>Express</option></select><p>Delivery in two days</p>"
    "<script>window.heard = [];"
    "zip.addEventListener('input', () => heard.push('input ' + zip.value));"
    "speed.addEventListener('change', () => heard.push('change ' + speed.value))</script>"
)


@pytest.mark.parametrize(
    "patch",
    [
        # An old widget library keeps its wrapper of a native event in `Event`.
        "var Event = function (event, win) { this.event = event; };",
        "window.HTMLInputElement = window.HTMLSelectElement = function () {};",
        "var NodeFilter = {};",
        "var XPathResult = {};",
        "var CSS = {active: 'is-active'};",
    ],
)
def test_a_page_that_replaces_the_dom_classes_has_its_fields_set_heard_and_read(cdp, page, patch):
    listed(cdp, page, CLASS_PAGE.format(patch))
    assert tool(cdp, "fill_form", values={"a": "80331"})["ok"] is True
    assert tool(cdp, "select_option", ref={"kind": "xpath", "value": "//select"}, value="exp")["ok"] is True
    assert js(cdp, "[zip.value, speed.value, heard]") == ["80331", "exp", ["input 80331", "change exp"]]
    assert tool(cdp, "type", id="a", text="20095")["ok"] is True
    assert js(cdp, "[zip.value, heard[heard.length - 1]]") == ["20095", "input 20095"]
    assert tool(cdp, "search", query="two days")["count"] == 1
    assert tool(cdp, "evaluate_xpath", expr="//p") == {"result": ["Delivery in two days"]}
    assert tool(cdp, "get_attributes", id="a")["attrs"] == {"id": "zip", "value": "10115"}


# --- Text entry and form values -------------------------------------------------------------


def test_type_presses_the_keys_a_keyboard_would(cdp, page):
    # A tag field that makes a tag at a comma (and keeps the comma out), a
    # year field that takes its value as each key is let go, and text no
    # single key types, which goes in as an input method puts it.
    listed(cdp, page,
           "<input id=tags><input id=year><textarea id=note></textarea><script>window.log = [];"
           "window.made = [];"
           "tags.addEventListener('keydown', e => { if (e.key === ',') { e.preventDefault();"
           " made.push(tags.value); tags.value = '' } });"
           "for (const t of ['keydown', 'keypress', 'input', 'keyup'])"
           " year.addEventListener(t, e => log.push(t + ':' + (e.key || e.data)));"
           "window.taken = ''; year.addEventListener('keyup', () => taken = year.value)</script>")
    assert tool(cdp, "type", id="a", text="foo,bar,")["ok"] is True
    assert js(cdp, "[made.join('|'), tags.value]") == ["foo|bar", ""]
    assert tool(cdp, "type", id="b", text="26", clear=False)["ok"] is True
    assert js(cdp, "[log.join(' '), taken]") == [
        "keydown:2 keypress:2 input:2 keyup:2 keydown:6 keypress:6 input:6 keyup:6", "26"]
    assert tool(cdp, "type", id="c", text="Zoë\n東京 ok\r\n!")["ok"] is True
    assert js(cdp, "note.value") == "Zoë\n東京 ok\n!"


def test_type_into_a_widget_that_takes_the_keys_itself(cdp, page):
    # A segmented date field's container: focusable, no value of its own.
    listed(cdp, page,
           "<div id=w tabindex=0 style='height:20px'></div><script>"
           "w.addEventListener('keydown', e => { if (/^[0-9]$/.test(e.key)) {"
           " w.textContent += e.key; e.preventDefault() } })</script>")
    assert tool(cdp, "type", ref={"kind": "css", "value": "#w"}, text="0315") == {
        "ok": True, "typed": "0315"}
    assert js(cdp, "[w.textContent, 'value' in w]") == ["0315", False]


def test_a_line_break_in_typed_text_is_the_enter_key(cdp, page):
    # A chat box sends on Enter and an editor makes a paragraph of it: the
    # key, not a break put in as text, is what both listen for.
    listed(cdp, page,
           "<input id=chat><div id=ed contenteditable=true></div><script>window.sent = [];"
           "chat.addEventListener('keydown', e => { if (e.key === 'Enter') {"
           " sent.push(chat.value); chat.value = '' } });"
           "ed.addEventListener('keydown', e => { if (e.key === 'Enter') { e.preventDefault();"
           " ed.appendChild(document.createElement('p')) } });"
           "ed.addEventListener('beforeinput', e => { if (e.data && e.data.includes('\\n'))"
           " e.preventDefault() })</script>")
    assert tool(cdp, "type", id="a", text="hi\nthere\n")["ok"] is True
    assert js(cdp, "[sent, chat.value]") == [["hi", "there"], ""]
    assert tool(cdp, "type", id="b", text="one\ntwo")["ok"] is True
    assert js(cdp, "[ed.querySelectorAll('p').length, ed.textContent]") == [1, "onetwo"]


def test_type_and_the_selection_reach_an_editor_drawn_as_a_frames_body(cdp, page, page_server):
    # An editor drawn as a same-origin frame's editable body (TinyMCE): the
    # top document names only the frame as focused, and holds no selection.
    # The Enter was taken for the page moving the focus out of the field (a
    # second of waiting and half the text), and the selection read as "".
    inner = page_server.add("<body contenteditable=true><p>Alpha beta gamma</p></body>")
    page(f"<iframe id=f src='{inner}'></iframe><script>var ed = () => f.contentDocument.body"
         "</script>")
    tool(cdp, "wait_for_condition",
         script="f.contentDocument.readyState === 'complete' && !!f.contentDocument.body.isContentEditable")
    [frame] = snapshot(cdp)["frames"]
    [body] = [e["id"] for e in frame["interactive"] if e["tag"] == "body"]
    tool(cdp, "click", id=body)
    tool(cdp, "press", key="End")
    tool(cdp, "send_keys", keys="Ctrl+Shift+ArrowLeft")
    assert tool(cdp, "get_selected_text") == {"text": "gamma"}
    assert tool(cdp, "type", id=body, text="one\ntwo") == {"ok": True, "typed": "one\ntwo"}
    assert js(cdp, "[...ed().children].map(p => p.textContent)") == ["one", "two"]
    # A selection in the top document is still the one read.
    js(cdp, "document.body.append('top words'); getSelection().selectAllChildren(document.body), 1")
    assert tool(cdp, "get_selected_text")["text"] == "top words"


# What a chat box that sends on Enter does with its box as the message goes
# out, and whether the second message reaches it.
AFTER_SEND = [
    ("t.remove(); mount().focus()", True),
    ("t.disabled = true; setTimeout(() => { t.disabled = false; t.focus() }, 300)", True),
    ("t.blur()", False),
    ("t.remove(); mount()", False),
]


@pytest.mark.parametrize("after_send, both_sent", AFTER_SEND,
                         ids=["draws a new box with the focus", "disables its box while sending",
                              "blurs its box", "draws a new box without the focus"])
def test_keys_after_an_enter_wait_for_the_focus_to_come_back_to_a_field(cdp, page, after_send,
                                                                        both_sent):
    # Typed at once, the keys after the Enter went to the page's body and the
    # second message was lost while the answer said typed.
    listed(cdp, page,
           "<div id=slot></div><script>window.sent = []; function mount() {"
           " const t = document.createElement('textarea'); t.addEventListener('keydown', e => {"
           " if (e.key !== 'Enter') return; e.preventDefault(); sent.push(t.value); t.value = '';"
           f" {after_send} }}); slot.append(t); return t }} mount()</script>")
    if both_sent:
        assert tool(cdp, "type", id="a", text="alpha\nbeta\n")["ok"] is True
        assert js(cdp, "sent") == ["alpha", "beta"]
    else:
        assert tool_error(cdp, "type", {"id": "a", "text": "alpha\nbeta\n"}) == (
            "quillet[dom]: typing into element 'a': the Enter after 5 characters took the focus "
            "out of the field (the page sent it) and no field took it back within 1s: 6 of 11 "
            "characters typed, the rest was not")
        assert js(cdp, "[sent, document.querySelector('textarea').value]") == [["alpha"], ""]


@pytest.mark.parametrize("open_picker", [
    [("click", {"id": "a"})],
    [("focus", {"id": "b"}), ("press", {"key": " "})],
], ids=["colour by a click", "date by its key"])
def test_typing_after_a_picker_was_opened_goes_into_the_field(cdp, page, open_picker):
    # The browser hands every key to an open colour or date picker: the text
    # went there (and an Enter set the date) while the answer said typed.
    listed(cdp, page, "<input type=color id=c value=#112233><input type=date id=d><textarea id=t></textarea>"
                      "<div contenteditable=true id=e></div>")
    for name, params in open_picker:
        tool(cdp, name, params)
    assert js(cdp, "!!document.querySelector('input:open')") is True
    assert tool(cdp, "type", id="c", text="hello\nworld")["ok"] is True
    assert js(cdp, "[t.value, c.value, d.value, !!document.querySelector('input:open')]") == [
        "hello\nworld", "#112233", "", False]
    for name, params in open_picker:
        tool(cdp, name, params)
    assert tool(cdp, "fill_form", values={"d": "notes"})["ok"] is True
    assert js(cdp, "[e.textContent, !!document.querySelector('input:open')]") == ["notes", False]


def test_a_key_typed_after_a_line_break_comes_in_a_later_frame(cdp, page):
    # An editor that makes the paragraph as it draws the next frame (Trix)
    # takes a key that comes before that frame against its old caret.
    listed(cdp, page, "<textarea id=t></textarea><script>let frame = 0;"
                      "(function tick() { frame++; requestAnimationFrame(tick) })(); window.keys = [];"
                      "t.addEventListener('keydown', e => keys.push([e.key, frame]))</script>")
    assert tool(cdp, "type", id="a", text="a\n\nb")["ok"] is True
    keys = js(cdp, "keys")
    assert [k for k, _ in keys] == ["a", "Enter", "Enter", "b"]
    assert keys[1][1] < keys[2][1] < keys[3][1], keys
    assert js(cdp, "t.value") == "a\n\nb"


def test_a_tab_in_typed_text_moves_the_focus_on(cdp, page):
    listed(cdp, page, "<input id=first><input id=second>")
    assert tool(cdp, "type", id="a", text="Ada\tLovelace")["ok"] is True
    assert js(cdp, "[first.value, second.value]") == ["Ada", "Lovelace"]


def test_typing_past_a_full_field_that_keeps_the_focus_says_what_did_not_go_in(cdp, page):
    listed(cdp, page, "<input id=code maxlength=5><textarea id=post maxlength=8>Hi </textarea>"
                      "<input id=otp1 maxlength=1 oninput='if(this.value)otp2.focus()'><input id=otp2 maxlength=1>")
    assert tool_error(cdp, "type", {"id": "a", "text": "ABCDEFGH"}) == (
        "quillet[dom]: element 'a' takes at most 5 more characters (its maxlength): 3 of the 8 "
        "typed did not go in")
    # Appended to what the field holds.
    assert tool_error(cdp, "type", {"id": "b", "text": "there!", "clear": False}) == (
        "quillet[dom]: element 'b' takes at most 5 more characters (its maxlength): 1 of the 6 "
        "typed did not go in")
    assert js(cdp, "[code.value, post.value]") == ["ABCDE", "Hi there"]
    # What fits goes in; a page that moves the focus on once a box is full
    # takes the rest in the next.
    assert tool(cdp, "type", id="a", text="ABCDE")["ok"] is True
    assert tool(cdp, "type", id="c", text="12")["ok"] is True
    assert js(cdp, "[otp1.value, otp2.value]") == ["1", "2"]


@pytest.mark.parametrize("text", ["ab\tcd", "ab\t cd"])
def test_typing_ends_where_a_tab_lands_on_a_button(cdp, page, text):
    # The characters after the Tab would go nowhere, and a blank would press
    # the button: the typing stops there and says so.
    listed(cdp, page, "<input id=first><button id=help onclick='window.helped=1'>Help</button>"
                      "<input id=second>")
    message = tool_error(cdp, "type", {"id": "a", "text": text})
    assert message == (f"quillet[dom]: typing into element 'a': the Tab after 2 characters moved the focus "
                       f"to <button> \"Help\", which takes no text (the keys after it would press it "
                       f"or be lost): 3 of {len(text)} characters typed"), message
    assert js(cdp, "[first.value, second.value, window.helped === undefined]") == ["ab", "", True]
    # Two Tabs pass over the button to the next field.
    assert tool(cdp, "type", id="a", text="ab\t\tcd")["ok"] is True
    assert js(cdp, "[first.value, second.value]") == ["ab", "cd"]




@contextlib.contextmanager
def unpressed_page(page_server, html):
    """A launched browser showing `html` on a page nothing has been pressed in
    yet: its window does not hold the focus until the first key."""
    kernel = quillet.Browser()
    kernel.init(json.dumps({"engine": "bundled"}))
    try:
        tool(kernel, "navigate", url=page_server.add(html))
        snapshot(kernel)
        yield kernel
    finally:
        kernel.shutdown()


def test_fill_form_leaves_each_field_with_a_blur_as_a_user_does(page_server):
    # A check that runs on blur (an email field's hint, a form that enables
    # its button).
    with unpressed_page(page_server,
                        "<input id=email><input id=name><button id=go disabled>Continue</button><script>"
                        "window.ev = []; email.addEventListener('focus', () => ev.push('focus'));"
                        "email.addEventListener('blur', () => { ev.push('blur');"
                        " go.disabled = !/@/.test(email.value) })</script>") as kernel:
        assert tool(kernel, "fill_form", values={"a": "ann@example.com", "b": "Ann"})["ok"] is True
        assert tool(kernel, "execute_js", script="[ev, go.disabled]")["result"] == [
            ["focus", "blur"], False]


# A React-like root that hears focus moves as `focusout` bubbling to its
# container, and a listener of the field's own `blur`.
BLUR_HEARD = ("<script>window.ev = parent.ev = [];"
              "root.addEventListener('focusout', e => ev.push('focusout:' + e.composedPath()[0].id));"
              "function heard(field) { field.addEventListener('blur', () => ev.push('blur')) }</script>")
PLAIN_FIELD = "<div id=root><input id=email></div>" + BLUR_HEARD + "<script>heard(email)</script>"


def test_blur_is_heard_by_the_field_left(page_server):
    # Validation on blur (an email hint, a number brought into range) runs
    # only if the page hears it.
    rows = [
        ("field", PLAIN_FIELD, "document.getElementById('email')", "fill_form"),
        ("shadow field", "<div id=root><x-field></x-field></div>" + BLUR_HEARD +
         "<script>customElements.define('x-field', class extends HTMLElement { connectedCallback() {"
         " this.attachShadow({mode: 'open'}).innerHTML = '<input id=email>';"
         " heard(this.shadowRoot.getElementById('email')) } })</script>",
         "document.querySelector('x-field').shadowRoot.getElementById('email')", "fill_form"),
        ("frame field", f"<iframe srcdoc=\"{PLAIN_FIELD}\"></iframe>",
         "document.querySelector('iframe').contentDocument.getElementById('email')", "fill_form"),
        # Typed keys give the window the focus (so this row comes last): the
        # browser tells the page itself, and the page hears it once.
        ("window focused", PLAIN_FIELD, "document.getElementById('email')", "type"),
    ]
    with unpressed_page(page_server, "<p>Nothing pressed yet</p>") as kernel:
        for name, html, field, entry in rows:
            tool(kernel, "navigate", url=page_server.add(html))
            tool(kernel, "wait_for_condition", script=f"!!window.ev && !!{field}")
            snap = snapshot(kernel)
            letter, = [e["id"] for part in [snap, *snap.get("frames", [])] for e in part["interactive"]
                       if e["tag"] == "input"]
            if entry == "fill_form":
                assert tool(kernel, "fill_form", values={letter: "bob-at-example"})["ok"] is True, name
            else:
                assert tool(kernel, "type", id=letter, text="bob-at-example")["ok"] is True, name
            assert tool(kernel, "execute_js", script=f"ev.length = 0; {field}.value")["result"] == \
                "bob-at-example", name
            assert tool(kernel, "blur") == {"blurred": True}, name
            assert tool(kernel, "execute_js",
                        script=f"[ev, {field}.getRootNode().activeElement === {field}]")["result"] == [
                ["blur", "focusout:email"], False], name


def test_text_appended_to_an_editor_that_puts_its_caret_back_as_it_takes_the_focus_goes_at_the_end(page_server):
    # A code editor puts its own caret (at the start of its document) back
    # when it takes the focus in, which in such a window happens only with
    # the first key.
    with unpressed_page(page_server,
                        "<div id=ed contenteditable=true>const a = 1;</div><script>"
                        "ed.addEventListener('focus', () => { const r = document.createRange();"
                        " r.setStart(ed.firstChild, 0); getSelection().removeAllRanges();"
                        " getSelection().addRange(r) })</script>") as kernel:
        assert tool(kernel, "type", id="a", text=" run();", clear=False)["ok"] is True
        assert tool(kernel, "execute_js", script="ed.textContent")["result"] == "const a = 1; run();"


def test_fill_sets_the_value_with_input_and_change_events(cdp, page):
    listed(cdp, page,
           "<input id=i oninput='window.ev = (window.ev || \"\") + \"i\"' onchange='window.ev += \"c\"' value=old>"
           "<textarea id=t></textarea>")
    assert tool(cdp, "fill_form", values={"a": 'new "quoted"', "b": "two\nlines"}) == {
        "filled": ["a", "b"], "ok": True}
    assert js(cdp, "document.getElementById('i').value") == 'new "quoted"'
    assert js(cdp, "document.getElementById('t').value") == "two\nlines"
    assert js(cdp, "window.ev") == "ic"
    assert tool(cdp, "clear_input", id="a") == {"cleared": "a", "ok": True}
    assert js(cdp, "document.getElementById('i').value") == ""


def test_type_clears_unless_asked_not_to_and_types_each_character_once(cdp, page):
    listed(cdp, page, "<input id=i oninput='window.seen = (window.seen || []).concat(this.value)'>")
    assert tool(cdp, "type", id="a", text="xyz", clear=False) == {"ok": True, "typed": "xyz"}
    assert js(cdp, "document.getElementById('i').value") == "xyz"
    assert js(cdp, "window.seen") == ["x", "xy", "xyz"]  # each key goes in once, as typed
    js(cdp, "window.seen = []; 1")
    tool(cdp, "type", id="a", text="Ünï 😀")
    assert js(cdp, "document.getElementById('i').value") == "Ünï 😀"
    # The clearing shows as an input event with the field empty.
    assert js(cdp, "window.seen[0]") == ""


@pytest.mark.parametrize(
    "field,read",
    [
        ("<input id=f value=old>", "document.getElementById('f').value"),
        ("<textarea id=f>old</textarea>", "document.getElementById('f').value"),
        ("<div id=f contenteditable=true>old</div>", "document.getElementById('f').textContent"),
    ],
)
def test_type_without_clearing_appends_to_what_the_field_holds(cdp, page, field, read):
    # Focusing a field from a script leaves the caret at its start; typing
    # there would put the text before the old one.
    listed(cdp, page, field)
    tool(cdp, "type", id="a", text="xyz", clear=False)
    assert js(cdp, read) == "oldxyz"
    # A field that has the focus keeps its caret, and a selection is typed over.
    tool(cdp, "click", id="a")
    tool(cdp, "press", key="Home")
    tool(cdp, "type", id="a", text="<", clear=False)
    assert js(cdp, read) == "<oldxyz"
    tool(cdp, "send_keys", keys="Control+a")
    tool(cdp, "type", id="a", text="new", clear=False)
    assert js(cdp, read) == "new"


def test_type_into_a_date_field_fills_its_parts_as_keys_do(cdp, page):
    # The browser shows month, day and year here, each part passing the
    # focus on once full; a form's change handler hears the whole date.
    listed(cdp, page, "<input type=date id=d onchange='window.changed = this.value'>")
    assert tool(cdp, "type", id="a", text="12162026") == {"ok": True, "typed": "12162026"}
    assert js(cdp, "document.getElementById('d').value") == "2026-12-16"
    assert js(cdp, "window.changed") == "2026-12-16"
    # Written as the value it reads back, the date goes in part by part in
    # the order shown, not with the year's digits in the month.
    assert tool(cdp, "type", id="a", text="2027-03-05") == {"ok": True, "typed": "2027-03-05"}
    assert js(cdp, "window.changed") == "2027-03-05"


def test_select_check_and_radio_fire_change_and_show_in_the_next_snapshot(cdp, page):
    listed(cdp, page,
           "<select id=s onchange='window.sc = this.value'><option value=x>X</option><option value=y>Y</option></select>"
           "<input type=checkbox id=c onchange='window.cc = this.checked'>"
           "<input type=radio name=r id=r1 value=1><input type=radio name=r id=r2 value=2>")
    assert tool(cdp, "select_option", id="a", value="y") == {"ok": True, "selected": "y"}
    assert js(cdp, "window.sc") == "y"
    assert tool(cdp, "checkbox", id="b", checked=True) == {"checked": True, "ok": True}
    assert js(cdp, "window.cc") is True
    assert tool(cdp, "radio", id="d") == {"checked": True, "ok": True}
    assert js(cdp, "document.querySelector('input[name=r]:checked').value") == "2"
    elements = snapshot(cdp)["interactive"]
    assert elements[0]["value"] == "y"
    assert (elements[1]["checked"], elements[2]["checked"], elements[3]["checked"]) == (True, False, True)
    tool(cdp, "checkbox", id="b", checked=False)
    assert js(cdp, "window.cc") is False


# A page whose state follows a box's click, as frameworks do (a change event
# alone puts the box back): the tools reach it through its label.
FOLLOWED_BOX = ("<label>Terms <input type=checkbox id=c style='opacity:0'></label><script>"
                "window.state = false; c.addEventListener('click', () => { state = c.checked });"
                "c.addEventListener('change', () => { c.checked = state })</script>")


def test_the_label_of_a_box_only_it_shows_tells_the_boxs_state(cdp, page):
    hidden = "position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0)"
    snap = listed(cdp, page, f"<label><input type=checkbox id=on checked style='{hidden}'>On</label>"
                             f"<label><input type=radio id=off style='{hidden}'>Off</label>"
                             "<label for=name>Name</label><input id=name>")
    assert [(e["tag"], e["text"], e["checked"]) for e in snap["interactive"]] == [
        ("label", "On", True), ("label", "Off", False), ("label", "Name", None),
        ("input", "Name", False)]


def test_checkbox_sets_a_box_the_page_follows_through_its_label(cdp, page):
    listed(cdp, page, FOLLOWED_BOX)
    assert tool(cdp, "checkbox", id="a", checked=True) == {"checked": True, "ok": True}
    assert js(cdp, "[state, c.checked]") == [True, True]
    assert tool(cdp, "checkbox", id="a", checked=False) == {"checked": False, "ok": True}
    assert js(cdp, "[state, c.checked]") == [False, False]


def test_checkbox_and_radio_give_the_box_the_focus_as_a_press_does(cdp, page):
    # A form library marks a field touched when it loses the focus.
    listed(cdp, page, "<input id=name><label><input type=radio name=c id=red>Red</label>"
                      "<label><input type=checkbox id=news>News</label><script>window.blurred = [];"
                      "document.addEventListener('focusout', e => blurred.push(e.target.id))</script>")
    js(cdp, "document.getElementById('name').focus(), 1")
    for name, ref, box in [("radio", "#red", "red"), ("checkbox", "#news", "news")]:
        tool(cdp, name, ref={"kind": "css", "value": ref})
        assert js(cdp, "document.activeElement.id") == box
    assert js(cdp, "blurred") == ["name", "red"]


def test_checkbox_sets_a_drawn_box_that_redraws_later_and_through_a_label_naming_it(cdp, page):
    # A framework redraws the box after the click (a timer here); its label
    # names it with `for`, though no label can hold a span.
    listed(cdp, page,
           "<span id=ctl role=checkbox aria-checked=false tabindex=0 aria-labelledby=lbl "
           "style='display:inline-block;width:14px;height:14px;border:1px solid' "
           "onclick='setTimeout(() => ctl.setAttribute(\"aria-checked\", "
           "String(ctl.getAttribute(\"aria-checked\") !== \"true\")), 30)'></span>"
           "<label id=lbl for=ctl onclick='event.preventDefault(); ctl.click()'>Accept terms</label>")
    assert tool(cdp, "checkbox", id="a", checked=True) == {"checked": True, "ok": True}
    assert js(cdp, "ctl.getAttribute('aria-checked')") == "true"
    label = {"kind": "text", "value": "Accept terms"}
    assert tool(cdp, "checkbox", ref=label, checked=False) == {"checked": False, "ok": True}
    assert js(cdp, "ctl.getAttribute('aria-checked')") == "false"


@pytest.mark.parametrize("name,params,html,message,unchanged", [
    ("checkbox", {"checked": True}, "<input type=checkbox id=f disabled>",
     "quillet[dom]: element 'a' stayed unchecked: the page did not take the click (disabled, or a "
     "handler refused it)", "f.checked === false"),
    ("type", {"text": "x"}, "<input id=f disabled value=v>",
     "quillet[dom]: element 'a' is disabled: nothing was typed", "f.value === 'v'"),
    ("fill_form", {}, "<input type=date id=f value=2026-01-02>",
     "quillet[invalid_argument]: element 'a' refused the value (left as it was): a date field "
     "takes yyyy-mm-dd", "f.value === '2026-01-02'"),
    # The snapshot lists nothing behind the dialog: the field is named by its selector.
    ("type", {"text": "x", "ref": {"kind": "css", "value": "#f"}},
     "<input id=f value=v><dialog id=m>Sure?</dialog><script>m.showModal()</script>",
     "quillet[dom]: element '#f' is behind the page's open modal dialog (close the dialog first): "
     "nothing was typed", "f.value === 'v'"),
    ("fill_form", {}, "<input id=f maxlength=4 value=v>",
     "quillet[invalid_argument]: element 'a' takes at most 4 characters (its maxlength): nothing "
     "was filled", "f.value === 'v'"),
    # What a box or button sends with the form is the page's, not typed text.
    ("fill_form", {}, "<input type=checkbox id=f value=yes>",
     "quillet[dom]: element 'a' cannot be filled: a <input type=checkbox> is not a text field or "
     "an editable region", "f.value === 'yes' && !f.checked"),
    ("type", {"text": "x"}, "<input type=submit id=f value=Send>",
     "quillet[dom]: element 'a' cannot be typed into: a <input type=submit> is not a text field "
     "or an editable region", "f.value === 'Send'"),
    # A slider or select is chosen from, never emptied for typed text.
    ("type", {"text": "x"}, "<input type=range id=f value=80>",
     "quillet[dom]: element 'a' cannot be typed into: a <input type=range> is not a text field or "
     "an editable region", "f.value === '80'"),
    ("type", {"text": "x", "clear": False}, "<select id=f><option>Small<option selected>Large</select>",
     "quillet[dom]: element 'a' cannot be typed into: a <select> is not a text field or an "
     "editable region", "f.value === 'Large' && f.selectedIndex === 1"),
    # A button hears typed keys as presses: each blank would press it.
    ("type", {"text": "a b"}, "<button id=f onclick='window.pressed = true'>Order</button>",
     "quillet[dom]: element 'a' cannot be typed into: a <button> is not a text field or an "
     "editable region", "!window.pressed"),
    # A list the page draws picks an option at each letter typed on its trigger.
    ("type", {"text": "b"}, "<div role=option tabindex=0 id=f "
     "onkeydown='window.pressed = true'>Apple</div>",
     "quillet[dom]: element 'a' cannot be typed into: a <div role=option> is not a text field or an "
     "editable region", "!window.pressed"),
    ("checkbox", {"checked": True}, "<span role=checkbox aria-checked=false tabindex=0 id=f>x</span>",
     "quillet[dom]: element 'a' stayed unchecked: the page did not take the click (disabled, or a "
     "handler refused it)", "f.getAttribute('aria-checked') === 'false'"),
], ids=["disabled box", "disabled field", "date in another form", "field behind a modal dialog",
        "past the maxlength", "fill a checkbox", "type into a submit button",
        "type into a slider", "type into a select", "type into a button", "type into an option",
        "a drawn box that ignores the click"])
def test_form_tools_refuse_what_the_field_does_not_take(cdp, page, name, params, html, message,
                                                        unchanged):
    listed(cdp, page, html + "<input id=prev>")
    js(cdp, "prev.focus(), 1")
    if name == "fill_form":
        params = {"values": {"a": "12/24/2026"}}
    elif "ref" not in params:
        params = dict(params, id="a")
    assert tool_error(cdp, name, params) == message
    assert js(cdp, unchanged) is True
    assert js(cdp, "prev.value") == ""


@pytest.mark.parametrize("filler", [0, 4000], ids=["small page", "large page"])
def test_upload_file_sets_the_chosen_files(cdp, page, tmp_path, filler):
    note = tmp_path / "note.txt"
    note.write_text("hello")
    other = tmp_path / "other.bin"
    other.write_bytes(b"\0" * 10)
    # A large page: the input's siblings, serialised, are some 16 MB.
    build = (f"<script>const f = document.createDocumentFragment(), v = 'x'.repeat(4000); "
             f"for (let i = 0; i < {filler}; i++) f.appendChild(document.createElement('div')).setAttribute('data-v', v); "
             "document.body.appendChild(f)</script>")
    listed(cdp, page,
           "<input type=file id=f multiple onchange='window.names = [...this.files].map(f => f.name + \":\" + f.size)'>"
           + build)
    paths = [str(note), str(other)]
    assert tool(cdp, "upload_file", id="a", paths=paths) == {"files": paths, "ok": True}
    tool(cdp, "wait_for_condition", script="window.names !== undefined", timeout_ms=2000)
    assert js(cdp, "window.names") == ["note.txt:5", "other.bin:10"]


@pytest.mark.parametrize("html,message", [
    ("<input type=file id=f onchange='window.changed = true'>",
     "element 'a' takes one file (its input has no multiple), not 2: nothing was uploaded"),
    # An upload button that opens the chooser of a hidden input.
    ("<button onclick='f.click()'>Upload</button>"
     "<input type=file id=f hidden onchange='window.changed = true'>",
     "element 'a' opens a chooser of one file (its input has no multiple), not 2: "
     "nothing was uploaded"),
], ids=["the input", "a button that opens its chooser"])
def test_upload_file_refuses_several_files_for_an_input_that_takes_one(cdp, page, tmp_path, html,
                                                                       message):
    paths = [str(tmp_path / "a.txt"), str(tmp_path / "b.txt")]
    for path in paths:
        open(path, "w").write("x")
    listed(cdp, page, html)
    assert tool_error(cdp, "upload_file", id="a", paths=paths) == (
        "quillet[invalid_argument]: " + message)
    assert js(cdp, "[f.files.length, window.changed === undefined]") == [0, True]
    assert tool(cdp, "upload_file", id="a", paths=paths[:1]) == {"files": paths[:1], "ok": True}
    assert js(cdp, "f.files.length") == 1


@pytest.mark.parametrize("html", [
    "<input type=file id=f>",
    "<button onclick='f.click()'>Upload</button><input type=file id=f hidden>",
], ids=["the input", "a button that opens its chooser"])
def test_upload_file_takes_a_relative_path_from_the_callers_directory(cdp, page, tmp_path,
                                                                      monkeypatch, html):
    # The browser, reading it from its own directory, gave the page an empty
    # file it could not read.
    (tmp_path / "note.txt").write_text("hello")
    monkeypatch.chdir(tmp_path)
    listed(cdp, page, html + "<script>f.onchange = () => f.files[0].text().then("
           "t => window.read = t, e => window.read = e.name)</script>")
    assert tool(cdp, "upload_file", id="a", paths=["note.txt"]) == {"files": ["note.txt"], "ok": True}
    tool(cdp, "wait_for_condition", script="window.read !== undefined", timeout_ms=2000)
    assert js(cdp, "[window.read, f.files[0].name]") == ["hello", "note.txt"]


@pytest.mark.parametrize("html", [
    "<input type=file id=f disabled>",
    "<label for=f>Attach</label><input type=file id=f disabled hidden>",
], ids=["the input", "its label"])
def test_upload_file_refuses_a_disabled_input(cdp, page, tmp_path, html):
    # The browser leaves a disabled field out of the form it sends.
    (tmp_path / "note.txt").write_text("hello")
    listed(cdp, page, html + "<script>f.onchange = () => window.changed = true</script>")
    assert tool_error(cdp, "upload_file", id="a", paths=[str(tmp_path / "note.txt")]) == (
        "quillet[dom]: element 'a' is disabled: nothing was uploaded")
    assert js(cdp, "[f.files.length, window.changed === undefined]") == [0, True]


# --- Raw input: keys, mouse, wheel and touch -----------------------------------------------------


KEY_PAGE = (
    "<form onsubmit='window.submitted = (window.submitted || 0) + 1; return false'>"
    "<input id=i onkeydown='window.codes = (window.codes || []).concat(event.keyCode)'></form>"
)


def test_keys_type_once_and_named_keys_act(cdp, page):
    listed(cdp, page, KEY_PAGE)
    tool(cdp, "focus", id="a")
    for key in ("a", "b", "c", "Backspace", "ArrowLeft", "x"):
        assert tool(cdp, "press", key=key) == {"key": key, "ok": True}
    assert js(cdp, "document.getElementById('i').value") == "axb"
    tool(cdp, "press", key="Enter")
    assert js(cdp, "window.submitted") == 1
    assert js(cdp, "window.codes") == [65, 66, 67, 8, 37, 88, 13]


def test_key_combinations_reach_the_page(cdp, page):
    listed(cdp, page, "<input id=i value=abc onkeydown='window.last = (event.shiftKey ? \"S+\" : \"\") + event.key'>")
    tool(cdp, "focus", id="a")
    tool(cdp, "send_keys", keys="Shift+Enter")
    assert js(cdp, "window.last") == "S+Enter"
    tool(cdp, "send_keys", keys="Enter")
    assert js(cdp, "window.last") == "Enter"


DRAG_PAGE = (
    "<body style='margin:0;height:600px'>"
    "<div id=from tabindex=0 style='position:absolute;left:20px;top:20px;width:50px;height:50px'>from</div>"
    "<div id=to tabindex=0 style='position:absolute;left:300px;top:300px;width:50px;height:50px'>to</div>"
    "<script>window.moves = []; document.addEventListener('mousedown', e => window.down = e.target.id);"
    "document.addEventListener('mousemove', e => moves.push(e.buttons));"
    "document.addEventListener('mouseup', e => window.up = e.target.id + ':' + e.buttons)</script></body>"
)


def test_drag_holds_the_left_button_while_it_moves(cdp, page):
    listed(cdp, page, DRAG_PAGE)
    assert tool(cdp, "drag", {"from": "a", "to": "b"}) == {"from": "a", "ok": True, "to": "b"}
    assert js(cdp, "window.down") == "from"
    # The pointer comes to the source, then crosses in steps with the button
    # held (the browser may fold the last move, which repeats the point).
    moves = js(cdp, "window.moves")
    assert moves[0] == 0 and moves[1:] == [1] * (len(moves) - 1) and len(moves) >= 11, moves
    assert js(cdp, "window.up") == "to:0"


@pytest.mark.parametrize("html,message", [
    ("<header style='position:fixed;top:0;left:0;right:0;height:120px;background:#eee;z-index:1'>"
     "Head</header>"
     "<div id=to tabindex=0 style='position:absolute;left:300px;top:20px;width:50px;height:50px'>"
     "to</div>",
     "quillet[dom]: the drop target 'b' is covered at its centre by another element: "
     '{"role":null,"tag":"header","text":"Head"}; the release would land there: nothing was dragged'),
    ("<div id=to tabindex=0 style='position:absolute;left:300px;top:3000px;width:50px;height:50px'>"
     "to</div>",
     "quillet[dom]: the drop target 'b' is outside the viewport (its centre at 325.0,3025.0 of "
     "{width}x{height}) with what is dragged in view: a drag reaches only what shows with it; "
     "nothing was dragged"),
], ids=["under a fixed header", "below the fold"])
def test_a_drag_whose_release_would_miss_its_target_is_refused(cdp, page, html, message):
    listed(cdp, page,
           "<div id=from tabindex=0 style='position:absolute;left:20px;top:200px;width:50px;"
           "height:50px'>from</div>" + html + "<div style='height:4000px'></div><script>"
           "document.addEventListener('mousedown', () => window.down = true)</script>")
    width, height = js(cdp, "[innerWidth, innerHeight]")
    assert tool_error(cdp, "drag", {"from": "a", "to": "b"}) == message.replace(
        "{width}x{height}", f"{width}x{height}")
    assert js(cdp, "window.down === undefined") is True


KEY_LOG_PAGE = (
    "<input id=i><script>window.log = []; const i = document.getElementById('i');"
    "const mods = e => (e.ctrlKey ? 'c' : '') + (e.shiftKey ? 's' : '') + (e.altKey ? 'a' : '') + (e.metaKey ? 'm' : '');"
    "for (const t of ['keydown', 'keypress', 'keyup']) i.addEventListener(t, e => log.push(t + ' ' + e.key + ' ' + mods(e)));"
    "i.addEventListener('input', () => log.push('input ' + i.value));</script>"
)


@pytest.mark.parametrize(
    "keys,log,value",
    [
        ("Ctrl+b", ["keydown Control c", "keydown b c", "keyup b c", "keyup Control "], ""),
        ("Shift+a", ["keydown Shift s", "keydown A s", "keypress A s", "input A", "keyup A s", "keyup Shift "], "A"),
        ("Enter", ["keydown Enter ", "keypress Enter ", "keyup Enter "], ""),
        # The plus key, alone or after the last "+" of a combination; alone it
        # comes with Shift held, as a keyboard types it ("?" and "A" alike).
        ("+", ["keydown Shift s", "keydown + s", "keypress + s", "input +", "keyup + s", "keyup Shift "], "+"),
        ("?", ["keydown Shift s", "keydown ? s", "keypress ? s", "input ?", "keyup ? s", "keyup Shift "], "?"),
        ("Control++", ["keydown Control c", "keydown + c", "keyup + c", "keyup Control "], ""),
        ("Shift++", ["keydown Shift s", "keydown + s", "keypress + s", "input +", "keyup + s", "keyup Shift "], "+"),
    ],
)
def test_send_keys_reaches_the_page_as_a_keyboard_makes_it(cdp, page, keys, log, value):
    listed(cdp, page, KEY_LOG_PAGE)
    tool(cdp, "focus", id="a")
    assert tool(cdp, "send_keys", keys=keys) == {"keys": keys, "ok": True}
    assert js(cdp, "window.log") == log
    assert js(cdp, "document.getElementById('i').value") == value


def test_ctrl_b_toggles_bold_once_in_an_editor(cdp, page):
    listed(cdp, page, "<div id=ed contenteditable=true>hello</div><script>window.toggles = 0;"
                      "ed.addEventListener('keydown', e => { if ((e.ctrlKey || e.metaKey) && e.key === 'b') {"
                      " e.preventDefault(); toggles++; document.execCommand('bold'); } });</script>")
    tool(cdp, "focus", id="a")
    js(cdp, "getSelection().selectAllChildren(document.getElementById('ed'))")
    tool(cdp, "send_keys", keys="Ctrl+b")
    assert js(cdp, "[window.toggles, document.queryCommandState('bold')]") == [1, True]
    tool(cdp, "send_keys", keys="Ctrl+b")
    assert js(cdp, "[window.toggles, document.queryCommandState('bold')]") == [2, False]
    assert js(cdp, "document.getElementById('ed').textContent") == "hello"


# True: a key; False: no key; a text: no key, with the name it likely means.
PRESS_NAMES = [
    ("", False), ("Control+b", False), ("Ctrl", "Control"), ("enter", "Enter"), ("ab", False),
    ("\n", False), ("Space", " "), ("Esc", "Escape"),
    ("Enter", True), ("ArrowDown", True), ("q", True), ("\u00e9", True), ("\u4e2d", True),
]


@pytest.mark.parametrize("engine", ["chromium", "in-memory"])
@pytest.mark.parametrize("key,known", PRESS_NAMES, ids=[repr(k) for k, _ in PRESS_NAMES])
def test_press_refuses_names_no_key_has_before_any_event(cdp, page, in_memory, engine, key, known):
    browser = cdp if engine == "chromium" else in_memory
    if engine == "chromium":
        listed(cdp, page, "<input id=i onkeydown='window.downs = (window.downs || 0) + 1'>")
        tool(cdp, "focus", id="a")
    if known is True:
        assert tool(browser, "press", key=key) == {"key": key, "ok": True}
    else:
        meant = f"the key named '{known}'? " if known else ""
        assert tool_error(browser, "press", key=key) == (
            f"quillet[invalid_argument]: unknown key '{key}' ({meant}a key name such as Enter or a single "
            "character; use send_keys for combinations)")
    if engine == "chromium":
        assert js(cdp, "window.downs || 0") == (1 if known is True else 0)


LIST_STYLE = ("<style>body{margin:0}ul{margin:20px;padding:0}li{list-style:none;height:40px;width:200px;"
              "margin:6px 0;background:#ccd}</style>")
LIST_SCRIPT = (
    "window.log = []; window.drops = 0; const list = document.getElementById('l');"
    "function order() { return [...list.children].map(li => li.textContent).join(''); }"
    "function place(dragged, target) { const items = [...list.children];"
    " if (items.indexOf(dragged) < items.indexOf(target)) target.after(dragged); else target.before(dragged); drops++; }"
)
HTML5_LIST = (
    LIST_STYLE + "<ul id=l>" + "".join(f"<li draggable=true tabindex=0>{c}</li>" for c in "ABCDE") + "</ul><script>"
    + LIST_SCRIPT + "let dragged = null;"
    "list.addEventListener('dragstart', e => { dragged = e.target; e.dataTransfer.setData('text/plain', 'x'); });"
    "list.addEventListener('dragenter', e => e.preventDefault());"
    "list.addEventListener('dragover', e => e.preventDefault());"
    "list.addEventListener('drop', e => { e.preventDefault(); const t = e.target.closest('li');"
    " if (dragged && t && t !== dragged) place(dragged, t); else log.push('bad drop'); });</script>"
)
# Items slide to their new places over 150 ms after every drop, and a press
# on an item still sliding is ignored, as such lists do.
POINTER_LIST = (
    LIST_STYLE + "<ul id=l>" + "".join(f"<li tabindex=0>{c}</li>" for c in "ABCDE") + "</ul><script>"
    + LIST_SCRIPT + "let drag = null;"
    "list.addEventListener('pointerdown', e => { const li = e.target.closest('li');"
    " if (!li || li.getAnimations().length) { log.push('ignored'); return; } drag = {li, y: e.clientY, moved: false}; });"
    "document.addEventListener('pointermove', e => { if (!drag) return; if (Math.abs(e.clientY - drag.y) > 5) drag.moved = true;"
    " if (drag.moved) { drag.li.style.transform = 'translateY(' + (e.clientY - drag.y) + 'px)'; drag.li.style.pointerEvents = 'none'; } });"
    "document.addEventListener('pointerup', e => { if (!drag) return; const d = drag; drag = null;"
    " d.li.style.transform = ''; d.li.style.pointerEvents = ''; if (!d.moved) { log.push('no move'); return; }"
    " const t = document.elementFromPoint(e.clientX, e.clientY); const target = t && t.closest('li');"
    " if (!target || target === d.li) { log.push('no target'); return; }"
    " const before = new Map([...list.children].map(li => [li, li.getBoundingClientRect().top]));"
    " place(d.li, target);"
    " for (const li of list.children) { const dy = before.get(li) - li.getBoundingClientRect().top;"
    "  if (dy) li.animate([{transform: 'translateY(' + dy + 'px)'}, {transform: 'none'}], {duration: 150}); } });</script>"
)


# Items slide aside with a transform to make room while one is dragged, and
# the drop goes to the slot the pointer is over as the drag began, as
# lists that move no node before the drop do.
SLIDING_LIST = (
    LIST_STYLE + "<style>li{transition:transform .15s}</style><ul id=l>"
    + "".join(f"<li tabindex=0>{c}</li>" for c in "ABCDE") + "</ul><script>" + LIST_SCRIPT
    + "let drag = null;"
    "list.addEventListener('pointerdown', e => { const li = e.target.closest('li'); if (!li) return;"
    " const items = [...list.children]; li.style.transition = 'none'; li.setPointerCapture(e.pointerId);"
    " drag = {li, items, from: items.indexOf(li), to: items.indexOf(li), y0: e.clientY,"
    " slots: items.map(x => x.getBoundingClientRect())}; });"
    "list.addEventListener('pointermove', e => { if (!drag) return; const d = drag;"
    " d.li.style.transform = 'translateY(' + (e.clientY - d.y0) + 'px)';"
    " const i = d.slots.findIndex(r => e.clientY >= r.top && e.clientY < r.bottom + 6); if (i >= 0) d.to = i;"
    " const h = d.slots[1].top - d.slots[0].top;"
    " d.items.forEach((x, k) => { if (x === d.li) return; let s = 0;"
    "  if (d.from < d.to && k > d.from && k <= d.to) s = -h; if (d.from > d.to && k < d.from && k >= d.to) s = h;"
    "  x.style.transform = s ? 'translateY(' + s + 'px)' : ''; }); });"
    "list.addEventListener('pointerup', () => { if (!drag) return; const d = drag; drag = null;"
    " d.items.forEach(x => { x.style.transform = ''; x.style.transition = '' });"
    " if (d.to === d.from) { log.push('no move'); return; } place(d.li, d.items[d.to]); });</script>"
)


# Where the page saw the release: its offset from the centre the target had
# as the button went down.
RELEASE_LOG = (
    "<script>let box = null; document.addEventListener('mousedown', () =>"
    " box = document.getElementById('to').getBoundingClientRect());"
    "document.addEventListener('mouseup', e => window.up = [e.clientX - (box.left + box.width / 2),"
    " e.clientY - (box.top + box.height / 2)])</script>"
)
DRAG_SOURCE = ("<div id=from tabindex=0 style='position:absolute;z-index:1;left:20px;top:20px;width:50px;height:50px'>"
               "from</div>")


@pytest.mark.parametrize("html,to", [
    (DRAG_SOURCE + "<div id=to tabindex=0 style='position:absolute;left:0;top:0;width:120px;height:80px;"
     "transform:translate(400px,250px)'>to</div>", "b"),
    # A box stands where the zone's centre would be without its transform.
    (DRAG_SOURCE + "<div id=to tabindex=0 style='position:absolute;left:50%;top:300px;width:200px;"
     "height:120px;transform:translate(-50%,-50%)'>to</div><div style='position:absolute;"
     "left:calc(50% + 60px);top:330px;width:80px;height:60px;background:#eee'>other</div>", "b"),
    # A map marker: its anchor pulls its box up and left, and the transform
    # brings it into view.
    (DRAG_SOURCE + "<div id=to tabindex=0 style='position:absolute;left:0;top:0;width:40px;height:40px;"
     "margin:-60px 0 0 -30px;transform:translate3d(520px,180px,0)'>to</div>", "b"),
    (DRAG_SOURCE + "<svg width=700 height=500 style='position:absolute;left:0;top:0'>"
     "<g id=to role=button tabindex=0 transform='translate(380,260)'>"
     "<rect width=60 height=40 fill=#8c8></rect></g></svg>", "b"),
    # Items the drag slides aside: the drop belongs where the target stood.
    (SLIDING_LIST.replace("<li tabindex=0>C</li>", "<li id=to tabindex=0>C</li>"), "c"),
    # A map the drag pans, with the marker on it: a pointer that chased the
    # marker would pan it on and on.
    ("<div id=map tabindex=0 style='position:absolute;left:0;top:0;width:800px;height:500px;"
     "overflow:hidden'><div id=pane style='position:absolute;left:0;top:0'>"
     "<div id=to tabindex=0 style='position:absolute;left:0;top:0;width:40px;height:40px;"
     "transform:translate3d(300px,200px,0)'>to</div></div></div><script>let at = null;"
     "map.addEventListener('pointerdown', e => { at = [e.clientX, e.clientY]; map.setPointerCapture(e.pointerId) });"
     "map.addEventListener('pointermove', e => { if (at) pane.style.transform ="
     " 'translate(' + (e.clientX - at[0]) + 'px,' + (e.clientY - at[1]) + 'px)' });"
     "map.addEventListener('pointerup', () => at = null)</script>", "b"),
], ids=["translate", "centred with translate(-50%,-50%)", "translate3d", "svg g with a transform",
        "list that slides its items aside", "marker on a map the drag pans"])
def test_a_drag_releases_at_its_target_as_it_stood_at_the_press(cdp, page, html, to):
    listed(cdp, page, "<body style='margin:0;height:600px'>" + html + RELEASE_LOG + "</body>")
    assert tool(cdp, "drag", {"from": "a", "to": to})["ok"] is True
    dx, dy = js(cdp, "window.up")
    assert abs(dx) <= 1 and abs(dy) <= 1, (dx, dy)


def moved(order, source, target):
    items = list(order)
    items.insert(target, items.pop(source))
    return "".join(items)


@pytest.mark.parametrize(
    "html,drags",
    [
        (HTML5_LIST, [(0, 3), (4, 0), (1, 2), (3, 1), (2, 4), (0, 1), (4, 3), (1, 4)]),
        (POINTER_LIST, [(0, 2), (3, 0), (4, 1)]),
        (SLIDING_LIST, [(0, 1), (4, 2), (1, 3), (3, 0), (2, 1)]),
    ],
    ids=["html5 list", "animated pointer list", "list that slides its items aside"],
)
def test_drags_in_a_row_all_land(cdp, page, html, drags):
    listed(cdp, page, html)
    order = "ABCDE"
    for n, (source, target) in enumerate(drags, 1):
        # Each snapshot letters the items in their order of the moment.
        letters = "".join(e["id"] for e in snapshot(cdp)["interactive"])
        assert letters == "abcde"
        assert tool(cdp, "drag", {"from": letters[source], "to": letters[target]})["ok"] is True
        order = moved(order, source, target)
        assert js(cdp, "[window.drops, order(), window.log]") == [n, order, []], f"drag {n}"


@pytest.mark.parametrize("html,enabled", [
    ("<button>On</button>", True),
    ("<button disabled>Off</button>", False),
    ("<fieldset disabled><legend>L</legend><button>In a disabled fieldset</button></fieldset>", False),
    ("<button aria-disabled=true>Aria</button>", False),
    # A style library switches them off with pointer-events none as well:
    # still listed, as a native disabled button is.
    ("<button disabled style='pointer-events:none'><span>Rename</span></button>", False),
    ("<div role=tab aria-disabled=true style='pointer-events:none'><span>Tab 3</span></div>", False),
], ids=["enabled", "disabled", "in a disabled fieldset", "aria-disabled",
        "disabled taking no presses", "aria-disabled taking no presses"])
def test_is_enabled_tells_a_control_the_page_disabled(cdp, page, html, enabled):
    listed(cdp, page, html)
    assert tool(cdp, "is_enabled", id="a") == {"enabled": enabled, "id": "a"}


def test_hover_and_click_coords_reach_the_point(cdp, page):
    listed(cdp, page, DRAG_PAGE + "<script>document.addEventListener('click', e => window.at = [e.clientX, e.clientY])"
                                  ";document.addEventListener('mouseover', e => window.over = e.target.id)</script>")
    assert tool(cdp, "hover", id="b") == {"ok": True, "x": 325.0, "y": 325.0}
    assert js(cdp, "window.over") == "to"
    assert tool(cdp, "click_coords", x=45, y=46) == {"clicked": True, "ok": True, "x": 45.0, "y": 46.0}
    assert js(cdp, "window.at") == [45, 46]
    assert js(cdp, "window.down") == "from"


def test_the_pointer_comes_to_the_point_before_it_presses(cdp, page):
    # A canvas toolbar marks the item under the pointer as it moves, and a
    # click acts on the marked one; a tooltip the last hover opened lies over
    # the next button until the pointer leaves its anchor.
    listed(cdp, page,
           "<canvas id=c width=300 height=50></canvas><script>window.hot = -1; window.picked = [];"
           "c.addEventListener('mousemove', e => hot = Math.floor(e.offsetX / 100));"
           "c.addEventListener('click', () => picked.push(hot))</script>"
           "<p style='margin-top:40px'><span id=tt>hover for tip</span></p><button id=save>Save</button>"
           "<div id=tip style='position:absolute;display:none;width:300px;height:60px;background:#333'></div>"
           "<script>tt.addEventListener('pointerenter', () => { const r = save.getBoundingClientRect();"
           " Object.assign(tip.style, {left: r.left - 20 + 'px', top: r.top - 10 + scrollY + 'px',"
           " display: 'block'}) });"
           "tt.addEventListener('pointerleave', () => tip.style.display = 'none');"
           "save.onclick = () => window.saved = true</script>")
    box = js(cdp, "(r => [r.x, r.y])(c.getBoundingClientRect())")
    tool(cdp, "click_coords", x=box[0] + 150, y=box[1] + 25)
    tool(cdp, "click", ref={"kind": "css", "value": "#c"})
    assert js(cdp, "picked") == [1, 1]
    tool(cdp, "hover", ref={"kind": "css", "value": "#tt"})
    assert js(cdp, "tip.style.display") == "block"
    assert tool(cdp, "click", ref={"kind": "css", "value": "#save"})["ok"] is True
    assert js(cdp, "window.saved") is True


def test_hover_brings_the_element_out_of_its_box_and_from_under_a_sticky_header(cdp, page):
    listed(cdp, page,
           "<header style='position:sticky;top:0;height:80px;background:#eee;z-index:1'>Head</header>"
           "<div id=box style='height:100px;overflow:auto'>"
           + "".join(f"<p id=s{i} style='height:40px;margin:0'>Row {i}</p>" for i in range(10))
           + "</div><button id=mb style='margin-top:300px'>Under</button>"
           "<div style='height:2000px'></div>")
    assert tool(cdp, "hover", ref={"kind": "css", "value": "#s7"})["ok"] is True
    assert js(cdp, "[document.querySelector('#s7:hover') !== null, box.scrollTop > 0]") == [True, True]
    js(cdp, "scrollTo(0, mb.getBoundingClientRect().top + scrollY - 20); 1")
    assert tool(cdp, "hover", ref={"kind": "css", "value": "#mb"})["ok"] is True
    assert js(cdp, "document.querySelector('#mb:hover') !== null") is True


def test_hover_points_at_what_shows_of_an_element_a_card_cuts_in_half(cdp, page):
    # No user can scroll the card: the pointer goes to the part that shows.
    page("<div id=card style='height:60px;overflow:hidden;position:relative'>"
         "<button id=more style='position:absolute;top:44px;height:40px'>Read more</button></div>")
    assert tool(cdp, "hover", ref={"kind": "css", "value": "#more"})["ok"] is True
    assert js(cdp, "[document.querySelector('#more:hover') !== null, card.scrollTop]") == [True, 0]


def test_hover_waits_for_an_element_still_sliding_into_view(cdp, page):
    listed(cdp, page, "<div id=drawer style='position:fixed;top:40px;left:-300px;width:200px;"
                      "transition:left .6s linear'><button id=in>Settings</button></div>")
    js(cdp, "drawer.getBoundingClientRect(); drawer.style.left = '0px'; 1")
    assert tool(cdp, "hover", ref={"kind": "css", "value": "#in"})["ok"] is True
    assert js(cdp, "document.querySelector('#in:hover') !== null") is True


MENU = "<nav><a href='#p' id=p>Products</a><ul><li><a href='#l'>Laptops</a></li></ul></nav>"


@pytest.mark.parametrize("html,scrolled", [
    ("<div style='height:1500px'></div>" + MENU + "<div style='height:1500px'></div>", "window.scrollY"),
    # In a pane of an application laid out to the window's height.
    ("<style>html,body{height:100%;margin:0;overflow:hidden}</style><div id=pane "
     "style='height:100%;overflow:auto'><div style='height:1500px'></div>" + MENU
     + "<div style='height:1500px'></div></div>", "pane.scrollTop"),
], ids=["window", "pane"])
def test_hover_below_the_fold_brings_the_element_into_view(cdp, page, html, scrolled):
    listed(cdp, page, "<style>ul{display:none}nav:hover ul{display:block}</style>" + html)
    below = snapshot(cdp)["interactive"][0]["rect"]
    hovered = tool(cdp, "hover", id="a")
    assert 0 < hovered["y"] < js(cdp, "innerHeight") and hovered["y"] < below["y"]
    assert js(cdp, scrolled) > 1000
    assert [e["text"] for e in snapshot(cdp)["interactive"]] == ["Products", "Laptops"]


def test_swipe_starts_moves_and_ends_one_touch(cdp, page):
    listed(cdp, page,
           "<body style='margin:0;height:600px'><script>window.touches = [];"
           "for (const t of ['touchstart', 'touchmove', 'touchend']) document.addEventListener(t, e => "
           "touches.push(t + ':' + e.touches.length + ':' + Math.round(e.changedTouches[0].clientY)), "
           "{passive: true})</script></body>")
    assert tool(cdp, "swipe", from_x=100, from_y=400, to_x=100, to_y=100) == {"ok": True}
    tool(cdp, "wait_for_condition", script="touches.length >= 7", timeout_ms=3000)
    assert js(cdp, "touches.join(' ')") == (
        "touchstart:1:400 touchmove:1:340 touchmove:1:280 touchmove:1:220 touchmove:1:160 "
        "touchmove:1:100 touchend:0:100")


def test_a_sideways_swipe_is_the_pages_not_a_step_back_in_history(page_server):
    # A launched browser would take a quick swipe to the right across a page
    # that does not scroll sideways as the gesture for going back.
    kernel = quillet.Browser()
    kernel.init(json.dumps({"engine": "bundled"}))
    try:
        first = page_server.add("<title>First</title>")
        second = page_server.add("<title>Second</title><p>Nothing scrolls sideways")
        tool(kernel, "navigate", url=first)
        tool(kernel, "navigate", url=second)
        for _ in range(3):
            assert tool(kernel, "swipe", from_x=60, from_y=100, to_x=400, to_y=110) == {"ok": True}
        # Going back takes a moment after the gesture ends.
        tool(kernel, "execute_js", script="new Promise(r => setTimeout(r, 500))")
        assert tool(kernel, "get_current_url")["url"] == second
    finally:
        kernel.shutdown()


PANE = "<div id=p style='height:100px;overflow:auto'><div style='height:900px'></div></div>"


@pytest.mark.parametrize("html,moved,still", [
    # The window scrolls; a pane in the middle of the page stays where it was.
    ("<body style='height:5000px'><div style='height:150px'></div>" + PANE + "</body>",
     "window.scrollY > 0", "p.scrollTop === 0"),
    # An application laid out to the window's height: a header over a pane
    # that scrolls by itself, nothing under the top left corner that can.
    ("<style>html,body{height:100%;margin:0;overflow:hidden}</style>"
     "<div style='display:flex;flex-direction:column;height:100%'><header style='height:60px'>App"
     "</header><div id=p style='flex:1;overflow:auto'><div style='height:3000px'></div></div></div>",
     "p.scrollTop > 0", "window.scrollY === 0"),
    # A page with a side menu fixed at its left that scrolls by itself and
    # keeps the wheel at its end.
    ("<nav id=p style='position:fixed;top:0;left:0;bottom:0;width:200px;overflow-y:auto;"
     "overscroll-behavior:contain'><div style='height:3000px'></div></nav>"
     "<main style='margin-left:220px;height:5000px'>Chapter</main>",
     "window.scrollY > 0", "p.scrollTop === 0"),
    # A grid that turns the wheel into its own scroll, and draws the rows
    # scrolled to on the frame after it.
    ("<div id=p style='height:300px;overflow:auto'><div style='height:30000px;position:relative'>"
     "<div id=rows style='position:absolute;left:0'></div></div></div><script>"
     "function draw() { const top = Math.floor(p.scrollTop / 30); rows.style.top = top * 30 + 'px';"
     " rows.textContent = 'row ' + top } draw();"
     "p.addEventListener('wheel', e => { e.preventDefault();"
     " setTimeout(() => { p.scrollTop += e.deltaY }, 20) }, {passive: false});"
     "p.addEventListener('scroll', () => requestAnimationFrame(draw))</script>",
     "rows.textContent === 'row ' + Math.floor(p.scrollTop / 30) && p.scrollTop > 0",
     "window.scrollY === 0"),
], ids=["window", "pane of an application", "page beside a side menu",
        "grid drawn a frame after its scroll"])
def test_scroll_turns_the_wheel_over_what_moves(cdp, page, html, moved, still):
    listed(cdp, page, html)
    assert tool(cdp, "scroll", dy=400) == {"dx": 0.0, "dy": 400.0, "moved": True, "ok": True}
    # Done once the scroll is in place: what is read next sees it.
    assert js(cdp, moved) is True
    assert js(cdp, still) is True


# A widget that takes the wheel for itself, as a map zooms with it: it
# cancels the event and counts the turns it had.
def widget(style):
    return (f"<style>body{{margin:0}}</style><div id=w class=map style='{style}'></div><script>window.turns = 0;"
            " w.addEventListener('wheel', e => { e.preventDefault(); e.stopPropagation(); turns++ },"
            " {passive: false})</script>")


@pytest.mark.parametrize("html,answers,turns,state", [
    # At the corner of a page that scrolls: the page is scrolled all the
    # same, and the answer tells that the widget had the first turn.
    (widget("width:300px;height:200px") + "<div style='height:3000px'>Stores</div>",
     [{"moved": True, "taken_by": "div#w.map"}, {"moved": True}], 1, "scrollY > 400"),
    # Over most of the window, still at the corner after the first turn: the
    # page is taken where it shows, and the widget has no second turn.
    (widget("width:80vw;height:95vh") + "<div style='height:3000px'>Stores</div>",
     [{"moved": True, "taken_by": "div#w.map"}, {"moved": True}], 1, "scrollY > 400"),
    # Over all of a page that cannot scroll: nothing else to turn it over.
    ("<style>html{overflow:hidden}</style>" + widget("width:100vw;height:100vh"),
     [{"moved": False, "taken_by": "div#w.map"}] * 2, 2, "scrollY === 0"),
], ids=["box at the corner", "widget over most of the window", "widget over the whole page"])
def test_scroll_passes_over_a_widget_that_takes_the_wheel(cdp, page, html, answers, turns, state):
    listed(cdp, page, html)
    for answer in answers:
        assert tool(cdp, "scroll", dy=400) == {"dx": 0.0, "dy": 400.0, "ok": True, **answer}
    assert js(cdp, f"[turns, {state}]") == [turns, True]


@pytest.mark.parametrize("html", [
    "<body style='height:1500px'>",
    "<style>html,body{height:100%;margin:0;overflow:hidden}</style><header style='height:60px'>App"
    "</header><div id=p style='height:400px;overflow:auto'><div style='height:1200px'></div></div>",
], ids=["window", "pane of an application"])
def test_scroll_tells_whether_the_wheel_moved_anything(cdp, page, html):
    # At the end of the page or pane the wheel moves nothing: a loop that
    # scrolls until something shows must see that it is at the end.
    listed(cdp, page, html)
    for _ in range(10):
        if not tool(cdp, "scroll", dy=600)["moved"]:
            break
    else:
        pytest.fail("the wheel never came to the end")
    assert tool(cdp, "scroll", dy=600)["moved"] is False
    assert tool(cdp, "scroll", dy=-300)["moved"] is True
    assert tool(cdp, "scroll", dx=300)["moved"] is False


def test_set_scroll_position_jumps_also_where_the_page_asks_for_smooth_scrolling(cdp, page):
    # Left to glide, the browser answers the scroll only once it arrives,
    # most of a second later, having drawn each step of the way.
    listed(cdp, page, "<style>:root{scroll-behavior:smooth}</style><body style='height:5000px'>"
                      "<script>window.steps = 0; addEventListener('scroll', () => steps++)</script>")
    assert tool(cdp, "set_scroll_position", y=2000) == {"ok": True, "x": 0.0, "y": 2000.0}
    assert js(cdp, "scrollY") == 2000
    tool(cdp, "wait_for_condition", script="steps > 0", timeout_ms=3000)
    assert js(cdp, "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(steps))))") == 1


def test_wait_for_element_by_letter(cdp, page):
    listed(cdp, page, "<button>A</button><button>B</button>")
    assert tool(cdp, "wait_for_element", id="b") == {"found": True}
    assert tool_error(cdp, "wait_for_element", id="z", timeout_ms=200) == (
        "quillet[timeout]: wait_for_element timed out after 200ms")


def test_wait_for_element_reaches_shadow_roots_and_frames(cdp, page):
    # Where the snapshot and the selectors of the other tools reach.
    listed(cdp, page,
           "<x-form></x-form><script>customElements.define('x-form', class extends HTMLElement {"
           " constructor() { super(); this.attachShadow({mode: 'open'}).innerHTML ="
           " '<select id=plan><option>Basic</option></select>' } })</script>"
           "<iframe srcdoc=\"<button id=inner>Pay</button>\"></iframe>")
    tool(cdp, "wait_for_condition",
         script="document.querySelector('iframe').contentDocument.getElementById('inner') !== null")
    letters = {e["tag"]: e["id"] for e in snapshot(cdp)["interactive"]}
    assert tool(cdp, "wait_for_element", id=letters["select"], timeout_ms=1000) == {"found": True}
    assert tool(cdp, "wait_for_element", selector="#plan", timeout_ms=1000) == {"found": True}
    frame_letters = [e["id"] for f in snapshot(cdp)["frames"] for e in f["interactive"]]
    assert tool(cdp, "wait_for_element", id=frame_letters[0], timeout_ms=1000) == {"found": True}


def test_focus_and_blur(cdp, page):
    listed(cdp, page, "<input id=i><input id=j>")
    assert tool(cdp, "focus", id="b") == {"focused": "b", "ok": True}
    assert js(cdp, "document.activeElement.id") == "j"
    assert tool(cdp, "blur") == {"blurred": True}
    assert js(cdp, "document.activeElement === document.body") is True


HOVER_PAGE = (
    "<style>.menu{position:relative;display:inline-block}"
    ".sub{display:none;position:absolute;top:100%;left:0;width:300px;height:90px;background:#eee}"
    ".menu:hover .sub{display:block}</style>"
    "<div class=menu><a href='#p' id=top>Products</a><div class=sub>Alpha Beta</div></div>"
    "<p style='margin:12px 0'><button id=under>Under</button></p>"
    "<x-button id=comp>Slotted</x-button>"
    "<script>document.getElementById('comp').attachShadow({mode:'open'}).innerHTML="
    "'<button id=inner><slot></slot></button>';"
    # The elements each pointer move reached, by id, through shadow roots.
    "window.reached = [];"
    "document.addEventListener('mouseover', e => reached.push(e.composedPath()"
    ".map(n => n.id).filter(Boolean).join('/')));</script>"
)


def test_hover_reaches_the_element_or_says_what_covers_it(cdp, page):
    # A component's button is hovered through the text slotted into it. A
    # menu opened by the pointer covers what lies below it: a hover there
    # would reach the menu, and must not read as done.
    snap = listed(cdp, page, HOVER_PAGE)
    letter = {e["text"]: e["id"] for e in snap["interactive"]}
    # The pointer crosses what lies on its way: where it ends counts.
    for text, reached in (("Slotted", "inner/comp"), ("Under", "under"), ("Products", "top")):
        assert tool(cdp, "hover", id=letter[text])["ok"] is True
        assert js(cdp, "reached[reached.length - 1]") == reached
    assert js(cdp, "getComputedStyle(document.querySelector('.sub')).display") == "block"
    count = js(cdp, "reached.length")
    for covered in ("Under", "Slotted"):
        error = tool_error(cdp, "hover", id=letter[covered])
        assert error == (
            "quillet[dom]: element '%s' is covered at its centre by another element: "
            '{"role":null,"tag":"div","text":"Alpha Beta"}; the pointer would reach that '
            "instead: close it first" % letter[covered])
    assert js(cdp, "reached.length") == count, "no pointer move was sent"


# Shapes whose box is mostly someone else's: a ring (its box's centre is the
# hole) and an outline shaped like an L (its box's centre is outside it).
SHAPES_PAGE = (
    "<svg width=300 height=150 onclick='log.push(\"svg\")'>"
    "<circle id=ring cx=70 cy=70 r=50 fill=none stroke=#36c stroke-width=14 pointer-events=stroke"
    " onclick='log.push(\"click:ring\")' onmouseover='log.push(\"over:ring\")'/>"
    "<polygon id=ell points='160,10 180,10 180,120 290,120 290,140 160,140' fill=#c63"
    " onclick='log.push(\"click:ell\")' onmouseover='log.push(\"over:ell\")'/></svg>"
    "<script>window.log = []</script>")


@pytest.mark.parametrize("shape", ["ring", "ell"])
def test_a_shape_whose_box_centre_is_off_it_is_pressed_and_hovered_on_itself(cdp, page, shape):
    page(SHAPES_PAGE)
    ref = {"kind": "css", "value": "#" + shape}
    assert tool(cdp, "hover", ref=ref)["ok"] is True
    # The pointer may cross the other shape on its way: where it ends counts.
    assert js(cdp, "log.splice(0).pop()") == "over:" + shape
    assert tool(cdp, "click", ref=ref)["ok"] is True
    assert js(cdp, "log") == ["click:" + shape, "svg"]


def test_an_element_no_press_or_pointer_can_reach_is_refused(cdp, page):
    # A list that keeps itself scrolled to the top cuts off its last row: a
    # press anywhere on it lands on the list. A hidden element has no point
    # to hover at all (its empty box would put the pointer in a corner).
    page("<div id=list style='height:60px;overflow:auto' onscroll='this.scrollTop=0'>"
         "<div style='height:200px'></div><button id=last onclick='window.hit=1'>Last</button></div>"
         "<button id=gone style='display:none' onmouseover='window.hit=2'>Gone</button>")
    error = tool_error(cdp, "click", ref={"kind": "css", "value": "#last"})
    assert "a press anywhere on it lands on what holds it" in error, error
    assert tool_error(cdp, "hover", ref={"kind": "css", "value": "#gone"}) == (
        "quillet[dom]: element '#gone' has no box to hover (it is hidden, or not drawn): nothing "
        "was hovered")
    assert js(cdp, "window.hit === undefined") is True


def test_focus_is_refused_where_the_page_takes_none(cdp, page):
    # A plain block takes no focus; a component's host that hands it on, a
    # label (its control takes it) and a field inside a shadow root do.
    snap = listed(cdp, page,
                  "<label id=lab>Agree <input type=checkbox id=box></label>"
                  "<div id=plain>Plain</div><x-host id=host></x-host><x-field id=field></x-field>"
                  "<script>document.getElementById('host').attachShadow({mode:'open',"
                  "delegatesFocus:true}).innerHTML='<input>';"
                  "document.getElementById('field').attachShadow({mode:'open'}).innerHTML="
                  "'<input id=inner>';</script>")
    css = lambda v: {"kind": "css", "value": v}  # noqa: E731
    assert tool_error(cdp, "focus", ref=css("#plain")) == (
        "quillet[dom]: element '#plain' did not take the focus (not focusable)")
    assert js(cdp, "document.activeElement === document.body") is True
    assert tool(cdp, "focus", ref=css("#host")) == {"focused": "#host", "ok": True}
    assert js(cdp, "document.activeElement.id") == "host"
    assert tool(cdp, "focus", ref=css("#lab")) == {"focused": "#lab", "ok": True}
    assert js(cdp, "document.activeElement.id") == "box"
    inner = [e["id"] for e in snap["interactive"] if e["tag"] == "input"][-1]
    assert tool(cdp, "focus", id=inner)["ok"] is True
    assert js(cdp, "document.activeElement.shadowRoot.activeElement.id") == "inner"


# --- The same tools on both engines ---------------------------------------------------------------

# The in-memory engine's login page, rebuilt: the same interactive elements
# in the same order, so that the letters name the same things on both engines.
LOGIN_PAGE = (
    "<html><head><title>Login</title></head><body>"
    "<h1 onclick='1'>Sign in</h1><input name=username placeholder=Username>"
    "<input type=password name=password placeholder=Password><input type=checkbox name=remember>"
    "<select><option value=en>en</option><option value=fr>fr</option></select>"
    "<button onclick='return false'>Submit</button><a href='#register'>Register</a></body></html>"
)

FAMILY_CALLS = [
    # Navigation ("{page}" stands for the login page of each engine).
    ("navigate", {"url": "{page}"}),
    ("reload", {}),
    ("back", {}),
    ("forward", {}),
    ("stop", {}),
    # Waits and assertions.
    ("wait_for_element", {"selector": "button"}),
    ("wait_for_navigation", {}),
    ("wait_for_load_state", {"state": "load"}),
    ("wait_for_load_state", {"state": "domcontentloaded"}),
    ("wait_for_condition", {"script": "1 + 1 === 2"}),
    ("wait_for_text", {"text": "Sign in"}),
    ("assert_element_exists", {"id": "b"}),
    ("assert_element_exists", {"selector": "button"}),
    ("assert_text_contains", {"text": "Register"}),
    ("assert_title", {"contains": "Log"}),
    # Interaction.
    ("click", {"id": "f"}),
    ("dblclick", {"id": "a"}),
    ("right_click", {"id": "a"}),
    ("type", {"id": "b", "text": "alice"}),
    ("clear_input", {"id": "b"}),
    ("press", {"key": "Tab"}),
    ("focus", {"id": "c"}),
    ("blur", {}),
    ("scroll", {"dy": 10}),
    ("swipe", {"from_x": 10, "from_y": 300, "to_x": 10, "to_y": 200}),
    ("drag", {"from": "a", "to": "f"}),
]

# Values that name the page or its geometry differ between the engines.
PAGE_BOUND = {"url", "title", "x", "y"}
# What only a page that scrolls can tell: whether a wheel moved anything.
DEVTOOLS_ONLY = {"moved"}


@pytest.mark.parametrize("name,params", FAMILY_CALLS, ids=[f"{n}-{i}" for i, (n, _) in enumerate(FAMILY_CALLS)])
def test_the_tool_families_answer_as_on_the_in_memory_engine(cdp, page, page_server, in_memory, name, params):
    login = page(LOGIN_PAGE)
    replies = []
    for browser, target in ((in_memory, LOGIN), (cdp, login)):
        browser.navigate(target)
        snapshot(browser)
        given = {k: (target if v == "{page}" else v) for k, v in params.items()}
        replies.append(tool(browser, name, given))
    memory, devtools = replies
    assert sorted(set(devtools) - DEVTOOLS_ONLY) == sorted(memory)
    for key in set(memory) - PAGE_BOUND:
        assert devtools[key] == memory[key], key
    if name == "navigate":
        assert devtools["url"] == login


@pytest.mark.parametrize(
    "name,params",
    [
        ("assert_title", {"contains": "Nope"}),
        ("assert_text_contains", {"text": "Nope"}),
        ("assert_element_exists", {"selector": "textarea"}),
        ("assert_element_exists", {"id": "z"}),
        ("wait_for_text", {"text": "Nope", "timeout_ms": 200}),
        ("wait_for_condition", {"script": "false", "timeout_ms": 200}),
        ("wait_for_element", {"selector": "textarea", "timeout_ms": 200}),
    ],
)
def test_failing_waits_and_assertions_give_the_in_memory_engines_message(cdp, page, in_memory, name, params):
    login = page(LOGIN_PAGE)
    in_memory.navigate(LOGIN)
    expected = tool_error(in_memory, name, params)
    assert tool_error(cdp, name, params) == expected.replace(LOGIN, login)


# Components that keep their controls in shadow roots, as widget libraries
# build them: a disabled button host, an option showing the page's own text
# through a slot, a field whose host listens for input.
COMPONENTS = (
    "<script>window.log = [];"
    "customElements.define('x-button', class extends HTMLElement {"
    " constructor() { super(); this.attachShadow({mode: 'open'}).innerHTML ="
    "  '<button part=b>' + this.textContent + '</button>' }"
    " get disabled() { return this.hasAttribute('disabled') }"
    " connectedCallback() { this.shadowRoot.querySelector('button').disabled = this.disabled;"
    "  this.shadowRoot.querySelector('button').onclick = () => log.push('pressed') } });"
    "customElements.define('x-option', class extends HTMLElement {"
    " constructor() { super(); this.attachShadow({mode: 'open'}).innerHTML ="
    "  '<li role=option tabindex=0 style=\"display:block;padding:4px\"><slot></slot></li>';"
    "  this.shadowRoot.querySelector('li').onclick = () => log.push('option') } });"
    "customElements.define('x-field', class extends HTMLElement {"
    " constructor() { super(); this.attachShadow({mode: 'open'}).innerHTML = '<input>' } });"
    "</script>"
    "<x-button disabled>Send</x-button>"
    "<x-option><div>Green</div></x-option>"
    "<x-field oninput='log.push(\"input:\" + this.shadowRoot.querySelector(\"input\").value)'></x-field>"
)


def test_components_in_shadow_roots_take_what_a_user_gives_them(cdp, page):
    page(COMPONENTS)
    # A disabled component is refused, not reported pressed.
    message = tool_error(cdp, "click", ref={"kind": "css", "value": "x-button"})
    assert "not actionable" in message and "disabled" in message, message
    # The page's own text in the option's slot is the option's, not a cover.
    snap = snapshot(cdp)
    option = next(e for e in snap["interactive"] if e["role"] == "option")
    assert tool(cdp, "click", id=option["id"])["ok"] is True
    # The input event of a fill reaches the component's host, as typing's does.
    field = next(e for e in snap["interactive"] if e["tag"] == "input")
    tool(cdp, "fill_form", values={field["id"]: "hi"})
    assert js(cdp, "log.join(' ')") == "option input:hi"


def test_a_floating_label_that_lets_presses_through_is_clicked_into_its_field(cdp, page):
    page("<div style='position:relative'><input id=email style='padding-top:12px'>"
         "<label for=email style='position:absolute;left:4px;top:2px;pointer-events:none'>Email</label>"
         "</div>")
    assert tool(cdp, "click", ref={"kind": "text", "value": "Email"})["ok"] is True
    assert js(cdp, "document.activeElement.id") == "email"


def test_hover_reaches_a_menu_that_lets_the_first_move_pass(cdp, page):
    # A menu opened under the pointer must not light an item up at once: it
    # lets the first move pass, and then only a move to another point counts.
    listed(cdp, page,
           "<ul id=menu><li tabindex=0>Alpha</li><li tabindex=0>Beta</li></ul><script>"
           "let fresh = true, last = null;"
           "menu.addEventListener('mousemove', e => { if (fresh) { fresh = false; return }"
           " const at = e.clientX + ',' + e.clientY; if (at === last) return; last = at;"
           " window.lit = e.target.textContent });</script>")
    tool(cdp, "hover", id="b")
    assert js(cdp, "window.lit") == "Beta"


# A tooltip that stays open while the pointer heads for it: the area between
# the point where the pointer left its anchor (padded by 5 px) and the
# tooltip itself, as component libraries build it. Any move outside closes it.
GRACE_TOOLTIP = (
    "<style>body{margin:0}button{position:absolute;top:100px;width:40px;height:30px}"
    "#tip{position:absolute;display:none;left:60px;top:50px;width:120px;height:30px}</style>"
    "<button id=bold style='left:100px' aria-label=Bold>B</button>"
    "<button id=save style='left:260px'>Save draft</button>"
    "<div id=tip role=tooltip>Bold (Ctrl+B)</div><script>let grace = null;"
    "bold.addEventListener('pointerenter', () => { tip.style.display = 'block'; grace = null });"
    "bold.addEventListener('pointerleave', e => { const r = tip.getBoundingClientRect(), pts = [];"
    " for (const dx of [-5, 5]) for (const dy of [-5, 5]) pts.push([e.clientX + dx, e.clientY + dy]);"
    " grace = hull(pts.concat([[r.left, r.top], [r.right, r.top], [r.right, r.bottom], [r.left, r.bottom]])) });"
    "document.addEventListener('pointermove', e => { if (!grace || bold.contains(e.target) ||"
    " tip.contains(e.target) || inside(grace, e.clientX, e.clientY)) return;"
    " tip.style.display = 'none'; grace = null });"
    "function cross(o, a, b) { return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]) }"
    "function hull(p) { p.sort((a, b) => a[0] - b[0] || a[1] - b[1]); const lo = [], up = [];"
    " for (const q of p) { while (lo.length > 1 && cross(lo[lo.length - 2], lo[lo.length - 1], q) <= 0) lo.pop(); lo.push(q) }"
    " for (const q of p.slice().reverse()) { while (up.length > 1 && cross(up[up.length - 2], up[up.length - 1], q) <= 0) up.pop(); up.push(q) }"
    " return lo.slice(0, -1).concat(up.slice(0, -1)) }"
    "function inside(h, x, y) { for (let i = 0; i < h.length; i++)"
    " if (cross(h[i], h[(i + 1) % h.length], [x, y]) < 0) return false; return true }</script>")

# A menu whose submenu opens from a timer its pointermove handler sets, and
# a tooltip that shows after a delay, as component libraries do both.
TIMER_MENU = (
    "<div role=menu><div role=menuitem tabindex=0>New Tab</div>"
    "<div role=menuitem tabindex=0 id=more aria-haspopup=menu>More Tools</div></div>"
    "<div role=menu id=sub hidden><div role=menuitem tabindex=0>Save Page As</div></div>"
    "<button id=help>Help</button><div id=hint role=tooltip hidden>Opens the manual</div><script>"
    "let opening = null;"
    "more.addEventListener('pointermove', () => { if (!opening && sub.hidden)"
    " opening = setTimeout(() => { sub.hidden = false; opening = null }, 100) });"
    "more.addEventListener('pointerleave', () => { clearTimeout(opening); opening = null });"
    "help.addEventListener('pointerenter', () => window.setTimeout(() => hint.hidden = false, 300));"
    "</script>")

# A menu whose items open their submenu the moment the pointer enters them
# and close their siblings' (as a component library's nested menu does):
# Export's submenu lies beside it, Share below it. The straight way from
# Export to Image, the third item of Export's submenu, crosses Share.
NESTED_MENU = (
    "<style>body{margin:0}ul{position:absolute;width:120px;margin:0;padding:0;list-style:none}"
    "li{height:30px}</style>"
    "<ul style='left:0;top:0'><li role=menuitem tabindex=0 id=export data-sub=exports>Export</li>"
    "<li role=menuitem tabindex=0 data-sub=shares>Share</li></ul>"
    "<ul id=exports style='left:120px;top:0' hidden><li role=menuitem tabindex=0>PDF</li>"
    "<li role=menuitem tabindex=0>CSV</li>"
    "<li role=menuitem tabindex=0 id=image data-sub=images>Image</li></ul>"
    "<ul id=shares style='left:120px;top:30px' hidden><li role=menuitem tabindex=0>Email</li>"
    "<li role=menuitem tabindex=0>Copy link</li></ul>"
    "<ul id=images style='left:240px;top:60px' hidden><li role=menuitem tabindex=0>PNG</li>"
    "<li role=menuitem tabindex=0>SVG</li></ul><script>"
    "function shut(menu) { menu.hidden = true;"
    " for (const li of menu.children) if (li.dataset.sub) shut(document.getElementById(li.dataset.sub)) }"
    "for (const li of document.querySelectorAll('li')) li.addEventListener('mouseenter', () => {"
    " for (const other of li.parentElement.children)"
    "  if (other !== li && other.dataset.sub) shut(document.getElementById(other.dataset.sub));"
    " if (li.dataset.sub) document.getElementById(li.dataset.sub).hidden = false });</script>")


@pytest.mark.parametrize("html,hovers,shown,gone", [
    # Moving on to the button beside it closes the tooltip: the pointer
    # leaves its anchor at the edge, not at the far point of one jump.
    (GRACE_TOOLTIP, ["#bold"], ["Bold (Ctrl+B)"], []),
    (GRACE_TOOLTIP, ["#bold", "#save"], [], ["Bold (Ctrl+B)"]),
    # What the pointer opens by a timer is there for the next look.
    (TIMER_MENU, ["#more"], ["Save Page As"], []),
    (TIMER_MENU, ["#help"], ["Opens the manual"], ["Save Page As"]),
    # Along Export into its submenu first, then down to Image: Share never
    # opens its own.
    (NESTED_MENU, ["#export", "#image"], ["PNG", "SVG"], ["Email"]),
], ids=["tooltip opens", "tooltip closes on the way to its neighbour", "submenu after a delay",
        "tooltip after a delay", "nested submenu beside its item"])
def test_hover_moves_as_a_mouse_and_waits_for_what_it_opens(cdp, page, html, hovers, shown, gone):
    page(html)
    for ref in hovers:
        assert tool(cdp, "hover", ref={"kind": "css", "value": ref})["ok"] is True
    texts = [e["text"] for e in snapshot(cdp)["interactive"]]
    for text in shown:
        assert text in texts
    for text in gone:
        assert text not in texts


@pytest.mark.parametrize("change,message", [
    ("c.hidden = true",
     "left the page or stopped showing while the pointer moved to it (the way crossed an element "
     "that changed the page, such as a neighbouring menu item opening its own submenu); the "
     'pointer is now over {"role":null,"tag":"div","text":"D"}'),
    ("c.style.marginLeft = '300px'",
     "is no longer under the pointer: the page moved it while the pointer came; the pointer is "
     'now over {"role":null,"tag":"body","text":"A\\nB\\nC\\nD"}'),
], ids=["hidden", "moved away"])
def test_hover_fails_when_its_way_takes_the_element_from_under_the_pointer(cdp, page, change, message):
    # Entering B, which lies on the way from A down to C, hides C or moves it
    # aside: the pointer ends over something else, and ok would hide that.
    page("<style>body{margin:0}div{width:100px;height:30px}</style><div id=a tabindex=0>A</div>"
         "<div id=b tabindex=0>B</div><div id=c tabindex=0>C</div><div id=d tabindex=0>D</div>")
    assert tool(cdp, "hover", ref={"kind": "css", "value": "#a"})["ok"] is True
    # Armed only now: the way to A may have crossed B too.
    js(cdp, "b.addEventListener('mouseenter', () => { " + change + " }); 1")
    assert tool_error(cdp, "hover", ref={"kind": "css", "value": "#c"}) == (
        f"quillet[dom]: element '#c' {message}: take a new snapshot before hovering again")


def test_hover_waits_for_no_timer_but_the_short_ones_its_moves_set(cdp, page):
    # A clock that ticks, a poll that sets itself again, and a pointer
    # handler's timer longer than a second: none of them holds the hover.
    page("<button id=b>Go</button><script>setInterval(() => {}, 20);"
         "(function poll() { setTimeout(poll, 300) })();"
         "b.addEventListener('pointermove', () => setTimeout(() => window.late = true, 5000))</script>")
    begun = time.monotonic()
    assert tool(cdp, "hover", ref={"kind": "css", "value": "#b"})["ok"] is True
    assert time.monotonic() - begun < 0.6
    assert js(cdp, "window.setTimeout.toString().includes('native code')") is True


@pytest.mark.parametrize("trap,holder", [
    ("dlg.focus(); document.addEventListener('focusin', e => {"
     " if (!dlg.contains(e.target)) dlg.focus() })", "div"),
    # Taken back as it leaves the dialog's field, before it arrives (Radix).
    ("reason.focus(); dlg.addEventListener('focusout', e => {"
     " if (e.relatedTarget && !dlg.contains(e.relatedTarget)) reason.focus() })", "input"),
], ids=["as it arrives", "as it leaves"])
def test_typing_into_a_field_whose_focus_a_dialog_takes_away_is_refused(cdp, page, trap, holder):
    # A dialog of a component library: the page behind it stays in the
    # document, and the dialog pulls back any focus that leaves it. (Marked
    # aria-modal, the page behind it would be refused before any focus.)
    listed(cdp, page,
           "<div><input id=name oninput='window.typed = (window.typed || 0) + 1'></div>"
           "<div id=dlg role=dialog tabindex=-1>Reason <input id=reason></div>"
           "<script>" + trap + "</script>")
    message = tool_error(cdp, "type", id="a", text="because")
    assert message == ("quillet[dom]: element 'a' did not take the focus: the page gave it to a "
                       f"<{holder}> instead (a dialog open over it?): nothing was typed"), message
    assert tool_error(cdp, "focus", id="a") == (
        "quillet[dom]: element 'a' did not take the focus: the page gave it to a "
        f"<{holder}> instead (a dialog open over it?): nothing was focused")
    assert js(cdp, "[document.getElementById('name').value, window.typed === undefined]") == ["", True]
    # The dialog's own field takes the text.
    tool(cdp, "type", ref={"kind": "css", "value": "#reason"}, text="because")
    assert js(cdp, "document.getElementById('reason').value") == "because"


# An editor that keeps a selection of its own, as code editors do: given the
# focus, it puts its caret back at the start a frame later, and puts it back
# again whenever the page selects anything it did not; only its own
# select-all key (Control+A) changes its selection.
OWN_CARET_EDITOR = (
    "<div id=ed contenteditable=true>hello</div><script>"
    "let own = 'start';"
    "function apply() { const s = getSelection(), r = document.createRange();"
    " r.selectNodeContents(ed); if (own === 'start') r.collapse(true);"
    " s.removeAllRanges(); s.addRange(r); }"
    "ed.addEventListener('focus', () => requestAnimationFrame(apply));"
    "document.addEventListener('selectionchange', () => requestAnimationFrame(() => {"
    " if (document.activeElement === ed && own === 'start' && !getSelection().isCollapsed) apply(); }));"
    "ed.addEventListener('keydown', e => { if (e.ctrlKey && e.key === 'a') {"
    " e.preventDefault(); own = 'all'; apply(); } });"
    "ed.addEventListener('input', () => { own = 'start'; });</script>"
)


@pytest.mark.parametrize("name,params,expected", [
    ("type", {"id": "a", "text": "NEW"}, "NEW"),
    ("fill_form", {"values": {"a": "NEW"}}, "NEW"),
    ("clear_input", {"id": "a"}, ""),
])
def test_an_editor_that_puts_its_caret_back_has_its_text_replaced(cdp, page, name, params, expected):
    listed(cdp, page, OWN_CARET_EDITOR)
    tool(cdp, name, params)
    assert js(cdp, "document.getElementById('ed').textContent") == expected


# What a modal library does as it opens its layer: every other part of the
# body is hidden from readers.
HIDE_THE_REST = (
    "<script>for (const c of document.body.children)"
    " if (c.id !== 'layer' && c.localName !== 'script') c.setAttribute('aria-hidden', 'true')</script>")


@pytest.mark.parametrize("dialog,listed", [
    ("<x-dialog></x-dialog><script>"
     "customElements.define('x-dialog', class extends HTMLElement {"
     " constructor() { super(); this.attachShadow({mode: 'open'}).innerHTML ="
     "  '<dialog><p>Sure?</p><button>OK</button></dialog>' } });"
     "document.querySelector('x-dialog').shadowRoot.querySelector('dialog').showModal();</script>",
     ["OK"]),
    # Drawn by the page over a backdrop of its own, as style libraries do;
    # one it keeps hidden in its markup, or out of the view (a closed drawer),
    # shuts nothing off.
    ("<div role=dialog aria-modal=true style='display:none'><button>Hidden</button></div>"
     "<div style='position:fixed;inset:0;background:rgba(0,0,0,.5)'></div>"
     "<div role=dialog aria-modal=true style='position:fixed;top:40px;left:40px;background:#fff'>"
     "<button>OK</button></div>"
     "<div role=dialog aria-modal=true style='position:fixed;left:0;top:0;transform:translateX(-120%)'>"
     "<button>Drawer</button></div>",
     ["OK"]),
    # A component library's dialog draws its panel, marked modal, inside its
    # shadow root.
    ("<x-panel></x-panel><script>"
     "customElements.define('x-panel', class extends HTMLElement {"
     " constructor() { super(); this.attachShadow({mode: 'open'}).innerHTML ="
     "  '<div role=dialog aria-modal=true style=\"position:fixed;top:40px;left:40px\">"
     "<button>OK</button></div>' } });</script>",
     ["OK"]),
    # A confirmation shown over an edit dialog, after it in the document or
    # inside it: the browser shuts off the dialog below as well.
    ("<dialog id=lower><input id=amount value=100></dialog><dialog id=upper><button>Yes</button>"
     "</dialog><script>lower.showModal(); upper.showModal()</script>",
     ["Yes"]),
    ("<dialog id=lower><input id=amount value=100><dialog id=upper><button>Yes</button></dialog>"
     "</dialog><script>lower.showModal(); upper.showModal()</script>",
     ["Yes"]),
    # A layer a modal library opens by hiding the rest of the page from
    # readers, with no aria-modal: a menu over an invisible backdrop that
    # takes every press (MUI), and a dialog that stops the body's presses
    # (Radix).
    ("<div id=layer role=presentation style='position:fixed;inset:0'>"
     "<div style='position:fixed;inset:0'></div>"
     "<ul role=menu style='position:absolute;top:40px;left:40px;background:#fff'>"
     "<li role=menuitem tabindex=0>Edit</li><li role=menuitem tabindex=-1>Archive</li></ul></div>"
     + HIDE_THE_REST,
     ["Edit", "Archive"]),
    ("<div id=layer role=dialog style='position:fixed;top:40px;left:40px;background:#fff;"
     "pointer-events:auto'><button>Save</button></div>"
     + HIDE_THE_REST + "<script>document.body.style.pointerEvents = 'none'</script>",
     ["Save"]),
    # An overlay container that lets presses through, its backdrop placed
    # inside it taking them, and a dialog marked aria-modal="false" (the
    # Angular CDK).
    ("<div id=layer style='position:fixed;inset:0;pointer-events:none'>"
     "<div style='position:absolute;inset:0;background:rgba(0,0,0,.3);pointer-events:auto'></div>"
     "<div style='position:absolute;inset:0;display:flex;align-items:center;justify-content:center'>"
     "<div role=dialog aria-modal=false style='pointer-events:auto;background:#fff'>"
     "<button>Cancel</button> <button>Rename</button></div></div></div>" + HIDE_THE_REST,
     ["Cancel Rename", "Cancel", "Rename"]),
    # A dialog over a mask of its own that covers the window, the rest
    # neither hidden from readers nor marked (Naive UI).
    ("<div style='position:fixed'><div aria-hidden=true style='position:fixed;inset:0;"
     "background:rgba(0,0,0,.4)'></div><div style='position:fixed;inset:0;display:flex;"
     "align-items:center;justify-content:center'><div role=dialog style='background:#fff'>"
     "<button>Keep</button> <button>Remove</button></div></div></div>",
     ["Keep Remove", "Keep", "Remove"]),
    # A component marked modal whose host has no box, its shadow root
    # drawing a fixed overlay that shows the buttons slotted into it, the
    # body's presses stopped (Vaadin); the page's disabled button behind,
    # switched off by its style too, is shut off with the rest.
    ("<button disabled style='pointer-events:none'>Archive</button>"
     "<x-modal role=dialog aria-modal=true><button>Cancel</button></x-modal><script>"
     "customElements.define('x-modal', class extends HTMLElement {"
     " constructor() { super(); this.attachShadow({mode: 'open'}).innerHTML ="
     "  '<div style=\"position:fixed;inset:0;pointer-events:auto\"><div style=\"margin:40px;"
     "background:#fff\"><slot></slot></div></div>' } });"
     "document.body.style.pointerEvents = 'none'</script>",
     ["Cancel"]),
], ids=["inside a component", "drawn by the page", "drawn inside a component",
        "one shown over another", "one shown inside another", "menu over a backdrop",
        "dialog that stops the body's presses", "overlay container with a backdrop inside",
        "dialog over a mask", "component drawn by its shadow root over a disabled control"])
def test_a_modal_dialog_shuts_off_the_page_behind_it(cdp, page, dialog, listed):
    page("<input id=name><label><input type=checkbox id=box>Box</label>" + dialog)
    assert [e["text"] for e in snapshot(cdp)["interactive"]] == listed
    name_field, box = {"kind": "css", "value": "#name"}, {"kind": "css", "value": "#box"}
    calls = [("clear_input", {"ref": name_field}), ("type", {"ref": name_field, "text": "x"}),
             ("checkbox", {"ref": box}), ("fill_form", {"ref": name_field}),
             ("focus", {"ref": name_field})]
    if "id=amount" in dialog:
        calls.append(("fill_form", {"ref": {"kind": "css", "value": "#amount"}}))
    for name, params in calls:
        if name == "fill_form":
            # fill_form takes letters only: the field is given one by a read.
            tool(cdp, "get_element_info", params)
            params = {"values": {"*": "999"}}
        message = tool_error(cdp, name, params)
        assert "is behind the page's open modal dialog" in message, message
    assert js(cdp, "[document.getElementById('name').value, document.getElementById('box').checked]") == ["", False]
    if "id=amount" in dialog:
        assert js(cdp, "document.getElementById('amount').value") == "100"


def test_a_modal_dialog_on_its_way_out_shuts_nothing_off(cdp, page):
    # A motion library first lets presses through the closing dialog and its
    # backdrop, and starts its fade a few frames later.
    page("<input id=name><div style='position:fixed;inset:0;pointer-events:none;"
         "background:rgba(0,0,0,.4)'></div><div role=dialog aria-modal=true style='position:fixed;"
         "top:40px;left:40px;background:#fff;pointer-events:none'><button>Delete</button></div>")
    assert "input" in [e["tag"] for e in snapshot(cdp)["interactive"]]
    assert tool(cdp, "type", ref={"kind": "css", "value": "#name"}, text="x")["ok"] is True
    assert js(cdp, "document.getElementById('name').value") == "x"


def test_the_fields_of_a_layer_that_hides_the_rest_of_the_page_are_filled(cdp, page):
    page("<input id=search value=quarterly><div id=layer role=dialog style='position:fixed;top:40px;"
         "left:40px;background:#fff;pointer-events:auto'><input id=name><input id=city value=Oslo>"
         "</div>" + HIDE_THE_REST + "<script>document.body.style.pointerEvents = 'none'</script>")
    assert [e["tag"] for e in snapshot(cdp)["interactive"]] == ["div", "input", "input"]
    assert tool(cdp, "fill_form", values={"b": "Ada"})["ok"] is True
    assert tool(cdp, "clear_input", id="c")["ok"] is True
    assert js(cdp, "[search.value, document.getElementById('name').value, city.value]") == [
        "quarterly", "Ada", ""]


@pytest.mark.parametrize("rest", [
    # A decorative part hidden from readers, the page open beside it.
    "<div aria-hidden=true style='height:40px;background:#eee'>~ ~ ~</div>"
    "<div><input id=a><button>Go</button></div>",
    # A menu that leaves the page behind it alone.
    "<div><input id=a><button>Go</button></div>"
    "<ul role=menu style='position:fixed;top:40px;left:40px;background:#fff'>"
    "<li role=menuitem tabindex=0>Edit</li></ul>",
    # The rest hidden from readers, but nothing keeps presses off it.
    "<div aria-hidden=true><input id=a><button>Go</button></div>"
    "<ul role=menu style='position:fixed;top:40px;left:40px;background:#fff'>"
    "<li role=menuitem tabindex=0>Edit</li></ul>",
    # A see-through box over the window that lets presses through, a
    # dialog over it that shuts nothing off.
    "<div><input id=a><button>Go</button></div>"
    "<div style='position:fixed;inset:0;pointer-events:none'></div>"
    "<div role=dialog style='position:fixed;top:40px;left:240px;background:#fff'>"
    "<button>Close</button></div>",
], ids=["decorative part hidden", "menu beside the page", "presses let through",
        "overlay that lets presses through"])
def test_a_page_that_hides_a_part_without_a_modal_layer_keeps_the_rest(cdp, page, rest):
    page(rest)
    texts = [e["text"] for e in snapshot(cdp)["interactive"]]
    assert "Go" in texts and "" in texts, texts
    assert tool(cdp, "type", ref={"kind": "css", "value": "#a"}, text="x")["ok"] is True
    assert js(cdp, "document.getElementById('a').value") == "x"


@pytest.mark.parametrize("panel,listed", [
    ("<div role=dialog aria-modal=true style=\\\"position:fixed;top:40px;left:40px\\\"><slot></slot>"
     "<button>Close</button></div>",
     [("div", "Save Close"), ("button", "Close"), ("input", ""), ("button", "Save")]),
    ("<dialog><slot></slot><button>Close</button></dialog>",
     [("button", "Close"), ("input", ""), ("button", "Save")]),
], ids=["marked modal", "native dialog"])
def test_the_page_content_a_dialog_component_shows_through_its_slot_is_inside_it(cdp, page, panel, listed):
    # The fields and buttons of a component's dialog are the page's own,
    # shown through a slot of the panel in its shadow root: they are the
    # dialog's controls, not the page behind it.
    page("<input id=behind><x-modal><input id=reason><button id=save onclick=\"window.saved=reason.value\">"
         "Save</button></x-modal><script>"
         "customElements.define('x-modal', class extends HTMLElement {"
         " constructor() { super(); this.attachShadow({mode: 'open'}).innerHTML ="
         "  '" + panel + "' } });"
         "const d = document.querySelector('x-modal').shadowRoot.querySelector('dialog');"
         "if (d) d.showModal();</script>")
    assert [(e["tag"], e["text"]) for e in snapshot(cdp)["interactive"]] == listed
    assert tool(cdp, "type", ref={"kind": "css", "value": "#reason"}, text="moved")["ok"] is True
    assert tool(cdp, "click", ref={"kind": "text", "value": "Save"})["ok"] is True
    assert js(cdp, "window.saved") == "moved"
    message = tool_error(cdp, "type", {"ref": {"kind": "css", "value": "#behind"}, "text": "x"})
    assert "is behind the page's open modal dialog" in message, message


def test_content_a_component_shows_through_a_slot_of_a_collapsed_panel_is_not_listed(cdp, page):
    page("<x-details><button>Inside</button></x-details><button>Outside</button><script>"
         "customElements.define('x-details', class extends HTMLElement {"
         " constructor() { super(); this.attachShadow({mode: 'open'}).innerHTML ="
         "  '<div id=body style=\"max-height:0;overflow:hidden\"><slot></slot></div>' } });</script>")
    assert [e["text"] for e in snapshot(cdp)["interactive"]] == ["Outside"]
    js(cdp, "document.querySelector('x-details').shadowRoot.getElementById('body').style.maxHeight='none'")
    assert [e["text"] for e in snapshot(cdp)["interactive"]] == ["Inside", "Outside"]


def test_a_snapshot_after_a_click_waits_for_a_components_own_animation(cdp, page):
    # The component fades its panel out in its shadow root, which the
    # document's own list of animations leaves out.
    page("<x-panel></x-panel><button id=shut>Close</button><script>"
         "customElements.define('x-panel', class extends HTMLElement {"
         " constructor() { super(); this.attachShadow({mode: 'open'}).innerHTML ="
         "  '<div id=box><button>Inside</button></div>' } });"
         "shut.onclick = () => { const box = document.querySelector('x-panel').shadowRoot.getElementById('box');"
         " box.animate([{opacity: 1}, {opacity: 0}], 300).finished.then(() => { box.style.display = 'none' }) };"
         "</script>")
    assert [e["text"] for e in snapshot(cdp)["interactive"]] == ["Inside", "Close"]
    tool(cdp, "click", ref={"kind": "css", "value": "#shut"})
    assert [e["text"] for e in snapshot(cdp)["interactive"]] == ["Close"]


def test_checkbox_sets_a_components_box_that_tells_its_state_by_its_checked_property(cdp, page):
    page("<x-check id=terms></x-check><label for=terms>Terms</label><script>"
         "customElements.define('x-check', class extends HTMLElement {"
         " static formAssociated = true;"
         " constructor() { super(); this._on = false; this.attachInternals();"
         "  this.attachShadow({mode: 'open'}).innerHTML = '<span>[ ]</span>';"
         "  this.addEventListener('click', () => { this._on = !this._on;"
         "   this.dispatchEvent(new Event('change', {bubbles: true})) }) }"
         " get checked() { return this._on } });</script>")
    terms = {"kind": "css", "value": "#terms"}
    assert tool(cdp, "checkbox", ref=terms, checked=True)["ok"] is True
    assert js(cdp, "document.getElementById('terms').checked") is True
    # Already set: nothing is clicked.
    tool(cdp, "checkbox", ref=terms, checked=True)
    assert js(cdp, "document.getElementById('terms').checked") is True
    # Through its label, as the page's own label points at it.
    tool(cdp, "checkbox", ref={"kind": "text", "value": "Terms"}, checked=False)
    assert js(cdp, "document.getElementById('terms').checked") is False


QTY_FIELD = (
    "<qty-field id=n tabindex=0 style='display:block;height:20px'></qty-field><script>customElements.define('qty-field', "
    "class extends HTMLElement { constructor() { super(); this.v = '5'; } get value() { return this.v; } "
    "set value(v) { if (!/^[0-9]+$/.test(String(v))) throw new TypeError('not a whole number: ' + v); "
    "this.v = String(v); } })</script>")


@pytest.mark.parametrize("name,params", [
    ("fill_form", {"values": {"a": "abc"}}),
    ("clear_input", {"id": "a"}),
    ("type", {"id": "a", "text": "x"}),
], ids=["fill_form", "clear_input", "type"])
def test_a_field_whose_value_setter_throws_fails_the_action(cdp, page, name, params):
    # A component that checks what it is given and throws: the field keeps
    # its value, and the tool must not answer as if it had taken one.
    listed(cdp, page, QTY_FIELD)
    message = tool_error(cdp, name, params)
    assert message == ("quillet[evaluate]: element action failed: the page's script threw: "
                       "TypeError: not a whole number: " + ("abc" if name == "fill_form" else "")), message
    assert js(cdp, "n.value") == "5"


@pytest.mark.parametrize("focused,typed", [("reason", "ok"), ("del", None)])
def test_type_into_a_container_goes_to_the_field_it_focuses_never_to_a_button(cdp, page, focused, typed):
    # A dialog takes no focus of its own: keys typed at it reach what has the
    # focus inside it. A field takes them; a button would be pressed by Enter.
    listed(cdp, page, "<div id=dlg role=dialog style='padding:8px'><h2>Delete file?</h2>"
                      "<input id=reason aria-label=Reason><button id=del onclick='window.deleted=1'>Delete"
                      "</button></div>")
    tool(cdp, "focus", ref={"kind": "css", "value": "#" + focused})
    if typed:
        assert tool(cdp, "type", ref={"kind": "css", "value": "#dlg"}, text="ok")["ok"] is True
        assert js(cdp, "reason.value") == "ok"
    else:
        message = tool_error(cdp, "type", ref={"kind": "css", "value": "#dlg"}, text="ok\n")
        assert message == ("quillet[dom]: element '#dlg' takes no text: the focus is on a <button> inside "
                           "it, which the keys would reach: nothing was typed; name the text field itself"), message
        assert js(cdp, "window.deleted === undefined && reason.value === ''") is True


def test_keys_after_a_click_reach_the_focus_the_page_moves_a_frame_later(cdp, page):
    # A menu button whose menu focuses its first item two frames after it
    # opens, as menu libraries do: a user's next key always comes later.
    listed(cdp, page,
           "<button id=mb>Actions</button><ul id=menu role=menu hidden>"
           "<li role=menuitem tabindex=-1>Cut</li><li role=menuitem tabindex=-1>Copy</li></ul><p id=out></p>"
           "<script>const items = [...menu.children];"
           "mb.onclick = () => { menu.hidden = false;"
           "  requestAnimationFrame(() => requestAnimationFrame(() => items[0].focus())); };"
           "menu.onkeydown = e => { const i = items.indexOf(document.activeElement);"
           "  if (e.key === 'ArrowDown') items[(i + 1) % 2].focus();"
           "  if (e.key === 'Enter') out.textContent = 'did:' + items[i].textContent; };</script>")
    tool(cdp, "click", ref={"kind": "css", "value": "#mb"})
    tool(cdp, "press", key="ArrowDown")
    tool(cdp, "press", key="Enter")
    assert js(cdp, "out.textContent") == "did:Copy"


def test_text_typed_into_a_password_field_is_kept_masked_in_the_audit_log(cdp, page):
    listed(cdp, page, "<input id=user><input id=pass type=password>")
    cdp.clear_audit()
    assert tool(cdp, "type", id="a", text="alice") == {"ok": True, "typed": "alice"}
    assert tool(cdp, "type", id="b", text="S3cret") == {"ok": True, "typed": "S3cret"}
    assert js(cdp, "pass.value") == "S3cret"
    # A call that fails cannot tell where its text went.
    tool_error(cdp, "type", ref={"kind": "css", "value": "#gone"}, text="S3cret2", timeout_ms=200)
    records = {(e["params"].get("text"), json.dumps(e["result"]))
               for e in json.loads(cdp.audit()) if e["action"] == "type"}
    assert ("alice", json.dumps({"ok": {"ok": True, "typed": "alice"}})) in records
    assert ("***", json.dumps({"ok": {"ok": True, "typed": "***"}})) in records
    assert not any("S3cret" in text + result for text, result in records)
    replay = tool(cdp, "export_replay")["script"]
    assert "alice" in replay and "S3cret" not in replay


COLLAPSED_PANELS = (
    "<style>.p{overflow:hidden}</style>"
    "<div class=p style='max-height:0'><button id=b1>In max-height 0</button></div>"
    "<div class=p style='height:0'><input id=f1 placeholder=zip></div>"
    "<div style='display:grid;grid-template-rows:0fr'><div class=p style='min-height:0'>"
    "<a id=l1 href='#x'>In a 0fr row</a></div></div>"
    "<div class=p style='height:40px'><button id=open>Open panel</button></div>"
    "<div class=p style='height:0'><button id=away style='position:fixed;top:200px'>Fixed</button></div>"
)


def test_content_of_a_collapsed_panel_is_neither_listed_nor_acted_on(cdp, page):
    snap = listed(cdp, page, COLLAPSED_PANELS)
    # Only the open panel's button and one placed out of its container show.
    assert [e["text"] for e in snap["interactive"]] == ["Open panel", "Fixed"]
    for selector in ("#b1", "#f1", "#l1"):
        assert tool(cdp, "is_visible", ref={"kind": "css", "value": selector})["visible"] is False
    collapsed = ("not actionable after 1000ms ({}hidden: inside a container collapsed to nothing, "
                 "such as a closed accordion panel: open it first)")
    assert collapsed.format("") in tool_error(
        cdp, "type", ref={"kind": "css", "value": "#f1"}, text="12345")
    assert collapsed.format("last: ") in tool_error(cdp, "click", ref={"kind": "css", "value": "#b1"})
    assert js(cdp, "f1.value") == ""
    # Opened, the panel's field takes the text.
    js(cdp, "f1.parentNode.style.height = '40px'")
    tool(cdp, "type", ref={"kind": "css", "value": "#f1"}, text="12345")
    assert js(cdp, "f1.value") == "12345"


# A page that answers between tasks of 500 ms of its own, one after another.
# The page is busy half a second in answer to each character: a page whose
# busy work runs on a timer instead may have it put behind input that keeps
# coming, and answer the keys in time.
BUSY_FIELD = ("<input id=name><script>document.getElementById('name').addEventListener('input',"
              " () => { const end = Date.now() + 500; while (Date.now() < end) {} })</script>")


def test_typing_into_a_page_that_answers_each_key_late_ends_with_its_time_out(cdp, page):
    page(BUSY_FIELD)
    start = time.monotonic()
    message = tool_error(cdp, "type", ref={"kind": "css", "value": "#name"}, text="x" * 40)
    # Each key waits for the page to answer it: the forty took 20 s before,
    # and a longer text as long again for each key. Now the typing gets the
    # command time-out and 20 ms a character.
    assert time.monotonic() - start < 15
    assert message.startswith("quillet[timeout]: typing into element '#name' took longer than "
                              "5800ms (the page answers each key late: a script of the page "
                              "is busy): "), message
    assert message.endswith(" characters of 40 typed")


def test_ctrl_c_ends_typing_and_an_evaluation_and_the_browser_goes_on(chromium, page_server):
    # In a process of its own: the signal goes to the whole process.
    url = page_server.add("<input id=name>")
    result = run_python(
        f"""
        import json, os, signal, threading, time, quillet
        b = quillet.Browser()
        b.init(json.dumps({{"engine": "chromium", "cdp_url": {chromium.ws_url!r}}}))
        b.open({url!r})
        def interrupted(name, params):
            threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
            begin = time.monotonic()
            try:
                b.tool_call(name, json.dumps(params))
                return "not interrupted"
            except KeyboardInterrupt:
                return time.monotonic() - begin < 2
        print(interrupted("type", {{"ref": {{"kind": "css", "value": "#name"}}, "text": "x" * 20000}}))
        script = {{"script": "document.getElementById('name').value"}}
        value = json.loads(b.tool_call("execute_js", json.dumps(script)))["result"]
        print(0 < len(value) < 20000)
        print(interrupted("execute_js", {{"script": "new Promise(r => setTimeout(r, 15000))"}}))
        print(json.loads(b.tool_call("execute_js", '{{"script": "1 + 1"}}'))["result"])
        b.shutdown()
        """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["True", "True", "True", "2"]


# --- A document whose scripts are off ------------------------------------------------------------

# Hosts of uploads and raw files serve pages so: the browser still evaluates
# there for DevTools, but calls back no function made in the page (no timer,
# frame callback, observer, listener or tree walker filter).
SCRIPTLESS = ("<p>Revenue grew in every region.</p>"
              "<label><input type=checkbox id=c> Reviewed</label>"
              "<select id=s aria-label=Rating><option value=good>Good</option>"
              "<option value=bad>Bad</option></select>"
              "<input id=t aria-label=Code maxlength=3 value=abc>"
              "<details id=d><summary>More</summary><a href='#rows'>Rows</a></details>"
              "<a href='/scriptless-next.html'>Next report</a>")


def scriptless_page(cdp, page_server, html):
    """Serves `html` with its scripts turned off by its policy, and loads it."""
    page_server.put("/scriptless-next.html", "<p>Second report</p>")
    headers = {"Content-Type": "text/html; charset=utf-8", "Content-Security-Policy": "sandbox"}
    url = page_server.route("/scriptless.html", lambda request: (200, headers, html))
    tool(cdp, "navigate", url=url)
    # The policy took: a filter function is never called there.
    assert js(cdp, "(() => { try { document.createTreeWalker(document, 1, () => 1).nextNode() }"
                   " catch (e) { return 'off' } })()") == "off"
    return url


def test_a_page_whose_scripts_are_off_is_ticked_chosen_from_searched_and_clicked(cdp, page, page_server):
    page("<p>The page before</p>")
    scriptless_page(cdp, page_server, SCRIPTLESS)
    listed = snapshot(cdp)
    assert not listed["meta"]["stale"]
    assert [e["tag"] for e in listed["interactive"]] == [
        "label", "input", "select", "input", "summary", "a"]
    assert tool(cdp, "checkbox", id="b", checked=True) == {"checked": True, "ok": True}
    assert js(cdp, "c.checked") is True
    assert tool(cdp, "select_option", ref={"kind": "css", "value": "#s"}, value="bad") == {
        "ok": True, "selected": "bad"}
    assert js(cdp, "s.value") == "bad"
    assert tool(cdp, "search", query="Revenue grew") == {
        "count": 1, "matches": [{"snippet": "Revenue grew in every region."}]}
    # A click is input: the snapshot after it reads the page anew.
    assert tool(cdp, "click", id="e")["ok"] is True
    assert js(cdp, "d.open") is True
    assert [e["text"] for e in snapshot(cdp)["interactive"]][-2:] == ["Rows", "Next report"]
    assert tool(cdp, "click", ref={"kind": "text", "value": "Next report"})["ok"] is True
    assert tool(cdp, "get_current_url")["url"] == page_server.url("/scriptless-next.html")


def test_a_page_whose_scripts_are_off_is_answered_as_it_is(cdp, page, page_server):
    scriptless_page(cdp, page_server, SCRIPTLESS)
    # No observer hears a change made there: the snapshot reads it all the same.
    assert len(snapshot(cdp)["interactive"]) == 6
    js(cdp, "document.body.insertAdjacentHTML('beforeend', '<button>Added</button>'), 1")
    assert snapshot(cdp)["interactive"][-1]["text"] == "Added"
    # A full field takes none of the text, and says so.
    message = tool_error(cdp, "type", ref={"kind": "css", "value": "#t"}, text="xyz", clear=False)
    assert "took none of the text" in message
    assert js(cdp, "t.value") == "abc"
    # An editable region takes the text typed over it.
    js(cdp, "document.body.insertAdjacentHTML('beforeend', '<div id=ed contenteditable>old</div>'), 1")
    assert tool(cdp, "type", ref={"kind": "css", "value": "#ed"}, text="new")["ok"] is True
    assert js(cdp, "ed.textContent") == "new"
