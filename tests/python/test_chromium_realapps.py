"""Faults met driving real sites on the DevTools engine "chromium": a popup
that takes the browser's focus from its opener, form actions that a framework
never sees, select values that no option holds, select options missing from
snapshots, and attributes missing from get_attributes. Real headless Chromium,
pages from the test server."""

import time

import pytest

from conftest import LOGIN, tool, tool_error, snapshot, js, listed
from raw_cdp import RawCdp


# --- A popup opened by a click leaves its opener usable -----------------------------------


POPUP_OPENER = (
    "<a href='/popup-target.html' target=_blank>link</a>"
    "<button onclick=\"window.open('/popup-target.html')\">script</button>"
    "<button id=count onclick='window.n = (window.n || 0) + 1'>count</button>"
)


def timed_click(cdp, letter):
    start = time.monotonic()
    reply = tool(cdp, "click", id=letter)
    return reply, (time.monotonic() - start) * 1000


def listed_tab(cdp, url):
    deadline = time.monotonic() + 5
    while True:
        found = [t for t in tool(cdp, "list_tabs")["tabs"] if t["url"] == url]
        if found:
            return found[0]
        assert time.monotonic() < deadline, f"{url} is not listed"
        time.sleep(0.02)


@pytest.mark.parametrize("opener", ["a", "b"], ids=["target=_blank link", "window.open"])
def test_a_click_in_the_opener_of_a_popup_answers_promptly(cdp, chromium, page, page_server, opener):
    page_server.put("/popup-target.html", "<title>popup</title><p>popup page</p>")
    listed(cdp, page, POPUP_OPENER)
    reply, before_ms = timed_click(cdp, "c")
    assert reply == {"clicked": "c", "ok": True}
    assert tool(cdp, "click", id=opener) == {"clicked": opener, "ok": True}
    # The opener stays the active tab, and in front.
    popup = listed_tab(cdp, page_server.url("/popup-target.html"))
    deadline = time.monotonic() + 5
    while js(cdp, "document.visibilityState") != "visible":
        assert time.monotonic() < deadline, "the popup left its opener in the background"
        time.sleep(0.05)
    # The popup takes the focus as a user who turned to it gives it: the
    # opener now runs no animation frames.
    raw = RawCdp(chromium.ws_url)
    try:
        raw.call("Target.activateTarget", {"targetId": popup["target_id"]})
    finally:
        raw.close()
    deadline = time.monotonic() + 5
    while js(cdp, "document.visibilityState") != "hidden":
        assert time.monotonic() < deadline, "the popup never took the focus"
        time.sleep(0.05)
    times = []
    for _ in range(3):
        reply, ms = timed_click(cdp, "c")
        assert reply == {"clicked": "c", "ok": True}
        times.append(ms)
    assert js(cdp, "window.n") == 4
    # A user clicking in the opener brings it forward first (the browser
    # tells the page a moment later).
    deadline = time.monotonic() + 5
    while js(cdp, "document.visibilityState") != "visible":
        assert time.monotonic() < deadline, "the clicks left the opener in the background"
        time.sleep(0.05)
    # Before the mend every click waited for frames until its 1000 ms
    # time-out. A loaded machine may slow any one click as much (the browser
    # then takes hundreds of milliseconds to answer a press), not all three.
    assert min(times) < 900, (before_ms, times)


# --- Form actions a framework sees --------------------------------------------------------

# A field whose value a framework keeps in its own state, as the widespread
# view libraries do: it hides the value property behind one on the element,
# notes every value written there as its own, and on an input event takes the
# field's value into its state only when it differs from the one noted;
# otherwise it puts the field back to the state's value.
CONTROLLED_PAGE = """
<input id=name value=old><textarea id=bio>old</textarea>
<script>
window.state = {};
for (const el of document.querySelectorAll('input, textarea')) {
  const native = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value');
  let noted = el.value;
  state[el.id] = el.value;
  Object.defineProperty(el, 'value', {
    configurable: true,
    get() { return native.get.call(this); },
    set(v) { noted = String(v); native.set.call(this, v); },
  });
  el.addEventListener('input', () => {
    const now = native.get.call(el);
    if (now !== noted) { noted = now; state[el.id] = now; }
    else el.value = state[el.id];
  });
}
</script>
"""


