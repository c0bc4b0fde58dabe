import inspect
import json
import threading
import time

import pytest

import quillet
from conftest import ABOUT, LOGIN

NOT_INITIALIZED = "quillet[not_initialized]: kernel not initialized"


# --- Arguments -------------------------------------------------------------------

ARGUMENT_ERRORS = [
    ("open", (), {}, TypeError, None),
    ("open", (1,), {}, TypeError, "url"),
    ("open", (), {"url": b"x"}, TypeError, "url"),
    ("open", ("a", "b"), {}, TypeError, None),
    ("open", (), {"uri": LOGIN}, TypeError, "url"),
    ("navigate", (None,), {}, TypeError, "url"),
    ("tool_call", ("navigate",), {}, TypeError, None),
    ("tool_call", ("navigate", {"url": LOGIN}), {}, TypeError, "params_json"),
    ("tool_call", (), {"name": 1, "params_json": "{}"}, TypeError, "name"),
    ("init", (5,), {}, TypeError, "config_json"),
    ("init", ("{}", "{}"), {}, TypeError, None),
    ("set_viewport", ("800", 600), {}, TypeError, None),
    ("set_viewport", (1.5, 600), {}, TypeError, None),
    ("set_viewport", (-1, 600), {}, OverflowError, None),
    ("set_viewport", (800, 2**32), {}, OverflowError, None),
    ("set_viewport", (800,), {}, TypeError, None),
    ("start_frame_stream", (1, -1, 0, 0), {}, OverflowError, None),
    ("start_frame_stream", (1, 10, 0), {}, TypeError, None),
    ("stop_frame_stream", (), {"tab": 2**40}, OverflowError, None),
    ("set_rendering_mode", (1,), {}, TypeError, "mode"),
    ("session_save", (), {}, TypeError, None),
    ("register_event_callback", (), {}, TypeError, None),
    ("status", (1,), {}, TypeError, None),
    ("shutdown", (), {"now": True}, TypeError, None),
]


@pytest.mark.parametrize("method,args,kwargs,error,mention", ARGUMENT_ERRORS)
def test_argument_errors_are_raised_before_anything_is_done(method, args, kwargs, error, mention):
    b = quillet.Browser()
    with pytest.raises(error) as raised:
        getattr(b, method)(*args, **kwargs)
    if mention:
        assert mention in str(raised.value)
    assert not b.is_initialized()


def test_constructor_takes_no_arguments():
    with pytest.raises(TypeError):
        quillet.Browser(1)
    with pytest.raises(TypeError):
        quillet.Browser(config="{}")


def test_unreadable_texts_are_refused_without_touching_the_kernel(browser):
    with pytest.raises(ValueError, match=r"^invalid config: "):
        browser.init("")
    with pytest.raises(ValueError, match=r"^invalid config: "):
        browser.init('{"engine": 1}')
    assert not browser.is_initialized()
    browser.init()
    with pytest.raises(RuntimeError, match=r"^invalid params: "):
        browser.tool_call("navigate", "")
    assert browser.audit() == "[]"


def test_integer_parameters_accept_index_objects(started):
    class Width:
        def __index__(self):
            return 320

    assert started.set_viewport(Width(), height=200) is None
    width, height, pixels = started.screenshot()
    assert (width, height, len(pixels)) == (320, 200, 320 * 200 * 4)


def test_keywords_and_positions_bind_alike(browser):
    assert browser.init(config_json=None) == '{"ok":true}'
    by_keyword = json.loads(browser.open(url=LOGIN))
    by_position = json.loads(browser.open(LOGIN))
    assert by_keyword["url"] == by_position["url"] == LOGIN
    assert json.loads(browser.tool_call(name="navigate", params_json=json.dumps({"url": ABOUT})))


# --- Before init ------------------------------------------------------------------


def test_before_init(browser):
    assert browser.is_initialized() is False
    assert browser.tool_count() == 0
    assert browser.tool_list() == "null"
    assert browser.audit() == "[]"
    assert browser.get_view() is None
    assert browser.status() == '{"initialized":false}'
    assert browser.clear_audit() is None
    assert browser.shutdown() is None
    info = json.loads(browser.get_info())
    assert info["initialized"] is False and info["version"] == "0.1.2"
    for call in (
        lambda: browser.open(LOGIN),
        lambda: browser.navigate(LOGIN),
        lambda: browser.tool_call("navigate", "{}"),
        browser.snapshot,
        browser.screenshot,
        lambda: browser.set_viewport(10, 10),
        lambda: browser.start_frame_stream(1, 10, 0, 0),
        browser.clear_state,
    ):
        with pytest.raises(RuntimeError) as raised:
            call()
        assert str(raised.value) == NOT_INITIALIZED


