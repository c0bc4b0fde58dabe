"""The DevTools engine "chromium" through the Python module, on a real headless
Chromium and pages served from 127.0.0.1: navigation, snapshots and their
cache, page reads, storage, styles, scripts, waits and page events."""

import json
import threading
import time
import urllib.parse

import pytest

import chromium_support
from conftest import tool, tool_error, snapshot, js


def buttons(count):
    return "".join(f"<button id=b{i}>B{i}</button>" for i in range(count))


def letters(elements):
    return "".join(e["id"] for e in elements)


# --- Navigation ------------------------------------------------------------------------


def test_navigate_and_history_report_the_served_pages(cdp, page, page_server):
    first = page("<title>First</title><p>one</p>")
    second = page_server.add("<title>Second</title><p>two</p>")
    assert tool(cdp, "navigate", url=second) == {"ok": True, "title": "Second", "url": second}
    assert tool(cdp, "back") == {"ok": True, "url": first}
    assert tool(cdp, "get_page_title") == {"title": "First"}
    assert tool(cdp, "forward") == {"ok": True, "url": second}
    js(cdp, "window.marker = 1")
    assert tool(cdp, "reload") == {"ok": True}
    assert js(cdp, "typeof window.marker") == "undefined"
    history = tool(cdp, "get_history")
    assert [entry["url"] for entry in history["history"]][-2:] == [first, second]
    assert history["history"][-1]["title"] == "Second"


# A router that intercepts history steps (the Navigation API's intercept) and
# fills the entry from its handler, as one that fetches it from its server
# does: the browser shows the entry's address at once, its content 300 ms
# later, or never.
ROUTER = """<title>Router</title><p id=view>View one</p><script>
function show(v) { document.getElementById('view').textContent = 'View ' + v; }
navigation.addEventListener('navigate', e => {
  if (e.navigationType !== 'traverse' || !e.canIntercept) return;
  const v = new URL(e.destination.url).searchParams.get('v') || 'one';
  e.intercept({handler: () => new Promise(done => {
    if (SETTLES) setTimeout(() => { show(v); done(); }, 300);
  })});
});
</script>"""


@pytest.mark.parametrize("settles", [True, False], ids=["handler ends", "handler never ends"])
def test_a_step_a_page_intercepts_answers_once_its_handler_has_restored_the_entry(cdp, page, settles):
    start = page(ROUTER.replace("SETTLES", "true" if settles else "false"))
    for view in ("two", "three"):
        js(cdp, f"history.pushState(null, '', '?v={view}'); show('{view}')")
    began = time.monotonic()
    assert tool(cdp, "back") == {"ok": True, "url": start + "?v=two"}
    text = tool(cdp, "get_page_text")["text"]
    if settles:
        assert "View two" in text
        assert tool(cdp, "forward") == {"ok": True, "url": start + "?v=three"}
        assert "View three" in tool(cdp, "get_page_text")["text"]
    else:
        # Held for as long as a navigation the page started is given to
        # commit (1.5 s), then answered with what the page shows.
        assert time.monotonic() - began < 4
        assert "View three" in text


def test_a_step_whose_page_writes_the_address_anew_is_not_held(cdp, page):
    # A router that writes the address anew as it handles the step back: the
    # last move within the document names another address than the entry's,
    # and the step is not held waiting for one that names it (1.5 s).
    start = page("<p id=view>one</p><script>addEventListener('popstate', () =>"
                 " history.replaceState(null, '', location.pathname + '?v=two&seen=1'))</script>")
    js(cdp, "history.pushState(null, '', '?v=two'); history.pushState(null, '', '?v=three')")
    began = time.monotonic()
    assert tool(cdp, "back") == {"ok": True, "url": start + "?v=two&seen=1"}
    assert time.monotonic() - began < 1.4


@pytest.mark.parametrize("step", ["back", "navigate"])
def test_a_step_right_after_a_click_that_submits_a_form_starts_from_the_page_it_loads(cdp, page, page_server, step):
    # The form's own navigation was still under way when the click answered:
    # the step raced it, and was answered ok while the tab stayed on (or
    # went on to) the form's result.
    order = page_server.route("/race/order", lambda request: (
        200, {"Content-Type": "text/html"}, "<title>Order placed</title>"))
    start = page_server.add("<title>Start</title>")
    form = page_server.add(f"<title>Form</title><form method=post action='{order}'>"
                           "<button>Place order</button></form>")
    other = page_server.add("<title>Other</title>")
    for _ in range(5):
        tool(cdp, "navigate", url=start)
        tool(cdp, "navigate", url=form)
        cdp.snapshot()
        tool(cdp, "click", ref={"kind": "text", "value": "Place order"})
        if step == "back":
            assert tool(cdp, "back")["url"] == form
        else:
            assert tool(cdp, "navigate", url=other)["url"] == other
        assert js(cdp, "location.href") == (form if step == "back" else other)


def test_a_step_forward_onto_the_answer_to_a_form_fails_as_the_browser_shows_its_error_page(cdp, page, page_server):
    order = page_server.route("/resend/order", lambda request: (
        200, {"Content-Type": "text/html"}, "<title>Order placed</title>"))
    form = page_server.add(f"<title>Form</title><form method=post action='{order}'>"
                           "<button>Place order</button></form>")
    tool(cdp, "navigate", url=form)
    cdp.snapshot()
    tool(cdp, "click", ref={"kind": "text", "value": "Place order"})
    assert tool(cdp, "back")["url"] == form
    assert tool_error(cdp, "forward", {}) == (
        "quillet[navigation]: going forward led to the browser's error page "
        "(chrome-error://chromewebdata/): the page could not be shown again (the browser does not "
        "send a form again unasked, or the server did not answer)")
    assert len([r for r in page_server.requests_to("/resend/order") if r.method == "POST"]) == 1


@pytest.mark.parametrize("method,redirect,refused", [
    ("post", False, True),
    # Answered by a redirect, the form's page is fetched again with GET.
    ("post", True, False),
    ("get", False, False),
], ids=["answer to a post", "post then redirect", "get"])
def test_reload_does_not_send_a_form_again(cdp, page, page_server, method, redirect, refused):
    done = page_server.add("<title>Done</title>")
    sent = page_server.route(f"/resend/{method}/{int(redirect)}", lambda request: (
        (303, {"Location": done}, "") if redirect and request.method == "POST"
        else (200, {"Content-Type": "text/html"}, "<title>Order placed</title>")))
    form = page_server.add(f"<title>Form</title><form method={method} action='{sent}'>"
                           "<button>Place order</button></form>")
    tool(cdp, "navigate", url=form)
    cdp.snapshot()
    tool(cdp, "click", ref={"kind": "text", "value": "Place order"})
    tool(cdp, "wait_for_load_state", state="load")
    landed = js(cdp, "location.href")
    requests = lambda: [r.method for r in page_server.requests_to(urllib.parse.urlsplit(landed).path)]
    before = requests()
    if refused:
        assert tool_error(cdp, "reload", {}) == (
            "quillet[navigation]: reload refused: the page is the answer to a form sent with POST, "
            f"and reloading it sends the form again; navigate to {landed} to load the address "
            "alone, or send the form again")
        assert requests() == before == ["POST"]
    else:
        assert tool(cdp, "reload") == {"ok": True}
        assert requests() == before + ["GET"]


# A page whose navigation waits on its server is no page whose script does
# not yield: a navigation or a step back asked for meanwhile replaces it, as
# a new address typed does.
@pytest.mark.parametrize("leave", ["navigate", "back"])
def test_leaving_a_page_whose_navigation_waits_on_its_server_goes_where_asked(
        cdp, page, page_server, leave):
    release = threading.Event()

    def late(request):
        release.wait(20)
        return 200, {"Content-Type": "text/html"}, "<title>Late</title>"
    late_url = page_server.route(f"/late-leave-{leave}", late)
    other = page_server.add("<title>Other</title>")
    before = page("<title>Before</title>")
    start = page(f"<title>Start</title><a href='{late_url}'>go</a>")
    snapshot(cdp)
    tool(cdp, "click", id="a")
    if leave == "navigate":
        assert tool(cdp, "navigate", url=other)["title"] == "Other"
        want = other
    else:
        assert tool(cdp, "back")["url"] == before
        want = before
    # The late answer, once sent, must not take the tab.
    release.set()
    assert tool(cdp, "wait_for_load_state", state="load") == {"ready": "complete", "state": "load"}
    assert tool(cdp, "get_current_url")["url"] == want
    assert start != want


# Going back is the way out of a failed navigate: right after it, while the
# browser's error page takes the page's place, the history is read and
# stepped through all the same.
@pytest.mark.parametrize("step", ["back", "get_history"])
def test_the_history_right_after_a_failed_navigate_is_there(cdp, page_server, step):
    import socket
    closed = socket.socket()
    closed.bind(("127.0.0.1", 0))
    refused = f"http://127.0.0.1:{closed.getsockname()[1]}/gone.html"
    closed.close()
    good = page_server.add("<title>Good</title>")
    tool(cdp, "navigate", url=good)
    assert "ERR_CONNECTION_REFUSED" in tool_error(cdp, "navigate", url=refused)
    if step == "back":
        assert tool(cdp, "back") == {"ok": True, "url": good}
    else:
        assert tool(cdp, "get_history")["history"][-2]["url"] == good