@pytest.mark.parametrize(
    "name,params,state",
    [
        ("fill_form", {"values": {"a": "Ann", "b": "two\nlines"}}, {"name": "Ann", "bio": "two\nlines"}),
        ("fill_form", {"values": {"a": ""}}, {"name": "", "bio": "old"}),
        ("type", {"id": "a", "text": "new"}, {"name": "new", "bio": "old"}),
        ("type", {"id": "b", "text": "new", "clear": False}, {"name": "old", "bio": "oldnew"}),
        ("clear_input", {"id": "a"}, {"name": "", "bio": "old"}),
    ],
)
def test_form_actions_reach_a_framework_that_tracks_the_value(cdp, page, name, params, state):
    listed(cdp, page, CONTROLLED_PAGE)
    tool(cdp, name, params)
    assert js(cdp, "state") == state
    # The field shows what the framework holds: it was not put back.
    assert js(cdp, "[document.getElementById('name').value, document.getElementById('bio').value]") == [
        state["name"], state["bio"]]


EDITABLE_PAGE = (
    "<div id=ed contenteditable=true style='width:200px;height:40px'"
    " oninput='window.inputs = (window.inputs || 0) + 1'>old <b>text</b></div>"
)


@pytest.mark.parametrize(
    "name,params,text",
    [
        ("fill_form", {"values": {"a": "new text"}}, "new text"),
        ("fill_form", {"values": {"a": ""}}, ""),
        ("type", {"id": "a", "text": "typed"}, "typed"),
        ("type", {"id": "a", "text": "typed", "clear": False}, "old texttyped"),
        ("clear_input", {"id": "a"}, ""),
    ],
)
def test_an_editable_region_is_cleared_and_set(cdp, page, name, params, text):
    listed(cdp, page, EDITABLE_PAGE)
    tool(cdp, name, params)
    assert js(cdp, "document.getElementById('ed').textContent") == text
    assert js(cdp, "window.inputs > 0") is True


# A date field's segments as a component library draws them: each a spin
# button that takes a Backspace as its last digit off, shows its placeholder
# once its number is gone, and at a Backspace while empty hands the focus to
# the segment before it. The hour keeps at least one digit.
DATE_SEGMENTS = """
<div><span role=spinbutton aria-label=day data-holder=dd>28</span>/<span role=spinbutton aria-label=month
data-holder=mm>11</span>/<span role=spinbutton aria-label=year data-holder=yyyy>2031</span>
<span role=spinbutton aria-label=hour data-holder=hh data-least=1>12</span></div>
<script>
for (const seg of document.querySelectorAll('[role=spinbutton]')) {
  seg.contentEditable = 'true';
  seg.setAttribute('aria-valuenow', seg.textContent);
  seg.addEventListener('keydown', e => {
    if (e.key !== 'Backspace') return;
    e.preventDefault();
    const digits = seg.hasAttribute('aria-valuenow') ? seg.textContent : '';
    if (!digits) return seg.previousElementSibling && seg.previousElementSibling.focus();
    if (digits.length <= Number(seg.dataset.least || 0)) return;
    const rest = digits.slice(0, -1);
    seg.textContent = rest || seg.dataset.holder;
    if (rest) seg.setAttribute('aria-valuenow', rest);
    else { seg.removeAttribute('aria-valuenow'); seg.dataset.placeholder = 'true'; }
  });
}
</script>
"""

