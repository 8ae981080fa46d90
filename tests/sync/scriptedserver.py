#!/usr/bin/python3
"""A CalDAV server of the tests' own that misbehaves on purpose.

Usage: scriptedserver.py SCENARIO FOLDER LOG [--user NAME]  (the password in PLONAVIR_SCRIPTED_PASSWORD)
[--drip-seconds N] [--oversize-mb N] [--certificate PEM --key PEM].

Serves one account with one calendar, the .ics files of FOLDER, on a free
port of 127.0.0.1 (printed on the first line of standard output). A
scenario that redirects elsewhere also listens on a second free port, plain
http (printed on the second line). Every request is logged to LOG as one
JSON line once answered: listener ("main", or "other" for the second port
and for plain http on a TLS port), method, path, depth, whether an
Authorization header came, its scheme and decoded user, whether it was
right, the status answered, when it came and when its answer ended. A drip
logs a line with "phase": "dripping" as it begins.

Scenarios:
  normal          login required: 401 with Basic, charset="UTF-8" without it
  wellknown-loop  / and /.well-known/caldav: 301 to /dav/, which answers 401
                  without the login and is the principal with it
  redirect-loop   every address redirects to another, forever
  anonymous       without a login, PROPFIND answers with nothing useful and
                  nothing ever asks for one; with it, everything works
  uid-conflict    the first UID put is refused (403, no-uid-conflict), as if
                  another calendar of the account held it
  error500        every request on the calendar answers 500
  drip            the calendar's answers come one byte a second for
                  --drip-seconds, then nothing more
  oversized       the calendar's listing grows past --oversize-mb, streamed
  other-origin    every address redirects to the second listener
  https-to-http   TLS and plain http on the same port; every address over
                  TLS redirects to the same one over plain http
  slow-search     every PROPFIND with the login drips, as "drip" does
  digest          asks for Digest (MD5, qop=auth) instead of Basic
"""
import argparse
import base64
import ctypes
import hashlib
import html
import json
import os
import re
import signal
import socket
import ssl
import sys
import threading
import time
import http.server
import urllib.parse
import uuid
import xml.etree.ElementTree as ET

ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG: end with the test
if os.getppid() == 1:
    sys.exit(1)

DAV, CAL, CS = "DAV:", "urn:ietf:params:xml:ns:caldav", "http://calendarserver.org/ns/"
REALM = "Scripted CalDAV"
PRINCIPAL = "/dav/principals/pupil/"
HOME = "/dav/calendars/pupil/"
CALENDAR = HOME + "diary/"
XML_TYPE = "application/xml; charset=utf-8"

parser = argparse.ArgumentParser()
parser.add_argument("scenario")
parser.add_argument("folder")
parser.add_argument("log")
parser.add_argument("--user", default="pupil")
parser.add_argument("--password", default=os.environ.get("PLONAVIR_SCRIPTED_PASSWORD", "secret"))
parser.add_argument("--drip-seconds", type=int, default=20)
parser.add_argument("--oversize-mb", type=int, default=210)
parser.add_argument("--certificate")
parser.add_argument("--key")
ARGS = parser.parse_args()
SCENARIO = ARGS.scenario

lock = threading.Lock()
log_file = open(ARGS.log, "a", encoding="utf-8")


def etag_of(data):
    return '"%s"' % hashlib.sha1(data).hexdigest()[:16]


class Calendar:
    """The calendar's items, their change history for sync tokens."""

    def __init__(self, folder):
        self.folder = folder
        self.items = {}  # name -> bytes
        self.seq = 0
        self.changes = []  # (seq, name)
        for name in sorted(os.listdir(folder)):
            if name.endswith(".ics"):
                with open(os.path.join(folder, name), "rb") as f:
                    self.items[name] = f.read()
        self.seq = 1
        self.taken_uids = set()
        self.accepted_uids = set()

    def token(self, seq=None):
        return "http://scripted.invalid/sync/%d" % (self.seq if seq is None else seq)

    def ctag(self):
        return "ctag-%d" % self.seq

    def put(self, name, data):
        self.items[name] = data
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(data)
        self.touch(name)

    def delete(self, name):
        self.items.pop(name, None)
        try:
            os.remove(os.path.join(self.folder, name))
        except OSError:
            pass
        self.touch(name)

    def touch(self, name):
        self.seq += 1
        self.changes.append((self.seq, name))

    def changed_since(self, seq):
        return sorted({name for at, name in self.changes if at > seq})


calendar = Calendar(ARGS.folder)
other_port = 0
nonces = set()