# "Reload to see whether it is back": the browser's error page, where the
# server answered nothing to show, is no page reloaded.
def test_a_reload_that_ends_on_the_browsers_error_page_fails(cdp, page_server):
    answer = {"status": 200}
    url = page_server.route("/flaky.html", lambda request: (
        (200, {"Content-Type": "text/html"}, "<title>Up</title>") if answer["status"] == 200
        else (answer["status"], {}, "")))
    tool(cdp, "navigate", url=url)
    for status in (500, 404):
        answer["status"] = status
        assert tool_error(cdp, "reload") == (
            "quillet[navigation]: reload led to the browser's error page "
            "(chrome-error://chromewebdata/): the server did not answer, or answered an error "
            "with nothing to show")
    answer["status"] = 200
    assert tool(cdp, "reload") == {"ok": True}
    assert tool(cdp, "get_page_title") == {"title": "Up"}


def test_an_element_looked_up_on_a_page_that_keeps_reloading_is_not_sent_to_a_snapshot(cdp, page, page_server):
    # A snapshot cannot help a reference: the page loaded another document
    # while the click ran.
    # On a tab of its own, closed after: the page goes on reloading.
    home = tool(cdp, "get_active_tab")["tab"]
    tab = tool(cdp, "new_tab", url=page_server.add(
        "<meta http-equiv=refresh content=0><button>Acknowledge</button>"))["tab"]
    errors = []
    try:
        for _ in range(3):
            try:
                tool(cdp, "click", ref={"kind": "text", "value": "Acknowledge"}, tab=tab)
            except RuntimeError as e:
                errors.append(str(e))
    finally:
        tool(cdp, "close_tab", tab=tab)
        tool(cdp, "switch_tab", tab=home)
    assert errors, "every click landed between two loads"
    # Where the click met the page between two documents, it was not found
    # or its read was cut short; none of it is mended by a snapshot.
    for message in errors:
        assert "take a snapshot" not in message and "cdp error" not in message, message


@pytest.mark.parametrize("reloads_at", [3, 4])
def test_a_click_is_not_answered_given_when_the_page_reloads_as_it_is_given(cdp, page, page_server, reloads_at):
    # The page reloads itself as the click measures the element: a press
    # given then goes to the document that replaces it, or to none, and the
    # click was answered ok though nothing was pressed.
    url = page_server.add(
        "<button id=b onclick='sessionStorage.c = (+sessionStorage.c || 0) + 1'>Press</button><script>"
        "const b = document.getElementById('b'); let n = 0;"
        "b.getBoundingClientRect = function () { if (window.arm && ++n === window.arm) location.reload();"
        " return HTMLElement.prototype.getBoundingClientRect.call(this) }</script>")
    for _ in range(4):
        tool(cdp, "navigate", url=url)
        js(cdp, f"sessionStorage.c = 0; window.arm = {reloads_at}; 1")
        try:
            tool(cdp, "click", ref={"kind": "css", "value": "#b"})
        except RuntimeError as e:
            assert "was not pressed" in str(e) or "loaded another document" in str(e), str(e)
            continue
        tool(cdp, "wait_for_load_state", state="load")
        assert js(cdp, "sessionStorage.c") == "1", "the click answered ok, and nothing was pressed"


def test_a_page_without_a_title_answers_the_empty_title_not_the_one_before(cdp, page, page_server):
    page("<title>Titled</title><p>one</p>")
    assert json.loads(cdp.snapshot())["title"] == "Titled"  # the tab remembers it
    untitled = page_server.add("<p>no title here</p>")
    for name in ("navigate", "get_page_title"):
        reply = tool(cdp, name, url=untitled) if name == "navigate" else tool(cdp, name)
        assert reply["title"] == "", name
    # The page's own title as soon as it sets one.
    js(cdp, "document.title = 'Late'")
    assert tool(cdp, "get_page_title") == {"title": "Late"}


def test_a_refused_navigation_is_a_navigation_error_with_the_browsers_text(cdp, page):
    page("<title>Here</title>")
    url = f"http://127.0.0.1:{chromium_support.closed_port()}/"
    message = tool_error(cdp, "navigate", url=url)
    assert message.startswith("quillet[navigation]: "), message
    assert url in message and "net::ERR_CONNECTION_REFUSED" in message, message


def test_events_reach_the_callback_by_the_end_of_a_call_that_takes_none(cdp, page, page_server):
    # Only the waits that take events passed them on: a host that navigated
    # and waited for "load" (or ran a script) heard of nothing.
    target = page_server.add("<title>Target</title><script>console.log('from the page')</script>")
    page("<title>Start</title>")
    events = []
    arrived = threading.Condition()

    def on_event(event_tab, event_json):
        with arrived:
            events.append(json.loads(event_json))
            arrived.notify_all()

    cdp.register_event_callback(on_event)
    tool(cdp, "navigate", url=target)
    tool(cdp, "wait_for_load_state", state="load")
    tool(cdp, "get_page_title")
    with arrived:
        assert arrived.wait_for(lambda: {"navigation_started", "console"} <= {e["type"] for e in events},
                                timeout=5), events


def test_navigation_events_carry_the_real_urls(cdp, page, page_server):
    first = page_server.add("<title>Start</title>")
    target = page_server.add("<title>Target</title>")
    events = []
    arrived = threading.Condition()

    def on_event(event_tab, event_json):
        with arrived:
            events.append((event_tab, json.loads(event_json)))
            arrived.notify_all()

    def of_tab():
        return [e for t, e in events if t == tab]

    def wait_for(kind, url):
        # Protocol events become page events when a caller takes events; the
        # network-idle wait does, each time it looks.
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            tool(cdp, "wait_for_load_state", state="networkidle", timeout_ms=5000)
            with arrived:
                if arrived.wait_for(
                        lambda: any(e["type"] == kind and e.get("url") == url for e in of_tab()), timeout=0.05):
                    return
        with arrived:
            pytest.fail(f"no {kind} event for {url}: {of_tab()}")

    # The callback reaches the tabs opened after it is registered.
    cdp.register_event_callback(on_event)
    page("<title>Unused</title>")  # the fixture closes the tab opened below
    tab = json.loads(cdp.open(first))["tab"]
    # The open's own events came before the tab had the callback; the first
    # page's load event reaches it only when the browser sends it after the
    # tab is attached, which a quick page does not wait for. When it comes
    # late it still precedes the next navigation's events and names the
    # first page, which the checks below allow.
    tool(cdp, "wait_for_load_state", state="networkidle", timeout_ms=5000)
    with arrived:
        events.clear()
    tool(cdp, "navigate", url=target)
    wait_for("loaded", target)
    wait_for("navigation_completed", target)
    with arrived:
        navigation = [e for e in of_tab() if e["type"].startswith("navigation_") or e["type"] == "loaded"]
    assert {"type": "navigation_started", "url": target} in navigation
    assert {"type": "navigation_completed", "url": target, "status": 200} in navigation
    # The first page's own completion, when the engine saw its commit, may
    # reach the pump after its load; it comes before the navigation does.
    # From the navigation's start on, every event names the target.
    since = navigation[navigation.index({"type": "navigation_started", "url": target}):]
    assert all(e["url"] == target for e in since), navigation
    assert all(e["url"] in (first, target) for e in navigation), navigation

    # A navigation the page starts itself names its target, never the old page.
    with arrived:
        events.clear()
    js(cdp, f"location.href = {json.dumps(first)}; 1")
    wait_for("navigation_completed", first)
    with arrived:
        started = [e["url"] for e in of_tab() if e["type"] == "navigation_started"]
    assert started == [first]


def test_networkidle_waits_for_the_requests_the_page_has_under_way(cdp, page, page_server):
    # A fetch the page starts once loaded answers after 1.5 s, and raises no
    # event while it runs; a stream that never ends keeps the network busy.
    def after(seconds):
        def answer(request):
            time.sleep(seconds)
            return 200, {"Content-Type": "text/plain"}, b"ready"
        return answer

    data = page_server.route("/data", after(1.5))
    page(f"<p id=o>loading</p><script>fetch('{data}').then(r => r.text())"
         ".then(t => o.textContent = t)</script>")
    begin = time.monotonic()
    assert tool(cdp, "wait_for_load_state", state="networkidle", timeout_ms=10000) == {
        "ready": "complete", "state": "networkidle"}
    assert time.monotonic() - begin >= 1.0
    tool(cdp, "wait_for_condition", script="o.textContent === 'ready'", timeout_ms=2000)

    held = page_server.route("/held", after(30))
    js(cdp, f"fetch('{held}'); 1")
    assert tool_error(cdp, "wait_for_load_state", state="networkidle", timeout_ms=500) == (
        "quillet[timeout]: wait_for_load_state('networkidle') timed out after 500ms"
        f" (a request of the page is still under way: {held})")
    # A request that failed is under way no more.
    js(cdp, "fetch('http://127.0.0.1:1/none').catch(() => 0); window.stop(); 1")
    assert tool(cdp, "wait_for_load_state", state="networkidle", timeout_ms=5000)["state"] == "networkidle"


def test_networkidle_waits_for_the_answer_to_a_form_a_frame_sent(cdp, page, page_server):
    # A card form in the checkout's frame: the wait ended before its answer
    # came, with the old form still shown, and the next click paid again.
    def charge(request):
        time.sleep(1.5)
        return 200, {"Content-Type": "text/html"}, "<p>Payment authorised</p>"

    page_server.route("/charge", charge)
    form = page_server.add("<form method=post action=/charge><input name=card value=4111>"
                           "<button id=pay>Pay now</button></form>")
    page(f"<h1>Checkout</h1><iframe id=f src='{form}'></iframe>")
    tool(cdp, "wait_for_condition", script="!!f.contentDocument.getElementById('pay')")
    js(cdp, "f.contentDocument.getElementById('pay').click(), 1")
    begin = time.monotonic()
    assert tool(cdp, "wait_for_load_state", state="networkidle", timeout_ms=10000)["state"] == "networkidle"
    assert time.monotonic() - begin >= 1.0
    assert "Payment authorised" in tool(cdp, "get_page_text")["text"]
    assert len(page_server.requests_to("/charge")) == 1


