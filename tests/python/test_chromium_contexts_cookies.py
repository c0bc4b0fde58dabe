"""Windows, browser contexts and cookies on the DevTools engine "chromium",
through the Python module against a real headless Chromium: new windows,
profiles and tabs in contexts of their own, cookies that the server and the
tools set, their deletion, session files across a shutdown, clear_state, and
cookies read for the page a tab shows now."""

import json
import socket
import threading
import time
import urllib.parse

import pytest

import chromium_support
import quillet
from conftest import chromium_executable, snapshot, tool, tool_error
from raw_cdp import RawCdp

# Within the 400 days the browser caps an expiry at.
FUTURE = int(time.time()) + 30 * 86400
PAST = 1000000000  # 2001


def js(kernel, script, **params):
    return tool(kernel, "execute_js", script=script, **params)["result"]


def path_of(url):
    return urllib.parse.urlparse(url).path


def sent_cookies(request):
    """The cookies a logged request carried, name -> value."""
    header = request.headers.get("Cookie") or ""
    return dict(part.strip().split("=", 1) for part in header.split(";") if part.strip())


def html(body, headers=None):
    """A route answer: an HTML page with extra headers (Set-Cookie may be a list)."""
    return lambda request: (200, dict({"Content-Type": "text/html"}, **(headers or {})), body)


def wait_until(check, what, limit=5.0):
    deadline = time.monotonic() + limit
    while not check():
        assert time.monotonic() < deadline, what
        time.sleep(0.02)


@pytest.fixture(scope="module")
def raw(chromium):
    client = RawCdp(chromium.ws_url)
    yield client
    client.close()


@pytest.fixture
def fresh(raw):
    """Every test starts without cookies in the browser's own context."""
    raw.call("Storage.clearCookies")


@pytest.fixture(scope="module")
def isolated(chromium, cdp):
    """A second kernel on the module's browser whose profile opens its tabs in
    a context of its own (made after the module's kernel, so it adopts no tab)."""
    b = quillet.Browser()
    b.init(json.dumps({"engine": "chromium", "cdp_url": chromium.ws_url, "isolated_profiles": True}))
    yield b
    b.shutdown()


def new_browser():
    return chromium_support.Chromium(chromium_executable())


# --- Windows and contexts ------------------------------------------------------------


@pytest.mark.parametrize(
    "opener,own_window,shares_state",
    [
        ("new_tab", False, True),
        ("new_window", True, True),
        # Runtime open of a kernel whose profile has its own browser context.
        ("isolated profile", None, False),
    ],
)
def test_a_second_page_is_listed_switched_to_and_closed_like_a_tab(
        cdp, isolated, page, page_server, raw, fresh, opener, own_window, shares_state):
    page("<title>First</title>")
    base = tool(cdp, "get_active_tab")
    second = page_server.add("<title>Second</title>")

    kernel = isolated if opener == "isolated profile" else cdp
    if kernel is isolated:
        tab = json.loads(isolated.open(second))["tab"]
    else:
        reply = tool(cdp, opener, url=second)
        tab = reply["tab"]
        assert reply == {"tab": tab, "url": second}
    assert len(page_server.requests_to(path_of(second))) == 1, "the page loaded once"
    listed = {t["id"]: t for t in tool(kernel, "list_tabs")["tabs"]}
    assert listed[tab]["url"] == second
    assert tool(kernel, "get_active_tab")["tab"] == tab
    target = listed[tab]["target_id"]
    if own_window is not None:
        assert (raw.window_of(target) != raw.window_of(base["target_id"])) == own_window
    contexts = raw.page_contexts()
    assert (contexts[target] == contexts[base["target_id"]]) == shares_state

    # Cookies and storage written on either page reach the other only in one context.
    tool(cdp, "cookie_set", {"name": "from_first", "value": "1", "domain": "127.0.0.1", "tab": base["tab"]})
    tool(kernel, "cookie_set", {"name": "from_second", "value": "2", "domain": "127.0.0.1", "tab": tab})
    tool(cdp, "storage_set", key="first", value="1", tab=base["tab"])
    tool(kernel, "storage_set", key="second", value="2", tab=tab)
    seen_by_second = {c["name"] for c in tool(kernel, "cookie_get", tab=tab)["cookies"]}
    seen_by_first = {c["name"] for c in tool(cdp, "cookie_get", tab=base["tab"])["cookies"]}
    assert seen_by_second == ({"from_first", "from_second"} if shares_state else {"from_second"})
    assert seen_by_first == ({"from_first", "from_second"} if shares_state else {"from_first"})
    assert tool(kernel, "storage_get", key="first", tab=tab)["value"] == ("1" if shares_state else None)
    assert tool(cdp, "storage_get", key="second", tab=base["tab"])["value"] == ("2" if shares_state else None)
    tool(cdp, "clear_storage", tab=base["tab"])
    tool(kernel, "clear_storage", tab=tab)

    if kernel is cdp:
        assert tool(cdp, "switch_tab", tab=base["tab"]) == {"active": base["tab"]}
        assert tool(cdp, "get_active_tab")["tab"] == base["tab"]
        assert tool(cdp, "switch_tab", tab=tab) == {"active": tab}
    assert tool(kernel, "close_tab", tab=tab) == {"closed": tab}
    assert tab not in [t["id"] for t in tool(kernel, "list_tabs")["tabs"]]
    wait_until(lambda: target not in raw.page_contexts(), "the browser still shows the closed page")
    if kernel is cdp:
        assert tool(cdp, "get_active_tab")["tab"] == base["tab"]