# An editor that keeps its own model of its text and of its selection: the
# selection follows the user's keys and presses (and its own select-all key,
# where it has one), never a script's, and an edit goes where the model says.
# Its caret starts at the end.
OWN_SELECTION_EDITOR = """
<div id=ed contenteditable=true data-all=%s>Alpha beta gamma</div>
<script>
let text = ed.textContent, from = text.length, to = text.length;
const at = (n, o) => n === ed ? (o ? text.length : 0) : o;
function take() {
  const s = getSelection();
  if (!s.rangeCount || !ed.contains(s.anchorNode)) return;
  const r = s.getRangeAt(0);
  from = at(r.startContainer, r.startOffset); to = at(r.endContainer, r.endOffset);
}
ed.addEventListener('mouseup', take);
ed.addEventListener('keyup', e => { if (!e.ctrlKey) take(); });
ed.addEventListener('keydown', e => {
  if (e.ctrlKey && e.key === 'a') { e.preventDefault(); if (ed.dataset.all === 'yes') { from = 0; to = text.length; } }
});
ed.addEventListener('beforeinput', e => {
  e.preventDefault();
  if (e.inputType === 'deleteContentBackward') { if (from === to && from > 0) from--; }
  else if (typeof e.data !== 'string') return;
  text = text.slice(0, from) + (e.data || '') + text.slice(to);
  from = to = from + (e.data || '').length;
  ed.textContent = text;
  getSelection().collapse(ed.firstChild || ed, ed.firstChild ? to : 0);
});
</script>
"""

SEGMENTS_READ = "[...document.querySelectorAll('[role=spinbutton]')].map(s => s.textContent)"
EDITOR_READ = "document.getElementById('ed').textContent"


@pytest.mark.parametrize("html,name,params,read,expected,error", [
    (DATE_SEGMENTS, "clear_input", {"id": "b"}, SEGMENTS_READ, ["28", "mm", "2031", "12"], None),
    (DATE_SEGMENTS, "fill_form", {"values": {"c": ""}}, SEGMENTS_READ, ["28", "11", "yyyy", "12"], None),
    (DATE_SEGMENTS, "clear_input", {"id": "d"}, SEGMENTS_READ, ["28", "11", "2031", "1"],
     "quillet[dom]: element 'd' still shows \"1\" after Backspace: it was not cleared"),
    (OWN_SELECTION_EDITOR % "yes", "fill_form", {"values": {"a": "Filled"}}, EDITOR_READ, "Filled", None),
    (OWN_SELECTION_EDITOR % "yes", "clear_input", {"id": "a"}, EDITOR_READ, "", None),
    (OWN_SELECTION_EDITOR % "no", "fill_form", {"values": {"a": "Filled"}}, EDITOR_READ,
     "Alpha beta gammaFilledFilled",
     "quillet[dom]: element 'a' holds \"Alpha beta gammaFilledFilled\" after the fill, not the value: "
     "the editor kept part of its old text"),
], ids=["segment cleared", "segment filled empty", "segment that keeps a digit",
        "own selection filled", "own selection cleared", "own selection without select-all"])
def test_an_editable_region_holds_exactly_what_the_fill_gave(cdp, page, html, name, params, read,
                                                            expected, error):
    # A region may take the fill's text only in part (a segment one digit a
    # key, an editor at its own selection): what it ends up showing is the
    # value, or the action fails saying what it shows.
    listed(cdp, page, html)
    if error is None:
        tool(cdp, name, params)
    else:
        assert tool_error(cdp, name, params) == error
    assert js(cdp, read) == expected


# --- select_option with a value no option holds ---------------------------------------------

SELECT_PAGE = (
    "<select id=s onchange='window.changes = (window.changes || 0) + 1'>"
    "<option value=free>Free</option><option value=pro selected>Pro</option><option value=team>Team</option>"
    "</select>"
)


@pytest.mark.parametrize("value", ["Pro", "", "pro "], ids=["a label", "empty", "near miss"])
def test_select_option_refuses_a_value_no_option_holds_as_the_in_memory_engine_does(
        cdp, page, in_memory, value):
    in_memory.navigate(LOGIN)
    snapshot(in_memory)
    expected = tool_error(in_memory, "select_option", id="e", value=value)
    assert expected.startswith("quillet[invalid_argument]: option ")
    listed(cdp, page, SELECT_PAGE)
    assert tool_error(cdp, "select_option", id="a", value=value) == expected
    # Nothing changed and the page heard of nothing.
    assert js(cdp, "[document.getElementById('s').value, window.changes || 0]") == ["pro", 0]
    assert tool(cdp, "select_option", id="a", value="team") == {"ok": True, "selected": "team"}
    assert js(cdp, "[document.getElementById('s').value, window.changes]") == ["team", 1]