def test_networkidle_is_the_network_still_for_a_while(cdp, page, page_server):
    def answer(seconds, headers):
        def serve(request):
            time.sleep(seconds)
            return 200, headers, b'{"ok": true}'
        return serve

    page("<p id=o>start</p>")
    # A request the page makes a moment after the wait began (a search box
    # once typing pauses) is waited for, not missed.
    later = page_server.route("/later", answer(0.4, {"Content-Type": "application/json"}))
    js(cdp, f"setTimeout(() => fetch('{later}').then(r => r.json())"
            ".then(() => o.textContent = 'later'), 150); 1")
    assert tool(cdp, "wait_for_load_state", state="networkidle", timeout_ms=5000)["state"] == "networkidle"
    assert js(cdp, "o.textContent") == "later"
    # A body the page never reads: the browser reports no end for it, but
    # the request is done and the network goes still.
    unread = page_server.route("/unread", answer(0, {"Content-Type": "application/json",
                                                     "Cache-Control": "no-store"}))
    js(cdp, f"fetch('{unread}', {{method: 'POST'}}).then(r => o.textContent = r.ok ? 'sent' : 'no'); 1")
    tool(cdp, "wait_for_condition", script="o.textContent === 'sent'", timeout_ms=3000)
    assert tool(cdp, "wait_for_load_state", state="networkidle", timeout_ms=5000)["state"] == "networkidle"
    # A request that does not end is named when the wait gives up.
    held = page_server.route("/held-on", answer(30, {}))
    js(cdp, f"fetch('{held}'); 1")
    message = tool_error(cdp, "wait_for_load_state", state="networkidle", timeout_ms=800)
    assert message == ("quillet[timeout]: wait_for_load_state('networkidle') timed out after 800ms"
                       f" (a request of the page is still under way: {held})"), message


def test_navigate_and_load_waits_follow_the_new_document_to_its_load(cdp, page, page_server):
    # A script that holds the parser back, a title after it, and an image that
    # holds the load event back well after the document is parsed.
    def held(seconds, status=204):
        def answer(request):
            time.sleep(seconds)
            return status, {}, b""
        return answer

    script = page_server.route("/held.js", held(0.1, 200))
    image = page_server.route("/held.png", held(2.0))
    late = page_server.add(f"<p>first</p><script src='{script}'></script><title>Late</title>"
                           f"<img src='{image}'>")
    page("<title>Before</title>")
    assert tool(cdp, "navigate", url=late) == {"ok": True, "title": "Late", "url": late}
    assert tool(cdp, "wait_for_load_state", state="domcontentloaded")["state"] == "domcontentloaded"
    message = tool_error(cdp, "wait_for_load_state", state="load", timeout_ms=300)
    assert message == "quillet[timeout]: wait_for_load_state('load') timed out after 300ms", message
    assert tool(cdp, "wait_for_load_state", state="load") == {"ready": "complete", "state": "load"}
    assert js(cdp, "document.readyState + ' ' + document.images[0].complete") == "complete true"

    # Steps through the history and a navigation the page starts itself end
    # in a load the waits see, whether or not the browser kept the document.
    tool(cdp, "back")
    assert tool(cdp, "wait_for_load_state", state="load", timeout_ms=5000)["ready"] == "complete"
    assert tool(cdp, "get_page_title") == {"title": "Before"}
    js(cdp, f"location.href = {json.dumps(late)}; 1")
    tool(cdp, "wait_for_condition", script="document.title === 'Late'", timeout_ms=5000)
    assert tool(cdp, "wait_for_load_state", state="load", timeout_ms=10000)["ready"] == "complete"
    assert js(cdp, "document.images[0].complete") is True


@pytest.mark.parametrize("kind", ["module", "classic", "behind a style sheet"])
def test_a_page_whose_scripts_hold_it_is_read_once_they_have_run(cdp, page, page_server, kind):
    # Markup all in at once, and a slow script that holds the page: an app's
    # bundle (a module script, which builds the page and holds
    # DOMContentLoaded), a library in the head that the parser waits for, or
    # an inline script that waits for a style sheet still loading.
    def slow(content_type, body):
        def answer(request):
            time.sleep(1.2)
            return 200, {"Content-Type": content_type}, body
        return answer

    if kind == "module":
        bundle = page_server.route("/app.js", slow(
            "text/javascript", "document.body.insertAdjacentHTML('beforeend', '<button>Sign in</button>')"))
        markup = f"<script type=module src='{bundle}'></script><body></body>"
    elif kind == "classic":
        library = page_server.route("/lib.js", slow("text/javascript", "window.lib = 1"))
        markup = f"<script src='{library}'></script><body><button>Sign in</button></body>"
    else:
        sheet = page_server.route("/site.css", slow("text/css", "button { color: red }"))
        markup = f"<link rel=stylesheet href='{sheet}'><script>window.lib = 1</script><button>Sign in</button>"
    app = page_server.add("<title>App</title>" + markup)
    page("<title>Before</title>")
    assert tool(cdp, "navigate", url=app)["title"] == "App"
    assert [e["text"] for e in snapshot(cdp)["interactive"]] == ["Sign in"]


def test_the_first_snapshot_waits_for_a_frame_whose_document_is_still_coming(cdp, page, page_server):
    # A consent bar in a frame of the page's own site, served a little late.
    def banner(request):
        time.sleep(0.3)
        return 200, {"Content-Type": "text/html"}, "<button>Reject</button><button>Accept all</button>"

    url = page_server.route("/banner.html", banner)
    page(f"<p>Shop</p><iframe src='{url}'></iframe>")
    frames = snapshot(cdp)["frames"]
    assert [e["text"] for e in frames[0]["interactive"]] == ["Reject", "Accept all"]


def test_the_first_snapshot_waits_for_a_frame_whose_document_is_still_being_read(
        cdp, page, page_server):
    # The frame's document has come, but a script in its head holds up the
    # rest of it: read then, a payment frame showed no card field.
    def script(request):
        time.sleep(0.3)
        return 200, {"Content-Type": "text/javascript"}, "window.ready = 1"

    slow = page_server.route("/slow.js", script)
    form = page_server.add(f"<script src='{slow}'></script><input placeholder=Card><button>Pay</button>")
    page(f"<p>Checkout</p><iframe src='{form}'></iframe>")
    frames = snapshot(cdp)["frames"]
    assert [e["tag"] for e in frames[0]["interactive"]] == ["input", "button"]


def test_a_navigation_the_server_does_not_answer_in_time_is_stopped(cdp, page, page_server):
    release = threading.Event()

    def late(request):
        release.wait(30)
        return 200, {"Content-Type": "text/html"}, "<title>Late</title>"

    slow = page_server.route("/never-yet", late)
    try:
        before = page("<title>Before</title><p>start page</p>")
        message = tool_error(cdp, "navigate", url=slow)
        assert message == ("quillet[timeout]: cdp command 'Page.navigate' timed out (the navigation "
                           "was stopped: the tab stays on its page)"), message
        # The tab answers at once, on its page; the server's late answer
        # loads nothing behind the caller's back.
        assert "start page" in tool(cdp, "get_page_text")["text"]
        release.set()
        message = tool_error(cdp, "wait_for_condition", script="document.title === 'Late'", timeout_ms=1000)
        assert message.startswith("quillet[timeout]: wait_for_condition timed out"), message
        assert tool(cdp, "get_current_url") == {"url": before}
    finally:
        release.set()


# Each way an agent starts a navigation on a page, with the page it goes to
# answering late: the action returns before the new document arrives, and the
# wait right after it must not take the old, loaded one for the new. Under load
# the browser's report of the navigation could reach the engine after the
# action's own reply; a handler may also start it only in a later task.
@pytest.mark.parametrize("markup, act", [
    ("<a href='{slow}'>go</a>", lambda cdp: tool(cdp, "click", id="a")),
    ("<form action='{slow}'><button>go</button></form>", lambda cdp: tool(cdp, "click", id="a")),
    ("<button onclick=\"location.href='{slow}'\">go</button>", lambda cdp: tool(cdp, "click", id="a")),
    ("<button onclick=\"setTimeout(() => location.href='{slow}')\">go</button>",
     lambda cdp: tool(cdp, "click", id="a")),
    ("<form action='{slow}'><input name=q></form>",
     lambda cdp: (tool(cdp, "focus", id="a"), tool(cdp, "press", key="Enter"))),
    ("<a href='{slow}' style='position:fixed;left:0;top:0;width:80px;height:80px'>go</a>",
     lambda cdp: tool(cdp, "click_coords", x=40, y=40)),
], ids=["link", "form button", "script", "script a task later", "enter in a form", "click at a point"])
def test_waiting_for_navigation_after_a_navigating_action_sees_the_new_document(
        cdp, page, page_server, markup, act):
    slow = page_server.put("/slow/next.html", "<title>Slow</title><p>arrived</p>")
    page("<title>Old</title>" + markup.format(slow=slow))
    snapshot(cdp)
    act(cdp)
    assert tool(cdp, "wait_for_navigation", timeout_ms=5000) == {"navigated": True}
    assert tool(cdp, "get_page_title") == {"title": "Slow"}
    assert tool(cdp, "get_current_url")["url"].startswith(slow)


