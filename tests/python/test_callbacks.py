import json
import sys
import threading
import time

import pytest

import quillet
from conftest import ABOUT, LOGIN, run_python


class Recorder:
    """A callable that records (tab, parsed text, thread) and lets a test wait."""

    def __init__(self):
        self.items = []
        self.threads = set()
        self.cv = threading.Condition()

    def __call__(self, tab, text):
        with self.cv:
            self.items.append((tab, json.loads(text)))
            self.threads.add(threading.get_ident())
            self.cv.notify_all()

    def wait_for(self, predicate, timeout=5.0):
        with self.cv:
            return self.cv.wait_for(lambda: predicate(self.items), timeout)

    def types(self):
        with self.cv:
            return [event["type"] for _, event in self.items]


def test_events_arrive_in_order_on_one_dispatch_thread(browser):
    recorder = Recorder()
    assert browser.register_event_callback(recorder) is None
    browser.init()
    browser.open(LOGIN)
    browser.navigate(ABOUT)
    assert recorder.wait_for(lambda items: len(items) >= 4)
    assert recorder.items[:4] == [
        (1, {"type": "navigation_started", "url": ABOUT}),
        (1, {"type": "navigation_completed", "status": 200, "url": ABOUT}),
        (1, {"type": "loaded", "url": ABOUT}),
        (1, {"type": "title_changed", "title": "Example Page"}),
    ]
    assert len(recorder.threads) == 1
    assert threading.get_ident() not in recorder.threads


def test_a_host_driving_only_through_tools_gets_the_events_of_the_tabs_they_reach(browser):
    recorder = Recorder()
    browser.register_event_callback(recorder)
    browser.init()
    # As with `open`, the events of a tab's own opening come before it has
    # the callback; those of the calls after it reach it.
    browser.tool_call("navigate", json.dumps({"url": LOGIN}))
    browser.tool_call("navigate", json.dumps({"url": ABOUT}))
    assert recorder.wait_for(lambda items: (1, {"type": "loaded", "url": ABOUT}) in items)
    # A tab a tool opened, and one a call names.
    second = json.loads(browser.tool_call("new_tab", json.dumps({"url": LOGIN})))["tab"]
    browser.tool_call("switch_tab", json.dumps({"tab": 1}))
    browser.tool_call("navigate", json.dumps({"url": ABOUT, "tab": second}))
    assert recorder.wait_for(lambda items: (second, {"type": "loaded", "url": ABOUT}) in items)