@pytest.mark.parametrize("opener", ["new_tab", "new_window"])
def test_a_letter_of_another_tabs_snapshot_does_not_act_on_a_tab_opened_since(
        cdp, page, page_server, opener):
    # The opened page is read for its title, which letters its elements: the
    # letter the caller kept from the first tab ("a", Archive) pressed the
    # new page's "a" (Delete account), and the click answered ok.
    page("<button onclick='window.hit = 1'>Archive</button>")
    assert [e["text"] for e in snapshot(cdp)["interactive"]] == ["Archive"]
    second = page_server.add("<title>Settings</title>"
                             "<button onclick='window.deleted = true'>Delete account</button>")
    tab = tool(cdp, opener, url=second)["tab"]
    assert tool_error(cdp, "click", id="a") == (
        "quillet[dom]: element 'a' not found: no snapshot has named the elements of this page "
        "since it loaded; take a snapshot first")
    assert tool(cdp, "execute_js", script="window.deleted === undefined")["result"] is True
    # Once the caller has a snapshot of it, its letters act.
    assert [e["text"] for e in snapshot(cdp)["interactive"]] == ["Delete account"]
    assert tool(cdp, "click", id="a")["ok"] is True
    assert tool(cdp, "execute_js", script="window.deleted")["result"] is True
    tool(cdp, "close_tab", tab=tab)


@pytest.mark.parametrize("opener", ["new_tab", "new_window"])
def test_a_page_that_cannot_be_opened_fails_and_leaves_no_tab(cdp, page, page_server, opener):
    # Answered {"tab", "url"} before, on a blank page or the browser's error
    # page: the caller took it for the page it asked for.
    page("<title>First</title>")
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        closed = f"http://127.0.0.1:{s.getsockname()[1]}/page.html"
    download = page_server.route("/report.csv", lambda r: (
        200, {"Content-Type": "text/csv", "Content-Disposition": "attachment; filename=r.csv"}, "a,b\n"))
    before = tool(cdp, "list_tabs")["tabs"]
    for url, why in [(closed, "net::ERR_CONNECTION_REFUSED"), (download, "net::ERR_ABORTED")]:
        message = tool_error(cdp, opener, url=url)
        assert message.startswith(f"quillet[navigation]: navigation to {url} failed: {why}"), message
        assert tool(cdp, "list_tabs")["tabs"] == before
        assert tool(cdp, "get_page_title")["title"] == "First"
        # As a navigation of the tab to it says.
        assert message == tool_error(cdp, "navigate", url=url)
        page("<title>First</title>")
        before = tool(cdp, "list_tabs")["tabs"]


