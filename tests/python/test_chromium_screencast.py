"""Frame streams of the DevTools engine "chromium" on a real headless Chromium:
frames through the Python callback and through the C interface (ctypes), their
size bounds, sequence numbers and content, the end of a stream at stop, at the
closing of its tab and at shutdown, and a stream that keeps flowing while the
engine's event pump runs."""

import base64
import json
import os
import threading
import time
import urllib.request

from conftest import python_dir, run_python, tool, tool_error

# A green page with a box that moves and changes colour on every animation frame.
ANIMATED = """<!doctype html><title>anim</title>
<style>html,body{margin:0;height:100%;background:rgb(0,128,0)}
#box{position:absolute;top:40px;left:0;width:80px;height:80px;background:red}</style>
<div id=box></div>
<script>
let t = 0;
(function step() {
  t++;
  box.style.left = (t * 3 % 400) + 'px';
  box.style.background = 'hsl(' + (t * 7 % 360) + ',90%,50%)';
  requestAnimationFrame(step);
})();
</script>"""


class Frames:
    """A frame callable that keeps (tab, parsed frame) and lets a test wait."""

    def __init__(self):
        self.items = []
        self.cv = threading.Condition()

    def __call__(self, tab, text):
        frame = json.loads(text)
        with self.cv:
            self.items.append((tab, frame))
            self.cv.notify_all()

    def count(self):
        with self.cv:
            return len(self.items)

    def wait_for(self, count, timeout=10.0):
        with self.cv:
            return self.cv.wait_for(lambda: len(self.items) >= count, timeout)

    def settled(self, quiet=0.5, limit=10.0):
        """The count once no frame came for `quiet` seconds: frames produced
        before a stop may still sit in the callback's dispatch queue."""
        deadline = time.monotonic() + limit
        with self.cv:
            while time.monotonic() < deadline:
                seen = len(self.items)
                self.cv.wait(quiet)
                if len(self.items) == seen:
                    return seen
        raise AssertionError("frames kept coming")

    def frames(self):
        with self.cv:
            return [frame for _, frame in self.items]


def threads():
    return set(os.listdir("/proc/self/task"))


def steady_threads(quiet=0.3, limit=3.0):
    """The process's threads once they held still for `quiet` seconds (a
    replaced callback's dispatch thread ends on its own time)."""
    deadline = time.monotonic() + limit
    now = threads()
    while time.monotonic() < deadline:
        time.sleep(quiet)
        later = threads()
        if later == now:
            break
        now = later
    return now


def back_to(before, limit=3.0):
    """Whether every thread started since `before` has ended (a stream's worker
    is a thread of its own; one left running never ends). A thread of before
    that ends meanwhile (an earlier test's browser let go) does not count."""
    deadline = time.monotonic() + limit
    while threads() - before and time.monotonic() < deadline:
        time.sleep(0.05)
    return not threads() - before


def active_tab(cdp):
    return tool(cdp, "get_active_tab")["tab"]


def start(cdp, tab, fps, max_width, max_height):
    return json.loads(cdp.start_frame_stream(tab, fps, max_width, max_height))


def stop(cdp, tab):
    return json.loads(cdp.stop_frame_stream(tab))


def pixel(frame, x, y):
    rgba = base64.b64decode(frame["base64"])
    at = 4 * (y * frame["width"] + x)
    return tuple(rgba[at:at + 4])


def assert_well_formed(frames, max_width, max_height):
    assert frames
    for frame in frames:
        assert list(frame) == ["base64", "height", "seq", "width"]
        assert 0 < frame["width"] <= max_width and 0 < frame["height"] <= max_height, frame["width"]
        assert len(base64.b64decode(frame["base64"])) == 4 * frame["width"] * frame["height"]
    seqs = [frame["seq"] for frame in frames]
    assert all(a < b for a, b in zip(seqs, seqs[1:])), seqs