# The page left is complete, and its own completion is still queued: neither
# says the navigation a click started has arrived while its server is still
# answering.
@pytest.mark.parametrize("markup", [
    "<a href='{late}'>go</a>",
    "<form method=post action='{late}'><button>go</button></form>",
], ids=["link", "form sent"])
def test_waiting_for_a_navigation_its_server_has_not_answered_times_out_on_the_page_left(
        cdp, page, page_server, markup):
    def late(request):
        time.sleep(1.5)
        return 200, {"Content-Type": "text/html"}, "<title>Late</title><p>arrived</p>"
    path = f"/late-{len(page_server.requests)}"
    url = page_server.route(path, late)
    page("<title>Old</title>" + markup.format(late=url))
    snapshot(cdp)
    tool(cdp, "click", id="a")
    assert "wait_for_navigation timed out after 300ms" in tool_error(
        cdp, "wait_for_navigation", timeout_ms=300)
    assert tool(cdp, "wait_for_navigation", timeout_ms=10000) == {"navigated": True}
    assert tool(cdp, "get_page_title") == {"title": "Late"}


# --- Snapshots -------------------------------------------------------------------------


def test_letters_go_to_the_first_26_and_are_written_to_the_page(cdp, page):
    url = page("<title>Many</title><body>" + buttons(30) + "</body>")
    snap = snapshot(cdp)
    assert letters(snap["interactive"]) == "abcdefghijklmnopqrstuvwxyz"
    assert (snap["title"], snap["url"]) == ("Many", url)
    assert snap["interactive"][0]["tag"] == "button"
    assert [snap["interactive"][i]["text"] for i in (0, 25)] == ["B0", "B25"]
    assert snap["meta"]["total"] == 30
    assert snap["meta"]["truncated"] is True and snap["meta"]["stale"] is False
    assert js(cdp, "[...document.querySelectorAll('[data-zq]')].map(e => e.dataset.zq).join('')") == (
        "abcdefghijklmnopqrstuvwxyz")
    assert js(cdp, "['b26','b27','b28','b29'].some(i => document.getElementById(i).hasAttribute('data-zq'))") is False


def test_frames_continue_the_letters_and_cross_origin_frames_are_listed_empty(cdp, page, page_server):
    other = chromium_support.PageServer({"/x.html": "<button>X</button>"})
    try:
        inner = page_server.add("<body style='margin:0'><button>F1</button><button>F2</button></body>")
        page(
            "<body style='margin:0'><button>A</button>"
            f"<iframe src='{inner}' style='position:absolute;left:100px;top:200px;border:0'></iframe>"
            f"<iframe src='{other.url('/x.html')}'></iframe></body>"
        )
        # A frame still on its first blank document (a cross-origin one too,
        # until its page commits) is not loaded yet.
        tool(cdp, "wait_for_condition",
             script="[...document.querySelectorAll('iframe')].every(f => { try { "
                    "const d = f.contentDocument; return d === null || "
                    "(d.readyState === 'complete' && d.location.href !== 'about:blank') } "
                    "catch (e) { return true } })")
        snap = snapshot(cdp)
        assert letters(snap["interactive"]) == "a"
        frames = {f["url"]: f for f in snap["frames"]}
        assert set(frames) == {inner, other.url("/x.html")}
        same = frames[inner]
        assert same["cross_origin"] is False
        assert letters(same["interactive"]) == "bc"
        assert [e["text"] for e in same["interactive"]] == ["F1", "F2"]
        assert (same["interactive"][0]["rect"]["x"], same["interactive"][0]["rect"]["y"]) == (100.0, 200.0)
        cross = frames[other.url("/x.html")]
        assert cross["cross_origin"] is True and cross["interactive"] == []
        assert snap["meta"]["total"] == 3
        # A letter of a frame element acts on it.
        js(cdp, "document.querySelector('iframe').contentDocument.querySelector('button')"
                ".onclick = () => { parent.hit = 'frame' }; 1")
        tool(cdp, "click", id="b")
        assert js(cdp, "window.hit") == "frame"
    finally:
        other.close()


def test_a_letter_of_a_frame_that_loaded_again_fails_at_once(cdp, page, page_server):
    inner = page_server.add("<button id=go onclick='parent.hit = true'>Go</button>")
    page(f"<iframe id=f src='{inner}'></iframe>")
    ready = ("(() => { const d = document.getElementById('f').contentDocument;"
             " return !!d && d.readyState === 'complete' && !!d.getElementById('go') })()")
    tool(cdp, "wait_for_condition", script=ready)
    (frame,) = snapshot(cdp)["frames"]
    letter = frame["interactive"][0]["id"]
    # The reload is only asked for here: until it commits, the old document
    # (complete, with its button) is still the frame's, and its letters good.
    js(cdp, "const w = document.getElementById('f').contentWindow; w.old = true; w.location.reload(), 1")
    tool(cdp, "wait_for_condition",
         script="!document.getElementById('f').contentWindow.old && " + ready)
    # At once, not after waiting out the actionability time-out for it.
    assert tool_error(cdp, "click", id=letter) == (
        f"quillet[dom]: element '{letter}' not found: no snapshot has named the elements of this page "
        "since it loaded; take a snapshot first")
    assert js(cdp, "window.hit === undefined") is True


@pytest.mark.parametrize("around,frame_style,origin,scale", [
    ("", "", (2, 2), 1),  # the browser's own 2px border
    ("", "border:10px solid;padding:20px", (30, 30), 1),
    ("transform:scale(.5);transform-origin:0 0", "border:10px solid;padding:20px", (15, 15), 0.5),
    ("zoom:1.5", "border:10px solid;padding:20px", (45, 45), 1.5),
])
def test_a_frames_border_padding_and_scale_are_allowed_for(cdp, page, page_server,
                                                          around, frame_style, origin, scale):
    # Four buttons in a row inside the frame: an offset of a few pixels, or
    # a scale, presses the neighbour of the button meant.
    inner = page_server.add(
        "<body style='margin:0;display:flex'>"
        + "".join(f"<button style='width:40px;height:30px;margin:0;padding:0;border:0' "
                  f"onclick='parent.hits.push(\"{n}\")' onmouseover='parent.over=\"{n}\"'>{n}</button>"
                  for n in "KDAS")
        + "</body>")
    page("<body style='margin:0'><script>hits=[]</script>"
         f"<div style='{around}'><iframe src='{inner}' "
         f"style='width:200px;height:60px;{frame_style}'></iframe></div></body>")
    tool(cdp, "wait_for_condition", script="(() => { const d = document.querySelector('iframe')"
         ".contentDocument; return !!d && d.readyState === 'complete' && !!d.querySelector('button') })()")
    snap = snapshot(cdp)
    (frame,) = snap["frames"]
    rects = [(e["text"], e["rect"]) for e in frame["interactive"]]
    assert [t for t, _ in rects] == list("KDAS")
    for i, (_, rect) in enumerate(rects):
        expected = (origin[0] + 40 * i * scale, origin[1], 40 * scale, 30 * scale)
        assert (rect["x"], rect["y"], rect["width"], rect["height"]) == pytest.approx(expected, abs=0.5)
    for element in frame["interactive"]:
        tool(cdp, "click", id=element["id"])
        tool(cdp, "hover", id=element["id"])
        assert js(cdp, "window.over") == element["text"]
    tool(cdp, "click", ref={"kind": "text", "value": "A"})
    assert js(cdp, "hits.join('')") == "KDASA"


def test_stale_letters_are_cleared_so_a_letter_never_leads_to_an_old_element(cdp, page):
    page(
        "<div id=old tabindex=0 style='width:80px;height:30px' onclick='hits.push(\"old\")'>old</div>"
        "<button id=now onclick='hits.push(\"now\")'>now</button><script>window.hits = []</script>"
    )
    assert [e["text"] for e in snapshot(cdp)["interactive"]] == ["old", "now"]
    # Still on the page and visible, but no longer interactive.
    js(cdp, "const o = document.getElementById('old'); o.removeAttribute('tabindex'); o.removeAttribute('onclick');"
            "o.addEventListener('click', () => hits.push('old')); 1")
    again = snapshot(cdp)
    assert [(e["id"], e["text"]) for e in again["interactive"]] == [("a", "now")]
    assert js(cdp, "document.getElementById('old').hasAttribute('data-zq')") is False
    tool(cdp, "click", id="a")
    assert js(cdp, "hits.join(',')") == "now"


def test_the_cache_is_reused_until_the_page_changes_or_scrolls(cdp, page):
    page("<body style='height:3000px'><button>A</button></body>")
    first = snapshot(cdp)
    time.sleep(0.02)  # a rebuilt snapshot would carry a later time stamp
    assert snapshot(cdp)["timestamp_ms"] == first["timestamp_ms"], "the letters written made the page look changed"
    js(cdp, "document.body.appendChild(document.createElement('button')).textContent = 'B'; 1")
    changed = snapshot(cdp)
    assert [e["text"] for e in changed["interactive"]] == ["A", "B"]
    js(cdp, "window.scrollTo(0, 500); 1")
    tool(cdp, "wait_for_condition", script="window.scrollY === 500")
    scrolled = snapshot(cdp)
    assert scrolled["meta"]["scroll_y"] == 500
    assert scrolled["timestamp_ms"] != changed["timestamp_ms"]


