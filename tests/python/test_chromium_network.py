"""Request blocking, interception and basic authentication on the DevTools
engine "chromium", through the tools, against a real headless Chromium and
pages of a 127.0.0.1 test server whose request log proves what reached it.

Every test works in a tab of its own, so the rules one test leaves in a tab
(blocked patterns, interception, credentials) never reach another."""

import base64
import itertools
import json
import time

import pytest

from conftest import tool, tool_error

_names = itertools.count(1)


def fresh(prefix):
    """A path no other test of the module uses."""
    return f"/{prefix}{next(_names)}"


class Tab:
    """One tab of the module's browser; every tool call names it."""

    def __init__(self, cdp, tab_id):
        self.cdp = cdp
        self.id = tab_id

    def call(self, name, **params):
        return tool(self.cdp, name, dict(params, tab=self.id))

    def error(self, name, **params):
        return tool_error(self.cdp, name, dict(params, tab=self.id))

    def js(self, script):
        return self.call("execute_js", script=script)["result"]

    def wait_js(self, script, timeout=5.0):
        """Polls `script` until it answers something truthy; answers that."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.js(script)
            if value or time.monotonic() > deadline:
                return value
            time.sleep(0.02)

    def wait_pending(self, count, timeout=5.0):
        """Polls list_pending_requests until it lists `count` requests."""
        deadline = time.monotonic() + timeout
        while True:
            listed = self.call("list_pending_requests")
            assert listed["count"] == len(listed["requests"])
            if listed["count"] >= count or time.monotonic() > deadline:
                return listed["requests"]
            time.sleep(0.02)

    def open_soon(self, url):
        """Starts a navigation from the page itself; the caller is not held
        while the browser holds the document's request."""
        self.js(f"setTimeout(() => location.href = {json.dumps(url)}, 0); 1")


@pytest.fixture
def tab(cdp):
    base = tool(cdp, "get_active_tab")["tab"]
    opened = tool(cdp, "new_tab", url="about:blank")["tab"]
    yield Tab(cdp, opened)
    tool(cdp, "close_tab", tab=opened)
    tool(cdp, "switch_tab", tab=base)


def scripts_page(server, names):
    """A page loading one script per name (each sets window[name] = 1);
    answers (page URL, {name: script path})."""
    folder = fresh("blk")
    paths = {name: f"{folder}/{name}.js" for name in names}
    for name, path in paths.items():
        server.put(path, f"window.{name} = 1")
    tags = "".join(f"<script src={path}></script>" for path in paths.values())
    return server.put(f"{folder}/page.html", f"<title>scripts</title>{tags}"), paths


def fetch_page(server, api_path, method="GET", body=None):
    """A page that fetches `api_path` once and records the outcome in
    window.out: "status x-test-header body", or "failed"."""
    init = {"method": method}
    if body is not None:
        init["body"] = body
    return server.add(
        "<title>fetcher</title><script>window.out = '';"
        f"fetch({json.dumps(api_path)}, {json.dumps(init)})"
        ".then(r => r.text().then(t => { out = r.status + ' ' + r.headers.get('x-test') + ' ' + t }))"
        ".catch(() => { out = 'failed' });</script>")


def json_api(request):
    return 200, {"Content-Type": "application/json", "X-Test": "server"}, json.dumps({"items": [1, 2]})


# --- Blocking ------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "calls,loaded,blocked",
    [
        # Patterns given in two calls are both blocked.
        ([(["*/a.js"], True), (["*/b.js"], True)], [], ["a", "b"]),
        # Disabling removes only the patterns it names.
        ([(["*/a.js", "*/b.js"], True), (["*/a.js"], False)], ["a"], ["b"]),
        ([(["*/a.js"], True), (["*/b.js"], True), (["*/b.js"], False)], ["b"], ["a"]),
        # A pattern that is not blocked changes nothing when disabled.
        ([(["*/a.js"], True), (["*/zz.js"], False)], ["b"], ["a"]),
        # A pattern given again is kept once: one disabling call removes it.
        ([(["*/a.js", "*/a.js"], True), (["*/a.js"], True), (["*/a.js"], False)], ["a", "b"], []),
        # Browser wildcards: "*" in the middle of a pattern.
        ([(["http://127.0.0.1:*/blk*/b.js"], True)], ["a"], ["b"]),
    ],
)
def test_blocked_patterns_accumulate_and_a_blocked_request_never_reaches_the_server(
        page_server, tab, calls, loaded, blocked):
    url, paths = scripts_page(page_server, ["a", "b"])
    for patterns, enabled in calls:
        assert tab.call("block_request", patterns=patterns, enabled=enabled) == {
            "enabled": enabled, "patterns": patterns}
    tab.call("navigate", url=url)
    assert tab.js("[window.a || 0, window.b || 0]") == [int(name in loaded) for name in ("a", "b")]
    for name in blocked:
        assert page_server.requests_to(paths[name]) == []
    for name in loaded:
        assert len(page_server.requests_to(paths[name])) == 1


