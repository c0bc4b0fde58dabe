"""Measures what single browser switches do to the launched browser's work.

For each candidate switch it starts two browsers from the same executable: one
with the plain command line (PLAIN below: chromium_args of src/cdp/launcher.cpp
without the switches taken over from CANDIDATES) and one with the candidate added. Both load the same
800x600 page served from 127.0.0.1, and the rounds alternate between the two
browsers so that load on the machine falls on both alike. Figures, in
milliseconds unless named otherwise:

  capture   median of a raw Page.captureScreenshot (PNG, from the surface, the
            parameters the engine sends) of the 800x600 page
  frames    screencast frames received in 2 s of an animating page (a count)
  hidden    setTimeout(0) callbacks run in 1 s by a tab behind another tab (a count)
  opener    the same in a page that has just opened a popup (a count)

This program prints figures; it asserts nothing and is not a test.

Usage: python3 bench/switches.py [--rounds N] [--only capture,frames,...] [SWITCH ...]
  (no SWITCH: every candidate of CANDIDATES in turn)
"""

import argparse
import base64
import json
import os
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse

from page_server import PageServer

CHROME = os.environ.get("CHROME_PATH", "/usr/bin/chromium")

# The plain command line after the port and the profile (headless, with a
# window size).
PLAIN = [
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-extensions",
    "about:blank",
    "--headless=new",
    "--disable-gpu",
    "--window-size=1280,800",
]

# The switches a widely used browser automation library launches with.
CANDIDATES = [
    "--enable-features=CDPScreenshotNewSurface",
    "--disable-field-trial-config",
    "--disable-background-networking",
    "--disable-background-timer-throttling",
    "--disable-backgrounding-occluded-windows",
    "--disable-back-forward-cache",
    "--disable-breakpad",
    "--disable-component-extensions-with-background-pages",
    "--disable-component-update",
    "--disable-default-apps",
    "--disable-dev-shm-usage",
    "--disable-features=PaintHolding",
    "--disable-features=OptimizationHints,NetworkTimeServiceQuerying,AimEnabled,PreconnectToSearch,MediaRouter",
    "--enable-features=SkipListAccountsWithoutGaiaCookies",
    "--allow-pre-commit-input",
    "--disable-hang-monitor",
    "--disable-ipc-flooding-protection",
    "--disable-popup-blocking",
    "--disable-prompt-on-repost",
    "--disable-renderer-backgrounding",
    "--force-color-profile=srgb",
    "--metrics-recording-only",
    "--optimization-guide-performance-class=8",
    "--password-store=basic",
    "--use-mock-keychain",
    "--no-service-autorun",
    "--disable-search-engine-choice-screen",
    "--enable-unsafe-swiftshader",
    "--disable-sync",
    "--hide-scrollbars",
    "--mute-audio",
]

COLOURS = ("<!doctype html><meta charset=utf-8><title>colours</title><body style='margin:0'>" +
           "".join(f"<div style='height:60px;background:hsl({i * 36},70%,50%)'>Block {i}</div>"
                   for i in range(10)) + "</body>")
SPINNER = ("<!doctype html><title>spin</title><body style='margin:0'><div id=b style='width:200px;"
           "height:200px;background:red'></div><script>let a=0;(function f(){a+=3;"
           "b.style.transform='rotate('+a+'deg)';requestAnimationFrame(f)})()</script>")
TIMERS = ("<!doctype html><title>timers</title><script>window.ticks=0;"
          "window.count=()=>new Promise(r=>{const n0=ticks,end=performance.now()+1000;"
          "(function t(){ticks++;if(performance.now()<end)setTimeout(t,0);else r(ticks-n0)})()})"
          "</script>")


