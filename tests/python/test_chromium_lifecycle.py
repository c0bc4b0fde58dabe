"""The life of a browser behind the DevTools engine: a browser that dies reads
as dead at once in every kind of call, a launched browser dies with its host
however the host ends, and a bundled session leaves nothing behind in the
temporary directory, also under a long one; a launch that fails says why."""

import json
import os
import shutil
import signal
import stat
import tempfile
import threading
import time

import pytest

import chromium_support
import quillet
from conftest import chromium_executable, run_python, tool

LOST = "quillet[navigation]: browser connection lost (cdp reader closed)"


def processes_naming(text):
    """Pids of the live processes whose command line names `text`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                cmdline = f.read()
        except OSError:
            continue
        if text.encode() in cmdline:  # a zombie's command line is empty
            found.append(int(entry))
    return found


def eventually(check, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not check():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


@pytest.fixture
def private_tmpdir(monkeypatch):
    """A temporary directory of the test's own, set as TMPDIR; it must be left
    empty."""
    with tempfile.TemporaryDirectory(prefix="qlt-") as folder:
        monkeypatch.setenv("TMPDIR", folder)
        yield folder


@pytest.fixture
def attached(page_server):
    """A kernel on the "chromium" engine attached to a browser of the test's
    own (which the test may kill), showing a served page."""
    browser = chromium_support.Chromium(chromium_executable())
    b = quillet.Browser()
    try:
        b.init(json.dumps({"engine": "chromium", "cdp_url": browser.ws_url, "actionability_timeout_ms": 1000}))
        b.open(page_server.add("<title>Alive</title><p>Hello</p><button>Go</button>"))
        yield b, browser
    finally:
        b.shutdown()
        browser.close()


def kill_browser(browser):
    os.killpg(browser.process.pid, signal.SIGKILL)
    browser.process.wait(timeout=10)


# Every family of calls, as (name, call).
CALLS = [
    ("get_page_title", lambda b: tool(b, "get_page_title")),
    ("get_current_url", lambda b: tool(b, "get_current_url")),
    ("list_tabs", lambda b: tool(b, "list_tabs")),
    ("get_active_tab", lambda b: tool(b, "get_active_tab")),
    ("search", lambda b: tool(b, "search", query="Hello")),
    ("find_elements", lambda b: tool(b, "find_elements", selector="button")),
    ("extract_text", lambda b: tool(b, "extract_text")),
    ("execute_js", lambda b: tool(b, "execute_js", script="1 + 1")),
    ("click", lambda b: tool(b, "click", id="a")),
    ("navigate", lambda b: tool(b, "navigate", url="about:blank")),
    ("new_tab", lambda b: tool(b, "new_tab", url="about:blank")),
    ("wait_for_text", lambda b: tool(b, "wait_for_text", text="never", timeout_ms=60000)),
    ("wait_for_element", lambda b: tool(b, "wait_for_element", selector="#never", timeout_ms=60000)),
    ("wait_for_navigation", lambda b: tool(b, "wait_for_navigation", timeout_ms=60000)),
    ("snapshot()", lambda b: b.snapshot()),
    ("navigate()", lambda b: b.navigate("about:blank")),
    ("open()", lambda b: b.open("about:blank")),
    ("clear_state()", lambda b: b.clear_state()),
]


def test_an_idle_browser_that_dies_fails_every_call_within_a_second(attached):
    b, browser = attached
    before = json.loads(b.status())
    assert "error" not in before
    kill_browser(browser)
    for name, call in CALLS:
        start = time.monotonic()
        with pytest.raises(RuntimeError) as raised:
            call(b)
        assert str(raised.value) == LOST, name
        assert time.monotonic() - start < 1.0, name
    status = json.loads(b.status())
    assert status["error"] == {"kind": "navigation", "message": "browser connection lost (cdp reader closed)"}
    assert status["tabs"] == before["tabs"]
    # What never needed the browser still works.
    assert tool(b, "done", answer="stopped") == {"answer": "stopped", "done": True}
    assert "script" in tool(b, "export_replay")


def assert_killing_the_browser_ends(call, browser):
    """Runs `call` on a thread, kills `browser` while it runs and checks that
    the call then fails with the loss within a second."""
    outcome = {}

    def run():
        try:
            outcome["answer"] = call()
        except RuntimeError as e:
            outcome["error"] = str(e)
        outcome["ended"] = time.monotonic()

    caller = threading.Thread(target=run)
    caller.start()
    time.sleep(0.5)
    assert caller.is_alive(), f"the call ended before the browser died: {outcome}"
    killed = time.monotonic()
    kill_browser(browser)
    caller.join(timeout=10)
    assert not caller.is_alive()
    assert outcome.get("error") == LOST, outcome
    assert outcome["ended"] - killed < 1.0


@pytest.mark.parametrize("name", ["wait_for_text", "wait_for_element", "wait_for_condition", "execute_js"])
def test_a_browser_that_dies_mid_call_ends_the_call_within_a_second(attached, name):
    b, browser = attached
    calls = {
        "wait_for_text": lambda: tool(b, "wait_for_text", text="never", timeout_ms=60000),
        "wait_for_element": lambda: tool(b, "wait_for_element", selector="#never", timeout_ms=60000),
        "wait_for_condition": lambda: tool(b, "wait_for_condition", script="false", timeout_ms=60000),
        # A promise that never settles: the page is to answer, and never will.
        "execute_js": lambda: tool(b, "execute_js", script="new Promise(() => {})"),
    }
    assert_killing_the_browser_ends(calls[name], browser)


def test_a_browser_that_dies_while_a_click_waits_for_its_element_ends_the_click_within_a_second(
        page_server):
    # A button under an overlay never becomes actionable: the click keeps
    # probing until its (long) deadline unless the loss ends it.
    browser = chromium_support.Chromium(chromium_executable())
    b = quillet.Browser()
    try:
        b.init(json.dumps({"engine": "chromium", "cdp_url": browser.ws_url, "actionability_timeout_ms": 60000}))
        b.open(page_server.add(
            "<button id=go>Go</button>"
            "<div style='position:fixed;inset:0;background:#fff'>overlay</div>"))
        letter = next(e["id"] for e in json.loads(b.snapshot())["interactive"] if e["tag"] == "button")
        assert_killing_the_browser_ends(lambda: tool(b, "click", id=letter), browser)
    finally:
        b.shutdown()
        browser.close()


HOST = """
    import json, os, signal
    import quillet
    b = quillet.Browser()
    b.init(json.dumps({"engine": "bundled"}))
    b.open("about:blank")
    # In TMPDIR, or in /tmp when TMPDIR is too long for the browser's socket.
    mine = f"quillet-cft-{os.getpid()}-"
    profiles = [os.path.join(d, n) for d in {os.environ["TMPDIR"], "/tmp"} for n in os.listdir(d) if n.startswith(mine)]
    print(json.dumps(profiles), flush=True)
    if DEATH == "kill":
        os.kill(os.getpid(), signal.SIGKILL)
    os._exit(0)
