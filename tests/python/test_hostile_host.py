"""What a careless or hostile host hands the module: calls that wait for the
kernel while another thread holds it, parameters that are no JSON object,
values outside a tool's documented set, paths that are not one regular file,
and huge or NUL-bearing texts that come back inside errors."""
import json
import os
import threading
import time

import pytest

from conftest import ABOUT, tool, tool_error


def invalid(message):
    return f"quillet[invalid_argument]: {message}"


# --- No method holds the interpreter while it waits for the kernel --------------------------


WAITING_CALLS = [
    ("status", ()),
    ("get_info", ()),
    ("audit", ()),
    ("clear_audit", ()),
    ("tool_list", ()),
    ("tool_count", ()),
    ("get_view", ()),
    ("set_rendering_mode", ("headless",)),
    ("register_frame_callback", (lambda tab, text: None,)),
    ("open", (ABOUT,)),
]


def test_calls_queued_behind_a_long_wait_let_the_interpreter_run(started):
    """A wait holds the kernel; shutdown waits for it, and every call made
    meanwhile waits behind shutdown. None of them may stop the other threads."""
    outcome = {}

    def run(name, call):
        try:
            call()
            outcome[name] = "returned"
        except RuntimeError as e:
            outcome[name] = str(e)

    wait = threading.Thread(target=run, args=("wait", lambda: started.tool_call(
        "wait_for_text", json.dumps({"text": "never on the page", "timeout_ms": 3000}))))
    wait.start()
    time.sleep(0.3)
    shutdown = threading.Thread(target=run, args=("shutdown", started.shutdown))
    callers = [threading.Thread(target=run, args=(name, lambda n=name, a=args: getattr(started, n)(*a)))
               for name, args in WAITING_CALLS]

    # The main thread keeps its pace while shutdown, then every other call, waits.
    gaps = []
    start = last = time.monotonic()
    shutdown.start()
    waiting = []
    while last < start + 1.5:
        time.sleep(0.01)
        now = time.monotonic()
        gaps.append(now - last)
        last = now
        if now > start + 0.2 and not waiting:
            waiting = callers
            for caller in callers:
                caller.start()
    assert max(gaps) < 0.5

    for thread in [wait, shutdown, *callers]:
        thread.join(15)
        assert not thread.is_alive()
    assert outcome["wait"].startswith("quillet[timeout]: wait_for_text('never on the page') timed out")
    assert outcome["shutdown"] == "returned"
    # They ran after shutdown: those that need a kernel say it has gone.
    assert outcome["open"] == "quillet[not_initialized]: kernel not initialized"
    assert not started.is_initialized()


# --- Parameters: an object, with required values present and in their set -----------------


@pytest.mark.parametrize("params,found", [
    ("[]", "sequence"),
    ('[{"tab": 1}]', "sequence"),
    ("5", "integer `5`"),
    ("null", "null"),
    ('"x"', 'string "x"'),
])
def test_parameters_that_are_no_object_run_nothing(started, params, found):
    started.open(ABOUT)
    with pytest.raises(RuntimeError) as raised:
        started.tool_call("close_other_tabs", params)
    assert str(raised.value) == invalid(f"invalid params: invalid type: {found}, expected a map")
    assert json.loads(started.status())["tabs"] == 2
    assert [entry["action"] for entry in json.loads(started.audit())] == ["open", "open"]


@pytest.mark.parametrize("name,params,message", [
    # A default would click the page's corner.
    ("click_coords", {}, "missing required param 'x'"),
    ("click_coords", {"x": 5}, "missing required param 'y'"),
    ("click_coords", {"x": None, "y": 5}, "param 'x': invalid type: null, expected f64"),
    # Outside the set it would have answered "ready" or "unsupported".
    ("wait_for_load_state", {"state": "bogus"}, "unknown load state 'bogus' (load|domcontentloaded|networkidle)"),
    ("screenshot", {"format": "bogus"}, "unsupported capture format 'bogus' (png|jpeg)"),
])
def test_required_values_and_documented_sets_are_enforced(started, name, params, message):
    assert tool_error(started, name, params) == invalid(message)