@pytest.mark.parametrize("html,named", [
    ("<input id=i value=kept>", "input"),
    # A list the page draws itself: chosen from by clicks.
    ("<button id=i value=kept role=combobox aria-haspopup=listbox>Size</button>", "button role=combobox"),
], ids=["field", "drawn list"])
def test_select_option_on_an_element_that_is_no_select_is_refused(cdp, page, html, named):
    listed(cdp, page, html)
    assert tool_error(cdp, "select_option", id="a", value="x") == (
        f"quillet[dom]: element 'a' is not a select but a <{named}>: choose from it by clicking it, "
        "then its option")
    assert js(cdp, "document.getElementById('i').value") == "kept"


# --- A select drawn around a combobox ------------------------------------------------------

# Selects drawn as a component library draws them: an empty search box with
# role=combobox, the choice (or tags, each with a remove button) drawn beside
# it, a greyed placeholder the box names as its description, a list of
# options that opens as text is typed, and a search box emptied as it is
# left. Backspace in the empty box takes a tag off, or the value of a select
# that may be cleared. `state` holds what each select has chosen. Some are
# drawn as other libraries draw them: City's list opens empty and its options
# come 150 ms later, with nothing drawn beside the box; Languages shows each
# choice as a chip whose words are in its own shadow root; Framework's box has
# no role but says it pops a list up, naming the list while it is open.
DRAWN_SELECTS = """
<style>.control{display:flex;border:1px solid #888;width:300px;color:#333}
.values{display:flex;flex:1;gap:4px}.values input{border:0;outline:0;width:30px;color:inherit}
.placeholder{color:#999}.tag{display:flex;background:#eee}
[role=listbox]{border:1px solid #888;width:300px}</style>
<label for=topping>Topping</label><div id=topping-w></div>
<label for=flavour>Flavour</label><div id=flavour-w></div>
<label for=colours>Colours</label><div id=colours-w></div>
<label for=size>Size</label><div id=size-w></div>
<label for=city>City</label><div id=city-w></div>
<label for=langs>Languages</label><div id=langs-w></div>
<label for=framework>Framework</label><div id=framework-w></div>
<label for=note>Note</label><input id=note>
<script>
var state = {};
var FLAVOURS = ['Chocolate', 'Strawberry', 'Vanilla', 'Blueberry'];
customElements.define('x-chip', class extends HTMLElement {
  connectedCallback() {
    if (!this.shadowRoot) this.attachShadow({mode: 'open'}).textContent = this.getAttribute('label');
  }
});
function drawn(id, options, chosen, multi, clearable, activeFirst, look) {
  look = look || {};
  var wrapper = document.getElementById(id + '-w');
  wrapper.innerHTML = "<div class=control><div class=values><input id=" + id +
    (look.haspopup ? " aria-haspopup=listbox" : " role=combobox aria-expanded=false") +
    " autocomplete=off></div></div>";
  var values = wrapper.querySelector('.values'), input = wrapper.querySelector('input');
  var list = null, active = null;
  function keep() { state[id] = multi ? chosen.slice() : chosen; }
  function draw() {
    keep();
    while (values.firstChild !== input) values.removeChild(values.firstChild);
    input.removeAttribute('aria-describedby');
    var shown = multi ? chosen : chosen ? [chosen] : [];
    if (shown.length === 0 && !look.bare) {
      values.insertBefore(Object.assign(document.createElement('div'),
        {className: 'placeholder', id: id + '-ph', textContent: 'Select...'}), input);
      input.setAttribute('aria-describedby', id + '-ph');
    }
    shown.forEach(function (v) {
      if (look.chips) {
        var chip = document.createElement('x-chip');
        chip.setAttribute('label', v);
        values.insertBefore(chip, input);
        return;
      }
      var item = document.createElement('div');
      item.className = multi ? 'tag' : 'single';
      item.innerHTML = '<span></span>';
      item.firstChild.textContent = v;
      if (multi) {
        var x = document.createElement('div');
        x.setAttribute('role', 'button');
        x.setAttribute('aria-label', 'Remove ' + v);
        x.textContent = '\u00d7';
        x.onclick = function () { chosen = chosen.filter(function (c) { return c !== v; }); draw(); };
        item.appendChild(x);
      }
      values.insertBefore(item, input);
    });
  }
  function close() {
    if (list) list.remove();
    list = active = null;
    if (!look.haspopup) input.setAttribute('aria-expanded', 'false');
    input.removeAttribute('aria-controls');
    input.removeAttribute('aria-activedescendant');
  }
  function choose(v) {
    if (multi) { if (chosen.indexOf(v) < 0) chosen = chosen.concat([v]); } else chosen = v;
    input.value = '';
    close();
    draw();
  }
  input.addEventListener('input', function () {
    close();
    if (input.value === '') return;
    list = document.createElement('div');
    list.setAttribute('role', 'listbox');
    list.id = id + '-list';
    list.onmousedown = function (e) { e.preventDefault(); };
    var typed = input.value;
    var fill = function () { options.filter(function (o) {
      return o.toLowerCase().indexOf(typed.trim().toLowerCase().slice(0, 3)) >= 0;
    }).forEach(function (o, i) {
      var option = document.createElement('div');
      option.setAttribute('role', 'option');
      option.id = id + '-option-' + i;
      option.textContent = o;
      option.onclick = function () { choose(o); };
      list.appendChild(option);
      if (i === 0 && activeFirst) {
        active = o;
        input.setAttribute('aria-activedescendant', option.id);
      }
    }); };
    if (look.late) setTimeout(function () { if (list) fill(); }, look.late); else fill();
    wrapper.appendChild(list);
    if (!look.haspopup) input.setAttribute('aria-expanded', 'true');
    input.setAttribute('aria-controls', list.id);
  });
  input.addEventListener('keydown', function (e) {
    if (e.key === 'Enter' && active) { e.preventDefault(); choose(active); }
    if (e.key !== 'Backspace' || input.value !== '') return;
    if (multi) chosen = chosen.slice(0, -1);
    else if (clearable) chosen = null;
    draw();
  });
  input.addEventListener('blur', function () { input.value = ''; close(); });
  draw();
}
drawn('topping', FLAVOURS, 'Strawberry', false, true, true);
drawn('flavour', FLAVOURS, null, false, true, true);
drawn('colours', ['Red', 'Green', 'Blue'], ['Red', 'Green'], true, false, false);
drawn('size', ['Small', 'Large'], 'Small', false, false, true);
drawn('city', ['Berlin', 'Bern', 'Lisbon'], null, false, true, false, {late: 150, bare: true});
drawn('langs', ['English', 'German', 'French'], [], true, false, false, {chips: true});
drawn('framework', ['React', 'Vue', 'Svelte'], null, false, true, false, {haspopup: true});
</script>
"""