def test_blocking_is_per_tab(cdp, page_server, tab):
    url, paths = scripts_page(page_server, ["a"])
    tab.call("block_request", patterns=["*/a.js"])
    other = Tab(cdp, tool(cdp, "new_tab", url=url)["tab"])
    try:
        assert other.wait_js("window.a") == 1
        tab.call("navigate", url=url)
        assert tab.js("window.a || 0") == 0
        assert len(page_server.requests_to(paths["a"])) == 1
    finally:
        tool(cdp, "close_tab", tab=other.id)


# --- Interception ------------------------------------------------------------------------


def fulfilled_body(text):
    return base64.b64encode(text.encode()).decode()


HEADERS = [{"name": "X-Test", "value": "made"}, {"name": "Content-Type", "value": "text/plain"}]


@pytest.mark.parametrize(
    "name,params,reply,outcome,reached_server",
    [
        ("fulfill_request", {"status": 201, "headers": HEADERS, "body_b64": fulfilled_body("hello")},
         {"ok": True, "status": 201}, "201 made hello", False),
        ("modify_response", {"status": 203, "headers": HEADERS, "body_b64": fulfilled_body("changed")},
         {"ok": True, "status": 203}, "203 made changed", False),
        ("fulfill_request", {"status": 204}, {"ok": True, "status": 204}, "204 null ", False),
        ("continue_request", {}, {"ok": True}, '200 server {"items": [1, 2]}', True),
        ("abort_request", {}, {"ok": True}, "failed", False),
    ],
)
def test_a_paused_request_is_listed_and_settled(page_server, tab, name, params, reply, outcome, reached_server):
    api = fresh("api")
    page_server.route(api, json_api)
    assert tab.call("intercept_request", patterns=["*/api*"]) == {"enabled": True, "patterns": ["*/api*"]}
    # The document itself matches no pattern and loads at once.
    tab.call("navigate", url=fetch_page(page_server, api))
    [paused] = tab.wait_pending(1)
    assert paused["url"] == page_server.url(api)
    assert paused["method"] == "GET"
    assert paused["resource_type"] in ("Fetch", "XHR")  # the browser's name for a fetch()
    assert "post_data" not in paused
    assert tab.js("out") == ""

    key = {"fulfill_request": "fulfilled", "modify_response": "modified",
           "continue_request": "continued", "abort_request": "aborted"}[name]
    assert tab.call(name, request_id=paused["request_id"], **params) == dict(reply, **{key: paused["request_id"]})
    assert tab.wait_js("out") == outcome
    assert len(page_server.requests_to(api)) == (1 if reached_server else 0)
    assert tab.call("list_pending_requests") == {"count": 0, "requests": []}


@pytest.mark.parametrize("name", ["continue_request", "abort_request", "fulfill_request", "modify_response"])
def test_releasing_an_id_the_browser_does_not_hold_is_the_browsers_error(page_server, tab, name):
    api = fresh("api")
    page_server.route(api, json_api)
    tab.call("intercept_request", patterns=["*/api*"])
    tab.call("navigate", url=fetch_page(page_server, api))
    [paused] = tab.wait_pending(1)
    tab.call("continue_request", request_id=paused["request_id"])
    assert tab.wait_js("out").startswith("200 ")
    for request_id in ("no-such-request", paused["request_id"]):
        message = tab.error(name, request_id=request_id)
        assert message.startswith('quillet[navigation]: cdp error: {"code":-32602,"message":"Invalid InterceptionId."')


def test_a_paused_request_with_a_body_lists_it_cut_between_characters(page_server, tab):
    api = fresh("api")
    page_server.route(api, json_api)
    tab.call("intercept_request", patterns=["*/api*"])
    # 2047 ASCII characters, then three-byte ones: the 2048th character is
    # whole, the cut falls after it.
    body = "x" * 2047 + "\u20ac" * 100
    tab.call("navigate", url=fetch_page(page_server, api, method="POST", body=body))
    [paused] = tab.wait_pending(1)
    assert paused["method"] == "POST"
    assert paused["post_data"] == "x" * 2047 + "\u20ac"
    tab.call("continue_request", request_id=paused["request_id"])
    assert tab.wait_js("out").startswith("200 ")
    assert page_server.requests_to(api)[0].body == body.encode()