# --- Error texts: whole, and outside input quoted only in part -----------------------------


def test_error_texts_keep_what_follows_a_nul(started):
    assert tool_error(started, "no\0such") == invalid("unknown tool 'no\0such'")
    with pytest.raises(RuntimeError) as raised:
        started.set_rendering_mode("hosted\0x")
    assert str(raised.value) == "unknown rendering mode 'hosted\0x' (expected hosted|headless)"


@pytest.mark.parametrize("method,args", [
    ("open", ("\udcff",)),
    ("tool_call", ("navigate", '{"url": "\udcff"}')),
    ("session_load", ("\ud800.json",)),
])
def test_text_that_is_not_utf8_is_reported_as_such(started, method, args):
    with pytest.raises(UnicodeEncodeError, match="surrogates not allowed"):
        getattr(started, method)(*args)


def test_errors_quote_at_most_a_kilobyte_of_outside_input(started):
    huge = "é" * (5 * 1024 * 1024)  # 10 MB of UTF-8
    assert tool_error(started, huge) == invalid("unknown tool '" + "é" * 512 + "…'")
    assert tool_error(started, "close_tab", tab="t" * 100000) == invalid(
        "param 'tab': invalid type: string \"" + "t" * 1024 + "…\", expected u32")
    with pytest.raises(RuntimeError) as raised:
        started.set_rendering_mode(huge)
    assert len(str(raised.value)) < 1200
    # What the in-memory engine quotes: an identifier of a script, an option value.
    assert tool_error(started, "execute_js", script="x" * 100000) == (
        "quillet[evaluate]: js error: unknown identifier '" + "x" * 1024 + "…'")
    assert tool_error(started, "select_option", id="a", value="v" * 100000) == invalid(
        "option '" + "v" * 1024 + "…' not in []")


# --- Session files: one regular file of sane size -------------------------------------------


def test_session_load_refuses_what_is_not_one_regular_file(started, tmp_path):
    good = tmp_path / "good.json"
    good.write_text('{"version": 1, "tabs": []}')
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    big = tmp_path / "big.json"
    with open(big, "wb") as f:
        f.truncate(64 * 1024 * 1024 + 1)  # sparse
    cases = [
        (str(good) + "\0.ignored", "path has interior nul"),
        (str(fifo), f"session file '{fifo}' is not a regular file"),  # would block for ever
        ("/dev/zero", "session file '/dev/zero' is not a regular file"),  # would read until memory ran out
        (str(big), f"session file '{big}' is larger than 64 MiB"),
    ]
    for path, message in cases:
        with pytest.raises(RuntimeError) as raised:
            started.session_load(path)
        assert str(raised.value) == invalid(message)
    with pytest.raises(RuntimeError) as raised:
        started.session_save(str(good) + "\0.other")
    assert str(raised.value) == invalid("path has interior nul")
    assert good.read_text() == '{"version": 1, "tabs": []}'
    assert json.loads(started.session_load(str(good))) == {"loaded": str(good), "tabs": 0}


# --- upload_file on Chromium: only files the browser can read --------------------------------


def test_upload_file_refuses_paths_that_are_not_existing_regular_files(cdp, page, tmp_path):
    note = tmp_path / "note.txt"
    note.write_text("hello")
    page("<input type=file id=f multiple>")
    cdp.snapshot()
    for path in [str(tmp_path / "missing.txt"), str(tmp_path), "/dev/null", str(note) + "\0x"]:
        message = tool_error(cdp, "upload_file", id="a", paths=[str(note), path])
        assert message == invalid(f"'{path}' is not an existing regular file")
    assert tool(cdp, "execute_js", script="document.getElementById('f').files.length")["result"] == 0
    assert tool(cdp, "upload_file", id="a", paths=[str(note)]) == {"files": [str(note)], "ok": True}


def test_select_option_on_chromium_quotes_a_huge_value_only_in_part(cdp, page):
    page("<select><option>a</option><option>b</option></select>")
    cdp.snapshot()
    assert tool_error(cdp, "select_option", id="a", value="v" * 100000) == invalid(
        "option '" + "v" * 1024 + "…' not in [\"a\", \"b\"]")