def test_a_change_made_right_after_an_extraction_reaches_the_next_snapshot(cdp, page):
    # Once armed, the page answers the next letters written with a change of
    # its own, a moment after the extraction that wrote them.
    page(
        "<button>A</button><script>window.arm = () => { let added = false; new MutationObserver(() => {"
        "if (added) return; added = true; setTimeout(() => { document.body.appendChild("
        "document.createElement('button')).textContent = 'late' }, 0) }).observe(document.body,"
        "{attributes: true, subtree: true, attributeFilter: ['data-zq']}) }</script>"
    )
    snapshot(cdp)
    js(cdp, "arm(); document.body.appendChild(document.createElement('button')).textContent = 'B'; 1")
    assert [e["text"] for e in snapshot(cdp)["interactive"]] == ["A", "B"]
    tool(cdp, "wait_for_condition", script="document.querySelectorAll('button').length === 3")
    assert [e["text"] for e in snapshot(cdp)["interactive"]] == ["A", "B", "late"]


def test_a_text_cut_inside_a_surrogate_pair_is_still_read(cdp, page):
    # 199 letters and an emoji: a cut at 200 UTF-16 units falls inside the pair.
    page(
        "<meta charset=utf-8><button id=long></button><input id=odd><script>"
        "document.getElementById('long').textContent = 'a'.repeat(199) + '\\u{1F600}';"
        "document.getElementById('odd').setAttribute('placeholder', 'x\\uD800y')</script>"
    )
    snap = snapshot(cdp)
    assert [e["text"] for e in snap["interactive"]][0] == "a" * 199
    assert snap["interactive"][1]["attrs"]["placeholder"] == "x\ufffdy"


# --- Page reads, storage, styles and scripts -------------------------------------------------


READ_PAGE = (
    "<html><head><title>Reads</title><meta name=description content='about reads'></head>"
    "<body><h1>Hello reads</h1><a href='/b'>to b</a><img src='/x.png' alt='pic'>"
    "<table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table>"
    "<table><tr><td>other</td></tr></table><p class=q>it's</p><p class=q>plain</p></body></html>"
)


def test_page_reads(cdp, page, page_server):
    page(READ_PAGE)
    text = tool(cdp, "get_page_text")["text"]
    assert "Hello reads" in text and "it's" in text
    assert tool(cdp, "extract_text") == {"text": text}
    html = tool(cdp, "extract_html")["html"]
    assert html.startswith("<html><head><title>Reads</title>") and "<h1>Hello reads</h1>" in html
    assert tool(cdp, "extract_links") == {"links": [{"text": "to b", "url": page_server.url("/b")}]}
    assert tool(cdp, "extract_images") == {
        "images": [{"alt": "pic", "height": None, "src": page_server.url("/x.png"), "width": None}]}
    assert tool(cdp, "extract_table") == {"table": [["1", "2"], ["3"]]}
    # A closed date picker's calendar before the data, and a row a filter hid.
    tool(cdp, "execute_js", script=(
        "const data = document.querySelector('table'); const row = data.insertRow(1);"
        "row.style.display = 'none'; row.insertCell().textContent = 'hidden';"
        "document.body.insertAdjacentHTML('afterbegin',"
        " '<div style=\"display:none\"><table><tr><td>Mo</td></tr></table></div>'); 1"))
    assert tool(cdp, "extract_table") == {"table": [["1", "2"], ["3"]]}
    assert tool(cdp, "get_page_meta")["meta"]["description"] == "about reads"
    # The browser names the end of DOMContentLoaded domContentLoadedEventEnd.
    metrics = tool(cdp, "get_performance_metrics")["metrics"]
    assert metrics["domContentLoadedEnd"] >= metrics["navigationStart"] > 0
    assert metrics["domContentLoaded"] == metrics["domContentLoadedEnd"] - metrics["navigationStart"]
    assert tool(cdp, "evaluate_xpath", expr="//p[text()=\"it's\"]") == {"result": ["it's"]}
    assert "error" in tool(cdp, "evaluate_xpath", expr="//p[")["result"]


# Data grids as libraries draw them.
HEADER_OVER_BODY = (
    "<div class=grid><div class=head><table><thead><tr><th>ID</th><th>Name</th></tr></thead>"
    "</table></div><div class=body style='height:60px;overflow:auto'><table>"
    "<thead><tr style='height:0'><th><div style='height:0;overflow:hidden'>ID</div></th>"
    "<th><div style='height:0;overflow:hidden'>Name</div></th></tr></thead>"
    "<tbody><tr><td>1</td><td>Ann</td></tr><tr><td>2</td><td>Bo</td></tr></tbody></table></div></div>"
)
ROLE_GRID = (
    "<div role=grid><div role=rowgroup><div role=row><span role=columnheader>ID</span> "
    "<span role=columnheader>Name</span></div></div><div role=rowgroup><div role=row>"
    "<span role=gridcell>1</span> <span role=gridcell>Ann</span></div><div role=row>"
    "<span role=gridcell>2</span> <span role=gridcell>Bo</span></div></div></div>"
)

OTHER_TABLE = "<table><tr><td>other</td></tr></table>"
# A grid that draws its cells in its shadow root and slots each one's
# content in from the page; its own text is only the slots.
SLOTTED_CELLS = (
    "<people-grid><span slot=h1>ID</span><span slot=h2>Name</span><span slot=c1>1</span>"
    "<span slot=c2>Ann</span><span slot=c3>2</span><b slot=c4>Bo</b></people-grid>"
    "<script>customElements.define('people-grid', class extends HTMLElement { constructor() {"
    " super(); this.attachShadow({mode: 'open'}).innerHTML = '<table><tr><th><slot name=h1></slot>"
    "</th><th><slot name=h2></slot></th></tr><tr><td><slot name=c1></slot></td><td>"
    "<slot name=c2></slot></td></tr><tr><td><slot name=c3></slot></td><td><div><slot name=c4>"
    f"</slot></div></td></tr></table>{OTHER_TABLE}' }} }})</script>"
)


def frozen_ids(numbered):
    # The IDs are frozen at the left: the grid draws them in a clone of its
    # table laid over the main one, whose rows carry the same aria-rowindex.
    # Where the cells are numbered the main table holds the IDs too, hidden
    # under the clone. A clone kept at no size shows nothing.
    def table(columns, first_row=2, style=""):
        # columns: (aria-colindex, header, cell style, cell texts)
        col = (lambda n: f" aria-colindex={n}") if numbered else (lambda n: "")
        head = "".join(f"<th role=columnheader{col(n)}{s}>{h}</th>" for n, h, s, _ in columns)
        body = "".join(
            f"<tr role=row aria-rowindex={first_row + r}>" + "".join(
                f"<td role=gridcell{col(n)}{s}>{cells[r]}</td>" for n, _, s, cells in columns) + "</tr>"
            for r in range(len(columns[0][3])))
        return (f"<table style='{style}'><thead><tr role=row aria-rowindex=1>{head}</tr></thead>"
                f"<tbody>{body}</tbody></table>")
    ids = (1, "ID", "", ["1", "2"])
    names = (2, "Name", "", ["Ann", "Bo"])
    main = (table([(1, "ID", " style=visibility:hidden", ["1", "2"]), names]) if numbered
            else table([names], style="margin-left:40px"))
    return ("<div role=treegrid style='position:relative'>" + main +
            "<div style='position:absolute;left:0;top:0'>" + table([ids]) + "</div>"
            "<div style='position:absolute;left:0;top:0;height:0;overflow:hidden'>" +
            table([(1, "ID", "", ["3"]), (2, "Name", "", ["Cy"])], first_row=4) + "</div></div>")


@pytest.mark.parametrize("html", [HEADER_OVER_BODY + OTHER_TABLE, ROLE_GRID + OTHER_TABLE,
                                  SLOTTED_CELLS, frozen_ids(True) + OTHER_TABLE,
                                  frozen_ids(False) + OTHER_TABLE],
                         ids=["header table over a body table", "grid of table roles",
                              "cells slotted into a shadow root", "frozen numbered cells in a clone",
                              "frozen cells in a clone at the left"])
def test_extract_table_reads_the_rows_of_data_grids(cdp, page, html):
    page("<h1>People</h1>" + html)
    assert tool(cdp, "extract_table") == {"table": [["ID", "Name"], ["1", "Ann"], ["2", "Bo"]]}


def test_extract_table_puts_a_spanning_cell_in_each_column_and_row_it_covers(cdp, page):
    # Read cell by cell, the figures after a spanning cell moved under other
    # columns' headers. A hidden row still counts for the row span over it.
    page("<table><thead><tr><th rowspan=2>Region</th><th colspan=2>2025</th><th colspan=2>2026</th></tr>"
         "<tr><th>Q1</th><th>Q2</th><th>Q1</th><th>Q2</th></tr></thead><tbody>"
         "<tr><td rowspan=3>North</td><td>1</td><td>2</td><td>3</td><td>4</td></tr>"
         "<tr style='display:none'><td>x</td><td>x</td><td>x</td><td>x</td></tr>"
         "<tr><td>5</td><td>6</td><td>7</td><td>8</td></tr>"
         "<tr><td>South</td><td colspan=2>n/a</td><td>9</td><td rowspan=0>end</td></tr>"
         "<tr><td>West</td><td>10</td></tr></tbody></table>")
    assert tool(cdp, "extract_table") == {"table": [
        ["Region", "2025", "2025", "2026", "2026"],
        ["Region", "Q1", "Q2", "Q1", "Q2"],
        ["North", "1", "2", "3", "4"],
        ["North", "5", "6", "7", "8"],
        ["South", "n/a", "n/a", "9", "end"],
        ["West", "10", "", "", "end"]]}