def near(colour, expected, tolerance=3):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def test_frames_reach_the_python_callback_bounded_rising_and_changing(cdp, page):
    page(ANIMATED)
    tab = active_tab(cdp)
    frames = Frames()
    cdp.register_frame_callback(frames)
    before = steady_threads()
    try:
        assert start(cdp, tab, 30, 320, 240) == {"fps": 30, "started": True, "tab": tab}
        assert frames.wait_for(8), f"only {frames.count()} frames"
    finally:
        assert stop(cdp, tab) == {"stopped": True, "tab": tab}
    settled = frames.settled()
    time.sleep(1.0)
    assert frames.count() == settled, "frames arrived after stop_frame_stream"
    assert back_to(before), "the stream's worker outlived its stop"

    assert {t for t, _ in frames.items} == {tab}
    got = frames.frames()
    assert_well_formed(got, 320, 240)
    assert len({frame["base64"] for frame in got}) > len(got) // 2, "the animation does not show"
    # Pixels in RGBA order, rows top down: the page's green in the top-left corner.
    assert near(pixel(got[0], 0, 0), (0, 128, 0, 255)), pixel(got[0], 0, 0)


def test_frame_size_follows_the_limits_and_the_page(cdp, page):
    page(ANIMATED)
    tab = active_tab(cdp)
    inner = tool(cdp, "execute_js", script="[innerWidth, innerHeight]")["result"]
    frames = Frames()
    cdp.register_frame_callback(frames)
    # (max_width, max_height) -> the largest size a frame may have; 0 asks for no limit.
    cases = [(200, 0, 200, inner[1]), (0, 150, inner[0], 150), (0, 0, inner[0], inner[1])]
    for max_width, max_height, width_bound, height_bound in cases:
        before = frames.settled()
        try:
            start(cdp, tab, 30, max_width, max_height)
            assert frames.wait_for(before + 3), (max_width, max_height)
        finally:
            stop(cdp, tab)
        frames.settled()
        got = frames.frames()[before:]
        assert_well_formed(got, width_bound, height_bound)
        last = got[-1]
        # The page is scaled down whole, never cut: one side reaches its bound.
        assert last["width"] == width_bound or last["height"] == height_bound, (last["width"], last["height"])
        if max_width == 0 and max_height == 0:
            assert (last["width"], last["height"]) == tuple(inner)


def test_stream_keeps_flowing_while_the_event_pump_runs(cdp, page):
    # The pump takes every protocol event there is; frames it took used to be
    # dropped unacknowledged, and the browser then sent no more.
    page(ANIMATED)
    tab = active_tab(cdp)
    frames = Frames()
    cdp.register_frame_callback(frames)
    try:
        start(cdp, tab, 20, 200, 150)
        assert frames.wait_for(3)
        begin = time.monotonic()
        mark = None
        while time.monotonic() - begin < 3.0:
            tool(cdp, "pending_dialog")
            tool(cdp, "wait_for_load_state", state="networkidle", timeout_ms=2000)
            if mark is None and time.monotonic() - begin >= 1.5:
                mark = frames.count()
        late = frames.count() - mark
    finally:
        stop(cdp, tab)
    # 20 fps for the last 1.5 s would be 30 frames; a stalled stream gives none.
    assert late >= 8, f"{late} frames in the last 1.5 s of pumping"
    frames.settled()
    assert_well_formed(frames.frames(), 200, 150)


def test_starting_again_replaces_the_stream_and_one_stop_ends_it(cdp, page):
    page(ANIMATED)
    tab = active_tab(cdp)
    frames = Frames()
    cdp.register_frame_callback(frames)
    before = steady_threads()
    try:
        start(cdp, tab, 30, 160, 120)
        assert frames.wait_for(3)
        start(cdp, tab, 30, 160, 120)
        count = frames.count()
        assert frames.wait_for(count + 3), "the second start streams nothing"
    finally:
        stop(cdp, tab)
    settled = frames.settled()
    time.sleep(1.0)
    assert frames.count() == settled, "a replaced stream kept running"
    assert back_to(before), "a replaced stream's worker still runs"
    assert_well_formed(frames.frames(), 160, 120)  # seq keeps rising across the restart


