"""A page whose script never yields, a page that raises one alert after
another and one that asks before it is left, driven through the tools on
the DevTools engine: waits keep their
deadlines, reads answer nothing they did not read, a navigation away either
happens or fails (never reported done when it was not), and a tab left with a
dialog works again once the dialogs are answered."""

import time

import pytest

from conftest import snapshot, tool, tool_error

DIALOG_OPEN = "quillet[evaluate]: javascript dialog is open; accept or dismiss it first"

# The page loads, then its script runs forever.
SPINNING = "<title>Spinning</title><p>busy</p><script>setTimeout(()=>{for(;;){}},150)</script>"
# Spins from its first load only: a reload brings an idle copy.
SPINNING_ONCE = (
    "<title>Spinning</title><p>busy</p><script>sessionStorage.loads=(+sessionStorage.loads||0)+1;"
    "if(sessionStorage.loads==='1')setTimeout(()=>{for(;;){}},150)</script>"
)
# The loop starts anew from a timer each time it is ended.
RESPAWNING = (
    "<title>Respawning</title><p>busy</p>"
    "<script>setTimeout(()=>setInterval(()=>{for(;;){}},0),150)</script>"
)
# Answers until it is left: its pagehide handler never returns.
STUCK_ON_LEAVING = "<title>Leaving</title><p>idle</p><script>addEventListener('pagehide',()=>{for(;;){}})</script>"


def wait_until_unanswering(cdp):
    # A page that answers fails a zero wait at once; a spinning one only when
    # the wait's least attempt time (half a second) has passed.
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        start = time.monotonic()
        tool_error(cdp, "wait_for_condition", script="false", timeout_ms=0)
        if time.monotonic() - start >= 0.45:
            return
    pytest.fail("the page kept answering")


@pytest.fixture
def own_tab(cdp, page_server):
    """Opens a tab of its own (history: Before, then `html`) and makes it
    active; closes it afterwards (closing a spinning tab must work, and the
    module's tab stays usable)."""
    base = tool(cdp, "get_active_tab")["tab"]
    opened = []

    def open_tab(html):
        tab = tool(cdp, "new_tab", url=page_server.add("<title>Before</title><p>first</p>"))["tab"]
        opened.append(tab)
        tool(cdp, "switch_tab", tab=tab)
        tool(cdp, "navigate", url=page_server.add(html))
        return tab

    yield open_tab
    for tab in opened:
        tool(cdp, "close_tab", tab=tab)
    tool(cdp, "switch_tab", tab=base)
    assert tool(cdp, "execute_js", script="1+1")["result"] == 2


@pytest.fixture
def hung_tab(cdp, own_tab):
    """A tab of its own on a page that has stopped answering."""
    tab = own_tab(SPINNING)
    wait_until_unanswering(cdp)
    return tab


def shown(cdp):
    """[address, title] read from the page itself."""
    return tool(cdp, "execute_js", script="[location.href, document.title]")["result"]


@pytest.mark.parametrize(
    "name,params,message",
    [
        ("wait_for_text", {"text": "never", "timeout_ms": 1000}, "wait_for_text('never') timed out after 1s"),
        ("wait_for_condition", {"script": "false", "timeout_ms": 1000}, "wait_for_condition timed out after 1s"),
        ("wait_for_element", {"selector": "#none", "timeout_ms": 1000}, "wait_for_element timed out after 1s"),
        ("wait_for_text", {"text": "never", "timeout_ms": 200}, "wait_for_text('never') timed out after 200ms"),
    ],
)
def test_waits_on_a_spinning_page_end_by_their_time_out(cdp, hung_tab, name, params, message):
    start = time.monotonic()
    assert tool_error(cdp, name, params) == "quillet[timeout]: " + message
    elapsed = time.monotonic() - start
    # Before, each attempt waited out the engine's 5 s command time-out.
    assert elapsed < params["timeout_ms"] / 1000 + 1.5, elapsed


def test_reads_and_reload_on_a_spinning_page(cdp, own_tab):
    own_tab(SPINNING_ONCE)
    wait_until_unanswering(cdp)
    # The title the browser shows for the page, not the page left behind.
    assert tool(cdp, "get_page_title") == {"title": "Spinning"}
    # The loop is ended and the page loaded anew.
    start = time.monotonic()
    assert tool(cdp, "reload") == {"ok": True}
    assert time.monotonic() - start < 6
    tool(cdp, "wait_for_condition", script="sessionStorage.loads==='2'", timeout_ms=3000)