"""


@pytest.mark.parametrize("death", ["kill", "_exit"])
def test_a_host_that_dies_without_shutdown_takes_its_browser_and_profile_along(death, private_tmpdir, monkeypatch):
    monkeypatch.setenv("CHROME_PATH", chromium_executable())
    result = run_python(HOST.replace("DEATH", repr(death)))
    expected = -signal.SIGKILL if death == "kill" else 0
    assert result.returncode == expected, result.stderr
    profiles = json.loads(result.stdout)
    assert len(profiles) == 1, result.stdout
    profile = profiles[0]
    assert eventually(lambda: not processes_naming(profile)), f"browser processes outlived the host: " \
        f"{processes_naming(profile)}"
    assert eventually(lambda: not os.path.exists(profile)), "the profile outlived the host"
    assert os.listdir(private_tmpdir) == []


def bundled_session(page_server):
    """A whole bundled session: launch, a served page, a wait, shutdown."""
    b = quillet.Browser()
    b.init(json.dumps({"engine": "bundled"}))
    try:
        first = page_server.add("<title>Mine</title><p>Hello</p>")
        assert json.loads(b.open(first))["title"] == "Mine"
        tool(b, "wait_for_text", text="Hello")
        # The page is told of the mouse it is driven with (a headless
        # browser finds none), and touch emulation still makes it a finger.
        devices = "['(pointer: fine)', '(hover: hover)', '(pointer: coarse)'].map(q => matchMedia(q).matches)"
        assert tool(b, "execute_js", script=devices)["result"] == [True, True, False]
        tool(b, "set_touch_emulation", enabled=True)
        assert tool(b, "execute_js", script=devices)["result"] == [False, False, True]
        tool(b, "set_touch_emulation", enabled=False)
        # The first tab is the launched browser's own blank page, which its
        # history does not keep: going back from the first page goes nowhere.
        second = page_server.add("<title>Next</title>")
        tool(b, "navigate", url=second)
        assert [e["url"] for e in tool(b, "get_history")["history"]] == [first, second]
        return [n for n in os.listdir("/tmp") if n.startswith(f"quillet-cft-{os.getpid()}-")]
    finally:
        b.shutdown()


def test_a_bundled_session_leaves_nothing_in_the_temporary_directory(private_tmpdir, page_server, monkeypatch):
    monkeypatch.setenv("CHROME_PATH", chromium_executable())
    in_tmp = bundled_session(page_server)
    assert os.listdir(private_tmpdir) == []
    assert not any(os.path.exists(os.path.join("/tmp", name)) for name in in_tmp)


def test_a_long_temporary_directory_still_launches_and_is_left_empty(private_tmpdir, page_server, monkeypatch):
    monkeypatch.setenv("CHROME_PATH", chromium_executable())
    # The browser's own socket below a 67-character TMPDIR would not fit a
    # socket path.
    long_dir = os.path.join(private_tmpdir, "x" * (66 - len(private_tmpdir)))
    os.mkdir(long_dir)
    assert len(long_dir) == 67
    monkeypatch.setenv("TMPDIR", long_dir)
    in_tmp = bundled_session(page_server)
    assert len(in_tmp) == 1, "the profile went to /tmp"
    assert not os.path.exists(os.path.join("/tmp", in_tmp[0])), "the profile outlived the session"
    assert os.listdir(long_dir) == []


def test_a_failing_launch_reports_the_tail_of_the_browsers_error_output(private_tmpdir, monkeypatch):
    # The real browser under a temporary directory too long for its socket:
    # it quits at once and says why.
    too_long = os.path.join(private_tmpdir, "y" * 80)
    os.mkdir(too_long)
    wrapper = os.path.join(private_tmpdir, "browser")
    with open(wrapper, "w") as f:
        f.write(f"#!/bin/sh\nTMPDIR='{too_long}' exec '{chromium_executable()}' \"$@\"\n")
    os.chmod(wrapper, stat.S_IRWXU)
    monkeypatch.setenv("CHROME_PATH", wrapper)
    b = quillet.Browser()
    start = time.monotonic()
    with pytest.raises(RuntimeError) as raised:
        b.init(json.dumps({"engine": "bundled"}))
    message = str(raised.value)
    assert message.startswith("quillet[navigation]: bundled chromium debug endpoint not ready (the browser "), message
    assert "; its last output:\n" in message, message
    assert "Socket path too long" in message, message
    assert len(message.split("; its last output:\n", 1)[1].encode()) <= 2048
    assert time.monotonic() - start < 10
    assert not b.is_initialized()
    # What the wrapper's own TMPDIR got is the wrapper's doing; the launch's
    # profile must be gone.
    os.remove(wrapper)
    shutil.rmtree(too_long)
    assert os.listdir(private_tmpdir) == []


def test_a_browser_launched_on_a_thread_that_ends_lives_on(private_tmpdir, page_server, monkeypatch):
    # The parent-death signal follows the thread that started the browser: a
    # browser started on this short-lived thread must not die with it.
    monkeypatch.setenv("CHROME_PATH", chromium_executable())
    b = quillet.Browser()
    starter = threading.Thread(target=lambda: b.init(json.dumps({"engine": "bundled"})))
    starter.start()
    starter.join()
    try:
        assert b.is_initialized()
        time.sleep(0.3)
        assert json.loads(b.open(page_server.add("<title>Still here</title>")))["title"] == "Still here"
    finally:
        b.shutdown()
    assert os.listdir(private_tmpdir) == []


def test_stopping_a_frame_stream_of_a_dead_browser_answers_the_loss(attached):
    b, browser = attached
    tab = json.loads(b.status())["active_tab"]
    b.start_frame_stream(tab, 10, 0, 0)
    kill_browser(browser)
    start = time.monotonic()
    with pytest.raises(RuntimeError) as raised:
        b.stop_frame_stream(tab)
    assert str(raised.value) == LOST
    assert time.monotonic() - start < 1.0