def test_stop_without_a_stream_succeeds_and_missing_tabs_are_refused(cdp, page):
    page("<title>still</title>")
    tab = active_tab(cdp)
    assert stop(cdp, tab) == {"stopped": True, "tab": tab}
    for call in (lambda: cdp.start_frame_stream(999, 10, 0, 0), lambda: cdp.stop_frame_stream(999)):
        try:
            call()
        except RuntimeError as error:
            assert str(error) == "quillet[tab_not_found]: tab TabId(999) not found"
        else:
            raise AssertionError("a missing tab was accepted")


def test_closing_a_streaming_tab_ends_its_frames(cdp, page, page_server):
    page("<title>base</title>")
    url = page_server.add(ANIMATED)
    frames = Frames()
    cdp.register_frame_callback(frames)
    tab = json.loads(cdp.open(url))["tab"]  # active, with the frame callback
    frames.settled()
    before = steady_threads()
    start(cdp, tab, 30, 160, 120)
    assert frames.wait_for(3)
    assert tool(cdp, "close_tab", tab=tab) == {"closed": tab}
    settled = frames.settled()
    time.sleep(1.0)
    assert frames.count() == settled, "frames of a closed tab arrived"
    assert back_to(before), "the closed tab's stream worker still runs"
    remaining = [entry["id"] for entry in tool(cdp, "list_tabs")["tabs"]]
    assert tab not in remaining
    assert "tab_not_found" in tool_error(cdp, "execute_js", script="1", tab=tab)
    # The engine goes on as before.
    assert tool(cdp, "execute_js", script="1+1", tab=remaining[0])["result"] == 2


# --- Separate processes: the C interface, and shutdown with a stream running -----------

SUPPORT = os.path.dirname(os.path.abspath(__file__))


def library_path():
    build = os.environ.get("QUILLET_BUILD_DIR") or os.path.dirname(python_dir())
    return os.path.join(build, "lib", "libquillet.so")


def run_streaming_program(body, ws_url, port):
    """Runs `body` in a fresh interpreter on the module's browser (`ws_url`) and
    a served animated page (`url`); answers the JSON it prints last. The
    program's kernels attach, so their ending leaves the browser running."""
    code = f"""
import base64, json, sys, threading, time
sys.path.insert(0, {SUPPORT!r})
import chromium_support
server = chromium_support.PageServer({{"/anim": {ANIMATED!r}}})
url = server.url("/anim")
ws_url = {ws_url!r}
try:
{body}
finally:
    server.close()
"""
    before = page_targets(port)
    try:
        done = run_python(code, timeout=120)
    finally:
        # The tabs the program left open go, so that the module's next case
        # starts on the browser as it was.
        for target in page_targets(port) - before:
            urllib.request.urlopen(f"http://127.0.0.1:{port}/json/close/{target}", timeout=5).close()
    assert done.returncode == 0, f"exit {done.returncode}\n{done.stdout}\n{done.stderr}"
    return json.loads(done.stdout.strip().splitlines()[-1])


def page_targets(port):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=5) as reply:
        return {p["id"] for p in json.load(reply) if p.get("type") == "page"}


