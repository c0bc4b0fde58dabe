import os
import shutil
import subprocess
import tempfile
import textwrap

import pytest

import quillet

LOGIN = "https://example.com/login"
ABOUT = "https://example.com/about"


def python_dir():
    """The build's python directory, where the quillet package lives."""
    build = os.environ.get("QUILLET_BUILD_DIR")
    if build:
        return os.path.join(build, "python")
    return os.path.dirname(os.path.dirname(os.path.abspath(quillet.__file__)))


def run_python(code, timeout=60):
    """Runs `code` in a fresh /usr/bin/python3 that imports the built package."""
    env = dict(os.environ, PYTHONPATH=python_dir())
    return subprocess.run(
        ["/usr/bin/python3", "-c", textwrap.dedent(code)],
        env=env,
        capture_output=True,
        text=True,
        timeout=timeout,
    )


_scratch = []


@pytest.hookimpl(tryfirst=True)
def pytest_configure(config):
    """Scratch folders (tmp_path, tmp_path_factory) go below one folder that
    is removed at the end: pytest's own keeps the last runs' folders in the
    temporary directory."""
    if config.option.basetemp is None:
        config.option.basetemp = tempfile.mkdtemp(prefix="quillet-pytest-")
        _scratch.append(config.option.basetemp)


# The module-scoped fixtures that are costly to make again (a browser, a kernel
# on it). Under pytest-xdist's "loadgroup" a module's cases that use one stay
# on one worker, so they share it; the others (cases that launch a browser of
# their own) spread over the workers one by one.
_SHARED_PER_MODULE = {"chromium", "cdp", "in_memory"}


# The modules whose shared browser keeps its worker busiest, longest first.
# A worker takes the groups in the order of the cases, so these go first and
# the short ones (the cases that launch a browser of their own above all) fill
# in at the end: the workers then finish together instead of one of them
# starting a long module when the others are nearly done.
_LONGEST_SHARED = [
    "test_chromium_hung",
    "test_chromium_contexts_cookies",
    "test_chromium_screencast",
    "test_chromium_network",
    "test_chromium_engine",
    "test_chromium_tools",
    "test_chromium_popups",
    "test_chromium_references",
]


@pytest.hookimpl(tryfirst=True)
def pytest_collection_modifyitems(config, items):
    grouped = set()
    for item in items:
        if _SHARED_PER_MODULE.intersection(getattr(item, "fixturenames", ())):
            item.add_marker(pytest.mark.xdist_group(item.module.__name__))
            grouped.add(item)

    def rank(item):
        name = item.module.__name__
        if item not in grouped:
            return len(_LONGEST_SHARED) + 1
        return _LONGEST_SHARED.index(name) if name in _LONGEST_SHARED else len(_LONGEST_SHARED)

    # A stable sort keeps each module's own order of its cases.
    items.sort(key=rank)


def pytest_unconfigure(config):
    for folder in _scratch:
        shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture
def browser():
    b = quillet.Browser()
    yield b
    b.shutdown()


@pytest.fixture(scope="module")
def in_memory():
    """A browser on the in-memory engine with the login page open, shared by a module."""
    b = quillet.Browser()
    b.init()
    b.open(LOGIN)
    yield b
    b.shutdown()


@pytest.fixture
def started(browser):
    """A browser initialised on the in-memory engine with the login page open."""
    browser.init()
    browser.open(LOGIN)
    return browser


# --- A real headless Chromium, for the DevTools engine's tests -----------------------

import json  # noqa: E402

import chromium_support  # noqa: E402


def tool(browser, name, params=None, **kwargs):
    """Calls the tool `name` and answers its parsed reply."""
    return json.loads(browser.tool_call(name, json.dumps(dict(params or {}, **kwargs))))


def snapshot(browser):
    """The browser's snapshot of its active tab, parsed."""
    return json.loads(browser.snapshot())


def js(browser, script):
    """The value of `script` evaluated by execute_js in the active tab."""
    return tool(browser, "execute_js", script=script)["result"]


def listed(browser, page, html):
    """Loads `html` with the `page` fixture and takes the snapshot that the letters come from."""
    page(html)
    return snapshot(browser)


def tool_error(browser, name, params=None, **kwargs):
    """Calls the tool `name`, which must fail, and answers the error text."""
    with pytest.raises(RuntimeError) as raised:
        browser.tool_call(name, json.dumps(dict(params or {}, **kwargs)))
    return str(raised.value)


def chromium_executable():
    executable = chromium_support.find_chromium()
    if executable is None:
        pytest.fail(chromium_support.NO_BROWSER, pytrace=False)
    return executable


@pytest.fixture(scope="module")
def page_server():
    server = chromium_support.PageServer()
    yield server
    server.close()


@pytest.fixture(scope="module")
def chromium():
    """One headless browser per test module, on an empty temporary profile."""
    browser = chromium_support.Chromium(chromium_executable())
    yield browser
    browser.close()


@pytest.fixture(scope="module")
def cdp(chromium):
    """A kernel attached to the module's browser through the "chromium" engine,
    with one tab open (the browser is slow to open tabs, quick to navigate one)."""
    b = quillet.Browser()
    b.init(json.dumps({"engine": "chromium", "cdp_url": chromium.ws_url, "actionability_timeout_ms": 1000}))
    b.open("about:blank")
    yield b
    b.shutdown()


@pytest.fixture
def page(cdp, page_server):
    """Serves HTML and loads it in the module's tab, a fresh document per call.

    Afterwards any dialog left open is dismissed and tabs the test opened are
    closed, so that the next test starts on the module's tab alone."""
    base = tool(cdp, "get_active_tab")["tab"]

    def open_page(html):
        url = page_server.add(html)
        tool(cdp, "navigate", url=url)
        return url

    yield open_page
    for entry in tool(cdp, "list_tabs")["tabs"]:
        try:
            tool(cdp, "dialog_dismiss", tab=entry["id"])
        except RuntimeError:
            pass
        if entry["id"] != base:
            tool(cdp, "close_tab", tab=entry["id"])
    tool(cdp, "switch_tab", tab=base)
