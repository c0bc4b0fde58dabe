import os
import subprocess
import sys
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


@pytest.fixture
def browser():
    b = quillet.Browser()
    yield b
    b.shutdown()


@pytest.fixture
def started(browser):
    """A browser initialised on the in-memory engine with the login page open."""
    browser.init()
    browser.open(LOGIN)
    return browser