C_PROGRAM = """
    import ctypes
    lib = ctypes.CDLL(LIBRARY)
    for name in ("quillet_init", "quillet_open", "quillet_start_frame_stream", "quillet_stop_frame_stream",
                 "quillet_tool_call", "quillet_shutdown"):
        getattr(lib, name).restype = ctypes.c_void_p
    lib.quillet_start_frame_stream.argtypes = [ctypes.c_uint32, ctypes.c_char_p]
    lib.quillet_stop_frame_stream.argtypes = [ctypes.c_uint32]
    lib.quillet_free_string.argtypes = [ctypes.c_void_p]

    def answer(pointer):
        text = ctypes.string_at(pointer).decode()
        lib.quillet_free_string(pointer)
        return json.loads(text)

    frames = []
    cv = threading.Condition()

    @ctypes.CFUNCTYPE(None, ctypes.c_uint32, ctypes.c_char_p)
    def on_frame(tab, text):
        frame = json.loads(text)
        with cv:
            frames.append((tab, frame))
            cv.notify_all()

    def wait_for(count):
        with cv:
            return cv.wait_for(lambda: len(frames) >= count, 10)

    def count():
        with cv:
            return len(frames)

    options = json.dumps({"fps": 30, "max_width": 320, "max_height": 240, "format": "png"}).encode()
    out = {}
    assert lib.quillet_register_viewframe_callback(on_frame) == 0
    assert answer(lib.quillet_init(json.dumps({"engine": "chromium", "cdp_url": ws_url}).encode())) == {"ok": True}
    tab = answer(lib.quillet_open(url.encode()))["tab"]
    out["start"] = answer(lib.quillet_start_frame_stream(tab, options))
    out["enough"] = wait_for(8)
    out["stop"] = answer(lib.quillet_stop_frame_stream(tab))
    # Frames reach a C callback synchronously: none may follow the stop.
    stopped = count()
    time.sleep(0.7)
    out["after_stop"] = count() - stopped
    out["frames"] = [{"tab": t, "seq": f["seq"], "width": f["width"], "height": f["height"],
                      "corner": list(base64.b64decode(f["base64"])[:4]), "digest": hash(f["base64"])}
                     for t, f in frames]

    # Closing the tab while its stream runs.
    answer(lib.quillet_start_frame_stream(tab, options))
    out["restarted"] = wait_for(len(frames) + 3)
    out["close"] = answer(lib.quillet_tool_call(b"close_tab", json.dumps({"tab": tab}).encode()))
    closed = count()
    time.sleep(0.7)
    out["after_close"] = count() - closed

    # Shutdown while a stream runs.
    tab = answer(lib.quillet_open(url.encode()))["tab"]
    answer(lib.quillet_start_frame_stream(tab, options))
    out["streaming"] = wait_for(len(frames) + 3)
    out["shutdown"] = answer(lib.quillet_shutdown())
    shut = count()
    time.sleep(0.7)
    out["after_shutdown"] = count() - shut
    print(json.dumps(out))
"""


def test_c_interface_streams_and_ends_cleanly(chromium):
    body = C_PROGRAM.replace("LIBRARY", repr(library_path()))
    out = run_streaming_program(body, chromium.ws_url, chromium.port)
    tab = out["start"]["tab"]
    assert out["start"] == {"fps": 30, "started": True, "tab": tab}
    assert out["enough"], f"only {len(out['frames'])} frames"
    assert out["stop"] == {"stopped": True, "tab": tab}
    assert out["after_stop"] == 0
    frames = out["frames"]
    assert {f["tab"] for f in frames} == {tab}
    assert all(0 < f["width"] <= 320 and 0 < f["height"] <= 240 for f in frames)
    seqs = [f["seq"] for f in frames]
    assert all(a < b for a, b in zip(seqs, seqs[1:])), seqs
    assert len({f["digest"] for f in frames}) > len(frames) // 2
    assert near(frames[0]["corner"], (0, 128, 0, 255)), frames[0]["corner"]

    assert out["restarted"] and out["close"] == {"closed": tab}
    assert out["after_close"] == 0, "a closed tab's stream called the callback"
    assert out["streaming"] and out["shutdown"] == {"ok": True}
    assert out["after_shutdown"] == 0, "a stream called the callback after shutdown"


PYTHON_SHUTDOWN_PROGRAM = """
    import quillet
    out = {}
    frames = []
    for ending in ("shutdown", "drop"):
        b = quillet.Browser()
        b.register_frame_callback(lambda tab, text: frames.append(tab))
        b.init(json.dumps({"engine": "chromium", "cdp_url": ws_url}))
        tab = json.loads(b.open(url))["tab"]
        b.start_frame_stream(tab, 30, 160, 120)
        deadline = time.monotonic() + 10
        while len(frames) < 3 and time.monotonic() < deadline:
            time.sleep(0.02)
        out[ending] = len(frames) >= 3
        frames.clear()
        if ending == "shutdown":
            b.shutdown()
            out["initialized"] = b.is_initialized()
        else:
            del b  # the runtime goes with its stream still running
    print(json.dumps(out))
"""


def test_python_shutdown_and_drop_with_a_running_stream_are_clean(chromium):
    out = run_streaming_program(PYTHON_SHUTDOWN_PROGRAM, chromium.ws_url, chromium.port)
    assert out == {"shutdown": True, "initialized": False, "drop": True}
