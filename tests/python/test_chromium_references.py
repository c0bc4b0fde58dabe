"""Css, xpath and text element references on the DevTools engine "chromium",
through the tools: the snapshot lists its elements by letter only, so these
references are looked up in the live page, including elements past the 26th
letter and elements the snapshot does not count as interactive."""

import base64

import pytest

from conftest import tool, tool_error, snapshot, js

# Thirty buttons, a calendar of plain day spans, a grid whose headers sort on
# a listener, form fields and a hidden button.
WIDGETS = (
    "<script>window.log = []; function note(e) { log.push(e.type + ':' + e.currentTarget.id) }</script>"
    "<div id=many></div>"
    "<table id=grid><thead><tr><th id=name>Name</th><th id=age title='by age'>Age</th></tr></thead>"
    "<tbody><tr><td>Ann</td><td>31</td></tr></tbody></table>"
    "<div class=cal><span class=day id=d14>14</span> <span class=day id=d15>15</span></div>"
    "<input id=field oninput='window.typed = this.value'>"
    "<select id=sel onchange='window.picked = this.value'><option value=x>X</option><option value=y>Y</option></select>"
    "<input type=checkbox id=box onchange='window.ticked = this.checked'>"
    "<input type=radio id=opt name=r onchange='window.chosen = this.id'>"
    "<input type=file id=up onchange='window.names = [...this.files].map(f => f.name)'>"
    "<button id=ghost onclick='note(event)' style='display:none'>Ghost</button>"
    "<script>"
    "for (let i = 1; i <= 30; i++) { const b = document.createElement('button'); b.id = 'b' + i;"
    " b.textContent = 'Button ' + i; b.onclick = b.ondblclick = b.oncontextmenu = note;"
    " b.onmouseover = e => { window.hovered = e.currentTarget.id };"
    " document.getElementById('many').appendChild(b); }"
    "document.querySelectorAll('th, .day').forEach(el => el.addEventListener('click', note));"
    "</script>"
)


def css(value):
    return {"kind": "css", "value": value}


def xpath(value):
    return {"kind": "xpath", "value": value}


def text(value):
    return {"kind": "text", "value": value}


@pytest.fixture
def widgets(cdp, page):
    page(WIDGETS)
    snap = snapshot(cdp)
    assert snap["meta"]["truncated"], "the page must hold more elements than letters"
    js(cdp, "window.log = []; 1")
    return cdp


@pytest.mark.parametrize(
    "name,params,read,expected",
    [
        ("click", {"ref": css("#b30")}, "log.join(' ')", "click:b30"),
        ("click", {"ref": xpath("//button[@id='b28']")}, "log.join(' ')", "click:b28"),
        ("click", {"ref": text("Button 27")}, "log.join(' ')", "click:b27"),
        ("dblclick", {"ref": css("#b29")}, "log.join(' ')", "click:b29 click:b29 dblclick:b29"),
        ("right_click", {"ref": xpath("//*[@id='b26']")}, "log.join(' ')", "contextmenu:b26"),
        ("hover", {"ref": text("Button 30")}, "window.hovered", "b30"),
        ("click", {"ref": text("15")}, "log.join(' ')", "click:d15"),
        ("click", {"ref": css("#grid th + th")}, "log.join(' ')", "click:age"),
        ("click", {"ref": text("Name")}, "log.join(' ')", "click:name"),
        ("focus", {"ref": text("Button 29")}, "document.activeElement.id", "b29"),
        ("type", {"ref": css("#field"), "text": "abc"}, "window.typed", "abc"),
        ("select_option", {"ref": xpath("//select"), "value": "y"}, "window.picked", "y"),
        ("checkbox", {"ref": css("#box")}, "window.ticked", True),
        ("radio", {"ref": xpath("//input[@type='radio']")}, "window.chosen", "opt"),
    ],
)
def test_every_kind_reaches_elements_the_snapshot_does_not_name(widgets, name, params, read, expected):
    tool(widgets, name, params)
    assert js(widgets, read) == expected