def test_a_select_drawn_around_a_combobox_lists_its_choice(cdp, page):
    boxes = [e for e in listed(cdp, page, DRAWN_SELECTS)["interactive"] if e["role"] == "combobox"]
    # The chosen value, the tags, and the label of an empty one (not its placeholder).
    assert [(e["text"], e["value"]) for e in boxes] == [
        ("Strawberry", ""), ("Flavour", ""), ("Red, Green", ""), ("Small", ""), ("City", ""),
        ("Languages", "")]
    tool(cdp, "fill_form", values={boxes[1]["id"]: "vanilla"})
    assert [e["text"] for e in snapshot(cdp)["interactive"] if e["role"] == "combobox"] == [
        "Strawberry", "Vanilla", "Red, Green", "Small", "City", "Languages"]


BOXES = ["topping", "flavour", "colours", "size", "city", "langs", "framework"]


@pytest.mark.parametrize(
    "box,value,error,chosen",
    [
        # clear_input (no value): Backspace in the empty box clears a value,
        # and takes every tag off.
        ("topping", None, None, None),
        ("colours", None, None, []),
        # A select that keeps a value: told, not answered cleared.
        ("size", None,
         "quillet[dom]: element '{}' still shows \"Small\" chosen: Backspace in its empty box did "
         "not clear it (the widget keeps a choice); press its own clear button, or choose another "
         "option",
         "Small"),
        # fill_form: the option that reads as the text is chosen, the active
        # one by Enter, another by a press on it.
        ("flavour", " vanilla", None, "Vanilla"),
        ("topping", "Chocolate", None, "Chocolate"),
        ("colours", "blue", None, ["Red", "Green", "Blue"]),
        # No option reads as it: nothing is chosen, and the options shown are named.
        ("flavour", "Straw",
         "quillet[dom]: element '{}' is a select drawn as a combobox, and no option of its list "
         "reads \"Straw\" (it shows \"Strawberry\"): nothing was chosen; fill it with one of them",
         None),
        # Options that come from a server a moment later are waited for.
        ("city", "Bern", None, "Bern"),
        # A choice shown as a chip only: taken, not told the page turned it down.
        ("langs", "german", None, ["German"]),
        # A box with no combobox role that names the list it pops up.
        ("framework", "Vue", None, "Vue"),
    ],
    ids=["clear a value", "clear tags", "clear refused", "choose the active option",
         "choose over a choice", "add a tag by a press", "no such option", "late options",
         "a chip", "no combobox role"],
)
def test_clear_input_and_fill_form_choose_in_a_select_drawn_around_a_combobox(
        cdp, page, box, value, error, chosen):
    elements = listed(cdp, page, DRAWN_SELECTS)["interactive"]
    inputs = [e["id"] for e in elements if e["tag"] == "input"]
    letters = dict(zip(BOXES, inputs))
    note = inputs[len(BOXES)]
    letter = letters[box]
    name, params = ("clear_input", {"id": letter}) if value is None else (
        "fill_form", {"values": {letter: value}})
    if error is None:
        assert tool(cdp, name, params)["ok"] is True
    else:
        assert tool_error(cdp, name, params) == error.format(letter)
    # The choice holds once the box is left (its search text is emptied then).
    tool(cdp, "focus", id=note)
    assert js(cdp, "state")[box] == chosen