def log(entry):
    with lock:
        log_file.write(json.dumps(entry, ensure_ascii=False) + "\n")
        log_file.flush()


def prop_xml(tag, inner=""):
    ns, name = tag[1:].split("}")
    prefix = {DAV: "D", CAL: "C", CS: "CS"}[ns]
    return "<%s:%s>%s</%s:%s>" % (prefix, name, inner, prefix, name) if inner else "<%s:%s/>" % (prefix, name)


def href(path):
    return "<D:href>%s</D:href>" % html.escape(path)


def properties(path):
    """The properties of the resource at path, {tag: inner xml}; None if none is there."""
    common = {"{DAV:}current-user-principal": href(PRINCIPAL)}
    if path in ("/", "/dav/"):
        props = dict(common, **{"{DAV:}resourcetype": "<D:collection/>"})
        if path == "/dav/" and SCENARIO == "wellknown-loop":
            props["{DAV:}resourcetype"] = "<D:collection/><D:principal/>"
            props["{%s}calendar-home-set" % CAL] = href(HOME)
        return props
    if path == PRINCIPAL:
        return dict(common, **{"{DAV:}resourcetype": "<D:principal/>", "{DAV:}displayname": "pupil",
                               "{DAV:}principal-URL": href(PRINCIPAL), "{%s}calendar-home-set" % CAL: href(HOME)})
    if path == HOME:
        return dict(common, **{"{DAV:}resourcetype": "<D:collection/>", "{%s}calendar-home-set" % CAL: href(HOME)})
    if path == CALENDAR:
        return dict(common, **{
            "{DAV:}resourcetype": "<D:collection/><C:calendar/>",
            "{DAV:}displayname": "Дневник",
            "{%s}supported-calendar-component-set" % CAL: '<C:comp name="VEVENT"/>',
            "{%s}getctag" % CS: calendar.ctag(),
            "{DAV:}sync-token": calendar.token(),
            "{DAV:}supported-report-set": "".join(
                "<D:supported-report><D:report>%s</D:report></D:supported-report>" % r
                for r in ("<D:sync-collection/>", "<C:calendar-multiget/>", "<C:calendar-query/>")),
            "{DAV:}current-user-privilege-set": "<D:privilege><D:all/></D:privilege>",
        })
    if path.startswith(CALENDAR):
        data = calendar.items.get(path[len(CALENDAR):])
        if data is None:
            return None
        return {"{DAV:}getetag": html.escape(etag_of(data)), "{DAV:}resourcetype": "",
                "{DAV:}getcontenttype": "text/calendar; charset=utf-8"}
    return None


def response_xml(path, props, wanted, data_wanted=False):
    found, missing = [], []
    for tag in wanted if wanted else list(props):
        if tag == "{%s}calendar-data" % CAL and path.startswith(CALENDAR):
            data = calendar.items.get(path[len(CALENDAR):])
            found.append(prop_xml(tag, html.escape(data.decode("utf-8"))) if data is not None else "")
        elif tag in props:
            found.append(prop_xml(tag, props[tag]) if props[tag] else prop_xml(tag))
        elif tag.startswith("{" + DAV) or tag.startswith("{" + CAL) or tag.startswith("{" + CS):
            missing.append(prop_xml(tag))
    out = "<D:response>" + href(path)
    if found:
        out += "<D:propstat><D:prop>%s</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>" % "".join(found)
    if missing:
        out += "<D:propstat><D:prop>%s</D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>" % "".join(
            missing)
    return out + "</D:response>"


def multistatus(body, extra=""):
    return ('<?xml version="1.0" encoding="utf-8"?>\n<D:multistatus xmlns:D="DAV:" xmlns:C="%s" xmlns:CS="%s">'
            "%s%s</D:multistatus>" % (CAL, CS, body, extra)).encode("utf-8")


def wanted_props(root):
    prop = root.find("{DAV:}prop") if root is not None else None
    if prop is None:
        return []
    return [child.tag for child in prop]


