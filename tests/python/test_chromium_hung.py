"""A page whose script never yields, and a page that raises one alert after
another, driven through the tools on the DevTools engine: waits keep their
deadlines, reads answer nothing they did not read, and a tab left with a
dialog works again once the dialogs are answered."""

import time

import pytest

from conftest import tool, tool_error

DIALOG_OPEN = "quillet[evaluate]: javascript dialog is open; accept or dismiss it first"

# The page loads, then its script runs forever.
SPINNING = "<title>Spinning</title><p>busy</p><script>setTimeout(()=>{for(;;){}},150)</script>"


@pytest.fixture
def hung_tab(cdp, page_server):
    """A tab of its own on a page that has stopped answering; closed afterwards
    (closing a spinning tab must work, and the module's tab stays usable)."""
    base = tool(cdp, "get_active_tab")["tab"]
    tool(cdp, "navigate", url=page_server.add("<title>Before</title><p>first</p>"))
    tab = tool(cdp, "new_tab", url=page_server.add("<title>Before</title><p>first</p>"))["tab"]
    tool(cdp, "switch_tab", tab=tab)
    tool(cdp, "navigate", url=page_server.add(SPINNING))
    # A page that answers fails a zero wait at once; a spinning one only when
    # the wait's least attempt time (half a second) has passed.
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        start = time.monotonic()
        tool_error(cdp, "wait_for_condition", script="false", timeout_ms=0)
        if time.monotonic() - start >= 0.45:
            break
    yield tab
    tool(cdp, "close_tab", tab=tab)
    tool(cdp, "switch_tab", tab=base)
    assert tool(cdp, "execute_js", script="1+1")["result"] == 2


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


def test_reads_and_reload_on_a_spinning_page(cdp, hung_tab):
    # The title the browser shows for the page, not the page left behind.
    assert tool(cdp, "get_page_title") == {"title": "Spinning"}
    start = time.monotonic()
    error = tool_error(cdp, "reload")
    assert error.startswith("quillet[timeout]: reload refused: the page has not answered"), error
    assert time.monotonic() - start < 2.5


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
