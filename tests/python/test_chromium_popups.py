"""Pages that a page opens (a link with a target, window.open) are tabs of the
"chromium" engine, seen and handled through the tab tools like the tabs the
kernel opens itself."""

import json
import time

import pytest

import quillet
from conftest import snapshot, tool
from raw_cdp import RawCdp


def wait_until(check, what, limit=5.0):
    deadline = time.monotonic() + limit
    while True:
        value = check()
        if value:
            return value
        assert time.monotonic() < deadline, what
        time.sleep(0.02)


def tabs_at(kernel, prefix):
    """The listed tabs whose URL begins with `prefix`."""
    return [t for t in tool(kernel, "list_tabs")["tabs"] if t["url"].startswith(prefix)]


def listed_once(kernel, url):
    """The one tab listed at `url`, once the kernel lists it."""
    tabs = wait_until(lambda: tabs_at(kernel, url), f"{url} is not listed")
    assert len(tabs) == 1, tabs
    return tabs[0]


def open_popup(kernel, url, **params):
    assert tool(kernel, "execute_js", script=f"!!window.open({json.dumps(url)})", **params)["result"] is True


@pytest.fixture(scope="module")
def raw(chromium):
    client = RawCdp(chromium.ws_url)
    yield client
    client.close()


def browser_pages(raw, prefix):
    infos = raw.call("Target.getTargets")["targetInfos"]
    return [t for t in infos if t["type"] == "page" and t["url"].startswith(prefix)]


def test_the_active_tab_stays_in_front_when_its_page_opens_another(cdp, page, page_server):
    # The browser puts a tab a link opens in front, which hid the page the
    # caller still acts on: its animation frames stopped, and a wait for text
    # it draws in one ran out its time.
    popup_url = page_server.add("<title>Help</title><p>help</p>")
    page(f"<a href='{popup_url}' target=_blank>Help</a><p id=st>Building</p>")
    snapshot(cdp)
    tool(cdp, "click", id="a")
    listed_once(cdp, popup_url)
    tool(cdp, "execute_js", script=(
        "requestAnimationFrame(() => { document.getElementById('st').textContent = 'Report ready' }); 1"))
    assert tool(cdp, "wait_for_text", text="Report ready", timeout_ms=3000) == {"found": True}
    assert tool(cdp, "execute_js", script="document.visibilityState")["result"] == "visible"
    tool(cdp, "close_other_tabs")


@pytest.mark.parametrize("how", ["link with a target", "button calling window.open", "script"])
def test_a_page_opened_by_the_tab_is_listed_and_handled_like_a_tab(cdp, page, page_server, how):
    popup_url = page_server.add("<title>Popup</title><p>opened</p>")
    page(f"<title>Opener</title><a href='{popup_url}' target=_blank>link</a>"
         f"<button onclick=\"window.open('{popup_url}')\">button</button>")
    opener = tool(cdp, "get_active_tab")["tab"]
    if how == "script":
        open_popup(cdp, popup_url)
    else:
        snapshot(cdp)
        tool(cdp, "click", id="a" if how.startswith("link") else "b")

    popup = listed_once(cdp, popup_url)
    assert popup["id"] != opener and popup["target_id"]
    assert tool(cdp, "get_active_tab")["tab"] == opener, "the caller's tab stays active"
    # Listed under its page's title once that has loaded, never under its
    # address (what the browser shows before).
    assert popup["title"] in ("", "Popup")
    wait_until(lambda: tabs_at(cdp, popup_url)[0]["title"] == "Popup", "the popup's listed title")
    assert tool(cdp, "get_tab", url_contains=popup_url)["tab"]["id"] == popup["id"]

    assert tool(cdp, "switch_tab", tab=popup["id"]) == {"active": popup["id"]}
    wait_until(lambda: tool(cdp, "get_page_title")["title"] == "Popup", "the popup's title")
    assert "opened" in tool(cdp, "get_page_text")["text"]
    assert tool(cdp, "close_tab") == {"closed": popup["id"]}
    assert tabs_at(cdp, popup_url) == []