def test_reload_of_a_page_whose_loop_starts_again_is_refused(cdp, own_tab):
    own_tab(RESPAWNING)
    wait_until_unanswering(cdp)
    start = time.monotonic()
    assert tool_error(cdp, "reload") == (
        "quillet[timeout]: reload did not start: the page has not answered for 2000 ms "
        "(a script that does not yield?); close the tab or navigate it to another site"
    )
    assert time.monotonic() - start < 7
    assert tool(cdp, "get_page_title") == {"title": "Respawning"}


def test_alert_chain_refuses_navigation_and_captures_until_answered(cdp, page, page_server, tmp_path):
    elsewhere = page_server.add("<title>Elsewhere</title><p>here</p>")
    page("<title>Alerts</title><script>function chain(){for(let i=0;i<3;i++)alert('n'+i)}</script>")
    tool(cdp, "execute_js", script="setTimeout(chain,0),1")
    for i in range(3):
        deadline = time.monotonic() + 5
        while tool(cdp, "pending_dialog")["dialog"] is None and time.monotonic() < deadline:
            time.sleep(0.02)
        assert (tool(cdp, "pending_dialog")["dialog"] or {}).get("message") == f"n{i}", i
        start = time.monotonic()
        for name, params in [
            ("navigate", {"url": elsewhere}),
            ("reload", {}),
            ("back", {}),
            ("screenshot", {}),
            ("screenshot", {"format": "png"}),
            ("save_as_pdf", {"path": str(tmp_path / "p.pdf")}),
        ]:
            assert tool_error(cdp, name, params) == DIALOG_OPEN, name
        assert time.monotonic() - start < 2, "refusals must not wait"
        tool(cdp, "dialog_accept")
    assert tool(cdp, "navigate", url=elsewhere)["title"] == "Elsewhere"
    assert tool(cdp, "get_page_title") == {"title": "Elsewhere"}
    assert tool(cdp, "screenshot", format="png")


# The reads that answer "nothing there" for an empty result; each must tell a
# page it cannot read from one without the thing.
UNREADABLE_READS = [
    ("search", {"query": "Order total"}),
    ("find_elements", {"selector": "button"}),
    ("get_page_meta", {}),
    ("get_focused_element", {}),
    ("get_scroll_position", {}),
    ("get_selected_text", {}),
    ("get_performance_metrics", {}),
]
ORDER = "<title>Order</title><p>Order total: 42</p><button onclick=\"alert('sure?')\">Pay</button>"


def test_reads_under_an_open_dialog_fail_as_extract_text_does(cdp, page):
    page(ORDER)
    tool(cdp, "click", ref={"kind": "text", "value": "Pay"})
    assert tool_error(cdp, "extract_text") == DIALOG_OPEN
    for name, params in UNREADABLE_READS + [("get_accessibility_tree", {})]:
        start = time.monotonic()
        assert tool_error(cdp, name, params) == DIALOG_OPEN, name
        assert time.monotonic() - start < 1, name
    tool(cdp, "dialog_accept")
    assert tool(cdp, "search", query="Order total")["count"] == 1


def test_every_call_on_a_crashed_page_fails_at_once_with_the_crash(cdp, own_tab):
    own_tab(ORDER + "<input id=name>")
    assert [e["tag"] for e in snapshot(cdp)["interactive"]] == ["button", "input"]
    tool_error(cdp, "navigate", url="chrome://crash")
    crashed = tool_error(cdp, "execute_js", script="1")
    assert crashed.startswith("quillet[evaluate]: the page crashed (its renderer ended: "), crashed
    calls = UNREADABLE_READS + [
        ("fill_form", {"values": {"b": "x"}}),
        ("click", {"ref": {"kind": "css", "value": "button"}}),
        ("get_accessibility_tree", {}),
        ("inject_css", {"css": "p{}"}),
        ("wait_for_load_state", {"state": "load", "timeout_ms": 3000}),
        ("wait_for_text", {"text": "never", "timeout_ms": 3000}),
    ]
    for name, params in calls:
        start = time.monotonic()
        assert tool_error(cdp, name, params) == crashed, name
        assert time.monotonic() - start < 0.5, name