def test_clear_input_and_upload_by_reference(widgets, tmp_path):
    js(widgets, "document.getElementById('field').value = 'old'; 1")
    assert tool(widgets, "clear_input", ref=xpath("//input[@id='field']")) == {
        "cleared": "//input[@id='field']", "ok": True}
    assert js(widgets, "document.getElementById('field').value") == ""
    note = tmp_path / "live.txt"
    note.write_text("hello")
    tool(widgets, "upload_file", ref=css("#up"), paths=[str(note)])
    tool(widgets, "wait_for_condition", script="JSON.stringify(window.names) === '[\"live.txt\"]'")


def test_element_reads_describe_the_live_element(widgets):
    assert tool(widgets, "get_element_text", ref=css("#age")) == {"id": "*", "text": "Age"}
    attrs = tool(widgets, "get_attributes", ref=text("Age"))["attrs"]
    assert attrs == {"id": "age", "title": "by age"}
    info = tool(widgets, "get_element_info", ref=xpath("//th[2]"))
    assert (info["tag"], info["text"], info["visible"]) == ("th", "Age", True)
    assert {"kind": "Xpath", "value": "//th[2]"} in info["refs"]
    # A lettered element keeps its letter.
    assert tool(widgets, "get_element_text", ref=css("#b1")) == {"id": "a", "text": "Button 1"}
    assert tool(widgets, "is_visible", ref=css("#ghost"))["visible"] is False
    box = tool(widgets, "screenshot_element", ref=css("#d14"))
    assert box["width"] > 0 and box["height"] > 0
    assert len(base64.b64decode(box["base64"])) == box["width"] * box["height"] * 4


@pytest.mark.parametrize("selector", ["#age", "//th[@id='age']", "Age", "span.day"])
def test_assert_element_exists_looks_in_the_live_page(widgets, selector):
    assert tool(widgets, "assert_element_exists", selector=selector) == {"exists": True}


@pytest.mark.parametrize("selector", ["//p[@id='late']", "Late news"])
def test_wait_for_element_finds_an_xpath_or_a_text_once_it_appears(cdp, page, selector):
    page("<script>setTimeout(() => { const p = document.createElement('p'); p.id = 'late';"
         " p.textContent = 'Late news'; document.body.appendChild(p); }, 300)</script>")
    assert tool(cdp, "wait_for_element", selector=selector, timeout_ms=5000) == {"found": True}


@pytest.mark.parametrize("selector", ["#nothing", "//nav", "Nobody", "##"])
def test_assert_element_exists_fails_for_what_the_page_lacks(widgets, selector):
    assert tool_error(widgets, "assert_element_exists", selector=selector) == (
        "quillet[dom]: assert_element_exists: element not found")


@pytest.mark.parametrize(
    "name,params,message",
    [
        ("click", {"ref": css("#ghost")},
         "quillet[timeout]: element '#ghost' not actionable after 1000ms (last: hidden); "
         "the page may still be loading/moving, or the element is covered/absent"),
        ("type", {"ref": css("#ghost"), "text": "x"},
         "quillet[timeout]: element '#ghost' not actionable after 1000ms (not found or hidden)"),
        ("click", {"ref": text("Ghost")},
         'quillet[dom]: element ElementRef { kind: Text, value: "Ghost" } not found'),
        ("get_element_text", {"ref": xpath("//nav")},
         'quillet[dom]: element ElementRef { kind: Xpath, value: "//nav" } not found'),
        ("hover", {"ref": css("#none")},
         'quillet[dom]: element ElementRef { kind: Css, value: "#none" } not found'),
    ],
)
def test_hidden_and_missing_elements_fail_and_nothing_is_acted_on(widgets, name, params, message):
    assert tool_error(widgets, name, params) == message
    assert js(widgets, "log.length") == 0


