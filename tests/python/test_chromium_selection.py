"""Engine selection for the DevTools engine through the Python module: "chromium"
attaches to a running headless Chromium and adopts its pages; "bundled" and
"auto" launch a browser of their own on a temporary profile and remove it at
shutdown."""

import json
import os
import tempfile
import time
import urllib.request

import pytest

import chromium_support
import quillet
from conftest import chromium_executable, js, tool, tool_error
from raw_cdp import RawCdp

START_PAGE = "<html><head><title>Start</title></head><body><h1>Hello start</h1><button>Go</button></body></html>"


@pytest.fixture(scope="module")
def started(page_server):
    """A browser of the test, already showing a served page."""
    page_server.put("/start", START_PAGE)
    page_server.put("/next", "<title>Next</title><p>Hello next</p>")
    browser = chromium_support.Chromium(chromium_executable(), start_url=page_server.url("/start"))
    try:
        # The browser listens before its first page has loaded; the kernel is to
        # find that page there.
        listing = f"http://127.0.0.1:{browser.port}/json/list"
        deadline = time.monotonic() + 10
        while True:
            with urllib.request.urlopen(listing, timeout=5) as reply:
                pages = json.load(reply)
            if any(p.get("url") == page_server.url("/start") and p.get("title") == "Start" for p in pages):
                break
            assert time.monotonic() < deadline, f"the start page did not load: {pages}"
            time.sleep(0.05)
        yield browser
    finally:
        browser.close()


def test_chromium_attaches_to_the_running_browser_and_adopts_its_page(started, page_server):
    b = quillet.Browser()
    assert b.init(json.dumps({"engine": "chromium", "cdp_url": started.ws_url})) == '{"ok":true}'
    try:
        status = json.loads(b.status())
        assert status["engine"] == "chromium"
        tabs = tool(b, "list_tabs")["tabs"]
        # The browser's own blank pages are not adopted; the served page is, and is active.
        assert [t["url"] for t in tabs] == [page_server.url("/start")]
        assert status["active_tab"] == tabs[0]["id"]
        assert tool(b, "get_page_title") == {"title": "Start"}
        snap = json.loads(b.snapshot())
        assert [(e["id"], e["text"]) for e in snap["interactive"]] == [("a", "Go")]
        assert tool(b, "navigate", url=page_server.url("/next"))["title"] == "Next"
        tool(b, "assert_text_contains", text="Hello next")
    finally:
        b.shutdown()
    # The browser behind a configured endpoint is not the kernel's to end.
    assert started.process.poll() is None
    again = quillet.Browser()
    again.init(json.dumps({"engine": "chromium", "cdp_url": started.ws_url}))
    try:
        assert tool(again, "get_current_url") == {"url": page_server.url("/next")}
    finally:
        again.shutdown()


@pytest.mark.parametrize(
    "config,message",
    [
        ({"engine": "chromium"},
         "quillet[invalid_argument]: engine 'chromium' requires config.cdp_url (a devtools ws endpoint)"),
        ({"engine": "chromium", "cdp_url": f"ws://127.0.0.1:{chromium_support.closed_port()}/devtools/browser/x"},
         "quillet[navigation]: cdp connect: "),
    ],
    ids=["no endpoint", "refused endpoint"],
)
def test_chromium_without_a_reachable_endpoint_fails(config, message):
    b = quillet.Browser()
    with pytest.raises(RuntimeError) as raised:
        b.init(json.dumps(config))
    assert str(raised.value).startswith(message), str(raised.value)
    assert not b.is_initialized()


def launched_profiles():
    """The temporary profile folders of browsers this process launched."""
    prefix = f"quillet-cft-{os.getpid()}-"
    return {name for name in os.listdir(tempfile.gettempdir()) if name.startswith(prefix)}


