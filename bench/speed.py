"""Side-by-side speed figures of four agent-level operations on one machine.

Runs each operation `rounds` times through the Python host on a headless
Chromium that the library launches itself (engine "bundled"), and prints the
median, mean and spread in milliseconds. With --reference it also runs the
same operations in bench/reference/speed.js (a browser automation library from
npm driving the same browser executable over the same pages) and prints the
ratio of the medians. Pages are served from 127.0.0.1 only. This program prints
figures; it asserts nothing and is not a test.

Rows:
  launch    init with the bundled engine, then open about:blank
  snapshot  snapshot of a page of about 1500 elements after a DOM change (a cache miss)
  navigate  navigate to a 60 KB page, then wait for its load event
  todomvc   load a vanilla TodoMVC page, add 3 items, complete 1, visit the three
            filters, clear completed
  screenshot  an 800x600 page captured as pixels: ours decoded to RGBA
            (Browser.screenshot), the reference's as PNG (page.screenshot)

Usage (from the repository root, after building the Python module):
  PYTHONPATH=build/python CHROME_PATH=/usr/bin/chromium python3 bench/speed.py [--rounds N] [--reference]
"""

import argparse
import functools
import json
import os
import statistics
import subprocess
import sys
import time

from page_server import PageServer

HERE = os.path.dirname(os.path.abspath(__file__))


def big_page(rows=300):
    """About 1500 elements: five per row."""
    body = "".join(
        f"<div class=row><span>Row {i}</span><a href='#r{i}'>link</a><p>text <b>bold</b></p></div>"
        for i in range(rows)
    )
    return ("<!doctype html><meta charset=utf-8><title>bench</title><body>"
            "<button id=go onclick='window.clicks=(window.clicks||0)+1'>Go</button>"
            "<input id=field>" + body + "</body>")


def colour_page():
    blocks = "".join(f"<div style='height:60px;background:hsl({i * 36},70%,50%)'>Block {i}</div>" for i in range(10))
    return "<!doctype html><meta charset=utf-8><title>colours</title><body style='margin:0'>" + blocks + "</body>"


def sixty_kb_page():
    para = "<p>" + ("Lorem ipsum dolor sit amet, consectetur adipiscing elit. " * 8) + "</p>\n"
    html = "<!doctype html><meta charset=utf-8><title>sixty</title><body><h1>Sixty</h1>"
    while len(html) < 60 * 1024:
        html += para
    return html + "<a href='#end'>end</a></body>"


def serve_pages():
    """The benchmark's pages, from 127.0.0.1 on a free port."""
    with open(os.path.join(HERE, "pages", "todomvc.html"), "rb") as f:
        todomvc = f.read()
    pages = {
        "/big.html": big_page(),
        "/sixty.html": sixty_kb_page(),
        "/todomvc.html": todomvc,
        "/colours.html": colour_page(),
    }
    return PageServer(pages, no_store=True)


def summary(times):
    times = sorted(times)
    return {"median": statistics.median(times), "mean": statistics.fmean(times),
            "min": times[0], "max": times[-1], "n": len(times)}


def timed(fn):
    start = time.perf_counter()
    fn()
    return (time.perf_counter() - start) * 1000.0


class Host:
    """One kernel on a launched browser, with checked tool calls."""

    def __init__(self, quillet):
        self.b = quillet.Browser()
        self.b.init(json.dumps({"engine": "bundled", "viewport": {"width": 1280, "height": 800, "device_scale_factor": 1.0}}))

    def call(self, name, **params):
        return json.loads(self.b.tool_call(name, json.dumps(params)))

    def close(self):
        self.b.shutdown()


def bench_launch(quillet, rounds):
    times = []
    for _ in range(rounds):
        b = quillet.Browser()
        config = json.dumps({"engine": "bundled", "viewport": {"width": 1280, "height": 800, "device_scale_factor": 1.0}})
        start = time.perf_counter()
        b.init(config)
        b.open("about:blank")
        times.append((time.perf_counter() - start) * 1000.0)
        b.shutdown()
    return times


def bench_snapshot(host, base, rounds):
    host.call("navigate", url=base + "/big.html")
    host.call("wait_for_load_state", state="load")
    count = host.call("execute_js", script="document.querySelectorAll('*').length")
    times = []
    for i in range(rounds):
        host.call("execute_js", script=f"document.body.setAttribute('data-round','{i}');1")
        times.append(timed(host.b.snapshot))
    hits = [timed(host.b.snapshot) for _ in range(rounds)]
    return times, hits, count


def bench_screenshot(host, base, rounds):
    host.b.set_viewport(800, 600)
    host.call("navigate", url=base + "/colours.html")
    host.call("wait_for_load_state", state="load")
    width, height, rgba = host.b.screenshot()
    assert (width, height, len(rgba)) == (800, 600, 800 * 600 * 4), (width, height, len(rgba))
    return [timed(host.b.screenshot) for _ in range(rounds)]


