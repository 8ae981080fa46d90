"""What the sync tests' proxies share: ending with the test, forwarding a
request to the server behind, and answering with a body of known length.

A proxy subclasses Forwarding, overrides forward() and calls serve() with
its class; serve() listens on a free port of 127.0.0.1 and prints it on one
line.
"""
import ctypes
import http.client
import http.server
import os
import signal
import sys

HOP_BY_HOP = {"connection", "keep-alive", "transfer-encoding", "content-length", "te", "trailer", "upgrade"}


def end_with_the_test():
    ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    if os.getppid() == 1:
        sys.exit(1)


class Forwarding(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    upstream_port = None

    def log_message(self, *args):
        pass

    def read_body(self):
        return self.rfile.read(int(self.headers.get("Content-Length") or 0))

    def send_upstream(self, body):
        """The server's answer to this request: status, headers, body."""
        upstream = http.client.HTTPConnection("127.0.0.1", self.upstream_port, timeout=60)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP}
        upstream.request(self.command, self.path, body=body, headers=headers)
        response = upstream.getresponse()
        data = response.read()
        out = {k: v for k, v in response.getheaders() if k.lower() not in HOP_BY_HOP}
        upstream.close()
        return response.status, out, data

    def forward(self):
        self.answer(*self.send_upstream(self.read_body()))

    def answer(self, status, headers, data):
        self.send_response(status)
        for key, value in headers.items():
            self.send_header(key, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)
        self.wfile.flush()
        self.answered(status)

    def answered(self, status):
        """Called once each answer is sent."""

    def do_any(self):
        self.forward()

    do_GET = do_HEAD = do_PUT = do_DELETE = do_OPTIONS = do_PROPFIND = do_REPORT = do_PROPPATCH = do_any
    do_MKCALENDAR = do_MKCOL = do_POST = do_MOVE = do_COPY = do_any


def serve(handler, upstream_port):
    handler.upstream_port = upstream_port
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print(server.server_port, flush=True)
    server.serve_forever()