# --- The main road ----------------------------------------------------------------


def test_init_with_nothing_or_none_selects_the_in_memory_engine():
    for args in ((), (None,), ("{}",)):
        b = quillet.Browser()
        assert b.init(*args) == '{"ok":true}'
        assert b.is_initialized() is True
        assert json.loads(b.status())["engine"] == "mock"
        b.shutdown()
        assert b.is_initialized() is False


def test_failed_init_keeps_the_running_kernel(started):
    with pytest.raises(RuntimeError, match=r"^quillet\[invalid_argument\]: unknown engine 'nope'"):
        started.init('{"engine": "nope"}')
    assert json.loads(started.status())["tabs"] == 1


def test_main_road(started):
    assert started.tool_count() == len(json.loads(started.tool_list())) > 0

    snapshot = started.snapshot()
    assert list(json.loads(snapshot)) == [
        "title", "url", "viewport", "interactive", "frames", "timestamp_ms", "meta"]
    status = json.loads(started.status())
    assert list(status) == sorted(status)
    assert status["active_tab"] == 1
    info = json.loads(started.get_info())
    assert list(info) == [
        "version", "platform", "engine", "initialized", "tabs", "active_tab", "profiles", "tools"]

    navigated = json.loads(started.navigate(ABOUT))
    assert navigated["ok"] is True and navigated["url"] == ABOUT

    width, height, pixels = started.screenshot()
    assert isinstance(pixels, bytes) and len(pixels) == width * height * 4 > 0

    view = started.get_view()
    assert view.startswith('{"kind":"native","handle":') and view.endswith("}")
    assert isinstance(json.loads(view)["handle"], int)

    with pytest.raises(RuntimeError) as raised:
        started.tool_call("no_such_tool", "{}")
    assert str(raised.value) == "quillet[invalid_argument]: unknown tool 'no_such_tool'"

    actions = [entry["action"] for entry in json.loads(started.audit())]
    assert actions[-1] == "open"
    assert started.clear_audit() is None
    assert started.audit() == "[]"


def test_frame_stream_and_sessions(started, tmp_path):
    assert json.loads(started.start_frame_stream(1, 20, 0, 0)) == {"fps": 20, "started": True, "tab": 1}
    assert json.loads(started.stop_frame_stream(tab=1)) == {"stopped": True, "tab": 1}
    with pytest.raises(RuntimeError, match=r"^quillet\[tab_not_found\]"):
        started.stop_frame_stream(42)

    path = str(tmp_path / "session.json")
    assert json.loads(started.session_save(path)) == {"saved": path, "tabs": 1}
    assert json.loads(started.session_load(path)) == {"loaded": path, "tabs": 1}
    with pytest.raises(RuntimeError, match=r"^quillet\[io\]"):
        started.session_load(str(tmp_path / "missing.json"))
    assert json.loads(started.clear_state())["cleared"] is True


def test_rendering_mode(started):
    assert started.set_rendering_mode("hosted") is None
    assert json.loads(started.status())["rendering_mode"] == "hosted"
    for bad in ("Hosted", "", "headless "):
        with pytest.raises(RuntimeError) as raised:
            started.set_rendering_mode(bad)
        assert str(raised.value) == f"unknown rendering mode '{bad}' (expected hosted|headless)"
    assert json.loads(started.status())["rendering_mode"] == "hosted"


def test_objects_are_independent():
    first, second = quillet.Browser(), quillet.Browser()
    first.init()
    assert not second.is_initialized()
    first.open(LOGIN)
    second.init()
    assert json.loads(second.status())["tabs"] == 0
    first.shutdown()
    second.shutdown()


# --- Module ---------------------------------------------------------------------------


def test_version_and_package_exports():
    assert quillet.version() == "0.1.2"
    assert issubclass(quillet.Quillet, quillet.Browser)
    assert set(quillet.__all__) == {"Browser", "Quillet", "version"}


SIGNATURES = {
    "init": "(self, /, config_json=None)",
    "is_initialized": "(self, /)",
    "open": "(self, /, url)",
    "navigate": "(self, /, url)",
    "tool_call": "(self, /, name, params_json)",
    "set_viewport": "(self, /, width, height)",
    "start_frame_stream": "(self, /, tab, fps, max_width, max_height)",
    "stop_frame_stream": "(self, /, tab)",
    "set_rendering_mode": "(self, /, mode)",
    "register_event_callback": "(self, /, cb)",
    "register_frame_callback": "(self, /, cb)",
    "session_save": "(self, /, path)",
    "session_load": "(self, /, path)",
    "shutdown": "(self, /)",
}

