"""Support for the tests that drive a real headless Chromium.

`launch_chromium` starts the browser on an empty temporary profile with a
DevTools port chosen by the browser; `PageServer` serves a dict of pages from
127.0.0.1; `closed_port` names a local port that refuses connections.
Nothing here reaches any address but 127.0.0.1.
"""

import http.server
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

NO_BROWSER = (
    "no Chromium browser found: install Debian's chromium package "
    "(apt-get install chromium; `make test` installs it) or set CHROME_PATH"
)


def find_chromium():
    """The browser to run: CHROME_PATH, /usr/bin/chromium, or one on PATH."""
    configured = os.environ.get("CHROME_PATH")
    if configured:
        return configured if os.access(configured, os.X_OK) else None
    if os.access("/usr/bin/chromium", os.X_OK):
        return "/usr/bin/chromium"
    for name in ("chromium", "chromium-browser", "google-chrome"):
        found = shutil.which(name)
        if found:
            return found
    return None


class Chromium:
    """A headless browser of the tests, ended (profile and all) by `close`."""

    def __init__(self, executable, start_url=None, timeout=20.0):
        self.profile = tempfile.mkdtemp(prefix="quillet-pytest-profile-")
        args = [
            executable,
            "--headless=new",
            "--remote-debugging-port=0",
            "--remote-debugging-address=127.0.0.1",
            f"--user-data-dir={self.profile}",
            "--no-first-run",
            "--no-default-browser-check",
            "--disable-gpu",
            "--disable-extensions",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--disable-dev-shm-usage",
            "--window-size=1000,700",
        ]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        args.append(start_url or "about:blank")
        self.process = subprocess.Popen(
            args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        try:
            self.port, self.ws_url = self._read_endpoint(timeout)
        except BaseException:
            self.close()
            raise

    def _read_endpoint(self, timeout):
        # The browser writes the port and the browser endpoint's path once it listens.
        marker = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"chromium exited with status {self.process.returncode} before listening")
            try:
                with open(marker, encoding="utf-8") as f:
                    lines = f.read().splitlines()
                if len(lines) >= 2 and lines[0].isdigit():
                    port = int(lines[0])
                    return port, f"ws://127.0.0.1:{port}{lines[1]}"
            except FileNotFoundError:
                pass
            time.sleep(0.05)
        raise RuntimeError(f"chromium wrote no DevToolsActivePort within {timeout:.0f} s")

    def close(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait(timeout=10)
        shutil.rmtree(self.profile, ignore_errors=True)


class PageServer:
    """Serves `pages` (path -> HTML text) from 127.0.0.1 on a port of its own.

    Unknown paths answer 404; a path under /slow/ answers after 400 ms.
    """

    def __init__(self, pages=None):
        self.pages = dict(pages or {})
        self._count = 0
        self._lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                if path.startswith("/slow/"):
                    time.sleep(0.4)
                body = server.pages.get(path)
                status = 200 if body is not None else 404
                data = (body if body is not None else "not found").encode("utf-8")
                self.send_response(status)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Cache-Control", "no-store")
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def put(self, path, html):
        self.pages[path] = html
        return self.url(path)

    def add(self, html, suffix=".html"):
        """Serves `html` under a fresh path and answers its URL."""
        with self._lock:
            self._count += 1
            path = f"/p{self._count}{suffix}"
        return self.put(path, html)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def closed_port():
    """A 127.0.0.1 port that was bound and released: it refuses connections."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
