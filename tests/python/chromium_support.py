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


def _profile_base():
    """The temporary directory, or /tmp when that is too long for the socket
    the browser makes below its own temporary folder (a socket path holds at
    most 107 bytes; the browser adds about 45 to its TMPDIR)."""
    base = tempfile.gettempdir()
    if len(os.path.join(base, "quillet-pytest-profile-xxxxxxxx", "tmp")) + 50 > 107:
        return "/tmp"
    return base


class Chromium:
    """A headless browser of the tests, ended (profile and all) by `close`."""

    def __init__(self, executable, start_url=None, timeout=20.0):
        self.profile = tempfile.mkdtemp(prefix="quillet-pytest-profile-", dir=_profile_base())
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
            # The address bar's popups, never shown headless, would be built
            # at every start in a renderer of their own: as much work as the
            # rest of the start (the library's own launches leave them out too).
            "--disable-features=WebUIOmniboxPopup,WebUIOmniboxFullPopup,WebUIOmniboxAimPopup",
            "--window-size=1000,700",
        ]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        args.append(start_url or "about:blank")
        # The browser's own temporary folder goes inside the profile, so that
        # removing the profile leaves nothing in the temporary directory.
        temp = os.path.join(self.profile, "tmp")
        os.mkdir(temp)
        self.process = subprocess.Popen(
            args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True, env=dict(os.environ, TMPDIR=temp))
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
            # Asked to quit first, then the whole group killed.
            self.process.terminate()
            try:
                self.process.wait(timeout=1)
            except subprocess.TimeoutExpired:
                pass
        # Also after the browser itself has gone: its helpers linger.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait(timeout=10)
        # A helper still ending may write a file meanwhile.
        deadline = time.monotonic() + 5
        while True:
            shutil.rmtree(self.profile, ignore_errors=True)
            if not os.path.exists(self.profile) or time.monotonic() > deadline:
                break
            time.sleep(0.05)


class PageServer:
    """Serves `pages` (path -> HTML text) from 127.0.0.1 on a port of its own.

    Unknown paths answer 404; a path under /slow/ answers after 400 ms.
    `route(path, fn)` serves a path by a function of the request (method, path
    with query, headers, body) that answers (status, headers, body). Every
    request is logged in `requests` as a `Request`, in arrival order.
    """

    class Request:
        def __init__(self, method, path, headers, body):
            self.method = method
            self.path = path          # with the query
            self.headers = headers    # email.message.Message: case-insensitive get()
            self.body = body          # bytes

    def __init__(self, pages=None):
        self.pages = dict(pages or {})
        self.routes = {}
        self.requests = []
        self._count = 0
        self._lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def _serve(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length > 0 else b""
                request = PageServer.Request(self.command, self.path, self.headers, body)
                with server._lock:
                    server.requests.append(request)
                path = self.path.split("?", 1)[0]
                if path.startswith("/slow/"):
                    time.sleep(0.4)
                route = server.routes.get(path)
                if route is not None:
                    status, headers, data = route(request)
                    if isinstance(data, str):
                        data = data.encode("utf-8")
                    headers = dict(headers or {})
                else:
                    page = server.pages.get(path)
                    status = 200 if page is not None else 404
                    data = (page if page is not None else "not found").encode("utf-8")
                    headers = {"Content-Type": "text/html; charset=utf-8"}
                self.send_response(status)
                headers.setdefault("Cache-Control", "no-store")
                for name, value in headers.items():
                    for one in (value if isinstance(value, list) else [value]):
                        self.send_header(name, one)
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Connection", "close")
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(data)

            do_GET = _serve
            do_POST = _serve
            do_PUT = _serve
            do_HEAD = _serve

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

    def route(self, path, fn):
        """Serves `path` by `fn(request) -> (status, headers dict, body str|bytes)`;
        a header value may be a list (one header line each). Answers the URL."""
        self.routes[path] = fn
        return self.url(path)

    def requests_to(self, path):
        """The logged requests whose path (without the query) is `path`."""
        with self._lock:
            return [r for r in self.requests if r.path.split("?", 1)[0] == path]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def closed_port():
    """A 127.0.0.1 port that was bound and released: it refuses connections."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