def test_a_new_tab_whose_server_never_answers_fails_and_leaves_no_tab(cdp, page, page_server):
    # Answered {"tab", "url"} after seven seconds: a blank tab that answered
    # no evaluation, taken for the page.
    page("<title>First</title>")
    release = threading.Event()
    silent = page_server.route("/silent.html", lambda r: (release.wait(20), (200, {}, ""))[1])
    before = tool(cdp, "list_tabs")["tabs"]
    start = time.monotonic()
    try:
        assert tool_error(cdp, "new_tab", url=silent) == (
            "quillet[timeout]: cdp command 'Page.navigate' timed out (the page did not answer: the "
            "tab was closed)")
    finally:
        release.set()
    assert time.monotonic() - start < 6.5
    assert tool(cdp, "list_tabs")["tabs"] == before
    assert tool(cdp, "get_page_title")["title"] == "First"


ADOPT = "(a context made outside the kernel)"
UNKNOWN = "0123456789ABCDEF0123456789ABCDEF"


@pytest.mark.parametrize("opener", ["new_tab", "new_window", "isolated profile"])
def test_a_page_that_answers_slowly_is_requested_once(cdp, isolated, page_server, opener):
    # Still on its first blank document while the server thinks: asking for
    # the page again would send a second request and run its scripts twice.
    def slow(request):
        time.sleep(0.4)
        return 200, {"Content-Type": "text/html"}, "<title>Slow</title>"

    url = page_server.route(f"/slow-{opener.replace(' ', '-')}.html", slow)
    if opener == "isolated profile":
        tab = json.loads(isolated.open(url))["tab"]
        kernel = isolated
    else:
        tab = tool(cdp, opener, url=url)["tab"]
        kernel = cdp
    assert tool(kernel, "get_page_title", tab=tab)["title"] == "Slow"
    assert len(page_server.requests_to(path_of(url))) == 1
    tool(kernel, "close_tab", tab=tab)


@pytest.mark.parametrize(
    "config,profile_context,where",
    [
        ({}, None, "default"),
        ({"isolated_profiles": True}, 1, "own"),
        ({"browser_context_id": ADOPT}, 1, "adopted"),
        # An adopted context wins over an isolated one.
        ({"browser_context_id": ADOPT, "isolated_profiles": True}, 1, "adopted"),
        # A context the browser does not know is not adopted: the next rule opens the tab.
        ({"browser_context_id": UNKNOWN}, None, "default"),
        ({"browser_context_id": UNKNOWN, "isolated_profiles": True}, 1, "own"),
    ],
)
def test_a_profile_opens_its_tabs_in_the_context_the_configuration_asks_for(
        chromium, raw, page_server, config, profile_context, where):
    adopted = raw.call("Target.createBrowserContext")["browserContextId"] if ADOPT in config.values() else None
    config = {k: (adopted if v == ADOPT else v) for k, v in config.items()}
    url = page_server.add("<title>Profile</title>")
    b = quillet.Browser()
    b.init(json.dumps(dict(config, engine="chromium", cdp_url=chromium.ws_url)))
    tabs = []
    try:
        for _ in range(2):
            tabs.append(json.loads(b.open(url))["tab"])
        assert [p["context"] for p in json.loads(b.status())["profiles"]] == [profile_context]
        targets = {t["id"]: t["target_id"] for t in tool(b, "list_tabs")["tabs"]}
        contexts = raw.page_contexts()
        first, second = (contexts[targets[t]] for t in tabs)
        assert first == second, "a profile's later tabs open in the same context"
        if where == "default":
            assert first == raw.default_context()
        elif where == "adopted":
            assert first == adopted
        else:
            assert first in raw.call("Target.getBrowserContexts")["browserContextIds"]
            assert first not in (raw.default_context(), adopted)
    finally:
        for t in tabs:
            tool(b, "close_tab", tab=t)
        b.shutdown()


# --- Cookies ---------------------------------------------------------------------------