def test_after_interception_is_off_nothing_pauses_and_held_requests_go_on(page_server, tab):
    api = fresh("api")
    page_server.route(api, json_api)
    tab.call("intercept_request", patterns=["*/api*"])
    tab.call("navigate", url=fetch_page(page_server, api))
    tab.wait_pending(1)
    assert tab.call("intercept_request", patterns=[], enabled=False) == {"enabled": False, "patterns": []}
    # The request that was held goes on to the server.
    assert tab.wait_js("out").startswith("200 server")
    assert tab.call("list_pending_requests") == {"count": 0, "requests": []}
    # A new request is not paused.
    tab.call("navigate", url=fetch_page(page_server, api))
    assert tab.wait_js("out").startswith("200 server")
    assert len(page_server.requests_to(api)) == 2
    assert tab.call("list_pending_requests")["count"] == 0


def test_a_navigation_whose_document_is_held_answers_at_once_and_the_answer_loads_it(page_server, tab):
    path = fresh("doc")
    page_server.put(path, "<title>served</title>")
    tab.call("intercept_request", patterns=[f"*{path}*"])
    start = time.monotonic()
    assert tab.error("navigate", url=page_server.url(path)) == (
        f"quillet[navigation]: navigation to {page_server.url(path)} waits on its document, whose "
        "request intercept_request holds: answer it with fulfill_request, continue_request or "
        "abort_request (list_pending_requests names it)")
    assert time.monotonic() - start < 3
    [held] = tab.call("list_pending_requests")["requests"]
    assert held["resource_type"] == "Document" and held["url"] == page_server.url(path)
    body = base64.b64encode(b"<title>mocked</title>").decode()
    tab.call("fulfill_request", request_id=held["request_id"], body_b64=body,
             headers=[{"name": "Content-Type", "value": "text/html"}])
    assert tab.wait_js("document.title === 'mocked' && location.pathname") == path
    assert page_server.requests_to(path) == []


def test_a_paused_request_pushed_out_of_the_list_is_continued(page_server, tab):
    api = fresh("api")
    page_server.route(api, json_api)
    tab.call("intercept_request", patterns=["*/api*"])
    tab.call("navigate", url=page_server.add(
        "<title>many</title><script>window.done = [];"
        f"for (let i = 0; i < 260; i++) fetch({json.dumps(api)} + '?i=' + i, {{cache: 'no-store'}})"
        ".then(() => done.push(i), () => done.push(-1 - i));</script>"))
    tab.wait_pending(256)
    deadline = time.monotonic() + 5
    while len(page_server.requests_to(api)) < 4 and time.monotonic() < deadline:
        time.sleep(0.02)
    # Four requests left the full list and went on to the server; the 256
    # others stay listed and held.
    listed = tab.call("list_pending_requests")["requests"]
    assert len(listed) == 256
    held = {r["url"] for r in listed}
    released = {page_server.url(f"{api}?i={i}") for i in range(260)} - held
    assert len(released) == 4
    assert sorted(page_server.url(r.path) for r in page_server.requests_to(api)) == sorted(released)
    done = tab.wait_js("done.length >= 4 && done")
    assert sorted(page_server.url(f"{api}?i={i}") for i in done) == sorted(released)
    tab.call("intercept_request", patterns=[], enabled=False)
    assert tab.wait_js("done.length == 260")


# --- Basic authentication -----------------------------------------------------------------


USER, PASSWORD = "alice", "pl\u00f6ver:1"


def protected(request):
    """Answers 401 with a challenge until the request carries the right credentials."""
    expected = "Basic " + base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()
    if request.headers.get("Authorization") == expected:
        return 200, {"Content-Type": "text/html"}, (
            "<title>secret</title><p>inside</p><script>window.out = '';"
            "fetch('/api-open').then(r => r.text()).then(t => out = t)</script>")
    return 401, {"WWW-Authenticate": 'Basic realm="quillet"', "Content-Type": "text/html"}, "<title>denied</title>"


@pytest.fixture
def auth_site(page_server):
    path = fresh("auth")
    page_server.route("/api-open", json_api)
    return page_server.route(path, protected), path


def timed_navigate(tab, url):
    start = time.monotonic()
    reply = tab.call("navigate", url=url)
    return reply, time.monotonic() - start


