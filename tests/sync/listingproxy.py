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
import re
import sys
import time

import proxykit

proxykit.end_with_the_test()

UPSTREAM, CALENDAR, MODE_FILE = int(sys.argv[1]), sys.argv[2], sys.argv[3]
EMPTY = b'<?xml version="1.0" encoding="utf-8"?>\n<multistatus xmlns="DAV:"/>'
FORGOTTEN_TOKEN = b'<?xml version="1.0" encoding="utf-8"?>\n<error xmlns="DAV:"><valid-sync-token/></error>'


def mode():
    try:
        with open(MODE_FILE) as f:
            return f.read().strip() or "forward"
    except OSError:
        return "forward"


class Proxy(proxykit.Forwarding):
    def forward(self):
        body = self.read_body()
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
        status, out, data = self.send_upstream(body)
        if how in ("empty", "outside") and on_calendar and self.command == "PROPFIND":
            data = re.sub(rb"(getctag[^>]*>)[^<]*", rb"\g<1>" + str(time.time()).encode(), data)
            data = re.sub(rb"(sync-token[^>]*>)[^<]*", rb"\g<1>http://proxy/sync/" + str(time.time()).encode(), data)
        if how == "outside" and listing:
            elsewhere = CALENDAR.rstrip("/").rsplit("/", 1)[0] + "/elsewhere/"
            data = re.sub(rb"(<(?:\w+:)?href>)" + re.escape(CALENDAR.encode()) + rb"([^<]+<)",
                          rb"\g<1>" + elsewhere.encode() + rb"\g<2>", data)
        self.answer(status, out, data)


proxykit.serve(Proxy, UPSTREAM)