# A grid sorted by Qty, as data grids sort: each row element stays where it
# was in the document, moved on screen by a transform, and aria-rowindex says
# where it stands. In document order the rows read Qty 3, 7, 1, 12, 4.
SORTED_ROWS = [(3, "Ann", "3"), (5, "Bo", "7"), (2, "Cy", "1"), (6, "Di", "12"), (4, "Ed", "4")]
SHOWN_SORTED = [["Name", "Qty"], ["Cy", "1"], ["Ann", "3"], ["Ed", "4"], ["Bo", "7"], ["Di", "12"]]


def moved_grid(header_index, shift):
    header = f" aria-rowindex={header_index}" if header_index else ""
    rows = "".join(
        f"<div role=row aria-rowindex={index + shift} style='position:absolute;top:0;"
        f"transform:translateY({(index - 2) * 24}px)'><span role=gridcell>{name}</span> "
        f"<span role=gridcell>{qty}</span></div>" for index, name, qty in SORTED_ROWS)
    return (f"<div role=grid><div role=rowgroup><div role=row{header}>"
            "<span role=columnheader>Name</span> <span role=columnheader>Qty</span></div></div>"
            f"<div role=rowgroup style='position:relative;height:130px'>{rows}</div></div>")


def moved_table():
    # A row the filter hid, numbered as the last, stands first in the document.
    rows = "<tr aria-rowindex=7 style='display:none'><td>Zed</td><td>0</td></tr>" + "".join(
        f"<tr aria-rowindex={index} style='transform:translateY({(index - 2) * 24}px)'>"
        f"<td>{name}</td><td>{qty}</td></tr>" for index, name, qty in SORTED_ROWS)
    return f"<table><thead><tr aria-rowindex=1><th>Name</th><th>Qty</th></tr></thead><tbody>{rows}</tbody></table>"


@pytest.mark.parametrize("html", [moved_grid(1, 0), moved_grid(None, -1), moved_table()],
                         ids=["grid numbering its header", "grid numbering its body only",
                              "table with numbered rows"])
def test_extract_table_reads_numbered_rows_in_the_order_the_grid_shows(cdp, page, html):
    page(html)
    assert tool(cdp, "extract_table") == {"table": SHOWN_SORTED}


def test_extract_table_reads_a_control_as_what_it_shows(cdp, page):
    # Read by innerText, a select gave all its options (every row of a cart
    # read the same quantity) and a text field nothing.
    page("<table><tr><th>Item</th><th>Qty</th><th>Note</th><th>Gift</th></tr>"
         "<tr><td>Tee <b>Black</b></td><td><label for=q1 style='position:absolute;"
         "clip:rect(0,0,0,0)'>Quantity for Black</label><select id=q1><option>Remove</option>"
         "<option>1</option><option selected>2</option></select> each</td>"
         "<td><input id=note></td><td><label><input type=checkbox checked>wrap</label></td></tr>"
         "<tr><td>Cap</td><td><select id=none><option>1</option></select></td>"
         "<td><textarea>leave at\nthe door</textarea></td><td><select style='display:none'>"
         "<option>1</option><option selected>4</option></select><span>4 bows</span></td></tr>"
         "</table><script>none.selectedIndex = -1; note.value = 'gift wrap'</script>")
    assert tool(cdp, "extract_table") == {"table": [
        ["Item", "Qty", "Note", "Gift"],
        ["Tee Black", "Quantity for Black\n2 each", "gift wrap", "wrap"],
        ["Cap", "", "leave at\nthe door", "4 bows"]]}


def test_extract_tools_read_components_and_same_origin_frames_after_the_document(
        cdp, page, page_server):
    inner = page_server.add("<a href='/promo'>Promo</a><img src='/f.png' alt='framed'>"
                            "<table><tr><td>framed cell</td></tr></table>")
    page("<a href='/top'>Top</a><store-card></store-card>"
         f"<iframe src='{inner}'></iframe><iframe style='display:none' src='{inner}'></iframe>"
         "<script>customElements.define('store-card', class extends HTMLElement { constructor() {"
         " super(); this.attachShadow({mode: 'open'}).innerHTML = \"<a href='/map'>Directions</a>"
         "<img src='/s.png' alt='store'><table><tr><td>Mon</td><td>9-5</td></tr></table>\" } })"
         "</script>")
    tool(cdp, "wait_for_text", text="Promo", timeout_ms=3000)
    assert tool(cdp, "extract_links")["links"] == [
        {"text": "Top", "url": page_server.url("/top")},
        {"text": "Directions", "url": page_server.url("/map")},
        {"text": "Promo", "url": page_server.url("/promo")}]
    assert [(i["alt"], i["src"]) for i in tool(cdp, "extract_images")["images"]] == [
        ("store", page_server.url("/s.png")), ("framed", page_server.url("/f.png"))]
    assert tool(cdp, "extract_table") == {"table": [["Mon", "9-5"]]}


def test_extract_forms_lists_the_fields_of_same_origin_frames_after_the_document(cdp, page, page_server):
    component = ("<script>customElements.define('{tag}', class extends HTMLElement {{ constructor() {{"
                 " super(); this.attachShadow({{mode: 'open'}}).innerHTML = '<input name={name}>' }} }})"
                 "</script><{tag}></{tag}>")
    card = page_server.add("<input name=card>" + component.format(tag="card-code", name="cvc"))
    hidden = page_server.add("<input name=unseen>")
    page("<input name=q>" + component.format(tag="sign-in", name="user") +
         "<iframe srcdoc=\"<form><input name=email><select name=freq><option>weekly</option>"
         "<option>monthly</option></select><button>Subscribe</button></form>\"></iframe>"
         f"<iframe style='display:none' src='{hidden}'></iframe><iframe src='{card}'></iframe>")
    tool(cdp, "wait_for_condition", script=(
        "Array.from(document.querySelectorAll('iframe')).every(f => f.contentDocument &&"
        " f.contentDocument.readyState === 'complete') && !!document.querySelectorAll('iframe')[2]"
        ".contentDocument.querySelector('card-code').shadowRoot"))
    snap = snapshot(cdp)
    lettered = {e["id"]: (e["tag"], e["attrs"].get("name", ""))
                for e in snap["interactive"] + [e for f in snap["frames"] for e in f["interactive"]]}
    answer = tool(cdp, "extract_forms")
    forms = answer["forms"]
    assert [(f["tag"], f["name"]) for f in forms] == [
        ("input", "q"), ("input", "user"), ("input", "email"), ("select", "freq"), ("button", ""),
        ("input", "card"), ("input", "cvc")]
    assert answer["count"] == 7
    # Each field's id is the letter the snapshot gave it, the one fill_form takes.
    assert all(lettered[f["id"]] == (f["tag"], f["name"]) for f in forms)
    freq = forms[3]
    assert (freq["options"], freq["selected"]) == (["weekly", "monthly"], "weekly")
    tool(cdp, "fill_form", values={forms[2]["id"]: "ann@example.com", forms[6]["id"]: "123"})
    assert [f["value"] for f in tool(cdp, "extract_forms")["forms"] if f["tag"] == "input"] == [
        "", "", "ann@example.com", "", "123"]


def test_extract_images_gives_the_source_a_responsive_image_shows(cdp, page, page_server):
    page("<picture><source srcset='/green.png'><img src='/gray.png' alt='pic'></picture>"
         "<img srcset='/red.png 1x, /blue.png 2x' src='/gray.png' alt='set'>"
         "<img src='/plain.png' alt='plain'>")
    # The browser picks an image's source as it starts to load it.
    tool(cdp, "wait_for_condition", script="Array.from(document.images).every(i => i.complete)")
    assert [i["src"] for i in tool(cdp, "extract_images")["images"]] == [
        page_server.url("/green.png"), page_server.url("/red.png"), page_server.url("/plain.png")]


def test_svg_links_are_read_with_their_target_and_drawn_text(cdp, page, page_server):
    # A chart's links: href and the older xlink:href, relative to the base URL.
    page("<base href='/docs/'><svg width=400 height=60 xmlns:xlink='http://www.w3.org/1999/xlink'>"
         "<a href='report.html'><title>Opens the report</title>"
         "<text x=10 y=30><tspan>Annual</tspan> <tspan>report</tspan></text></a>"
         "<a xlink:href='../legacy.html'><text x=200 y=30>Legacy chart</text></a></svg>"
         "<a href='plain.html'>Plain link</a>")
    assert tool(cdp, "extract_links") == {"links": [
        {"text": "Annual report", "url": page_server.url("/docs/report.html")},
        {"text": "Legacy chart", "url": page_server.url("/legacy.html")},
        {"text": "Plain link", "url": page_server.url("/docs/plain.html")}]}
    # The snapshot gives each link the target its markup names.
    assert [e["href"] for e in snapshot(cdp)["interactive"]] == [
        "report.html", "../legacy.html", "plain.html"]
    info = tool(cdp, "get_element_info", ref={"kind": "css", "value": "svg a:nth-of-type(2)"})
    assert info["href"] == "../legacy.html"


def test_search_finds_the_text_a_reader_sees_and_not_the_pages_code(cdp, page):
    page("<style>.price { color: red }</style><p class=price>price: 3</p>"
         "<script>var price = 3; // price</script><noscript>price unknown</noscript><p>price: 4</p>")
    assert tool(cdp, "search", query="price") == {
        "count": 2, "matches": [{"snippet": "price: 3"}, {"snippet": "price: 4"}]}


