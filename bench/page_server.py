"""The benchmarks' page server: fixed pages from 127.0.0.1 on a free port.

PageServer(pages) serves `pages` (path -> bytes or str, HTML) at
`server.base`; the query string of a request is ignored, and an unknown path
answers 404. It serves on a thread of its own until close().

threaded=True answers each connection on a thread of its own, over HTTP/1.1
with connections kept alive, as a browser loading many resources at once
needs. threaded=False answers every request on the one serving thread, over
HTTP/1.0 (one request per connection: a connection kept alive would hold the
only thread and leave the browser's other connections waiting); a program
that measures its own memory wants that, since each new request thread grows
the process by an allocator arena.

no_store=True forbids the browser to keep the pages, so that each navigation
loads its page anew.
"""

import http.server
import threading


class PageServer:
    def __init__(self, pages, threaded=True, no_store=False):
        bodies = {path: body.encode() if isinstance(body, str) else body
                  for path, body in pages.items()}

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1" if threaded else "HTTP/1.0"
            # The body follows the headers in a second write; with Nagle's
            # algorithm it then waits for the browser's delayed ACK of the
            # headers, which stalls a page load by 40 ms at random.
            disable_nagle_algorithm = True

            def do_GET(self):
                body = bodies.get(self.path.split("?")[0].split("#")[0])
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                if no_store:
                    self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        server_class = http.server.ThreadingHTTPServer if threaded else http.server.HTTPServer
        self.server = server_class(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}"

    def close(self):
        self.server.shutdown()
        self.server.server_close()
