"""Host memory over a long agent session on a browser the library launches.

Runs CALLS tool calls through the Python host on engine "bundled" (navigations,
snapshots, clicks, fills, scripts that log, some of them large texts) without
ever collecting page events, the way an agent that never asks for them works,
and prints the host process's resident memory after a warm-up and every 1,000
calls after it. Pages are served from 127.0.0.1 only. This program prints
figures; it asserts nothing and is not a test.

Usage (from the repository root, after building the Python module):
  PYTHONPATH=build/python CHROME_PATH=/usr/bin/chromium python3 bench/session_memory.py [--calls N]
"""

import argparse
import http.server
import json
import threading

PAGES = {
    "/form": (
        "<!doctype html><meta charset=utf-8><title>form</title><body>"
        "<input id=name><input id=mail type=email><button id=go onclick='window.n=(window.n||0)+1'>Go</button>"
        + "".join(f"<p>paragraph {i} <a href='#a{i}'>link {i}</a></p>" for i in range(200))
        + "</body>"
    ),
    "/list": (
        "<!doctype html><meta charset=utf-8><title>list</title><body><ul>"
        + "".join(f"<li><button>Item {i}</button></li>" for i in range(100))
        + "</ul><script>console.log('list ready', location.href)</script></body>"
    ),
}


class Server:
    def __init__(self):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = PAGES.get(self.path.split("?")[0], "").encode()
                self.send_response(200 if body else 404)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.base = f"http://127.0.0.1:{self.httpd.server_address[1]}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def rss_mb():
    with open("/proc/self/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=5000)
    parser.add_argument("--warmup", type=int, default=500)
    args = parser.parse_args()

    import quillet

    server = Server()
    b = quillet.Browser()
    b.init(json.dumps({"engine": "bundled"}))
    b.open(server.base + "/form")

    def call(name, **params):
        return b.tool_call(name, json.dumps(params))

    form = server.base + "/form"
    items = server.base + "/list"
    cycle = [
        lambda i: call("navigate", url=f"{form}?{i}"),
        lambda i: b.snapshot(),
        lambda i: call("fill", ref={"kind": "css", "value": "#name"}, value=f"name {i}"),
        lambda i: call("click", ref={"kind": "css", "value": "#go"}),
        lambda i: call("execute_js", script="console.log('x'.repeat(100000)); 1"),
        lambda i: call("navigate", url=f"{items}?{i}"),
        lambda i: b.snapshot(),
        lambda i: call("click", id="c"),
        lambda i: call("execute_js", script="for (let k = 0; k < 20; k++) console.log('line', k); 1"),
        lambda i: call("execute_js", script="document.title"),
    ]
    baseline = None
    failures = 0
    for i in range(args.calls):
        try:
            cycle[i % len(cycle)](i)
        except RuntimeError:
            failures += 1
        done = i + 1
        if done == args.warmup:
            baseline = rss_mb()
            print(f"after {done:5d} calls (warm-up): {baseline:7.1f} MB")
        elif baseline is not None and done % 1000 == 0:
            now = rss_mb()
            print(f"after {done:5d} calls: {now:7.1f} MB ({now - baseline:+.1f} MB since warm-up)")
    print(f"failed calls: {failures}")
    b.shutdown()
    server.close()


if __name__ == "__main__":
    main()
