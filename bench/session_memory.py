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
import json

from page_server import PageServer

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

    # One serving thread: a thread per request would grow this process's
    # memory (an allocator arena for each new thread) and blur the figure.
    server = PageServer(PAGES, threaded=False)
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
        lambda i: call("type", ref={"kind": "css", "value": "#name"}, text=f"name {i}"),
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