def test_a_cookie_the_server_sets_http_only_is_read_though_the_page_cannot_see_it(cdp, page, page_server, fresh):
    url = page_server.route("/login", html("<title>In</title>", {
        "Set-Cookie": ["sid=s-1; HttpOnly; Path=/", "theme=dark; Path=/; SameSite=Lax"]}))
    tool(cdp, "navigate", url=url)
    cookies = {c["name"]: c for c in tool(cdp, "cookie_get")["cookies"]}
    assert cookies == {
        "sid": {"domain": "127.0.0.1", "expires": -1, "http_only": True, "name": "sid", "path": "/",
                "same_site": None, "secure": False, "value": "s-1"},
        "theme": {"domain": "127.0.0.1", "expires": -1, "http_only": False, "name": "theme", "path": "/",
                  "same_site": "Lax", "secure": False, "value": "dark"},
    }
    assert js(cdp, "document.cookie") == "theme=dark"


BASE_COOKIE = {"name": "k", "value": "v", "domain": "127.0.0.1"}
LISTED = {"domain": "127.0.0.1", "expires": -1, "http_only": False, "name": "k", "path": "/",
          "same_site": None, "secure": False, "value": "v"}


@pytest.mark.parametrize(
    "extra,listed,page_sees",
    [
        ({}, LISTED, True),
        ({"http_only": True, "same_site": "Strict", "expires": FUTURE},
         dict(LISTED, http_only=True, same_site="Strict", expires=FUTURE), False),
        ({"path": "/elsewhere"}, None, False),
        ({"expires": PAST}, None, False),
    ],
)
def test_a_cookie_the_tool_sets_reaches_the_server_on_the_next_request(
        cdp, page, page_server, fresh, extra, listed, page_sees):
    echo = page_server.route("/echo", lambda r: (200, {"Content-Type": "text/plain"}, r.headers.get("Cookie") or ""))
    page("<title>Before</title>")
    assert tool(cdp, "cookie_set", dict(BASE_COOKIE, **extra)) == {"ok": True, "set": "k"}
    tool(cdp, "navigate", url=echo)
    received = sent_cookies(page_server.requests_to("/echo")[-1])
    assert received == ({"k": "v"} if listed else {})
    assert tool(cdp, "cookie_get")["cookies"] == ([listed] if listed else [])
    assert js(cdp, "document.cookie") == ("k=v" if page_sees else "")


@pytest.mark.parametrize(
    "extra,message",
    [
        # SameSite=None needs a secure cookie: the browser answers success false.
        ({"same_site": "None"}, "quillet[navigation]: Network.setCookie rejected"),
        ({"domain": ""}, 'quillet[navigation]: cdp error: {"code":-32602,'
                         '"message":"At least one of the url or domain needs to be specified"}'),
        ({"expires": 1.5}, "quillet[invalid_argument]: param 'expires': invalid type: floating point `1.5`, expected i64"),
    ],
)
def test_a_cookie_the_browser_refuses_fails_cookie_set(cdp, page, fresh, extra, message):
    page("<title>Refused</title>")
    assert tool_error(cdp, "cookie_set", dict(BASE_COOKIE, **extra)) == message
    assert tool(cdp, "cookie_get")["cookies"] == []


def two_domain_page(page_server):
    """A page on x.app.localhost (the browser's own loopback name) whose answer
    sets cookies on its host and on its parent domain, one name on both."""
    page_server.route("/two", html("<title>Two domains</title>", {"Set-Cookie": [
        "host=1", "wide=2; Domain=app.localhost", "dup=h", "dup=w; Domain=app.localhost"]}))
    page_server.route("/two-echo", lambda r: (200, {"Content-Type": "text/plain"}, "echo"))
    return (f"http://x.app.localhost:{page_server.port}/two", f"http://x.app.localhost:{page_server.port}/two-echo")


def cookie_keys(cdp, **params):
    return sorted((c["name"], c["domain"]) for c in tool(cdp, "cookie_get", **params)["cookies"])


HOST, WIDE = "x.app.localhost", ".app.localhost"
ALL = [("dup", WIDE), ("dup", HOST), ("host", HOST), ("wide", WIDE)]