def test_fill_form_keeps_the_text_of_a_free_text_combobox(cdp, page):
    # A search box that suggests: the text typed is its value, chosen or not.
    listed(cdp, page,
           "<input id=q role=combobox aria-controls=s><div id=s role=listbox>"
           "<div role=option>Paris, France</div></div>")
    assert tool(cdp, "fill_form", values={"a": "Paris"}) == {"filled": ["a"], "ok": True}
    assert js(cdp, "document.getElementById('q').value") == "Paris"


# --- Select options in snapshots and extract_forms ------------------------------------------


def test_a_select_lists_its_options_as_on_the_in_memory_engine(cdp, page, in_memory):
    in_memory.navigate(LOGIN)
    memory = next(e for e in snapshot(in_memory)["interactive"] if e["tag"] == "select")
    memory_form = next(f for f in tool(in_memory, "extract_forms")["forms"] if f["tag"] == "select")
    elements = listed(cdp, page,
                      "<select><option value=free>Free</option><option value=pro>Pro</option>"
                      "<option value=team>Team</option></select>"
                      "<select id=empty></select><input name=q>")["interactive"]
    assert [e["selectable_options"] for e in elements] == [["free", "pro", "team"], None, None]
    assert [e["selected_option"] for e in elements] == ["free", None, None]
    assert elements[0]["selectable_options"] == memory["selectable_options"]
    assert elements[0]["selected_option"] == memory["selected_option"]

    forms = tool(cdp, "extract_forms")["forms"]
    # The value of a select is the engines' own (a live select has one).
    same = set(memory_form) - {"id", "value"}
    assert {k: forms[0][k] for k in same} == {k: memory_form[k] for k in same}
    assert (forms[1]["options"], forms[1]["selected"]) == (None, None)

    tool(cdp, "select_option", id="a", value="team")
    info = tool(cdp, "get_element_info", id="a")
    assert (info["options"], info["selected"]) == (["free", "pro", "team"], "team")