@pytest.mark.parametrize(
    "config",
    [
        {"engine": "bundled"},
        # An endpoint that refuses the connection: "auto" goes on to launch.
        {"engine": "auto", "cdp_url": f"ws://127.0.0.1:{chromium_support.closed_port()}/devtools/browser/none"},
    ],
    ids=["bundled", "auto past a refused endpoint"],
)
def test_launched_browsers_are_driven_and_ended_with_their_profile(config, page_server, monkeypatch):
    monkeypatch.setenv("CHROME_PATH", chromium_executable())
    page_server.put("/next", "<title>Next</title><p>Hello next</p>")
    before = launched_profiles()
    b = quillet.Browser()
    b.init(json.dumps(config))
    try:
        assert json.loads(b.status())["engine"] == "chromium"
        added = launched_profiles() - before
        assert len(added) == 1, "one browser with a fresh profile"
        profile = os.path.join(tempfile.gettempdir(), added.pop())
        assert tool(b, "list_tabs") == {"tabs": []}, "a fresh browser has no page of the user"
        assert json.loads(b.open(page_server.url("/next")))["title"] == "Next"
        tool(b, "assert_text_contains", text="Hello next")
        assert tool_error(b, "assert_title", contains="Start") == "quillet[dom]: assert_title: 'Start' not in 'Next'"
    finally:
        b.shutdown()
    assert not os.path.exists(profile), profile


def debugging_port_of(profile):
    """The DevTools port the browser using `profile` announced (it picks its own)."""
    with open(os.path.join(profile, "DevToolsActivePort"), encoding="utf-8") as f:
        return int(f.read().split("\n")[0])


def test_first_tab_of_a_launched_browser_is_the_browser_own_blank_page(page_server, monkeypatch):
    monkeypatch.setenv("CHROME_PATH", chromium_executable())
    page_server.put("/first", "<title>First</title><p>Hello first</p>")
    page_server.put("/second", "<title>Second</title><p>Hello second</p>")
    before = launched_profiles()
    b = quillet.Browser()
    b.init(json.dumps({"engine": "bundled"}))
    try:
        profile = os.path.join(tempfile.gettempdir(), (launched_profiles() - before).pop())
        port = debugging_port_of(profile)

        def pages():
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=5) as reply:
                return [p for p in json.load(reply) if p.get("type") == "page"]

        blank = pages()
        assert [p["url"] for p in blank] == ["about:blank"]
        assert tool(b, "list_tabs") == {"tabs": []}, "the blank page is no tab before it is used"

        first = json.loads(b.open(page_server.url("/first")))
        assert first["title"] == "First"
        assert tool(b, "get_active_tab")["target_id"] == blank[0]["id"]
        assert len(pages()) == 1, "no second page was made for the first tab"
        tool(b, "assert_text_contains", text="Hello first")

        # It serves once: the next tab is a page of its own, and the first one
        # keeps its document.
        second = json.loads(b.open(page_server.url("/second")))
        assert second["title"] == "Second"
        assert len(pages()) == 2
        tool(b, "assert_text_contains", text="Hello second")
        tool(b, "switch_tab", tab=first["tab"])
        tool(b, "assert_text_contains", text="Hello first")
    finally:
        b.shutdown()