@pytest.mark.parametrize("how", ["link", "script"])
def test_the_tab_tools_give_the_address_a_page_went_on_to(cdp, page, page_server, how):
    # A link followed, or a page that sends itself on: the tab shows another
    # address than the one last navigated to.
    target = page_server.add("<title>Order</title><p>Order 42</p>") + "?order=42"
    if how == "link":
        page(f"<a id=go href='{target}'>Go</a>")
        tool(cdp, "click", ref={"kind": "css", "value": "#go"})
    else:
        page(f"<script>setTimeout(() => location.href = {json.dumps(target)}, 50)</script>")
    wait_until(lambda: tool(cdp, "get_current_url")["url"] == target, "the next page")
    assert tool(cdp, "get_active_tab")["url"] == target
    assert [t["url"] for t in tool(cdp, "list_tabs")["tabs"]] == [target]
    assert tool(cdp, "get_tab", url_contains="order=42")["tab"]["url"] == target


def test_a_popup_outlives_its_opener_and_leaves_the_list_when_it_closes_itself(cdp, page, page_server, raw):
    page("<title>Base</title>")
    opener_url = page_server.add("<title>Opener</title>")
    popup_url = page_server.add("<title>Popup</title>")
    opener = tool(cdp, "new_tab", url=opener_url)["tab"]
    open_popup(cdp, popup_url, tab=opener)
    assert tool(cdp, "close_tab", tab=opener) == {"closed": opener}

    popup = listed_once(cdp, popup_url)
    wait_until(lambda: tool(cdp, "get_page_title", tab=popup["id"])["title"] == "Popup", "the popup's title")
    tool(cdp, "execute_js", script="setTimeout(()=>window.close(),0),1", tab=popup["id"])
    wait_until(lambda: not tabs_at(cdp, popup_url), "a popup that closed itself is still listed")
    assert browser_pages(raw, popup_url) == []


def test_letters_of_a_popup_that_closed_itself_lead_to_nothing_on_the_tab_left_active(cdp, page, page_server):
    popup_url = page_server.add("<title>Popup</title><input><button>Send</button>"
                                "<button onclick='setTimeout(() => window.close(), 0)'>Done</button>")
    page("<title>Opener</title><button>Open</button><button onclick='window.hit = true'>Danger</button>")
    base = tool(cdp, "get_active_tab")["tab"]
    snapshot(cdp)
    open_popup(cdp, popup_url)
    popup = listed_once(cdp, popup_url)["id"]
    tool(cdp, "switch_tab", tab=popup)
    assert [e["text"] for e in snapshot(cdp)["interactive"]] == ["", "Send", "Done"]
    tool(cdp, "click", id="c")
    wait_until(lambda: not tabs_at(cdp, popup_url), "the popup did not close")
    # The opener's page holds a letter b of its own: the popup's b was meant.
    message = f"quillet[dom]: the letters are those of tab {popup}, whose page has closed itself: " \
              f"take a snapshot of tab {base} first"
    for name, params in [("click", {"id": "b"}), ("get_element_info", {"id": "b"})]:
        with pytest.raises(RuntimeError) as refused:
            tool(cdp, name, **params)
        assert str(refused.value) == message
    assert tool(cdp, "execute_js", script="window.hit === undefined")["result"] is True
    assert [e["text"] for e in snapshot(cdp)["interactive"]] == ["Open", "Danger"]
    tool(cdp, "click", id="b")
    assert tool(cdp, "execute_js", script="window.hit")["result"] is True


@pytest.mark.parametrize("closing", ["after its alert", "while the call runs"])
def test_a_call_on_a_popup_that_closes_itself_ends_when_it_closes(cdp, page, page_server, closing):
    # A sign-in popup that tells its opener and closes itself: a call on it
    # sent as it closes gets no reply from the browser, and must not wait
    # out its time-out.
    popup_url = page_server.add(
        "<title>Sign in</title><button id=go onclick=\"alert('Welcome'); window.close()\">Go</button>"
        "<button id=slow onclick='setTimeout(() => window.close(), 300)'>Slow</button>")
    page("<title>Opener</title><p>ok</p>")
    open_popup(cdp, popup_url)
    popup = listed_once(cdp, popup_url)["id"]
    tool(cdp, "switch_tab", tab=popup)
    if closing == "after its alert":
        tool(cdp, "click", ref={"kind": "css", "value": "#go"})
        tool(cdp, "dialog_accept")
    else:
        tool(cdp, "click", ref={"kind": "css", "value": "#slow"})
    start = time.monotonic()
    with pytest.raises(RuntimeError) as ended:
        tool(cdp, "execute_js", script="new Promise(r => setTimeout(() => r(1), 3000))", tab=popup)
    assert time.monotonic() - start < 2.5
    assert str(ended.value) in (
        f"quillet[tab_not_found]: tab {popup} closed while the call ran (its page closed itself or was closed)",
        f"quillet[tab_not_found]: tab TabId({popup}) not found"), str(ended.value)