def test_a_page_behind_basic_auth_loads_promptly_and_other_pages_still_load(page_server, tab, auth_site):
    url, path = auth_site
    assert tab.call("set_basic_auth", username=USER, password=PASSWORD) == {"ok": True}
    reply, took = timed_navigate(tab, url)
    assert reply["title"] == "secret"
    assert took < 2.0, f"navigation took {took:.2f} s"
    assert tab.call("get_page_text")["text"].startswith("inside")
    # The page's own fetch is not held either.
    assert tab.wait_js("out") == json.dumps({"items": [1, 2]})
    assert page_server.requests_to(path)[-1].headers.get("Authorization", "").startswith("Basic ")
    # A page without a challenge, with its script.
    plain, paths = scripts_page(page_server, ["a"])
    reply, took = timed_navigate(tab, plain)
    assert (reply["title"], took < 2.0) == ("scripts", True)
    assert tab.js("window.a") == 1
    assert tab.call("list_pending_requests")["count"] == 0


def test_challenges_are_answered_as_they_arrive_while_no_tool_runs(page_server, tab, auth_site):
    url, path = auth_site
    tab.call("set_basic_auth", username=USER, password=PASSWORD)
    fetched_before = len(page_server.requests_to("/api-open"))
    tab.open_soon(url)
    # Only the server is watched: the document's request pauses, its
    # challenge arrives and the page's own fetch pauses, all with no call
    # into the kernel to run anything.
    deadline = time.monotonic() + 2.0
    while len(page_server.requests_to("/api-open")) == fetched_before and time.monotonic() < deadline:
        time.sleep(0.01)
    authorized = [r for r in page_server.requests_to(path) if r.headers.get("Authorization")]
    assert len(authorized) == 1
    assert len(page_server.requests_to("/api-open")) == fetched_before + 1, "the page did not load within 2 s"


def test_a_login_missing_or_turned_down_is_named_in_the_failure(page_server, tab):
    # A realm of its own: the browser keeps the logins of other cases' realms.
    realm = fresh("realm")
    url = page_server.route(fresh("login"), lambda request: (
        401, {"WWW-Authenticate": f'Basic realm="{realm}"', "Content-Type": "text/html"}, "<title>denied</title>"))
    assert tab.error("navigate", url=url) == (
        f"quillet[navigation]: navigation to {url} failed: net::ERR_INVALID_AUTH_CREDENTIALS "
        "(the server asks for a login: give it with set_basic_auth)")
    tab.call("set_basic_auth", username=USER, password="wrong")
    assert tab.error("navigate", url=url) == (
        f"quillet[navigation]: navigation to {url} failed: net::ERR_TOO_MANY_RETRIES "
        "(the server turned down the login given with set_basic_auth)")


def test_credentials_replace_earlier_ones(page_server, tab, auth_site):
    url, path = auth_site
    tab.call("set_basic_auth", username=USER, password="wrong")
    tab.call("set_basic_auth", username=USER, password=PASSWORD)
    reply, took = timed_navigate(tab, url)
    assert (reply["title"], took < 2.0) == ("secret", True)


def test_credentials_go_only_to_the_site_they_were_first_asked_for(page_server, tab):
    # A login of its own: the browser sends the one it holds from other cases
    # to the server's every page on its own, and no challenge would come.
    realm, path, user, password = fresh("realm"), fresh("page"), "carol", "own secret"
    expected = "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()
    url = page_server.route(path, lambda request: (
        (200, {"Content-Type": "text/html"}, "<title>secret</title>")
        if request.headers.get("Authorization") == expected else
        (401, {"WWW-Authenticate": f'Basic realm="{realm}"', "Content-Type": "text/html"},
         "<title>denied</title>")))
    tab.call("set_basic_auth", username=user, password=password)
    assert tab.call("navigate", url=url)["title"] == "secret"
    # The same server under another name is another site: its challenge is
    # not answered with the credentials.
    other = url.replace("127.0.0.1", "localhost")
    before = len(page_server.requests_to(path))
    try:
        tab.call("navigate", url=other)
    except RuntimeError:
        pass
    assert not [r for r in page_server.requests_to(path)[before:] if r.headers.get("Authorization")]
    # Credentials given anew go to the next site that asks.
    tab.call("set_basic_auth", username=user, password=password)
    assert tab.call("navigate", url=other)["title"] == "secret"