SECOND_LINE = "回调在独立派发线程上执行（锁外），可安全重入浏览器。"
DOCS = {
    "init": "初始化内核。`config_json` 为 `Config` 的 JSON 字符串（None 用默认，mock 引擎）。",
    "screenshot": "返回 `(width, height, rgba_bytes)`。",
    "get_view": '当前标签页的宿主视图句柄（`{"kind": "native"|"osr", "handle": u64}`）。',
    "register_event_callback": "注册页面事件回调 `callable(tab: int, event_json: str)`。\n" + SECOND_LINE,
    "register_frame_callback": "注册离屏帧回调 `callable(tab: int, frame_json: str)`。\n" + SECOND_LINE,
}


def test_text_signatures_and_docs():
    for name, signature in SIGNATURES.items():
        assert str(inspect.signature(getattr(quillet.Browser, name))) == signature, name
    assert quillet.Browser.__text_signature__ == "()"
    assert quillet.version.__text_signature__ == "()"
    assert quillet.version.__doc__ == "内核版本号。"
    for name in ("open", "status", "snapshot", "tool_call"):
        assert not getattr(quillet.Browser, name).__doc__, name
    for name, doc in DOCS.items():
        assert getattr(quillet.Browser, name).__doc__ == doc, name


def test_replay_class_accepts_parameters_as_python_values():
    b = quillet.Quillet()
    b.init()
    b.open(LOGIN)
    assert json.loads(b.tool_call("navigate", {"url": ABOUT}))["url"] == ABOUT
    assert json.loads(b.tool_call("navigate", json.dumps({"url": LOGIN})))["url"] == LOGIN
    b.shutdown()


# --- Threads and the interpreter lock ----------------------------------------------------


def test_interpreter_lock_is_released_during_a_long_call(started):
    ticks = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.005)

    ticker = threading.Thread(target=tick)
    ticker.start()
    begin = time.monotonic()
    with pytest.raises(RuntimeError, match=r"^quillet\[timeout\]"):
        started.tool_call("wait_for_text", json.dumps({"text": "never there", "timeout_ms": 600}))
    end = time.monotonic()
    stop.set()
    ticker.join()
    inside = [t for t in ticks if begin + 0.1 < t < end - 0.1]
    assert end - begin >= 0.5
    assert len(inside) > 10


def test_two_threads_navigating_one_object(started):
    answers = {}

    def navigate(url):
        answers[url] = [json.loads(started.navigate(url)) for _ in range(20)]

    threads = [threading.Thread(target=navigate, args=(url,)) for url in (LOGIN, ABOUT)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=30)
    assert all(not thread.is_alive() for thread in threads)
    # Both threads drive the same current tab and the object has no lock of
    # its own, so an answer may report the page the other thread just loaded;
    # every call must still succeed with one of the two pages.
    assert set(answers) == {LOGIN, ABOUT}
    for results in answers.values():
        assert len(results) == 20
        assert all(result["ok"] is True and result["url"] in (LOGIN, ABOUT) for result in results)


def test_object_destroyed_during_a_call_keeps_its_runtime_alive():
    b = quillet.Browser()
    b.init()
    b.open(LOGIN)
    errors = []

    def wait():
        try:
            b.tool_call("wait_for_text", '{"text": "never", "timeout_ms": 300}')
        except RuntimeError as error:
            errors.append(str(error))

    thread = threading.Thread(target=wait)
    thread.start()
    time.sleep(0.05)
    del b
    thread.join(timeout=10)
    assert errors and errors[0].startswith("quillet[timeout]")


def test_ctrl_c_ends_a_wait_at_once_and_the_browser_goes_on():
    # In a process of its own: the signal goes to the whole process.
    from conftest import run_python
    result = run_python(
        """
        import json, os, signal, threading, time, quillet
        b = quillet.Browser()
        b.init()
        b.open("https://example.com/login")
        wait = json.dumps({"text": "never shown", "timeout_ms": 30000})
        threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
        begin = time.monotonic()
        try:
            b.tool_call("wait_for_text", wait)
            print("not interrupted")
        except KeyboardInterrupt:
            print("KeyboardInterrupt", time.monotonic() - begin < 3)
        print(json.loads(b.tool_call("get_page_title", "{}"))["title"])
        # A handler of the host's own runs in its place; the call answers that
        # it was cut short.
        heard = []
        signal.signal(signal.SIGINT, lambda number, frame: heard.append(number))
        threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
        try:
            b.tool_call("wait_for_text", wait)
        except RuntimeError as error:
            print(error, heard == [signal.SIGINT])
        b.shutdown()
        """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [
        "KeyboardInterrupt True", "Login", "quillet[timeout]: interrupted by the host True"]