def test_find_elements_looks_into_open_shadow_roots_after_the_document(cdp, page):
    page("<x-plan></x-plan><select id=top><option>A</option></select><script>"
         "customElements.define('x-plan', class extends HTMLElement { constructor() { super();"
         " this.attachShadow({mode: 'open'}).innerHTML = '<select id=plan><option>B</option></select>' } })"
         "</script>")
    found = tool(cdp, "find_elements", selector="select")
    assert (found["count"], [e["text"] for e in found["elements"]]) == (2, ["A", "B"])
    assert tool(cdp, "find_elements", selector="select", limit=1) == {
        "count": 1, "elements": found["elements"][:1], "truncated": True}
    assert tool(cdp, "find_elements", selector="select", limit=2) == found


def test_search_reads_the_page_as_its_text_shows_it(cdp, page):
    # Hidden text is left out; a phrase across inline markup, a price with a
    # no-break space, text in a component's shadow root and a match far into
    # a long paragraph are found, each with the match in its snippet.
    page("<p style='display:none'>code A-1</p><p style='visibility:hidden'>code A-2</p>"
         "<details><summary>More</summary>code A-3</details><div hidden>code A-4</div>"
         "<p>Total price: <strong>$42.00</strong> incl. tax</p><p>Fee:&nbsp;7&nbsp;€</p>"
         "<x-card></x-card><script>customElements.define('x-card', class extends HTMLElement {"
         " constructor() { super(); this.attachShadow({mode: 'open'}).innerHTML ="
         " '<p>Shadow code A-5</p>' } })</script>"
         "<p>" + "lorem ipsum " * 30 + "code A-6 here</p>")
    # The light tree first, then the shadow roots, as the page text reads.
    found = [m["snippet"] for m in tool(cdp, "search", query="code A-")["matches"]]
    assert len(found) == 2 and found[1] == "Shadow code A-5", found
    assert found[0].endswith("code A-6 here") and len(found[0]) <= 160, found
    assert tool(cdp, "search", query="price: $42.00")["matches"] == [
        {"snippet": "Total price: $42.00 incl. tax"}]
    assert tool(cdp, "search", query="Fee: 7 €")["matches"] == [{"snippet": "Fee:\u00a07\u00a0€"}]


def test_search_finds_text_as_its_style_draws_it_and_as_the_markup_holds_it(cdp, page):
    page("<p><span style='text-transform:uppercase'>Sold out</span> since May</p>"
         "<h2 style='text-transform:capitalize'>bassline two</h2>"
         "<button style='text-transform:lowercase'>ADD</button><p>Sold Outlet</p>")
    found = lambda q: [m["snippet"] for m in tool(cdp, "search", query=q)["matches"]]
    assert found("SOLD OUT") == ["SOLD OUT"]
    assert found("Sold out") == ["Sold out"]
    assert found("SOLD OUT since") == ["SOLD OUT since May"]
    assert found("Bassline Two") == ["Bassline Two"]
    assert found("add") == ["add"]
    # Case still counts: the page shows neither of these.
    assert found("sold out") == [] and found("BASSLINE TWO") == []


@pytest.mark.parametrize("panel,inner", [
    ("max-height:0;overflow:hidden;transition:max-height .2s", ""),  # an animated accordion
    ("height:0;overflow:hidden", ""),
    ("display:grid;grid-template-rows:0fr", "overflow:hidden"),  # a grid row of 0fr
])
def test_text_in_a_closed_panel_is_not_found_until_it_opens(cdp, page, panel, inner):
    # The page text keeps what the panel holds, though nothing of it is
    # drawn: a wait for it ended at once, before the question was opened.
    page(f"<button onclick=\"p.style.cssText='overflow:hidden'\">Shipping?</button>"
         f"<div id=p style='{panel}'><div style='{inner}'><p>Delivery takes 3 days</p></div></div>")
    assert "Delivery takes 3 days" in tool(cdp, "get_page_text")["text"]
    assert tool(cdp, "search", query="Delivery takes")["count"] == 0
    assert tool_error(cdp, "wait_for_text", text="Delivery takes", timeout_ms=300) == (
        "quillet[timeout]: wait_for_text('Delivery takes') timed out after 300ms")
    assert tool_error(cdp, "assert_text_contains", text="Delivery takes") == (
        "quillet[dom]: assert_text_contains: 'Delivery takes' is only in a closed panel (a container "
        "of no height that shows nothing of it)")
    tool(cdp, "click", ref={"kind": "text", "value": "Shipping?"})
    assert tool(cdp, "wait_for_text", text="Delivery takes", timeout_ms=3000) == {"found": True}
    assert tool(cdp, "search", query="Delivery takes")["count"] == 1
    assert tool(cdp, "assert_text_contains", text="Delivery takes") == {"contains": True}


# The box a toast library (and the sr-only classes of the style libraries)
# keeps for screen readers holds the last message after the toast left: a
# wait for "Order saved" answered found after a later save had failed.
ANNOUNCER = ("border:0;clip:rect(0 0 0 0);height:1px;margin:-1px;overflow:hidden;padding:0;"
             "position:absolute;width:1px")


@pytest.mark.parametrize("markup,shown", [
    (f"<div aria-live=polite style='{ANNOUNCER}'>Order saved</div>", False),
    # Named by a style sheet's class only: no live region, no known name.
    ("<style>.note{position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0,0,0,0)}"
     "</style><a href=#>Details <span class=note>Order saved</span></a>", False),
    ("<style>@media screen{.vh{position:absolute;width:1px;height:1px;overflow:hidden;"
     "clip-path:inset(50%);white-space:nowrap}}</style><p class=vh>Order saved</p>", False),
    ("<div style='position:absolute;left:-10000px;width:1px;height:1px;overflow:hidden'>"
     "Order saved</div>", False),
    ("<x-toasts></x-toasts><script>customElements.define('x-toasts', class extends HTMLElement {"
     f" constructor() {{ super(); this.attachShadow({{mode: 'open'}}).innerHTML = '<p>Toasts</p>"
     f"<div style=\"{ANNOUNCER}\">Order saved</div>' }} }})</script>", False),
    # Text that shows stays: small print, a line a box of real size cuts off
    # at its end, and text running out of a box of a pixel that does not cut.
    ("<p>Terms: <small style='font-size:5px'>Order saved</small></p>", True),
    ("<div style='width:120px;height:20px;overflow:hidden;white-space:nowrap'>"
     "Order saved and on its way to you today</div>", True),
    ("<div style='position:absolute;width:1px;height:1px;white-space:nowrap'>Order saved</div>",
     True),
], ids=["announcer", "sheet-class", "clip-path", "off-screen", "shadow", "small-print",
        "cut-panel", "overflows"])
def test_text_only_screen_readers_get_is_not_taken_as_shown(cdp, page, markup, shown):
    page("<h1>Order</h1><button>Save order</button>" + markup)
    text = tool(cdp, "get_page_text")["text"]
    assert ("Order saved" in text) is shown, text
    assert "Save order" in text
    assert tool(cdp, "search", query="Order saved")["count"] == (1 if shown else 0)
    if shown:
        assert tool(cdp, "wait_for_text", text="Order saved", timeout_ms=3000) == {"found": True}
        assert tool(cdp, "assert_text_contains", text="Order saved") == {"contains": True}
        return
    assert tool_error(cdp, "wait_for_text", text="Order saved", timeout_ms=300) == (
        "quillet[timeout]: wait_for_text('Order saved') timed out after 300ms")
    assert tool_error(cdp, "assert_text_contains", text="Order saved") == (
        "quillet[dom]: assert_text_contains: 'Order saved' not found")
    # The toast that shows is read once, not again from the box repeating it.
    js(cdp, "document.body.insertAdjacentHTML('afterbegin', '<div class=toast>Order saved</div>')")
    assert tool(cdp, "get_page_text")["text"].count("Order saved") == 1
    assert tool(cdp, "search", query="Order saved")["count"] == 1
    assert tool(cdp, "wait_for_text", text="Order saved", timeout_ms=3000) == {"found": True}


@pytest.mark.parametrize("dialog", [
    "<div role=dialog aria-modal=true>Delete this address? <button onclick='window.hit=\"dialog\"'>"
    "Delete</button></div>",
    "<dialog id=d>Delete this address? <button onclick='window.hit=\"dialog\"'>Delete</button>"
    "</dialog><script>d.showModal()</script>",
    # Shown over a mask of its own, with neither aria-modal nor the page
    # behind hidden from readers (Naive UI).
    "<div style='position:fixed'><div aria-hidden=true style='position:fixed;inset:0;"
    "background:rgba(0,0,0,.4)'></div><div style='position:fixed;inset:0;display:flex;"
    "align-items:center;justify-content:center'><div role=dialog style='background:#fff'>"
    "Delete this address? <button onclick='window.hit=\"dialog\"'>Delete</button></div></div></div>",
    # In a portal that only passes its children on, the page behind made
    # inert (React Aria).
    "<div style='display:contents'><div role=dialog>Delete this address? "
    "<button onclick='window.hit=\"dialog\"'>Delete</button></div></div>"
    "<script>document.querySelector('ul').inert = true</script>",
], ids=["drawn", "native", "over a mask", "in a display contents portal"])
def test_a_text_reference_takes_the_open_dialogs_element_over_the_page_behind_it(cdp, page, dialog):
    # The row's "Delete" behind the dialog came first: the click waited out
    # its time and failed with "close the dialog first".
    page("<ul><li>Home <button onclick='window.hit=\"row\"'>Delete</button></li></ul>" + dialog)
    assert tool(cdp, "click", ref={"kind": "text", "value": "Delete"})["ok"] is True
    assert js(cdp, "window.hit") == "dialog"