def test_a_wait_held_by_a_popups_dialog_names_the_tab_that_holds_it(cdp, page, page_server):
    # A popup of the opener's site runs in the opener's renderer: its alert
    # stops the opener's page too.
    popup_url = page_server.add("<title>Popup</title><script>setTimeout(() => alert('saved'), 100)</script>")
    page("<title>Opener</title><p>ok</p>")
    open_popup(cdp, popup_url)
    popup = listed_once(cdp, popup_url)["id"]
    wait_until(lambda: tool(cdp, "pending_dialog", tab=popup)["dialog"], "the popup's alert")
    with pytest.raises(RuntimeError) as held:
        tool(cdp, "wait_for_text", text="nowhere", timeout_ms=300)
    assert str(held.value).endswith(
        f"(tab {popup} has a javascript dialog open, which holds the pages of its site: answer it "
        f"with dialog_accept or dialog_dismiss and \"tab\": {popup})"), str(held.value)
    tool(cdp, "dialog_accept", tab=popup)
    assert tool(cdp, "wait_for_text", text="ok", timeout_ms=2000)


def test_a_popup_of_an_isolated_profile_stays_in_its_context(chromium, cdp, page_server, raw):
    kernel = quillet.Browser()
    kernel.init(json.dumps({"engine": "chromium", "cdp_url": chromium.ws_url, "isolated_profiles": True}))
    try:
        opener_url = page_server.add("<title>Isolated</title>")
        popup_url = page_server.add("<title>Isolated popup</title>")
        opener = json.loads(kernel.open(opener_url))["tab"]
        open_popup(kernel, popup_url, tab=opener)
        popup = listed_once(kernel, popup_url)
        opener_target = next(t["target_id"] for t in tool(kernel, "list_tabs")["tabs"] if t["id"] == opener)
        contexts = raw.page_contexts()
        assert contexts[popup["target_id"]] == contexts[opener_target] != raw.default_context()
        assert tabs_at(cdp, popup_url) == [], "another kernel's popup is none of this kernel's tabs"
        assert tool(kernel, "get_active_tab")["tab"] == opener
    finally:
        kernel.shutdown()


def test_close_other_tabs_closes_every_popup(cdp, page, page_server, raw):
    popups = 50
    prefix = page_server.put("/popup-flood", "<title>Flood</title>")
    page("<title>Flooder</title>")
    base = tool(cdp, "get_active_tab")["tab"]
    for i in range(popups):
        open_popup(cdp, f"{prefix}?{i}")
    wait_until(lambda: len(tabs_at(cdp, prefix)) == popups, "not every popup is listed")
    assert len(tool(cdp, "list_tabs")["tabs"]) == popups + 1

    assert tool(cdp, "close_other_tabs") == {"closed": popups}
    assert [t["id"] for t in tool(cdp, "list_tabs")["tabs"]] == [base]
    assert tool(cdp, "get_active_tab")["tab"] == base
    wait_until(lambda: not browser_pages(raw, prefix), "the browser still holds popups")


def test_a_tab_whose_page_closes_itself_leaves_the_list_and_tabs_still_open(page_server):
    # A tab the host opened may close itself too (one with a single history
    # entry may). Here it is the browser's last page: no window is left to
    # put the next tab in, and the next call still gets one.
    kernel = quillet.Browser()
    kernel.init(json.dumps({"engine": "bundled"}))
    try:
        url = page_server.add("<title>Closer</title><button id=b onclick='window.close()'>Close</button>")
        closing = tool(kernel, "new_tab", url=url)["tab"]
        assert tool(kernel, "click", ref={"kind": "css", "value": "#b"})["ok"] is True
        wait_until(lambda: not tabs_at(kernel, url), "the closed tab is still listed")
        assert tool(kernel, "execute_js", script="1 + 1")["result"] == 2
        assert tool(kernel, "get_active_tab")["tab"] != closing
        opened = tool(kernel, "new_tab", url=url + "?again")
        assert tool(kernel, "get_page_title", tab=opened["tab"])["title"] == "Closer"
    finally:
        kernel.shutdown()
