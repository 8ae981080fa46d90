#!/usr/bin/python3
"""A CalDAV server that lists a calendar wrongly, for the sync tests.

Usage: listingproxy.py UPSTREAM_PORT CALENDAR_PATH MODE_FILE. Listens on a
free port of 127.0.0.1, prints it on one line, and forwards every request to
the server on UPSTREAM_PORT. MODE_FILE, read at each request, says how the
calendar at CALENDAR_PATH is listed (PROPFIND depth 1, REPORT calendar-query):
"forward" as the server lists it, "empty" with no items at all, "outside"
with every item's href moved out of the calendar; "refuse-writes" lists as
the server does but answers every PUT and DELETE 503, unsent. While the
listing is wrong
the calendar's tag and sync token change at each request, so that no client
trusts an earlier listing, and a report of the changes since a token is
refused as for a token the server no longer knows, so that the client lists.
"""
import ctypes
import http.client
import http.server
import os
import re
import signal
import sys
import time

ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG: end with the test
if os.getppid() == 1:
    sys.exit(1)

UPSTREAM, CALENDAR, MODE_FILE = int(sys.argv[1]), sys.argv[2], sys.argv[3]
HOP_BY_HOP = {"connection", "keep-alive", "transfer-encoding", "content-length", "te", "trailer", "upgrade"}
EMPTY = b'<?xml version="1.0" encoding="utf-8"?>\n<multistatus xmlns="DAV:"/>'
FORGOTTEN_TOKEN = b'<?xml version="1.0" encoding="utf-8"?>\n<error xmlns="DAV:"><valid-sync-token/></error>'


def mode():
    try:
        with open(MODE_FILE) as f:
            return f.read().strip() or "forward"
    except OSError:
        return "forward"


class Proxy(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def forward(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        how = mode()
        on_calendar = self.path.split("?")[0].rstrip("/") == CALENDAR.rstrip("/")
        listing = on_calendar and (
            (self.command == "PROPFIND" and self.headers.get("Depth", "1") == "1")
            or (self.command == "REPORT" and b"calendar-query" in body))
        if how == "empty" and listing:
            return self.answer(207, {"Content-Type": "application/xml; charset=utf-8"}, EMPTY)
        if how in ("empty", "outside") and on_calendar and self.command == "REPORT" and b"sync-collection" in body:
            return self.answer(403, {"Content-Type": "application/xml; charset=utf-8"}, FORGOTTEN_TOKEN)
        if how == "refuse-writes" and self.command in ("PUT", "DELETE"):
            return self.answer(503, {"Content-Type": "text/plain"}, b"busy")
        upstream = http.client.HTTPConnection("127.0.0.1", UPSTREAM, timeout=60)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP}
        upstream.request(self.command, self.path, body=body, headers=headers)
        response = upstream.getresponse()
        data = response.read()
        out = {k: v for k, v in response.getheaders() if k.lower() not in HOP_BY_HOP}
        upstream.close()
        if how in ("empty", "outside") and on_calendar and self.command == "PROPFIND":
            data = re.sub(rb"(getctag[^>]*>)[^<]*", rb"\g<1>" + str(time.time()).encode(), data)
            data = re.sub(rb"(sync-token[^>]*>)[^<]*", rb"\g<1>http://proxy/sync/" + str(time.time()).encode(), data)
        if how == "outside" and listing:
            elsewhere = CALENDAR.rstrip("/").rsplit("/", 1)[0] + "/elsewhere/"
            data = re.sub(rb"(<(?:\w+:)?href>)" + re.escape(CALENDAR.encode()) + rb"([^<]+<)",
                          rb"\g<1>" + elsewhere.encode() + rb"\g<2>", data)
        self.answer(response.status, out, data)

    def answer(self, status, headers, data):
        self.send_response(status)
        for key, value in headers.items():
            self.send_header(key, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    do_GET = do_HEAD = do_PUT = do_DELETE = do_OPTIONS = do_PROPFIND = do_REPORT = do_PROPPATCH = forward
    do_MKCALENDAR = do_MKCOL = do_POST = do_MOVE = do_COPY = forward


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Proxy)
print(server.server_port, flush=True)
server.serve_forever()
