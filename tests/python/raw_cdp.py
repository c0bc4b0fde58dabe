"""A bare DevTools connection of the tests' own (standard library only), for what
no tool shows: the browser contexts of targets, the windows they sit in, and
contexts made outside the kernel. Commands only; events are skipped."""

import base64
import json
import os
import socket
import struct
import urllib.parse


class RawCdp:
    """One WebSocket to a browser's DevTools endpoint; `call` answers a
    command's result or raises RuntimeError with the browser's error."""

    def __init__(self, ws_url, timeout=10.0):
        url = urllib.parse.urlparse(ws_url)
        self.sock = socket.create_connection((url.hostname, url.port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {url.path} HTTP/1.1\r\nHost: {url.hostname}:{url.port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise ConnectionError("handshake cut")
            head += chunk
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise ConnectionError(head.decode(errors="replace"))
        self.next_id = 0
        self.events = []

    def _exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError("connection closed")
            data += chunk
        return data

    def _send(self, text):
        payload = text.encode()
        mask = os.urandom(4)
        n = len(payload)
        header = bytes([0x81])
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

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
                return message

    def call(self, method, params=None, session=None):
        self.next_id += 1
        command = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            command["sessionId"] = session
        self._send(json.dumps(command))
        while True:
            reply = json.loads(self._receive())
            if "method" in reply:
                self.events.append(reply)
            elif reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply["result"]

    def event(self, method, accept=lambda params: True):
        """The params of the first event `method` (seen or to come) that
        `accept` takes; raises TimeoutError after the socket's time-out."""
        while True:
            for i, seen in enumerate(self.events):
                if seen["method"] == method and accept(seen.get("params", {})):
                    del self.events[: i + 1]
                    return seen.get("params", {})
            self.events.clear()
            message = json.loads(self._receive())
            if "method" in message:
                self.events.append(message)

    def close(self):
        self.sock.close()

    def page_contexts(self):
        """targetId -> browserContextId of every page target."""
        infos = self.call("Target.getTargets")["targetInfos"]
        return {t["targetId"]: t.get("browserContextId") for t in infos if t["type"] == "page"}

    def default_context(self):
        return self.call("Target.getBrowserContexts")["defaultBrowserContextId"]

    def window_of(self, target_id):
        return self.call("Browser.getWindowForTarget", {"targetId": target_id})["windowId"]