@pytest.mark.parametrize(
    "params,start",
    [
        ({"ref": css("##bad")}, 'quillet[invalid_argument]: invalid selector "##bad": '),
        ({"ref": xpath("//[")}, 'quillet[invalid_argument]: invalid XPath expression "//[": '),
        ({"ref": css("'),window.pwned=1,('")},
         "quillet[invalid_argument]: invalid selector \"'),window.pwned=1,('\": "),
    ],
)
def test_a_bad_selector_is_a_clean_error_and_never_runs_as_script(widgets, params, start):
    message = tool_error(widgets, "click", params)
    assert message.startswith(start) and len(message) > len(start), message
    assert js(widgets, "window.pwned === undefined && log.length === 0") is True


# The widget libraries' pattern: the page's own select stays in the document
# for forms and assistive technology, hidden three ways, and a list of its own
# shows the same texts.
STYLED_SELECTS = (
    "<script>window.log = []; function note(e) { log.push(e.currentTarget.id) }</script>"
    "<style>.sr { position: absolute; width: 1px; height: 1px; overflow: hidden;"
    " clip: rect(0 0 0 0); border: 0 }</style>"
    "<select multiple class=sr><option>Green</option></select>"
    "<div><select multiple style='opacity: 0; pointer-events: none'><option>Blue</option></select></div>"
    "<select multiple style='display: contents'><option hidden>Red</option></select>"
    # A live region that repeats the active item's text for screen readers.
    "<span aria-live=assertive style='width: 0; height: 0; display: flex; overflow: hidden;"
    " opacity: 0'>Purple</span>"
    # The list of another select on its way out, fading, taking no presses.
    "<div style='pointer-events: none; opacity: .6'><div>Orange</div></div>"
    "<ul><li id=green onclick='note(event)'>Green</li><li id=blue onclick='note(event)'>Blue</li>"
    "<li id=red onclick='note(event)'>Red</li><li id=purple onclick='note(event)'>Purple</li>"
    "<li id=orange onclick='note(event)'>Orange</li></ul>"
    "<button id=close onclick='note(event)'>&times;<span class=sr>Close</span></button>"
)


@pytest.mark.parametrize("shown,target", [("Green", "green"), ("Blue", "blue"), ("Red", "red"),
                                          ("Purple", "purple"), ("Orange", "orange")])
def test_a_text_reference_passes_over_what_the_page_hides(cdp, page, shown, target):
    page(STYLED_SELECTS)
    info = tool(cdp, "get_element_info", ref=text(shown))
    assert (info["tag"], info["visible"]) == ("li", True)
    assert tool(cdp, "click", ref=text(shown)) == {"clicked": shown, "ok": True}
    assert js(cdp, "log.join(' ')") == target


def test_a_text_reference_matches_as_a_reader_reads(cdp, page):
    # A soft hyphen in a long word, an accent written as a mark of its own,
    # and a no-break space show as the text asked for.
    page("<script>window.log = []</script>"
         "<button onclick='log.push(1)'>Sub&shy;scribe</button>"
         "<button onclick='log.push(2)'>Re\u0301sume\u0301</button>"
         "<button onclick='log.push(3)'>Add&nbsp;to&nbsp;cart</button>")
    for shown in ["Subscribe", "R\u00e9sum\u00e9", "Add to cart"]:
        assert tool(cdp, "click", ref=text(shown))["ok"] is True
    assert js(cdp, "log") == [1, 2, 3]
    assert tool(cdp, "wait_for_text", text="Subscribe", timeout_ms=500) == {"found": True}