def test_navigate_from_a_page_that_asks_before_it_is_left(cdp, page, page_server):
    page("<title>Draft</title><p>draft</p><script>addEventListener('beforeunload', e => "
         "{ e.preventDefault(); e.returnValue = '' })</script>")
    # The browser asks only on a page the user has acted on.
    tool(cdp, "click_coords", x=20, y=20)
    target = page_server.add("<title>Target</title><p>arrived</p>")
    start = time.monotonic()
    assert tool_error(cdp, "navigate", url=target) == (
        f"quillet[navigation]: navigation to {target} waits on the page's leave prompt "
        "(beforeunload): dialog_accept leaves the page, dialog_dismiss stays on it")
    assert time.monotonic() - start < 2, "the navigation waited for its time-out"
    assert tool(cdp, "pending_dialog")["dialog"]["kind"] == "beforeunload"
    tool(cdp, "dialog_dismiss")
    assert tool(cdp, "get_page_title") == {"title": "Draft"}
    assert tool_error(cdp, "navigate", url=target).startswith("quillet[navigation]: ")
    # The answer lets the navigation go on, and is done once it has: what
    # the caller does next is done on the new page.
    tool(cdp, "dialog_accept")
    assert tool(cdp, "back")["ok"] is True
    assert tool(cdp, "get_page_title") == {"title": "Draft"}
    # The draft asks again when it is left by a step through the history.
    assert tool_error(cdp, "forward").endswith("waits on the page's leave prompt (beforeunload): "
                                               "dialog_accept leaves the page, dialog_dismiss stays on it")
    tool(cdp, "dialog_accept")
    assert shown(cdp) == [target, "Target"]


def elsewhere(url):
    """The same page addressed by name: another site than 127.0.0.1."""
    return url.replace("://127.0.0.1:", "://localhost:", 1)


DID_NOT_START = (
    "quillet[timeout]: navigation to {} did not start: the page has not answered for 2000 ms "
    "(a script that does not yield?); close the tab or navigate it to another site"
)
DID_NOT_COMMIT = (
    "quillet[timeout]: navigation to {} did not commit within 5000 ms: the page being left does "
    "not answer (a script that does not yield?); close the tab or navigate it to another site"
)


@pytest.mark.parametrize(
    "html,cross_site,refused",
    [
        # The loop is ended and the browser navigates: same site or not.
        (SPINNING, False, None),
        (SPINNING, True, None),
        # A loop that starts again cannot be ended; only another site's
        # renderer can take the page.
        (RESPAWNING, False, DID_NOT_START),
        (RESPAWNING, True, None),
        # Handed the navigation, the page stops answering while it leaves.
        (STUCK_ON_LEAVING, False, DID_NOT_COMMIT),
    ],
    ids=["spinning-same-site", "spinning-cross-site", "respawning-same-site",
         "respawning-cross-site", "stuck-on-leaving"],
)
def test_navigate_from_a_page_that_does_not_answer(cdp, page_server, own_tab, html, cross_site, refused):
    own_tab(html)
    title = html.split("<title>")[1].split("</title>")[0]
    if html != STUCK_ON_LEAVING:
        wait_until_unanswering(cdp)
    target = page_server.add("<title>Target</title><p>arrived</p>")
    if cross_site:
        target = elsewhere(target)
    start = time.monotonic()
    if refused is None:
        assert tool(cdp, "navigate", url=target) == {"ok": True, "url": target, "title": "Target"}
    else:
        assert tool_error(cdp, "navigate", url=target) == refused.format(target)
    # Not one command time-out after another.
    assert time.monotonic() - start < 8
    if refused is None:
        assert shown(cdp) == [target, "Target"]
    else:
        # The tab still tells the page it shows, and another site still loads.
        assert tool(cdp, "get_page_title") == {"title": title}
        away = elsewhere(page_server.add("<title>Away</title><p>away</p>"))
        assert tool(cdp, "navigate", url=away)["title"] == "Away"
        assert shown(cdp) == [away, "Away"]


@pytest.mark.parametrize("html", [SPINNING, RESPAWNING], ids=["spinning", "respawning"])
def test_back_from_a_page_that_does_not_answer(cdp, own_tab, html):
    own_tab(html)
    wait_until_unanswering(cdp)
    before = tool(cdp, "get_history")["history"][-2]["url"]
    if html == SPINNING:
        assert tool(cdp, "back") == {"ok": True, "url": before}
        assert shown(cdp) == [before, "Before"]
    else:
        assert tool_error(cdp, "back") == (
            f"quillet[timeout]: going back to {before} did not start: the page has not answered "
            "for 2000 ms (a script that does not yield?); close the tab or navigate it to another site"
        )
        assert tool(cdp, "get_page_title") == {"title": "Respawning"}


def test_navigate_to_a_slow_page_from_an_idle_one(cdp, page_server, own_tab):
    own_tab("<title>Idle</title><p>idle</p>")
    slow = page_server.route(
        "/two-seconds",
        lambda request: (time.sleep(2), (200, {"Content-Type": "text/html"}, "<title>Slow</title><p>s</p>"))[1],
    )
    start = time.monotonic()
    assert tool(cdp, "navigate", url=slow) == {"ok": True, "url": slow, "title": "Slow"}
    assert time.monotonic() - start >= 2
    assert shown(cdp) == [slow, "Slow"]
