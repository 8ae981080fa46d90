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
import os
import sys
import threading

import proxykit

proxykit.end_with_the_test()

UPSTREAM, LOG = int(sys.argv[1]), sys.argv[2]
LOGIN = ((os.environ["PROXY_USER"] + ":" + os.environ["PROXY_PASSWORD"]).encode()
         if os.environ.get("PROXY_USER") else None)
lock = threading.Lock()


class Proxy(proxykit.Forwarding):
    def logged_in(self):
        if LOGIN is None:
            return True
        given = self.headers.get("Authorization", "")
        return given.startswith("Basic ") and base64.b64decode(given[6:]) == LOGIN

    def forward(self):
        body = self.read_body()
        if not self.logged_in():
            return self.answer(401, {"WWW-Authenticate": 'Basic realm="diary", charset="UTF-8"'}, b"")
        self.answer(*self.send_upstream(body))

    def answered(self, status):
        with lock, open(LOG, "a") as log:
            log.write("%s %s %d\n" % (self.command, self.path, status))


proxykit.serve(Proxy, UPSTREAM)