def parse(body):
    if not body:
        return None
    try:
        return ET.fromstring(body)
    except ET.ParseError:
        return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    listener = "main"

    def log_message(self, *args):
        pass

    # The login

    def login(self):
        """(came, scheme, user, valid) of the request's Authorization header."""
        header = self.headers.get("Authorization")
        if not header:
            return False, "", "", False
        scheme, _, rest = header.partition(" ")
        if scheme.lower() == "basic":
            try:
                user, _, word = base64.b64decode(rest.strip()).decode("utf-8").partition(":")
            except (ValueError, UnicodeDecodeError):
                return True, "Basic", "(undecodable)", False
            return True, "Basic", user, SCENARIO != "digest" and user == ARGS.user and word == ARGS.password
        if scheme.lower() == "digest":
            # http.server reads headers as Latin-1; the name came as UTF-8 bytes.
            rest = rest.encode("latin-1").decode("utf-8", "replace")
            fields = dict((k, v.strip('"')) for k, v in re.findall(r'(\w+)=("[^"]*"|[^,\s]*)', rest))
            user = fields.get("username", "")
            ha1 = hashlib.md5(("%s:%s:%s" % (user, REALM, ARGS.password)).encode("utf-8")).hexdigest()
            ha2 = hashlib.md5(("%s:%s" % (self.command, fields.get("uri", ""))).encode("utf-8")).hexdigest()
            expected = hashlib.md5(("%s:%s:%s:%s:%s:%s" % (ha1, fields.get("nonce", ""), fields.get("nc", ""),
                                                            fields.get("cnonce", ""), fields.get("qop", ""),
                                                            ha2)).encode()).hexdigest()
            return True, "Digest", user, (SCENARIO == "digest" and user == ARGS.user and fields.get(
                "nonce") in nonces and fields.get("response") == expected)
        return True, scheme, "", False

    def challenge(self):
        if SCENARIO == "digest":
            nonce = uuid.uuid4().hex
            nonces.add(nonce)
            return 'Digest realm="%s", qop="auth", algorithm=MD5, nonce="%s", charset=UTF-8' % (REALM, nonce)
        return 'Basic realm="%s", charset="UTF-8"' % REALM

    # Answers

    def answer(self, status, body=b"", headers=None):
        self.status = status
        self.send_response(status)
        for key, value in (headers or {}).items():
            self.send_header(key, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD" and body:
            self.wfile.write(body)

    def absolute(self, path):
        return "http://127.0.0.1:%d%s" % (self.server.server_port, path)

    def redirect(self, location, status=301):
        self.answer(status, b"", {"Location": location})

    def handle_one(self):
        self.status = 0
        self.body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        start = time.time()
        came, scheme, user, valid = self.login()
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        try:
            self.dispatch(path, came, valid)
        finally:
            log({"listener": self.listener, "method": self.command, "path": self.path,
                 "depth": self.headers.get("Depth", ""), "auth": came, "scheme": scheme, "user": user,
                 "valid": valid, "status": self.status, "start": start, "end": time.time()})

    def dispatch(self, path, came, valid):
        if self.listener == "other":
            # Another origin: it would take any login it was given.
            return self.answer(207, multistatus(""), {"Content-Type": XML_TYPE})
        if SCENARIO == "redirect-loop":
            match = re.match(r"/loop/(\d+)/", path)
            return self.redirect("/loop/%d/" % (int(match.group(1)) + 1 if match else 1))
        if SCENARIO == "other-origin":
            return self.redirect("http://127.0.0.1:%d%s" % (other_port, path))
        if SCENARIO == "https-to-http":
            return self.redirect("http://127.0.0.1:%d%s" % (self.server.server_port, path))
        if path in ("/.well-known/caldav", "/.well-known/caldav/"):
            return self.redirect(self.absolute("/dav/") if SCENARIO == "wellknown-loop" else "/")
        if SCENARIO == "wellknown-loop" and path == "/":
            return self.redirect(self.absolute("/dav/"))
        if not valid:
            if SCENARIO == "anonymous" and not came:
                return self.anonymous(path)
            return self.answer(401, b"login needed", {"WWW-Authenticate": self.challenge(),
                                                      "Content-Type": "text/plain"})
        if SCENARIO == "error500" and path.startswith(CALENDAR):
            return self.answer(500, b"internal error", {"Content-Type": "text/plain"})
        method = getattr(self, "dav_" + self.command, None)
        if method is None:
            return self.answer(405, b"", {"Allow": "OPTIONS, GET, PUT, DELETE, PROPFIND, REPORT"})
        method(path)

    def anonymous(self, path):
        # As Cyrus at its root: an answer, nothing in it, no question.
        if self.command == "PROPFIND":
            return self.answer(207, multistatus(response_xml(path, {"{DAV:}resourcetype": "<D:collection/>"}, [])),
                               {"Content-Type": XML_TYPE})
        return self.answer(404, b"not found", {"Content-Type": "text/plain"})

    # CalDAV

    def dav_OPTIONS(self, path):
        self.answer(200, b"", {"DAV": "1, 2, 3, calendar-access", "Allow": "OPTIONS, GET, PUT, DELETE, PROPFIND, REPORT"})

    def dav_PROPFIND(self, path):
        with lock:
            props = properties(path)
            if props is None:
                return self.answer(404, b"not found", {"Content-Type": "text/plain"})
            depth = self.headers.get("Depth", "1")
            wanted = wanted_props(parse(self.body))
            if (path == CALENDAR and SCENARIO == "drip") or SCENARIO == "slow-search":
                data = multistatus(response_xml(path, props, wanted))
                slow = self.drip
            elif path == CALENDAR and depth == "1" and SCENARIO == "oversized":
                data, slow = b"", self.oversized
            else:
                data, slow = self.listing(path, props, depth, wanted), None
        # Slow answers are sent without holding the calendar.
        if slow:
            return slow(data)
        self.answer(207, data, {"Content-Type": XML_TYPE})

    def listing(self, path, props, depth, wanted):
        body = response_xml(path, props, wanted)
        if depth == "1":
            children = {"/": ["/dav/"] if SCENARIO != "wellknown-loop" else [], "/dav/": [], PRINCIPAL: [],
                        HOME: [CALENDAR], CALENDAR: [CALENDAR + name for name in sorted(calendar.items)]}.get(path, [])
            for child in children:
                body += response_xml(child, properties(child), wanted)
        return multistatus(body)

    def dav_REPORT(self, path):
        root = parse(self.body)
        if root is None or path != CALENDAR:
            return self.answer(400, b"bad report", {"Content-Type": "text/plain"})
        if SCENARIO == "drip":
            return self.drip(multistatus(""))
        if SCENARIO == "oversized" and root.tag != "{%s}calendar-multiget" % CAL:
            return self.oversized(b"")
        wanted = wanted_props(root)
        with lock:
            if root.tag == "{%s}calendar-multiget" % CAL:
                body = ""
                for each in root.findall("{DAV:}href"):
                    item = urllib.parse.unquote(urllib.parse.urlsplit(each.text or "").path)
                    if item.startswith(CALENDAR) and item[len(CALENDAR):] in calendar.items:
                        body += response_xml(item, properties(item), wanted)
                    else:
                        body += "<D:response>%s<D:status>HTTP/1.1 404 Not Found</D:status></D:response>" % href(item)
                data = multistatus(body)
            elif root.tag == "{%s}calendar-query" % CAL:
                kinds = [f.get("name") for f in root.iter("{%s}comp-filter" % CAL) if f.get("name") != "VCALENDAR"]
                body = ""
                for name in sorted(calendar.items):
                    text = calendar.items[name]
                    if not kinds or any(("BEGIN:%s" % k).encode() in text for k in kinds):
                        body += response_xml(CALENDAR + name, properties(CALENDAR + name), wanted)
                data = multistatus(body)
            elif root.tag == "{DAV:}sync-collection":
                token = (root.findtext("{DAV:}sync-token") or "").strip()
                if token:
                    match = re.fullmatch(re.escape(calendar.token(0)[:-1]) + r"(\d+)", token)
                    if not match or int(match.group(1)) > calendar.seq:
                        return self.answer(403, multistatus("", "<D:valid-sync-token/>").replace(
                            b"D:multistatus", b"D:error"), {"Content-Type": XML_TYPE})
                    names = calendar.changed_since(int(match.group(1)))
                else:
                    names = sorted(calendar.items)
                body = ""
                for name in names:
                    item = CALENDAR + name
                    if name in calendar.items:
                        body += response_xml(item, properties(item), wanted)
                    else:
                        body += "<D:response>%s<D:status>HTTP/1.1 404 Not Found</D:status></D:response>" % href(item)
                data = multistatus(body, "<D:sync-token>%s</D:sync-token>" % calendar.token())
            else:
                return self.answer(403, b"unsupported report", {"Content-Type": "text/plain"})
        self.answer(207, data, {"Content-Type": XML_TYPE})

    def dav_GET(self, path):
        with lock:
            data = calendar.items.get(path[len(CALENDAR):]) if path.startswith(CALENDAR) else None
        if data is None:
            return self.answer(404, b"not found", {"Content-Type": "text/plain"})
        self.answer(200, data, {"Content-Type": "text/calendar; charset=utf-8", "ETag": etag_of(data)})

    dav_HEAD = dav_GET

    def dav_PUT(self, path):
        name = path[len(CALENDAR):] if path.startswith(CALENDAR) else ""
        if not name or "/" in name:
            return self.answer(403, b"not here", {"Content-Type": "text/plain"})
        match = re.search(rb"^UID:(.*?)\r?$", self.body, re.M)
        uid = match.group(1).strip().decode("utf-8", "replace") if match else ""
        with lock:
            current = calendar.items.get(name)
            if_match = self.headers.get("If-Match")
            if_none = self.headers.get("If-None-Match")
            if (if_none == "*" and current is not None) or (if_match and (
                    current is None or (if_match != "*" and if_match != etag_of(current)))):
                return self.answer(412, b"precondition failed", {"Content-Type": "text/plain"})
            if SCENARIO == "uid-conflict" and current is None and uid and (
                    uid in calendar.taken_uids or not calendar.taken_uids):
                calendar.taken_uids.add(uid)
                error = ('<?xml version="1.0" encoding="utf-8"?>\n<D:error xmlns:D="DAV:" xmlns:C="%s">'
                         "<C:no-uid-conflict>%s</C:no-uid-conflict></D:error>" % (
                             CAL, href(HOME + "other/" + name))).encode()
                return self.answer(403, error, {"Content-Type": XML_TYPE})
            calendar.put(name, self.body)
            tag = etag_of(self.body)
        self.answer(204 if current is not None else 201, b"", {"ETag": tag})

    def dav_DELETE(self, path):
        name = path[len(CALENDAR):] if path.startswith(CALENDAR) else ""
        with lock:
            current = calendar.items.get(name)
            if current is None:
                return self.answer(404, b"not found", {"Content-Type": "text/plain"})
            if_match = self.headers.get("If-Match")
            if if_match and if_match != "*" and if_match != etag_of(current):
                return self.answer(412, b"precondition failed", {"Content-Type": "text/plain"})
            calendar.delete(name)
        self.answer(204)

    # Slow and large answers

    def drip(self, data):
        """The answer a byte a second for --drip-seconds, then silence while the client waits."""
        log({"listener": self.listener, "phase": "dripping", "method": self.command, "path": self.path,
             "start": time.time()})
        self.status = 207
        self.send_response(207)
        self.send_header("Content-Type", XML_TYPE)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.flush()
        try:
            for i in range(min(ARGS.drip_seconds, len(data) - 1)):
                self.wfile.write(data[i:i + 1])
                self.wfile.flush()
                time.sleep(1)
            # Never the last byte: the answer stays unfinished.
            self.connection.settimeout(600)
            while self.connection.recv(1024):
                pass
        except OSError:
            pass
        self.close_connection = True

    def oversized(self, _):
        """A valid listing past --oversize-mb, made while it is sent, chunked."""
        self.status = 207
        self.send_response(207)
        self.send_header("Content-Type", XML_TYPE)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        head, tail = multistatus("<!--split-->").split(b"<!--split-->")
        limit = ARGS.oversize_mb * 1024 * 1024
        sent = 0
        number = 0

        def chunk(data):
            self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))

        try:
            chunk(head)
            while sent < limit:
                block = []
                for _ in range(1000):
                    number += 1
                    name = CALENDAR + "item-%08d.ics" % number
                    block.append(response_xml(name, {"{DAV:}getetag": '"%016x"' % number,
                                                     "{DAV:}getcontenttype": "text/calendar"},
                                              ["{DAV:}getetag", "{DAV:}getcontenttype"]))
                data = "".join(block).encode()
                chunk(data)
                sent += len(data)
            chunk(tail)
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        except OSError:
            pass
        self.close_connection = True

    do_GET = do_HEAD = do_PUT = do_DELETE = do_OPTIONS = do_PROPFIND = do_REPORT = handle_one
    do_PROPPATCH = do_MKCALENDAR = do_MKCOL = do_POST = do_MOVE = do_COPY = handle_one


class OtherHandler(Handler):
    listener = "other"


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    tls = None

    def get_request(self):
        # TLS and plain http on one port: a TLS handshake begins with 0x16.
        sock, address = self.socket.accept()
        if self.tls and sock.recv(1, socket.MSG_PEEK) == b"\x16":
            sock = self.tls.wrap_socket(sock, server_side=True)
        return sock, address

    def finish_request(self, request, client_address):
        plain = self.tls and not isinstance(request, ssl.SSLSocket)
        (OtherHandler if plain else self.RequestHandlerClass)(request, client_address, self)


main = Server(("127.0.0.1", 0), Handler)
lines = [str(main.server_port)]
if SCENARIO == "other-origin":
    other = Server(("127.0.0.1", 0), OtherHandler)
    other_port = other.server_port
    lines.append(str(other_port))
    threading.Thread(target=other.serve_forever, daemon=True).start()
if SCENARIO == "https-to-http":
    main.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    main.tls.load_cert_chain(ARGS.certificate, ARGS.key)
print("\n".join(lines), flush=True)
main.serve_forever()