# Elements that show no text, named by their alt, title or label as a reader
# names them: a logo link by its image, map markers, an icon button by its
# tooltip, an image button, and empty fields whose floating labels let
# presses through (a drawn select labelled by id, a text field by <label
# for>), which still read as empty. A tooltip on an element that shows text, or on a
# field, names nothing: the cell's "Sort by price" is not a button.
GIF = "data:image/gif;base64,R0lGODlhAQABAAAAACH5BAEKAAEALAAAAAABAAEAAAICTAEAOw=="
NAMED = (
    "<script>window.log = []; function note(e) { e.preventDefault(); log.push(e.currentTarget.id) }"
    "</script><style>img { width: 16px; height: 16px }</style>"
    f"<a id=home href='#home' onclick='note(event)'><img src='{GIF}' alt='Home page'></a>"
    f"<img id=north src='{GIF}' role=button tabindex=0 onclick='note(event)' alt='North store'>"
    f"<img id=central src='{GIF}' role=button tabindex=0 onclick='note(event)' alt=''"
    " title='Central store'>"
    "<button id=del title='Delete row' onclick='note(event)'><svg width=10 height=10>"
    "<rect width=10 height=10 /></svg></button>"
    f"<form onsubmit='event.preventDefault(); log.push(\"srch\")'><input type=image src='{GIF}'"
    " alt=Search></form>"
    "<table><tr><th id=price title='Sort by price' onclick='note(event)'>Price</th></tr></table>"
    "<input id=mail title='Your email' onclick='note(event)'>"
    "<label id=age-label style='pointer-events:none'>Age</label><div id=age role=combobox"
    " tabindex=0 aria-labelledby='age-label age' onclick='note(event)'>\u200b</div>"
    "<label for=email style='pointer-events:none'>Email</label>"
    "<input id=email onclick='note(event)'>"
)


@pytest.mark.parametrize("name,tag,target,value", [
    ("Home page", "a", "home", None), ("North store", "img", "north", None),
    ("Central store", "img", "central", None), ("Delete row", "button", "del", ""),
    ("Search", "input", "srch", ""), ("Age", "div", "age", None), ("Email", "input", "email", "")])
def test_a_text_reference_names_an_element_showing_no_text_by_its_alt_or_title(cdp, page, name, tag,
                                                                               target, value):
    page(NAMED)
    info = tool(cdp, "get_element_info", ref=text(name))
    assert (info["tag"], info["text"], info["visible"], info["value"]) == (tag, name, True, value)
    assert tool(cdp, "click", ref=text(name)) == {"clicked": name, "ok": True}
    assert js(cdp, "log.join(' ')") == target


@pytest.mark.parametrize("name", ["Sort by price", "Your email"])
def test_a_tooltip_of_an_element_showing_text_or_of_a_field_names_nothing(cdp, page, name):
    page(NAMED)
    assert tool_error(cdp, "click", ref=text(name)) == (
        f'quillet[dom]: element ElementRef {{ kind: Text, value: "{name}" }} not found')
    assert js(cdp, "log.length") == 0


# Text an SVG drawing shows: a link around a text element, a graph node whose
# listener the page added, a text element drawn in runs, and one run alone.
SVG_TEXTS = (
    "<script>window.log = []; function note(e) { log.push(e.currentTarget.id) }</script>"
    "<svg width=400 height=200>"
    "<a id=report href='#report' onclick='note(event)'><text x=10 y=20>Annual report</text></a>"
    "<g id=beta transform='translate(300,100)'><title>Node details</title><circle r=30 fill=steelblue />"
    "<text y=5 text-anchor=middle>beta</text></g>"
    "<text id=split x=10 y=60 onclick='note(event)'><tspan>Quarter</tspan> "
    "<tspan font-weight=bold>three</tspan></text>"
    "<text x=10 y=100><tspan id=zoom onclick='note(event)'>Zoom in</tspan><tspan> (2x)</tspan></text>"
    "</svg><script>document.getElementById('beta').addEventListener('click', note)</script>"
)


@pytest.mark.parametrize("shown,target", [("Annual report", "report"), ("beta", "beta"),
                                          ("Quarter three", "split"), ("Zoom in", "zoom")])
def test_a_text_reference_reaches_text_an_svg_drawing_shows(cdp, page, shown, target):
    page(SVG_TEXTS)
    assert tool(cdp, "click", ref=text(shown)) == {"clicked": shown, "ok": True}
    assert js(cdp, "log.join(' ')") == target