@pytest.mark.parametrize("auth_first", [True, False])
def test_interception_and_authentication_keep_each_other(page_server, tab, auth_site, auth_first):
    url, path = auth_site
    api = fresh("api")
    page_server.route(api, json_api)
    steps = [lambda: tab.call("set_basic_auth", username=USER, password=PASSWORD),
             lambda: tab.call("intercept_request", patterns=["*/api*"])]
    for step in (steps if auth_first else steps[::-1]):
        step()
    # Interception still pauses what it names, and only that.
    tab.call("navigate", url=fetch_page(page_server, api))
    [paused] = tab.wait_pending(1)
    assert paused["url"] == page_server.url(api)
    tab.call("fulfill_request", request_id=paused["request_id"], body_b64=fulfilled_body("made"))
    assert tab.wait_js("out") == "200 null made"
    # Authentication still answers: the protected page's own fetch of
    # /api-open is paused by "*/api*" as well, and continued by us.
    tab.open_soon(url)
    [held] = tab.wait_pending(1)
    assert held["url"] == page_server.url("/api-open")
    tab.call("continue_request", request_id=held["request_id"])
    assert tab.wait_js("document.title == 'secret' && out") == json.dumps({"items": [1, 2]})

    # Interception off: credentials still answer, nothing pauses.
    tab.call("intercept_request", patterns=[], enabled=False)
    reply, took = timed_navigate(tab, url)
    assert (reply["title"], took < 2.0) == ("secret", True)
    assert tab.wait_js("out") == json.dumps({"items": [1, 2]})
    assert tab.call("list_pending_requests")["count"] == 0


def test_switching_interception_off_releases_held_requests_while_auth_stays(page_server, tab, auth_site):
    url, path = auth_site
    api = fresh("api")
    page_server.route(api, json_api)
    tab.call("set_basic_auth", username=USER, password=PASSWORD)
    tab.call("intercept_request", patterns=["*/api*"])
    tab.call("navigate", url=fetch_page(page_server, api))
    tab.wait_pending(1)
    tab.call("intercept_request", patterns=["*/api*"], enabled=False)
    assert tab.wait_js("out").startswith("200 server")
    assert tab.call("list_pending_requests")["count"] == 0


@pytest.mark.parametrize("patterns", [["*/api?"], ["*/api\\?x=1"], ["http://127.0.0.1:*/api*"], ["*.png", "*/api"]])
def test_the_engine_matches_interception_patterns_as_the_browser_does(page_server, tab, patterns):
    # Without credentials the browser matches the patterns; with them every
    # request pauses and the engine matches. Both pause the same requests.
    folder = fresh("match")
    paths = [folder + p for p in ("/api", "/api1", "/apix", "/api?x=1", "/api/deep")]
    for path in paths:
        page_server.route(path.split("?")[0], json_api)
    fetches = "".join(f"fetch({json.dumps(p)}, {{cache: 'no-store'}});" for p in paths)

    routes = sorted({p.split("?")[0] for p in paths})

    def served():
        return sum(len(page_server.requests_to(r)) for r in routes)

    def paused_urls():
        before = served()
        tab.call("navigate", url=page_server.add(f"<title>m</title><script>{fetches}</script>"))
        # Each request is either held or reaches the server.
        deadline = time.monotonic() + 5
        while True:
            listed = tab.call("list_pending_requests")["requests"]
            if len(listed) + served() - before >= len(paths) or time.monotonic() > deadline:
                break
            time.sleep(0.02)
        assert len(listed) + served() - before == len(paths)
        for r in listed:
            tab.call("continue_request", request_id=r["request_id"])
        deadline = time.monotonic() + 5
        while served() - before < len(paths) and time.monotonic() < deadline:
            time.sleep(0.02)
        return sorted(r["url"] for r in listed)

    tab.call("intercept_request", patterns=patterns)
    by_browser = paused_urls()
    tab.call("set_basic_auth", username=USER, password=PASSWORD)
    by_engine = paused_urls()
    assert by_engine == by_browser
    assert by_browser, "no pattern of the table paused anything"


# --- Errors ------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "name,params",
    [
        ("block_request", {"patterns": ["*"]}),
        ("intercept_request", {"patterns": ["*"]}),
        ("set_basic_auth", {"username": "u", "password": "p"}),
        ("continue_request", {"request_id": "1"}),
        ("abort_request", {"request_id": "1"}),
        ("fulfill_request", {"request_id": "1"}),
        ("modify_response", {"request_id": "1"}),
    ],
)
def test_a_tab_the_engine_does_not_hold_is_reported(cdp, name, params):
    assert tool_error(cdp, name, dict(params, tab=4000)) == "quillet[tab_not_found]: tab TabId(4000) not found"


def test_listing_a_tab_the_engine_does_not_hold_is_empty(cdp):
    assert tool(cdp, "list_pending_requests", tab=4000) == {"count": 0, "requests": []}