def bench_navigate(host, base, rounds):
    host.call("navigate", url=base + "/sixty.html")
    host.call("wait_for_load_state", state="load")
    times = []
    for i in range(rounds):
        url = f"{base}/sixty.html?n={i}"

        def go():
            host.call("navigate", url=url)
            host.call("wait_for_load_state", state="load")
        times.append(timed(go))
    return times


def letter(host, what, pred):
    """The snapshot letter of the first listed element that `pred` accepts."""
    snap = json.loads(host.b.snapshot())
    for element in snap["interactive"]:
        if pred(element):
            return element["id"]
    sys.exit(f"todomvc: no {what} in the snapshot")


def todomvc_scenario(host, url):
    # The way an agent works: read a snapshot, act on its letters, read again
    # once the page has drawn new elements.
    host.call("navigate", url=url)
    host.call("wait_for_load_state", state="load")
    field = letter(host, "new-todo field", lambda e: (e.get("attrs") or {}).get("placeholder") == "What needs to be done?")
    for title in ("buy milk", "walk the dog", "write the report"):
        host.call("type", id=field, text=title)
        host.call("press", key="Enter")
    # The item toggles are 40 px wide; the toggle-all box is 1 px.
    toggle = letter(host, "item toggle", lambda e: e.get("input_type") == "checkbox" and e["rect"]["width"] >= 20)
    host.call("click", id=toggle)
    snap = json.loads(host.b.snapshot())
    by_text = {e.get("text"): e["id"] for e in snap["interactive"]}
    for text in ("Active", "Completed", "All", "Clear completed"):
        if text not in by_text:
            sys.exit(f"todomvc: no {text!r} in the snapshot")
        host.call("click", id=by_text[text])


def bench_todomvc(host, base, rounds):
    url = base + "/todomvc.html"
    times = []
    failures = 0
    for _ in range(rounds):
        host.call("navigate", url=url)
        host.call("wait_for_load_state", state="load")
        host.call("execute_js", script="localStorage.clear();location.hash='';1")
        host.call("navigate", url="about:blank")
        times.append(timed(functools.partial(todomvc_scenario, host, url)))
        left = host.call("execute_js", script="Array.from(document.querySelectorAll('.todo-list label'))"
                                              ".map(l=>l.textContent).join('|')")
        if left.get("result", left) != "walk the dog|write the report":
            state = host.call("execute_js", script="location.hash+' '+localStorage.getItem('todos-vanillajs')")
            print(f"todomvc scenario ended with an unexpected list: {left} ({state})", file=sys.stderr)
            failures += 1
    if failures:
        print(f"todomvc: {failures} of {rounds} rounds ended wrong", file=sys.stderr)
    return times


def run_reference(base, rounds, rows):
    script = os.path.join(HERE, "reference", "speed.js")
    if not os.path.isdir(os.path.join(HERE, "reference", "node_modules")):
        sys.exit("bench/reference has no node_modules: run `npm install` in bench/reference first")
    out = subprocess.run(["node", script, base, str(rounds), os.environ.get("CHROME_PATH", "/usr/bin/chromium"),
                          ",".join(rows)],
                         check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--reference", action="store_true")
    parser.add_argument("--only", default="launch,snapshot,navigate,todomvc,screenshot")
    args = parser.parse_args()
    os.environ.setdefault("CHROME_PATH", "/usr/bin/chromium")
    import quillet

    rows = args.only.split(",")
    pages = serve_pages()
    ours = {}
    try:
        if "launch" in rows:
            ours["launch"] = summary(bench_launch(quillet, args.rounds))
        host = Host(quillet)
        try:
            if "snapshot" in rows:
                miss, hit, count = bench_snapshot(host, pages.base, args.rounds)
                print(f"snapshot page: {count} elements", file=sys.stderr)
                ours["snapshot"] = summary(miss)
                ours["snapshot_hit"] = summary(hit)
            if "navigate" in rows:
                ours["navigate"] = summary(bench_navigate(host, pages.base, args.rounds))
            if "todomvc" in rows:
                ours["todomvc"] = summary(bench_todomvc(host, pages.base, args.rounds))
            if "screenshot" in rows:
                ours["screenshot"] = summary(bench_screenshot(host, pages.base, args.rounds))
        finally:
            host.close()
        theirs = run_reference(pages.base, args.rounds, rows) if args.reference else {}
    finally:
        pages.close()

    print(f"{'row':<14}{'median':>9}{'mean':>9}{'min':>9}{'max':>9}   reference median   ratio")
    for name, s in ours.items():
        line = f"{name:<14}{s['median']:9.1f}{s['mean']:9.1f}{s['min']:9.1f}{s['max']:9.1f}"
        ref = theirs.get(name)
        if ref:
            line += f"   {ref['median']:9.1f} ms       {s['median'] / ref['median']:.2f}x"
        print(line)
    print(json.dumps({"quillet": ours, "reference": theirs}), file=sys.stderr)


if __name__ == "__main__":
    main()