# Of the elements that show the text, the first in page order that is a
# control or inside one is pressed; words nothing acts on (a heading, a
# command palette's group heading inside the list box of its items) only
# where no control shows them.
@pytest.mark.parametrize("html,target", [
    ("<button id=html onclick='note(event)'>Export</button>"
     "<svg width=200 height=40><text id=svg x=10 y=20 onclick='note(event)'>Export</text></svg>", "html"),
    ("<svg width=200 height=40><text id=svg x=10 y=20 onclick='note(event)'>Export</text></svg>"
     "<button id=html onclick='note(event)'>Export</button>", "svg"),
    ("<h2 id=title>Export</h2><div role=listbox style='max-height: 50px; overflow: auto'>"
     "<div role=presentation><div id=heading aria-hidden=true>Export</div><div role=group>"
     "<div role=option id=item>Export</div><div role=option>Print</div><div role=option>Share</div>"
     "</div></div></div>", "item"),
    ("<h3 id=title>Export</h3><a id=link href='#export'><span>Export</span></a>", "link"),
    ("<h3 id=title>Export</h3><p>Export as</p>", "title"),
], ids=["html first", "svg first", "heading before an option", "heading before a link",
        "no control"])
def test_a_text_reference_presses_the_first_match_a_control_shows(cdp, page, html, target):
    page("<script>window.log = []; function note(e) { log.push(e.currentTarget.id) }</script>" + html +
         "<script>for (const id of ['title', 'heading', 'item', 'link'])"
         " document.getElementById(id)?.addEventListener('click', note)</script>")
    assert tool(cdp, "click", ref=text("Export")) == {"clicked": "Export", "ok": True}
    assert js(cdp, "log.join(' ')") == target


def test_hidden_text_is_found_where_nothing_shown_matches(cdp, page):
    page(STYLED_SELECTS)
    # An icon button's name for screen readers: the click reaches the button.
    assert tool(cdp, "click", ref=text("Close")) == {"clicked": "Close", "ok": True}
    assert js(cdp, "log.join(' ')") == "close"


def test_a_letter_means_what_the_last_snapshot_said_after_the_page_changed(cdp, page):
    page("<button id=save onmouseover='window.over=this.id'>Save</button>"
         "<button id=del onmouseover='window.over=this.id'>Delete</button>")
    assert [e["text"] for e in snapshot(cdp)["interactive"]] == ["Save", "Delete"]
    js(cdp, "const b = document.createElement('button'); b.textContent = 'Banner';"
            " document.body.prepend(b); 1")
    # Read, measured and hovered by the letters the caller was given.
    assert tool(cdp, "get_element_text", id="b") == {"id": "b", "text": "Delete"}
    assert tool(cdp, "get_element_info", id="a")["text"] == "Save"
    tool(cdp, "hover", id="b")
    assert js(cdp, "window.over") == "del"
    tool(cdp, "click", id="a")
    assert js(cdp, "document.activeElement.id") == "save"
    # An element gone since the snapshot is not found; no other takes its letter.
    js(cdp, "document.getElementById('del').remove(); 1")
    assert tool_error(cdp, "get_element_text", id="b") == (
        'quillet[dom]: element ElementRef { kind: Snapshot, value: "b" } not found')
    # A new snapshot letters the page as it is now.
    assert [e["text"] for e in snapshot(cdp)["interactive"]] == ["Banner", "Save"]
    assert tool(cdp, "get_element_text", id="a") == {"id": "a", "text": "Banner"}


def test_a_letter_in_a_page_never_snapshot_is_read_from_a_fresh_snapshot(cdp, page):
    page("<button>Only</button>")
    assert tool(cdp, "get_element_text", id="a") == {"id": "a", "text": "Only"}


def test_a_live_element_reads_its_state_as_the_snapshot_does(cdp, page):
    page("<div role=checkbox aria-checked=true tabindex=0 id=box>Box</div>"
         "<fieldset disabled><input id=inner></fieldset>")
    assert tool(cdp, "get_element_info", ref=css("#box"))["checked"] is True
    assert tool(cdp, "is_enabled", ref=css("#inner"))["enabled"] is False