def test_frames_reach_the_frame_callable(started):
    recorder = Recorder()
    started.register_frame_callback(cb=recorder)
    started.start_frame_stream(1, 30, 0, 0)
    assert recorder.wait_for(lambda items: len(items) >= 2)
    started.stop_frame_stream(1)
    tab, frame = recorder.items[0]
    assert tab == 1
    assert list(frame) == ["base64", "height", "seq", "width"]
    assert frame["width"] > 0 and frame["height"] > 0
    assert len(frame["base64"]) == 4 * ((frame["width"] * frame["height"] * 4 + 2) // 3)
    seqs = [f["seq"] for _, f in recorder.items]
    assert seqs == sorted(seqs)


def test_a_slow_frame_callable_is_left_only_the_newest_frames(started):
    # Frames are megabytes each: a callable slower than the stream is not
    # made to hold hundreds of them, each older than the last.
    release, holding = threading.Event(), threading.Event()
    seqs, sizes = [], []

    def slow(tab, text):
        # The sequence number is near the end: parsing megabytes for it would
        # make the callable slower than the delivery this test waits for.
        at = text.rindex('"seq":') + len('"seq":')
        seqs.append(int(text[at:text.index(",", at)]))
        sizes.append(len(text))
        if len(seqs) == 1:
            holding.set()
            release.wait(10)

    # Frames of 10 MB: the queue holds six of them, and a busy machine still
    # makes more than that while the callable holds the first.
    started.set_viewport(1600, 1200)
    started.register_frame_callback(slow)
    started.start_frame_stream(1, 30, 1600, 1200)
    assert holding.wait(5)
    time.sleep(2)  # some 60 frames offered while the callable holds the first
    started.stop_frame_stream(1)
    release.set()
    # The queued frames come, then no more.
    deadline = time.monotonic() + 10
    while len(seqs) < 2 and time.monotonic() < deadline:
        time.sleep(0.05)
    count = -1
    while count != len(seqs) and time.monotonic() < deadline:
        count = len(seqs)
        time.sleep(0.5)
    queued = seqs[1:]
    assert 1 <= len(queued) <= (64 << 20) // sizes[0] + 1, (len(queued), sizes[0])
    # The newest ones, one after another.
    assert queued == list(range(queued[0], queued[0] + len(queued)))
    assert queued[0] > seqs[0] + 1


def test_full_queue_drops_items_without_holding_up_the_engine(browser):
    release = threading.Event()
    holding = threading.Event()
    delivered = []

    def slow(tab, text):
        if not delivered:
            delivered.append(text)
            holding.set()
            release.wait(10)
            return
        delivered.append(text)

    browser.register_event_callback(slow)
    browser.init()
    browser.open(LOGIN)  # a new tab's opening events reach no callback
    # Flood only once the dispatch thread has taken the first event into the
    # callable, so that exactly one item is outside the queue.
    browser.navigate(ABOUT)
    assert holding.wait(5)
    begin = time.monotonic()
    for i in range(200):  # four events each: far more than the queue holds
        browser.navigate(f"{ABOUT}?n={i}")
    assert time.monotonic() - begin < 5
    release.set()
    deadline = time.monotonic() + 5
    while len(delivered) < 257 and time.monotonic() < deadline:
        time.sleep(0.01)
    time.sleep(0.2)
    assert len(delivered) == 1 + 256  # the one in the callable, then a full queue

    # Caught up: new events are delivered again.
    browser.navigate(LOGIN + "?again")
    deadline = time.monotonic() + 5
    while not any("?again" in text for text in delivered) and time.monotonic() < deadline:
        time.sleep(0.01)
    assert any("?again" in text for text in delivered)


@pytest.mark.parametrize("method", ["register_event_callback", "register_frame_callback"])
@pytest.mark.parametrize("not_callable", [42, None, "print"])
def test_registering_what_cannot_be_called_raises_type_error(browser, method, not_callable):
    with pytest.raises(TypeError, match=rf"{method}\(\) argument 'cb' must be callable"):
        getattr(browser, method)(not_callable)


def test_exceptions_of_a_callable_reach_the_unraisable_hook(browser, monkeypatch):
    calls = []
    reported = []

    def boom(tab, text):
        calls.append(text)
        raise ValueError("callable failed")

    monkeypatch.setattr(sys, "unraisablehook", reported.append)
    browser.register_event_callback(boom)
    browser.init()
    browser.open(LOGIN)
    browser.navigate(ABOUT)
    browser.navigate(LOGIN)
    deadline = time.monotonic() + 5
    while (len(calls) < 8 or len(reported) < len(calls)) and time.monotonic() < deadline:
        time.sleep(0.01)
    assert len(calls) >= 8  # the events kept flowing after the first exception
    assert len(reported) == len(calls)
    assert all(r.exc_type is ValueError and str(r.exc_value) == "callable failed" for r in reported)
    assert reported[0].object is boom
    browser.register_event_callback(lambda tab, text: None)  # later inits take no raising callable


def test_callable_may_call_back_into_the_same_browser(browser):
    recorder = Recorder()
    answers = []

    def reenter(tab, text):
        recorder(tab, text)
        if not answers:
            answers.append(json.loads(browser.navigate(LOGIN + "?from-callback")))

    browser.register_event_callback(reenter)
    browser.init()
    browser.open(LOGIN)
    browser.navigate(ABOUT)
    assert recorder.wait_for(
        lambda items: any(e.get("url") == LOGIN + "?from-callback" and e["type"] == "loaded"
                          for _, e in items))
    assert answers[0]["ok"] is True
    assert len(recorder.threads) == 1


def test_registering_again_moves_tabs_to_the_new_callable(browser):
    first, second = Recorder(), Recorder()
    browser.register_event_callback(first)
    browser.init()
    browser.open(LOGIN)
    browser.navigate(ABOUT)
    assert first.wait_for(lambda items: len(items) >= 4)
    browser.register_event_callback(second)
    seen_by_first = len(first.items)
    browser.navigate(LOGIN)  # the current-tab rule hands the tab the new callable
    assert second.wait_for(lambda items: len(items) >= 4)
    assert second.types()[:3] == ["navigation_started", "navigation_completed", "loaded"]
    time.sleep(0.1)
    assert len(first.items) == seen_by_first


def test_a_registration_serves_only_its_own_object():
    # One session's events never reach a callable another session registered,
    # also once that one is shut down; each keeps its own across a new init.
    result = run_python(
        """
        import json, threading, quillet
        first, second = [], []
        got = threading.Event()
        def on_first(tab, text):
            first.append(json.loads(text)["type"])
        def on_second(tab, text):
            second.append(json.loads(text)["type"])
            got.set()
        a = quillet.Browser()
        a.register_event_callback(on_first)
        a.init()
        a.shutdown()
        b = quillet.Browser()              # registers nothing itself
        b.init()
        b.open("https://example.com/login")
        b.navigate("https://example.com/about")
        c = quillet.Browser()
        c.register_event_callback(on_second)
        c.init()
        c.open("https://example.com/login")
        c.navigate("https://example.com/about")
        assert got.wait(5), "no event reached the second callable"
        got.wait(0.2)
        assert first == [], first          # neither b's events nor c's
        a.init()                           # a keeps its own registration
        a.open("https://example.com/login")
        a.navigate("https://example.com/about")
        deadline = threading.Event()
        for _ in range(100):
            if first:
                break
            deadline.wait(0.05)
        print(first[0], second[0])
        """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "navigation_started navigation_started"


def test_an_object_whose_method_is_the_callable_is_freed_with_its_browser():
    # The host object holds the Browser and the Browser its method: a cycle
    # the garbage collector frees, shutting the kernel down with it.
    result = run_python(
        """
        import gc, weakref, quillet
        class Agent:
            def __init__(self):
                self.browser = quillet.Browser()
                self.browser.register_event_callback(self.on_event)
                self.browser.register_frame_callback(self.on_event)
                self.browser.init()
                self.browser.open("https://example.com/login")
            def on_event(self, tab, text):
                pass
        for _ in range(3):
            agent = Agent()
            alive = weakref.ref(agent)
            del agent
            gc.collect()
            assert alive() is None, "the agent was not freed"
        print("freed")
        """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "freed"


EXIT_SCRIPT = """
import threading, time, quillet
b = quillet.Browser()
entered = threading.Event()
def slow(tab, text):
    entered.set()
    time.sleep(0.3)
b.register_event_callback(slow)
b.register_frame_callback(lambda tab, text: time.sleep(0.05))
b.init()
b.open("https://example.com/login")
b.start_frame_stream(1, 60, 0, 0)
for i in range(100):
    b.navigate("https://example.com/about?n=%d" % i)
entered.wait(5)
{ending}
"""


@pytest.mark.parametrize("ending", [
    "",                    # callables busy and items queued while the interpreter exits
    "b.shutdown()",        # kernel gone, registrations kept
    "del b",               # object destroyed with its runtime
    "raise SystemExit(3)",
])
def test_interpreter_exits_cleanly_with_dispatch_threads_alive(ending):
    result = run_python(EXIT_SCRIPT.format(ending=ending), timeout=30)
    expected = 3 if "SystemExit(3)" in ending else 0
    assert result.returncode == expected, result.stderr
    assert "Fatal" not in result.stderr and "terminate" not in result.stderr


STRESS_SCRIPT = """
import quillet
browsers = []
for k in range(8):
    b = quillet.Browser()
    b.register_event_callback(lambda tab, text: sum(range(200)))
    b.register_frame_callback(lambda tab, text: len(text))
    b.init()
    b.open("https://example.com/login")
    b.start_frame_stream(1, 200, 0, 0)
    for i in range(100):
        b.navigate("https://example.com/about?n=%d" % i)
    browsers.append(b)
"""


def test_exit_while_dispatch_threads_are_busy_never_crashes():
    # Dispatch threads keep asking for the interpreter lock as the process
    # ends; entering a finalized interpreter crashes some of the runs.
    import os
    import subprocess
    from conftest import python_dir

    env = dict(os.environ, PYTHONPATH=python_dir())
    runs = [subprocess.Popen(["/usr/bin/python3", "-c", STRESS_SCRIPT], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            for _ in range(8)]
    codes = [(run.wait(timeout=60), run.stderr.read()) for run in runs]
    for run in runs:
        run.stderr.close()
    assert [code for code, _ in codes] == [0] * len(runs), codes
