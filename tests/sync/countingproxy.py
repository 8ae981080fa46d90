#!/usr/bin/python3
"""A proxy of the sync tests that writes down every request it forwards.

Usage: countingproxy.py UPSTREAM_PORT LOG_FILE. Listens on a
free port of 127.0.0.1, prints it on one line, forwards every request to the
server on UPSTREAM_PORT and appends "METHOD PATH STATUS" to LOG_FILE once the
answer is back. With PROXY_USER and PROXY_PASSWORD in its environment (never
on a command line, where any process could read them) it asks for that Basic
login itself (401, the words read as UTF-8) before forwarding, for a server
that has none.
"""
import base64
import ctypes
import http.client
import http.server
import os
import signal
import sys
import threading

ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG: end with the test
if os.getppid() == 1:
    sys.exit(1)

UPSTREAM, LOG = int(sys.argv[1]), sys.argv[2]
LOGIN = ((os.environ["PROXY_USER"] + ":" + os.environ["PROXY_PASSWORD"]).encode()
         if os.environ.get("PROXY_USER") else None)
HOP_BY_HOP = {"connection", "keep-alive", "transfer-encoding", "content-length", "te", "trailer", "upgrade"}
lock = threading.Lock()


def note(command, path, status):
    with lock, open(LOG, "a") as log:
        log.write("%s %s %d\n" % (command, path, status))


class Proxy(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def logged_in(self):
        if LOGIN is None:
            return True
        given = self.headers.get("Authorization", "")
        return given.startswith("Basic ") and base64.b64decode(given[6:]) == LOGIN

    def forward(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        if not self.logged_in():
            return self.answer(401, {"WWW-Authenticate": 'Basic realm="diary", charset="UTF-8"'}, b"")
        upstream = http.client.HTTPConnection("127.0.0.1", UPSTREAM, timeout=60)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP}
        upstream.request(self.command, self.path, body=body, headers=headers)
        response = upstream.getresponse()
        data = response.read()
        out = {k: v for k, v in response.getheaders() if k.lower() not in HOP_BY_HOP}
        upstream.close()
        self.answer(response.status, out, data)

    def answer(self, status, headers, data):
        self.send_response(status)
        for key, value in headers.items():
            self.send_header(key, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)
        self.wfile.flush()
        note(self.command, self.path, status)

    do_GET = do_HEAD = do_PUT = do_DELETE = do_OPTIONS = do_PROPFIND = do_REPORT = do_PROPPATCH = forward
    do_MKCALENDAR = do_MKCOL = do_POST = do_MOVE = do_COPY = forward


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Proxy)
print(server.server_port, flush=True)
server.serve_forever()