def test_options_come_from_the_values_not_the_labels(cdp, page):
    elements = listed(cdp, page,
                      "<select><option>Plain</option><option value=''>Empty</option>"
                      "<option value='a\"b' selected>Quote</option></select>")["interactive"]
    assert elements[0]["selectable_options"] == ["Plain", "", 'a"b']
    assert elements[0]["selected_option"] == 'a"b'


# Markup that reads the same as XHTML and as HTML; served as XHTML, its tag
# names keep the case they were written in.
BOOKING = (
    '<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE html>\n'
    '<html xmlns="http://www.w3.org/1999/xhtml"><head><title>Booking</title></head><body>'
    '<select id="size"><option value="2">Two</option><option value="4" selected="selected">Four</option>'
    '<option value="6">Six</option></select>'
    '<label><input type="checkbox" id="terrace"/> Terrace</label>'
    '<iframe srcdoc="&lt;button onclick=&quot;parent.ordered = true&quot;&gt;Order&lt;/button&gt;"></iframe>'
    '</body></html>'
)


@pytest.mark.parametrize("content_type", ["application/xhtml+xml", "text/html"])
def test_a_page_served_as_xhtml_is_read_and_driven_as_one_served_as_html(
        cdp, page, page_server, content_type):
    url = page_server.route("/booking-" + content_type.replace("/", "-"),
                            lambda request: (200, {"Content-Type": content_type}, BOOKING))
    tool(cdp, "navigate", url=url)
    tool(cdp, "wait_for_condition",
         script="document.querySelector('iframe').contentDocument.querySelector('button') !== null")
    assert js(cdp, "document.contentType") == content_type
    shot = snapshot(cdp)
    select, label = [e for e in shot["interactive"] if e["tag"] in ("select", "label")]
    assert (select["selectable_options"], select["selected_option"]) == (["2", "4", "6"], "4")
    assert label["checked"] is False
    assert [e["text"] for f in shot["frames"] for e in f["interactive"]] == ["Order"]
    forms = [f for f in tool(cdp, "extract_forms")["forms"] if f["tag"] == "select"]
    assert [(f["options"], f["selected"]) for f in forms] == [(["2", "4", "6"], "4")]
    info = tool(cdp, "get_element_info", ref={"kind": "css", "value": "#size"})
    assert (info["options"], info["selected"]) == (["2", "4", "6"], "4")
    assert tool(cdp, "click", id=shot["frames"][0]["interactive"][0]["id"])["ok"] is True
    assert js(cdp, "window.ordered") is True


# --- get_attributes reads the live element ------------------------------------------------


@pytest.mark.parametrize(
    "html,attrs",
    [
        ("<button type=button class=x title='Sort contents'>\u2195</button>",
         {"class": "x", "title": "Sort contents", "type": "button"}),
        ("<input name=q data-test-id=search aria-label=Search disabled>",
         {"aria-label": "Search", "data-test-id": "search", "disabled": "", "name": "q"}),
        ("<div id=host></div><script>document.getElementById('host').attachShadow({mode: 'open'})"
         ".innerHTML = \"<button title='In shadow' class=s>s</button>\"</script>",
         {"class": "s", "title": "In shadow"}),
    ],
    ids=["icon button", "field", "open shadow root"],
)
def test_get_attributes_answers_every_attribute_of_the_element(cdp, page, html, attrs):
    listed(cdp, page, html)
    assert tool(cdp, "get_attributes", id="a") == {"attrs": attrs, "id": "a"}
    assert tool(cdp, "get_element_info", id="a")["attrs"] == attrs


def test_get_attributes_on_the_in_memory_engine_keeps_the_snapshot_attributes(in_memory):
    in_memory.navigate(LOGIN)
    snapshot(in_memory)
    assert tool(in_memory, "get_attributes", id="b") == {
        "attrs": {"name": "username", "placeholder": "Username"}, "id": "b"}