@pytest.mark.parametrize(
    "domain,listed",
    [
        (None, ALL),
        (WIDE, [("dup", WIDE), ("wide", WIDE)]),
        (HOST, [("dup", HOST), ("host", HOST)]),
        ("app.localhost", []),  # no leading-dot folding
        ("", []),
    ],
)
def test_cookie_get_filters_by_the_exact_domain(cdp, page, page_server, fresh, domain, listed):
    two, _ = two_domain_page(page_server)
    tool(cdp, "navigate", url=two)
    assert cookie_keys(cdp, **({} if domain is None else {"domain": domain})) == listed


@pytest.mark.parametrize(
    "name,params,left",
    [
        ("cookie_clear", {"name": "dup"}, [("host", HOST), ("wide", WIDE)]),
        ("cookie_clear", {"domain": WIDE}, [("dup", HOST), ("host", HOST)]),
        ("cookie_clear", {"domain": HOST, "name": "dup"}, [("dup", WIDE), ("host", HOST), ("wide", WIDE)]),
        ("cookie_clear", {"domain": "app.localhost"}, ALL),
        ("cookie_clear", {"name": "none"}, ALL),
        ("cookie_clear", {}, []),
        ("clear_cookies", {}, []),
    ],
)
def test_cookies_are_deleted_by_name_by_domain_and_all(cdp, page, page_server, fresh, name, params, left):
    two, echo = two_domain_page(page_server)
    tool(cdp, "navigate", url=two)
    assert cookie_keys(cdp) == ALL
    assert tool(cdp, name, params) == {"cleared": True}
    assert cookie_keys(cdp) == left
    tool(cdp, "navigate", url=echo)
    header = page_server.requests_to("/two-echo")[-1].headers.get("Cookie") or ""
    assert sorted(part.strip().split("=")[0] for part in header.split(";") if part.strip()) == [n for n, _ in left]


@pytest.mark.parametrize(
    "how",
    [
        "click",
        "script",
    ],
)
def test_cookies_are_read_for_the_page_the_tab_shows_now(cdp, page, page_server, fresh, how):
    # The cookie belongs to /shop only, so the address the tab started on does not see it.
    shop = page_server.route("/shop/home", html("<title>Shop</title>", {"Set-Cookie": "cart=3; Path=/shop"}))
    page_server.route("/shop/echo", lambda r: (200, {"Content-Type": "text/plain"}, "echo"))
    page(f"<title>Start</title><a href='{shop}'>shop</a>")
    cdp.snapshot()  # the letters of the click
    if how == "click":
        assert tool(cdp, "click", id="a") == {"clicked": "a", "ok": True}
    else:
        js(cdp, f"location.assign({json.dumps(shop)}); 'going'")
    wait_until(lambda: js(cdp, "location.pathname") == "/shop/home", "the shop page did not load")
    assert [c["name"] for c in tool(cdp, "cookie_get")["cookies"]] == ["cart"]
    tool(cdp, "cookie_clear", {"name": "cart"})
    tool(cdp, "navigate", url=page_server.url("/shop/echo"))
    assert sent_cookies(page_server.requests_to("/shop/echo")[-1]) == {}


# --- Kernel paths: session files and clear_state ----------------------------------------


def test_a_session_file_carries_cookies_and_storage_across_a_shutdown(page_server, tmp_path):
    login = page_server.route("/session/login", html("<title>In</title>", {"Set-Cookie": "sid=s-1; HttpOnly"}))
    echo = page_server.route("/session/echo", html("<title>Echo</title>"))
    path = str(tmp_path / "saved" / "session.json")
    b = quillet.Browser()
    first = new_browser()
    try:
        b.init(json.dumps({"engine": "chromium", "cdp_url": first.ws_url}))
        b.open(login)
        tool(b, "cookie_set", {"name": "pref", "value": "dark", "domain": "127.0.0.1"})
        tool(b, "storage_set", key="token", value="t-1")
        assert json.loads(b.session_save(path)) == {"saved": path, "tabs": 1}
        b.shutdown()
    finally:
        first.close()
    with open(path, encoding="utf-8") as f:
        saved = json.load(f)["tabs"][0]
    assert saved["url"] == login
    assert sorted((c["name"], c["value"], c["http_only"]) for c in saved["cookies"]) == [
        ("pref", "dark", False), ("sid", "s-1", True)]
    assert saved["storage"] == {"token": "t-1"}

    second = new_browser()
    try:
        b.init(json.dumps({"engine": "chromium", "cdp_url": second.ws_url}))
        # Loaded before any tab: the cookies go into the browser at once, the
        # storage with the next page opened.
        assert json.loads(b.session_load(path)) == {"loaded": path, "tabs": 1}
        b.open(echo)
        assert sent_cookies(page_server.requests_to("/session/echo")[-1]) == {"pref": "dark", "sid": "s-1"}
        assert tool(b, "storage_get", key="token") == {"key": "token", "value": "t-1"}
        assert {c["name"]: c["http_only"] for c in tool(b, "cookie_get")["cookies"]} == {"pref": False, "sid": True}
    finally:
        b.shutdown()
        second.close()