def test_focus_does_not_reach_behind_a_modal_dialog_the_page_draws(cdp, page):
    # The focus left the dialog's trap, answered ok, and the next Escape went
    # to the page behind the still open dialog.
    page("<input id=save><div role=dialog aria-modal=true><input id=inside></div>")
    assert tool_error(cdp, "focus", ref={"kind": "css", "value": "#save"}) == (
        "quillet[dom]: element '#save' is behind the page's open modal dialog (close the dialog "
        "first): nothing was focused")
    assert js(cdp, "document.activeElement.id") == ""
    assert tool(cdp, "focus", ref={"kind": "css", "value": "#inside"})["ok"] is True
    assert js(cdp, "document.activeElement.id") == "inside"


def test_the_focused_element_is_found_inside_components_and_frames(cdp, page, page_server):
    inner = page_server.add("<input id=promo>")
    page(f"<x-bar id=tb></x-bar><iframe id=fr src='{inner}'></iframe><script>"
         "customElements.define('x-bar', class extends HTMLElement { constructor() { super();"
         " this.attachShadow({mode: 'open'}).innerHTML = '<button id=bold>Bold</button>' } })"
         "</script>")
    tool(cdp, "wait_for_condition", script="!!document.getElementById('fr').contentDocument"
                                           ".getElementById('promo')")
    js(cdp, "document.getElementById('tb').shadowRoot.getElementById('bold').focus(), 1")
    assert tool(cdp, "get_focused_element")["focused"] == {"id": "bold", "tag": "BUTTON", "text": "Bold"}
    js(cdp, "document.getElementById('fr').contentDocument.getElementById('promo').focus(), 1")
    assert tool(cdp, "get_focused_element")["focused"] == {"id": "promo", "tag": "INPUT", "text": ""}


def test_a_search_snippet_does_not_split_an_emoji(cdp, page):
    # One letter first, so that the snippet's window starts and ends half-way
    # through an emoji.
    page("<p>x" + "\U0001F600" * 100 + "needle" + "\U0001F600" * 100 + "</p>")
    [match] = tool(cdp, "search", query="needle")["matches"]
    snippet = match["snippet"]
    assert "needle" in snippet and "\ufffd" not in snippet
    assert set(snippet.replace("needle", "")) == {"\U0001F600"}


def test_search_reads_same_origin_frames_after_the_document(cdp, page, page_server):
    inner = page_server.add("<p>Payment accepted 4242</p>")
    hidden = page_server.add("<p>Payment accepted in a hidden frame</p>")
    page(f"<p>Main text</p><iframe src='{inner}'></iframe>"
         f"<iframe style='display:none' src='{hidden}'></iframe><p>Payment accepted here</p>")
    tool(cdp, "wait_for_text", text="Payment accepted 4242", timeout_ms=3000)
    assert tool(cdp, "search", query="Payment accepted") == {
        "count": 2, "matches": [{"snippet": "Payment accepted here"},
                                {"snippet": "Payment accepted 4242"}]}
    assert tool(cdp, "search", query="Payment accepted", limit=1) == {
        "count": 1, "matches": [{"snippet": "Payment accepted here"}], "truncated": True}


@pytest.mark.parametrize(
    "expr,result",
    [
        ("count(//p)", 2),
        ("string(//h1)", "Hello reads"),
        ("count(//p) > 1", True),
        ("//p[@class='q']", ["it's", "plain"]),
        ("//a/@href", ["/b"]),
        ("//img/@alt | //h1/text()", ["Hello reads", "pic"]),
        ("//nothing", []),
    ],
)
def test_xpath_answers_values_and_node_texts(cdp, page, expr, result):
    page(READ_PAGE)
    assert tool(cdp, "evaluate_xpath", expr=expr) == {"result": result}


def test_xpath_expression_cannot_escape_into_the_page_script(cdp, page):
    page(READ_PAGE)
    # Quoting by hand let a backslash end the script's string literal, and the
    # rest of the line (closed so the script stays whole) ran in the page.
    reply = tool(cdp, "evaluate_xpath", expr="\\'+(window.__zqHijacked=1));return [];})()\n//")
    assert "error" in reply["result"]
    assert tool(cdp, "execute_js", script="window.__zqHijacked === undefined") == {"result": True}


@pytest.mark.parametrize(
    "script,result",
    [
        ("1 + 2", 3),
        ("({a: [1, 'x'], b: null})", {"a": [1, "x"], "b": None}),
        ("new Promise(r => setTimeout(() => r('later'), 10))", "later"),
        ("document.title", "Scripts"),
    ],
)
def test_execute_js_answers_the_value(cdp, page, script, result):
    page("<title>Scripts</title>")
    assert tool(cdp, "execute_js", script=script) == {"result": result}


def test_execute_js_reports_a_thrown_error_as_its_result(cdp, page):
    page("<title>Scripts</title>")
    result = tool(cdp, "execute_js", script="(() => { throw new Error('boom') })()")["result"]
    assert isinstance(result, dict) and isinstance(result.get("error"), str), result


def test_local_storage_round_trips(cdp, page):
    page("<title>Storage</title>")
    tool(cdp, "clear_storage")
    assert tool(cdp, "storage_set", key='k"1', value="v\n1") == {"key": 'k"1', "ok": True}
    tool(cdp, "storage_set", key="n", value="null")
    assert tool(cdp, "storage_get", key='k"1') == {"key": 'k"1', "value": "v\n1"}
    assert tool(cdp, "storage_get", key="n") == {"key": "n", "value": "null"}
    assert tool(cdp, "storage_get", key="missing") == {"key": "missing", "value": None}
    assert tool(cdp, "storage_get_all") == {"storage": {'k"1': "v\n1", "n": "null"}}
    assert js(cdp, "localStorage.getItem('k\"1')") == "v\n1"
    assert tool(cdp, "clear_storage") == {"cleared": True}
    assert tool(cdp, "storage_get_all") == {"storage": {}}


def test_injected_styles_apply(cdp, page):
    page("<h1>Styled</h1>")
    css = 'h1::after { content: "q\\A"; }\nh1 { color: rgb(1, 2, 3); }'
    assert tool(cdp, "inject_css", css=css) == {"css_len": len(css), "injected": True}
    assert js(cdp, "getComputedStyle(document.querySelector('h1')).color") == "rgb(1, 2, 3)"


def test_injected_styles_apply_under_a_policy_that_allows_no_inline_style(cdp, page_server):
    # The browser keeps an inline <style> such a page is given but applies
    # none of it: the answer said injected while nothing changed.
    url = page_server.route("/strict-style", lambda request: (
        200, {"Content-Type": "text/html",
              "Content-Security-Policy": "default-src 'self'; style-src 'self'"},
        "<h1 id=h>Cookie wall</h1>"))
    tool(cdp, "navigate", url=url)
    css = "#h { display: none !important }"
    assert tool(cdp, "inject_css", css=css) == {"css_len": len(css), "injected": True}
    assert js(cdp, "getComputedStyle(document.getElementById('h')).display") == "none"
    assert js(cdp, "document.querySelectorAll('style').length") == 0


# --- Waits that wake on page events -------------------------------------------------------


LATE_PAGE = (
    "<title>Late</title><div id=box></div><script>setTimeout(() => {"
    "document.getElementById('box').innerHTML = '<p id=late>arrived late</p>'; document.title = 'Later' }, 300)"
    "</script>"
)


@pytest.mark.parametrize(
    "name,params,reply",
    [
        ("wait_for_text", {"text": "arrived late"}, {"found": True}),
        ("wait_for_condition", {"script": "document.title === 'Later'"}, {"condition": True}),
        ("wait_for_element", {"selector": "#late"}, {"found": True}),
    ],
)
def test_waits_return_when_the_page_gets_there(cdp, page, name, params, reply):
    page(LATE_PAGE)
    begin = time.monotonic()
    assert tool(cdp, name, params, timeout_ms=5000) == reply
    assert time.monotonic() - begin < 2.5


@pytest.mark.parametrize(
    "name,params,message",
    [
        ("wait_for_text", {"text": "never there"}, "quillet[timeout]: wait_for_text('never there') timed out after 300ms"),
        ("wait_for_condition", {"script": "false"}, "quillet[timeout]: wait_for_condition timed out after 300ms"),
        ("wait_for_element", {"selector": "#nothing"}, "quillet[timeout]: wait_for_element timed out after 300ms"),
    ],
)
def test_waits_time_out_with_their_message(cdp, page, name, params, message):
    page("<title>Quiet</title><p>nothing happens</p>")
    begin = time.monotonic()
    assert tool_error(cdp, name, params, timeout_ms=300) == message
    assert time.monotonic() - begin >= 0.3


def test_a_condition_that_throws_is_not_met_until_it_holds(cdp, page):
    page("<script>setTimeout(() => { const i = document.createElement('input'); i.id = 'late';"
         " i.value = 'ready'; document.body.appendChild(i); }, 300)</script>")
    # Before the field comes the script throws: that is no answer of true.
    script = "document.querySelector('#late').value === 'ready'"
    assert tool(cdp, "wait_for_condition", script=script, timeout_ms=5000) == {"condition": True}
    assert js(cdp, "document.querySelector('#late').value") == "ready"
    message = tool_error(cdp, "wait_for_condition", script="document.querySelector('#none').value",
                         timeout_ms=200)
    assert message.startswith("quillet[timeout]: wait_for_condition timed out after 200ms "
                              "(last: the script threw: TypeError"), message