class Cdp:
    """A bare DevTools WebSocket client that also keeps the events it reads."""

    def __init__(self, ws_url):
        url = urllib.parse.urlparse(ws_url)
        self.sock = socket.create_connection((url.hostname, url.port), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {url.path} HTTP/1.1\r\nHost: {url.hostname}:{url.port}\r\n"
                           f"Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += self.sock.recv(1)
        self.next_id = 0
        self.events = []

    def _exact(self, n):
        data = bytearray()
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError("closed")
            data += chunk
        return bytes(data)

    def _send(self, text):
        payload = text.encode()
        n = len(payload)
        header = bytes([0x81])
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        # A zero mask leaves the payload as it is.
        self.sock.sendall(header + b"\0\0\0\0" + payload)

    def _receive(self):
        message = b""
        while True:
            first, second = self._exact(2)
            n = second & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._exact(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._exact(8))[0]
            message += self._exact(n)
            if first & 0x80:
                return json.loads(message)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        command = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            command["sessionId"] = session
        self._send(json.dumps(command))
        while True:
            reply = self._receive()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply["result"]
            if "method" in reply:
                self.events.append(reply)

    def pump(self, seconds):
        """Reads events for `seconds`."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.sock.settimeout(max(0.01, end - time.monotonic()))
            try:
                self.events.append(self._receive())
            except socket.timeout:
                break
        self.sock.settimeout(30)


class Browser:
    def __init__(self, extra):
        self.profile = tempfile.mkdtemp(prefix="switch-bench-")
        args = [CHROME, "--remote-debugging-port=0", "--user-data-dir=" + self.profile] + PLAIN + extra
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 30
        while True:
            try:
                with open(port_file) as f:
                    lines = f.read().split("\n")
                if len(lines) >= 2 and lines[1]:
                    break
            except FileNotFoundError:
                pass
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise RuntimeError("browser did not start: " + " ".join(extra))
            time.sleep(0.02)
        self.cdp = Cdp(f"ws://127.0.0.1:{lines[0]}{lines[1]}")

    def page(self, url, width=800, height=600):
        target = self.cdp.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.cdp.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.cdp.call("Page.enable", session=session)
        self.cdp.call("Emulation.setDeviceMetricsOverride",
                      {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False},
                      session=session)
        self.cdp.call("Page.navigate", {"url": url}, session=session)
        self.wait_eval(session, "document.readyState==='complete'")
        return target, session

    def wait_eval(self, session, expression):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            value = self.eval(session, expression)
            if value:
                return value
            time.sleep(0.02)
        raise RuntimeError("timed out: " + expression)

    def eval(self, session, expression, promise=False):
        result = self.cdp.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                    "awaitPromise": promise}, session=session)
        return result.get("result", {}).get("value")

    def close(self):
        self.proc.kill()
        self.proc.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


def capture_times(browser, session, rounds):
    params = {"format": "png", "fromSurface": True, "optimizeForSpeed": True}
    browser.cdp.call("Page.captureScreenshot", params, session=session)
    out = []
    for _ in range(rounds):
        start = time.perf_counter()
        browser.cdp.call("Page.captureScreenshot", params, session=session)
        out.append((time.perf_counter() - start) * 1000.0)
    return out


def screencast_frames(browser, session):
    browser.cdp.events.clear()
    browser.cdp.call("Page.startScreencast", {"format": "jpeg", "quality": 60, "everyNthFrame": 1},
                     session=session)
    end = time.monotonic() + 2.0
    frames = 0
    while time.monotonic() < end:
        browser.cdp.pump(0.05)
        for e in browser.cdp.events:
            if e.get("method") == "Page.screencastFrame":
                frames += 1
                browser.cdp.call("Page.screencastFrameAck", {"sessionId": e["params"]["sessionId"]},
                                 session=session)
        browser.cdp.events.clear()
    browser.cdp.call("Page.stopScreencast", session=session)
    return frames


def measure(extra, base, rounds, rows):
    """Figures of the library's line (key 'ours') and of it plus `extra`, alternating."""
    sides = {"ours": Browser([]), "with": Browser(extra)}
    figures = {"ours": {}, "with": {}}
    try:
        if "capture" in rows:
            pages = {k: b.page(base + "/colours.html") for k, b in sides.items()}
            times = {"ours": [], "with": []}
            for _ in range(rounds):
                for k in ("ours", "with"):
                    times[k] += capture_times(sides[k], pages[k][1], 1)
            for k in sides:
                figures[k]["capture"] = statistics.median(times[k])
                sides[k].cdp.call("Target.closeTarget", {"targetId": pages[k][0]})
        if "frames" in rows:
            pages = {k: b.page(base + "/spin.html") for k, b in sides.items()}
            for k in ("ours", "with"):
                figures[k]["frames"] = screencast_frames(sides[k], pages[k][1])
                sides[k].cdp.call("Target.closeTarget", {"targetId": pages[k][0]})
        if "hidden" in rows:
            for k in ("ours", "with"):
                b = sides[k]
                back = b.page(base + "/timers.html")
                front = b.page(base + "/colours.html")
                b.cdp.call("Page.bringToFront", session=front[1])
                time.sleep(0.3)
                figures[k]["hidden"] = b.eval(back[1], "count()", promise=True)
                for t in (back, front):
                    b.cdp.call("Target.closeTarget", {"targetId": t[0]})
        if "opener" in rows:
            for k in ("ours", "with"):
                b = sides[k]
                opener = b.page(base + "/timers.html")
                b.eval(opener[1], f"window.open('{base}/colours.html','_blank','popup');1")
                time.sleep(0.3)
                figures[k]["opener"] = b.eval(opener[1], "count()", promise=True)
                b.cdp.call("Target.closeTarget", {"targetId": opener[0]})
                for t in b.cdp.call("Target.getTargets")["targetInfos"]:
                    if t["type"] == "page" and t["url"].endswith("/colours.html"):
                        b.cdp.call("Target.closeTarget", {"targetId": t["targetId"]})
    finally:
        for b in sides.values():
            b.close()
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=40)
    parser.add_argument("--only", default="capture,frames,hidden,opener")
    parser.add_argument("--repeat", type=int, default=1, help="pairs of browsers per switch")
    parser.add_argument("switches", nargs="*")
    args = parser.parse_args()
    rows = args.only.split(",")
    pages = PageServer({"/colours.html": COLOURS, "/spin.html": SPINNER, "/timers.html": TIMERS})
    candidates = [s.split(" ") for s in args.switches] if args.switches else [[c] for c in CANDIDATES]
    print(f"{'switch':<62}" + "".join(f"{r:>18}" for r in rows))
    for extra in candidates:
        merged = {r: ([], []) for r in rows}
        for _ in range(args.repeat):
            f = measure(extra, pages.base, args.rounds, rows)
            for r in rows:
                merged[r][0].append(f["ours"][r])
                merged[r][1].append(f["with"][r])
        cells = "".join(f"{statistics.median(merged[r][0]):8.1f} ->{statistics.median(merged[r][1]):7.1f}"
                        for r in rows)
        print(f"{' '.join(extra)[:62]:<62}{cells}", flush=True)


if __name__ == "__main__":
    main()