def test_a_loaded_sessions_storage_goes_into_the_first_page_of_its_site_a_navigation_reaches(
        cdp, page, page_server, tmp_path):
    # Loaded on a blank tab and followed by a navigation (not an open), the
    # saved token was lost, and the answer said loaded. Nor may it go into a
    # page of another site, whose scripts would read it.
    url = page_server.add("<title>Store</title>")
    page("<title>Start</title>")
    tool(cdp, "navigate", url=url)
    tool(cdp, "storage_set", key="token", value="t-42")
    path = str(tmp_path / "s.json")
    json.loads(cdp.session_save(path))
    tool(cdp, "clear_storage")
    tool(cdp, "navigate", url="about:blank")
    assert json.loads(cdp.session_load(path)) == {"loaded": path, "tabs": 1}
    other = url.replace("127.0.0.1", "localhost")
    tool(cdp, "navigate", url=other)
    assert tool(cdp, "storage_get", key="token")["value"] is None
    tool(cdp, "navigate", url=url)
    assert tool(cdp, "storage_get", key="token")["value"] == "t-42"
    # Once only.
    tool(cdp, "clear_storage")
    tool(cdp, "navigate", url=url)
    assert tool(cdp, "storage_get", key="token")["value"] is None


def test_a_session_of_a_blank_tab_saves_no_storage(tmp_path):
    # about:blank has no local storage; the page's refusal is no entry.
    browser = new_browser()
    b = quillet.Browser()
    try:
        b.init(json.dumps({"engine": "chromium", "cdp_url": browser.ws_url}))
        path = str(tmp_path / "blank.json")
        assert json.loads(b.session_save(path)) == {"saved": path, "tabs": 1}
        with open(path, encoding="utf-8") as f:
            saved = json.load(f)["tabs"][0]
        assert (saved["cookies"], saved["storage"]) == ([], {})
        assert tool(b, "storage_get_all") == {"storage": {}}
        assert tool_error(b, "storage_set", key="k", value="v").startswith(
            "quillet[evaluate]: localStorage.setItem failed: SecurityError")
    finally:
        b.shutdown()
        browser.close()


def test_clear_state_closes_the_other_tabs_and_empties_cookies_and_storage(page_server):
    echo = page_server.route("/clear/echo", html("<title>Echo</title>"))
    browser = new_browser()
    b = quillet.Browser()
    try:
        b.init(json.dumps({"engine": "chromium", "cdp_url": browser.ws_url}))
        for name in ("one", "two"):
            b.open(page_server.add(f"<title>{name}</title>"))
        current = json.loads(b.open(echo))["tab"]
        tool(b, "cookie_set", {"name": "a", "value": "1", "domain": "127.0.0.1"})
        tool(b, "storage_set", key="k", value="v")
        assert json.loads(b.clear_state()) == {
            "cleared": True, "closed_tabs": 2, "cookies_cleared": True, "storage_cleared": True}
        assert [t["id"] for t in tool(b, "list_tabs")["tabs"]] == [current]
        assert tool(b, "cookie_get") == {"cookies": []}
        assert tool(b, "storage_get_all") == {"storage": {}}
        tool(b, "reload")
        wait_until(lambda: len(page_server.requests_to("/clear/echo")) >= 2, "the page did not reload")
        assert sent_cookies(page_server.requests_to("/clear/echo")[-1]) == {}
    finally:
        b.shutdown()
        browser.close()