@pytest.mark.parametrize("first_call", ["open", "navigate"])
def test_the_first_page_of_a_launched_browser_starts_its_history(first_call, page_server, monkeypatch):
    # The first tab is the blank page the browser was started on; that page is
    # no entry of the tab's history, whether the tab is opened on the URL or
    # made for a navigation and then sent there.
    monkeypatch.setenv("CHROME_PATH", chromium_executable())
    first = page_server.put("/history-first", "<title>First</title><p>Hello first</p>")
    second = page_server.put("/history-second", "<title>Second</title><p>Hello second</p>")
    before = launched_profiles()
    b = quillet.Browser()
    b.init(json.dumps({"engine": "bundled"}))
    try:
        # Once the browser has committed its blank page, that page is an entry
        # of the history; before, the first navigation would replace it.
        profile = os.path.join(tempfile.gettempdir(), (launched_profiles() - before).pop())
        with open(os.path.join(profile, "DevToolsActivePort"), encoding="utf-8") as f:
            port, path = f.read().split("\n")[:2]
        raw = RawCdp(f"ws://127.0.0.1:{port}{path}")
        try:
            (blank,) = [t for t in raw.call("Target.getTargets")["targetInfos"] if t["type"] == "page"]
            session = raw.call("Target.attachToTarget", {"targetId": blank["targetId"], "flatten": True})["sessionId"]
            deadline = time.monotonic() + 30
            while [e["url"] for e in raw.call("Page.getNavigationHistory", session=session)["entries"]] != ["about:blank"]:
                assert time.monotonic() < deadline, "the browser's blank page never committed"
                time.sleep(0.02)
            raw.call("Target.detachFromTarget", {"sessionId": session})
        finally:
            raw.close()

        if first_call == "open":
            assert json.loads(b.open(first))["title"] == "First"
        else:
            assert tool(b, "navigate", url=first)["title"] == "First"
        # Read at once, without waiting for anything else.
        assert [e["url"] for e in tool(b, "get_history")["history"]] == [first]
        assert tool(b, "back") == {"ok": True, "url": first}
        tool(b, "assert_text_contains", text="Hello first")
        assert js(b, "history.length") == 1, "the page's own history agrees"

        assert tool(b, "navigate", url=second)["title"] == "Second"
        assert tool(b, "back") == {"ok": True, "url": first}
        assert tool(b, "back") == {"ok": True, "url": first}
        history = tool(b, "get_history")
        assert [e["url"] for e in history["history"]] == [first, second]
        assert history["history"][0]["title"] == "First"
    finally:
        b.shutdown()


@pytest.mark.parametrize("accept", [False, True], ids=["downloads refused", "downloads accepted"])
def test_a_launched_browser_saves_downloads_only_where_asked(accept, page_server, monkeypatch, tmp_path):
    # Left as it starts, the browser would save what a page hands it into the
    # user's download folder ($HOME/Downloads here), unasked.
    monkeypatch.setenv("CHROME_PATH", chromium_executable())
    monkeypatch.setenv("HOME", str(tmp_path / "home"))
    folder = tmp_path / "asked"
    page_server.put("/report.csv", "a,b\n1,2\n")
    page = page_server.put("/export", "<title>Export</title><a href=/report.csv download>Export CSV</a>")
    config = {"engine": "bundled"}
    if accept:
        config.update(accept_downloads=True, default_download_path=str(folder))
    before = launched_profiles()
    b = quillet.Browser()
    b.init(json.dumps(config))
    try:
        profile = os.path.join(tempfile.gettempdir(), (launched_profiles() - before).pop())
        with open(os.path.join(profile, "DevToolsActivePort"), encoding="utf-8") as f:
            port, path = f.read().split("\n")[:2]
        b.open(page)
        raw = RawCdp(f"ws://127.0.0.1:{port}{path}")
        try:
            target = tool(b, "get_active_tab")["target_id"]
            session = raw.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
            raw.call("Page.enable", session=session)
            json.loads(b.snapshot())
            tool(b, "click", id="a")
            ended = raw.event("Page.downloadProgress", lambda p: p.get("state") != "inProgress")
            # An address the browser takes as a download shows no page, and
            # the failed navigation says why.
            attached = page_server.route(
                "/attached.csv",
                lambda request: (200, {"Content-Type": "text/csv",
                                       "Content-Disposition": "attachment; filename=attached.csv"}, "c,d\n"))
            why = ("it goes to the download folder" if accept
                   else "and downloads are refused: set accept_downloads to save it")
            assert tool_error(b, "navigate", url=attached) == (
                f"quillet[navigation]: navigation to {attached} failed: net::ERR_ABORTED "
                f"(the address is a download{': ' if accept else ', '}{why})")
            second = raw.event("Page.downloadProgress", lambda p: p.get("state") != "inProgress")
        finally:
            raw.close()
    finally:
        b.shutdown()
    saved = lambda where: sorted(p.name for p in where.rglob("*") if p.is_file()) if where.exists() else []
    assert (ended["state"], second["state"]) == (("completed",) * 2 if accept else ("canceled",) * 2)
    assert saved(folder) == (["attached.csv", "report.csv"] if accept else [])
    assert saved(tmp_path / "home" / "Downloads") == []
