#!/usr/bin/python3
"""A seeded, model-based soak of plonavir-sync against a Radicale of its own.

Usage: soak.py --bin BUILD/bin [--seeds N ...] [--rounds N] [--jobs N] [--no-edge-spaces]
               [--schema data/schema.sql]

Each round changes notes by plain SQL (as another program may write them) and
events through python3-caldav (the phone), then syncs: plainly, SIGKILLed
after a random delay, with Radicale restarted before or during the sync, or
two syncs at once. After each settled sync (exit 0, not killed) the diary's
notes and the server's events must match the model one to one by text and
wall-clock start, and a second sync must do nothing. Prints one line of
figures; each seed stops at its first mismatch and tells it (seed, round,
what differed, the changes and syncs since the last settled sync); the exit
status is 1 when any seed met one.
"""
import argparse
import collections
import multiprocessing
import os
import random
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

import caldav
import icalendar

USER, PASSWORD, CALENDAR = "pupil", "S3cret-Pa55 wörd", "diary"
ZONE_NAME = "Europe/Moscow"
ZONE = ZoneInfo(ZONE_NAME)
NO_OP = "отправлено 0, получено 0, изменено с обеих сторон 0, пропущено 0"
SYNC_SECONDS = 200  # a waiting second sync may wait 120 s for the first
# The phone is only the harness: under a loaded machine its server can be
# slow to answer, which says nothing of the diary.
PHONE_SECONDS = 180
MAX_ATTEMPTS = 6
MAX_DELETES = 4  # per interval between settled syncs: far from the mass-delete guard

# Radicale, asked by the kernel to end with the program that started it.
DIE_WITH_PARENT = ("import ctypes, os, runpy, signal, sys\n"
                   "ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG\n"
                   "if os.getppid() == 1: sys.exit(1)\n"
                   "runpy.run_module('radicale', run_name='__main__', alter_sys=True)\n")


class Mismatch(Exception):
    pass


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Radicale:
    def __init__(self, folder):
        self.folder, self.port, self.process = folder, free_port(), None
        with open(os.path.join(folder, "users"), "w") as users:
            users.write("%s:%s\n" % (USER, PASSWORD))

    def start(self):
        log = open(os.path.join(self.folder, "server.log"), "a")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", "-c", DIE_WITH_PARENT, "--config", "", "--server-hosts", "127.0.0.1:%d" % self.port,
             "--auth-type", "htpasswd", "--auth-htpasswd-filename", os.path.join(self.folder, "users"),
             "--auth-htpasswd-encryption", "plain", "--auth-delay", "0", "--rights-type", "owner_only",
             "--storage-filesystem-folder", os.path.join(self.folder, "collections"), "--logging-level", "warning"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
        log.close()
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("radicale did not answer on port %d" % self.port)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)

    def url(self):
        return "http://127.0.0.1:%d/" % self.port


def first_line(text):
    return next((line for line in text.split("\n") if line.strip()), "")


def note_text(summary, description):
    """The text a note gets from an event, as the diary reads one."""
    if not description:
        return summary
    if not summary or description.startswith(summary) or first_line(description) == summary:
        return description
    return summary + "\n" + description


class Phone:
    """Another CalDAV client: python3-caldav."""

    def __init__(self, url):
        self.client = caldav.DAVClient(url=url, username=USER, password=PASSWORD, timeout=PHONE_SECONDS)
        self.calendar = caldav.Calendar(client=self.client, url=self.client.url.join("/%s/%s/" % (USER, CALENDAR)))

    def make_calendar(self):
        self.client.principal().make_calendar(name="Дневник", cal_id=CALENDAR,
                                              supported_calendar_component_set=["VEVENT"])

    @staticmethod
    def set_start(event, start, form):
        for key in ("DTSTART", "DTEND"):
            if key in event:
                del event[key]
        begin = start if form == "floating" else start.replace(tzinfo=ZONE).astimezone(timezone.utc)
        event.add("dtstart", begin)
        if "DURATION" not in event:
            event.add("dtend", begin + timedelta(minutes=30))

    @staticmethod
    def set_text(event, text, split):
        for key in ("SUMMARY", "DESCRIPTION"):
            if key in event:
                del event[key]
        lines = text.split("\n")
        event.add("summary", lines[0])
        if len(lines) > 1:
            # Either the whole text, or the lines after the title.
            event.add("description", "\n".join(lines[1:]) if split else text)

    def add(self, uid, start, text, rng):
        cal = icalendar.Calendar()
        cal.add("prodid", "-//Plonavir soak//Phone//EN")
        cal.add("version", "2.0")
        event = icalendar.Event()
        event.add("uid", uid)
        event.add("dtstamp", datetime.now(timezone.utc))
        self.set_start(event, start, rng.choice(["utc", "utc", "floating"]))
        self.set_text(event, text, rng.random() < 0.3)
        cal.add_component(event)
        self.calendar.save_event(cal.to_ical().decode())

    def edit(self, uid, start, text, rng):
        item = self.calendar.event_by_uid(uid)
        cal = icalendar.Calendar.from_ical(item.data)
        event = cal.walk("VEVENT")[0]
        if start is not None:
            self.set_start(event, start, "utc")
        self.set_text(event, text, rng.random() < 0.3)
        item.data = cal.to_ical().decode()
        item.save()

    def delete(self, uid):
        self.calendar.event_by_uid(uid).delete()

    def events(self):
        """(uid, wall-clock start, text) of every event on the server."""
        out = []
        for item in self.calendar.events():
            raw = item.data if isinstance(item.data, str) else item.data.decode()
            event = icalendar.Calendar.from_ical(raw).walk("VEVENT")[0]
            start = event.decoded("dtstart")
            if not isinstance(start, datetime):
                start = datetime(start.year, start.month, start.day)
            elif start.tzinfo is not None:
                start = start.astimezone(ZONE).replace(tzinfo=None)
            text = note_text(str(event.get("summary", "")), str(event.get("description", "")))
            out.append((str(event.get("uid")), start.replace(second=0, microsecond=0), text))
        return out


STAMP = re.compile(r"^(\d{1,2}):(\d{1,2})\s+(\d{1,2})\.(\d{1,2})\.(\d{4})$")


class Diary:
    """The diary file, written as another program would: plain SQL."""

    def __init__(self, path):
        self.path = path

    def run(self, statement, values=()):
        with sqlite3.connect(self.path, timeout=10) as db:
            return db.execute(statement, values).lastrowid

    def add(self, start, text):
        return self.run("INSERT INTO notes(date, day, note) VALUES (?, ?, ?)",
                        (start.strftime("%H:%M %d.%m.%Y"), start.weekday(), text))

    def edit(self, note_id, start, text):
        self.run("UPDATE notes SET date = ?, day = ?, note = ? WHERE id = ?",
                 (start.strftime("%H:%M %d.%m.%Y"), start.weekday(), text, note_id))

    def delete(self, note_id):
        self.run("DELETE FROM notes WHERE id = ?", (note_id,))

    def notes(self):
        db = sqlite3.connect(self.path, timeout=10)
        try:
            rows = db.execute("SELECT id, date, note FROM notes").fetchall()
        finally:
            db.close()
        out = []
        for note_id, stamp, text in rows:
            match = STAMP.match(stamp or "")
            if not match:
                raise Mismatch("the diary holds note %d with a date that is none: %r" % (note_id, stamp))
            h, m, d, mo, y = map(int, match.groups())
            out.append((note_id, datetime(y, mo, d, h, m), text))
        return out


class Interval:
    """What happened to both sides since the last settled sync, and so what must exist after the next."""

    def __init__(self, base):
        self.base = base  # key -> (start, text, note id, uid)
        self.diary, self.phone = {}, {}  # key -> None (deleted) or (start, text)
        self.new_notes, self.new_events = {}, {}  # note id / uid -> (start, text)
        self.touched = {}  # key -> the phase it was first touched in
        self.phase, self.deletes, self.log = 0, 0, []

    def expected(self):
        out = collections.Counter()
        for key, (start, text, _, _) in self.base.items():
            if key not in self.diary and key not in self.phone:
                out[(start, text)] += 1
            for side in (self.diary, self.phone):
                if side.get(key) is not None:
                    out[side[key]] += 1
        out.update(self.new_notes.values())
        out.update(self.new_events.values())
        return out

    def eligible(self, side):
        # An item changed on one side before a cut-off sync may or may not
        # have been synced by it: the other side leaves it alone until the
        # next settled sync, so that the model stays exact.
        return [k for k in self.base if k not in side and self.touched.get(k, self.phase) == self.phase]


class Soak:
    def __init__(self, seed, rounds, binaries, schema, work, edge_spaces=True):
        self.seed, self.rounds, self.work, self.edge_spaces = seed, rounds, work, edge_spaces
        self.rng = random.Random(seed)
        self.sync_binary = os.path.join(binaries, "plonavir-sync")
        self.counter, self.round = 0, 0
        self.figures = collections.Counter()
        self.sync_seconds = 1.0  # how long a sync takes here, so that a cut falls inside one
        home = os.path.join(work, "home")
        self.runtime = tempfile.mkdtemp(prefix="plonavir-run-")  # short: socket paths fit in it
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_CACHE_HOME=home + "/.cache",
                        XDG_DATA_HOME=home + "/.local/share", XDG_RUNTIME_DIR=self.runtime, TZ=ZONE_NAME,
                        DBUS_SESSION_BUS_ADDRESS="unix:path=%s/no-bus" % home, QT_QPA_PLATFORM="offscreen")
        os.makedirs(home)
        self.diary = Diary(os.path.join(work, "table.db"))
        with open(schema) as text, sqlite3.connect(self.diary.path) as db:
            db.executescript(text.read())
        self.server = Radicale(work)
        self.server.start()
        self.phone = Phone(self.server.url())
        self.phone.make_calendar()

    # -- random data

    def fresh_text(self, where):
        self.counter += 1
        words = ["Алгебра", "Физика", "История", "Химия", "Литература", "Английский", "Кружок", "Олимпиада"]
        lines = ["%s №%d (%s, s%d)" % (self.rng.choice(words), self.counter, where, self.seed)]
        for _ in range(self.rng.choice([0, 0, 0, 1, 2])):
            lines.append(self.rng.choice(["упр. %d, %d" % (self.rng.randint(1, 400), self.rng.randint(1, 400)),
                                          "выучить параграф %d" % self.rng.randint(1, 40), "принести тетрадь",
                                          "стр. %d–%d" % (self.rng.randint(1, 90), self.rng.randint(91, 200))]))
        text = "\n".join(lines)
        if not self.edge_spaces:
            return text
        # Spaces at either end are part of the text too.
        return self.rng.choice(["", "", "", "", "", " "]) + text + self.rng.choice(["", "", "", "", "", "  "])

    def fresh_start(self):
        day = datetime(2026, 11, 2) + timedelta(days=self.rng.randint(0, 120))
        return day.replace(hour=self.rng.randint(7, 21), minute=self.rng.choice(range(0, 60, 5)))

    # -- changes on both sides

    def pick(self, iv, side, other):
        candidates = iv.eligible(side)
        clashes = [k for k in candidates if k in other]
        if clashes and self.rng.random() < 0.5:
            candidates = clashes  # both sides change the same item
        return self.rng.choice(candidates) if candidates else None

    def change(self, iv, scale):
        rng = self.rng
        for _ in range(rng.randint(0, 3 * scale)):
            start, text = self.fresh_start(), self.fresh_text("дневник")
            iv.new_notes[self.diary.add(start, text)] = (start, text)
            iv.log.append("note added: %r at %s" % (text, start))
        for _ in range(rng.randint(0, 3 * scale)):
            uid = "soak-%d-%d" % (self.seed, self.counter + 1)
            start, text = self.fresh_start(), self.fresh_text("телефон")
            self.phone.add(uid, start, text, rng)
            iv.new_events[uid] = (start, text)
            iv.log.append("event added: %r at %s" % (text, start))
        for side, other, name in ((iv.diary, iv.phone, "note"), (iv.phone, iv.diary, "event")):
            for _ in range(rng.randint(0, 2 * scale)):
                key = self.pick(iv, side, other)
                if key is None:
                    break
                start, text, note_id, uid = iv.base[key]
                iv.touched.setdefault(key, iv.phase)
                if rng.random() < 0.25 and iv.deletes < MAX_DELETES:
                    iv.deletes += 1
                    side[key] = None
                    self.diary.delete(note_id) if side is iv.diary else self.phone.delete(uid)
                    iv.log.append("%s deleted: %r" % (name, text))
                    continue
                new_start = self.fresh_start() if rng.random() < 0.3 else start
                # Only the diary moves a note without a new text: texts stay unique.
                keep_text = side is iv.diary and new_start != start and rng.random() < 0.3
                new_text = text if keep_text else self.fresh_text("правка")
                side[key] = (new_start, new_text)
                if side is iv.diary:
                    self.diary.edit(note_id, new_start, new_text)
                else:
                    self.phone.edit(uid, None if new_start == start else new_start, new_text, rng)
                iv.log.append("%s edited: %r at %s -> %r at %s" % (name, text, start, new_text, new_start))
        # Notes and events made since the last settled sync, changed again on their own side.
        for mine, name in ((iv.new_notes, "new note"), (iv.new_events, "new event")):
            if mine and rng.random() < 0.3:
                ident = rng.choice(sorted(mine))
                if rng.random() < 0.3 and iv.deletes < MAX_DELETES:
                    iv.deletes += 1
                    iv.log.append("%s deleted: %r" % (name, mine.pop(ident)[1]))
                    self.diary.delete(ident) if mine is iv.new_notes else self.phone.delete(ident)
                else:
                    start, text = mine[ident][0], self.fresh_text("правка")
                    mine[ident] = (start, text)
                    iv.log.append("%s edited: -> %r" % (name, text))
                    if mine is iv.new_notes:
                        self.diary.edit(ident, start, text)
                    else:
                        self.phone.edit(ident, None, text, rng)

    # -- syncs

    def start_sync(self, *arguments):
        # Output to files: a pipe left full would stall a sync the soak stopped reading.
        out, err = tempfile.TemporaryFile(), tempfile.TemporaryFile()
        process = subprocess.Popen([self.sync_binary, *arguments, "--diary", self.diary.path], env=self.env,
                                   stdin=subprocess.PIPE, stdout=out, stderr=err)
        process.outputs = (out, err)
        process.stdin.write((PASSWORD + "\n").encode())
        process.stdin.close()
        self.figures["syncs"] += 1
        return process

    def finish(self, process, timeout=SYNC_SECONDS):
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill(process)
            raise Mismatch("plonavir-sync did not finish in %d s" % timeout)
        self.end_workers()
        out, err = [f.seek(0) or f.read().decode() for f in process.outputs]
        return process.returncode, out, err.strip()

    def kill(self, process):
        process.send_signal(signal.SIGKILL)
        process.wait(10)
        self.end_workers()

    def end_workers(self):
        """Waits for any helper process of this soak's syncs to end, so that no request lands later."""
        deadline = time.monotonic() + 10
        while True:
            workers = []
            for entry in filter(str.isdigit, os.listdir("/proc")):
                try:
                    with open("/proc/%s/cmdline" % entry, "rb") as f:
                        if (self.runtime + "/").encode() in f.read():  # their sockets live in our runtime folder
                            workers.append(int(entry))
                except OSError:
                    pass
            if not workers:
                return
            if time.monotonic() > deadline + 5:
                raise Mismatch("helper processes %s of a sync outlived it and SIGKILL" % workers)
            if time.monotonic() > deadline:
                for pid in workers:
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
            time.sleep(0.02)

    def restart_server(self):
        self.server.stop()
        self.server.start()
        self.phone = Phone(self.server.url())  # no connection kept from before
        self.figures["restarts"] += 1

    def attempt(self, forced_plain):
        """One try at a sync: whether it settled (exit 0, not killed, nothing in its way), and how it went."""
        rng = self.rng
        mode = "plain" if forced_plain else rng.choice(["plain", "plain", "kill", "kill", "restart before",
                                                        "restart during", "two at once"])
        if mode == "restart before":
            self.restart_server()
        if mode == "two at once":
            first = self.start_sync("now", "--password-stdin")
            time.sleep(rng.uniform(0, 0.3))
            overlapping = first.poll() is None
            second = self.start_sync("now", "--password-stdin")
            results = [self.finish(first), self.finish(second)]
            self.figures["overlapping pairs"] += overlapping
            for code, _, err in results:
                if code != 0:
                    raise Mismatch("one of two syncs at once failed: %s" % err)
            return True, "two at once, both ended well"
        began = time.monotonic()
        process = self.start_sync("now", "--password-stdin")
        if mode in ("kill", "restart during"):
            delay = rng.uniform(0.05, 1.2 * self.sync_seconds)
            try:
                process.wait(delay)
            except subprocess.TimeoutExpired:
                if mode == "kill":
                    self.kill(process)
                    self.figures["kills"] += 1
                    return False, "SIGKILLed after %.2f s" % delay
                self.restart_server()
                code, _, err = self.finish(process)
                return code == 0, "server restarted after %.2f s inside it: exit %d %s" % (delay, code, err)
        code, _, err = self.finish(process)
        self.sync_seconds = 0.7 * self.sync_seconds + 0.3 * (time.monotonic() - began)
        if code != 0:
            raise Mismatch("a sync with nothing in its way failed (%s): %s" % (mode, err))
        return True, mode + ", ended well"

    def settle(self, iv):
        for attempt in range(MAX_ATTEMPTS):
            settled, how = self.attempt(forced_plain=attempt >= MAX_ATTEMPTS - 2)
            iv.log.append("-- sync: " + how)
            if settled:
                return
            iv.phase += 1
            if self.rng.random() < 0.5:
                self.change(iv, 1)
        raise Mismatch("no sync settled in %d tries" % MAX_ATTEMPTS)

    # -- the check

    def check(self, iv):
        expected = iv.expected()
        notes, events = self.diary.notes(), self.phone.events()
        problems = []
        for name, rows in (("diary", [(s, t) for _, s, t in notes]), ("server", [(s, t) for _, s, t in events])):
            have = collections.Counter(rows)
            for (start, text), n in sorted((expected - have).items()):
                problems.append("%s lacks %r at %s" % (name, text, start) + (" (×%d)" % n if n > 1 else ""))
            for (start, text), n in sorted((have - expected).items()):
                kind = "doubled" if (start, text) in expected else "unexpected"
                problems.append("%s has %s %r at %s" % (name, kind, text, start) + (" (×%d)" % n if n > 1 else ""))
        if problems:
            raise Mismatch("after a settled sync:\n  " + "\n  ".join(problems))
        self.figures["notes compared"] += sum(expected.values())
        self.figures["both changed"] += len(iv.diary.keys() & iv.phone.keys())
        code, out, err = self.finish(self.start_sync("now", "--password-stdin"))
        if code != 0 or out.strip() != NO_OP:
            raise Mismatch("the sync after a settled one was no no-op: exit %d, %r %r" % (code, out.strip(), err))
        by_text_note = {text: note_id for note_id, _, text in notes}
        by_text_event = {text: uid for uid, _, text in events}
        return {n: (start, text, by_text_note[text], by_text_event[text])
                for n, (start, text) in enumerate(sorted(expected))}

    def run(self):
        iv = Interval({})
        self.change(iv, 2)
        try:
            code, _, err = self.finish(self.start_sync("connect", self.server.url(), "--user", USER,
                                                       "--calendar", CALENDAR))
            if code != 0:
                raise Mismatch("connect failed: " + err)
            base = self.check(iv)
            for self.round in range(1, self.rounds + 1):
                iv = Interval(base)
                self.change(iv, 1)
                self.settle(iv)
                base = self.check(iv)
                self.figures["rounds"] += 1
        except (Mismatch, Exception) as mismatch:
            self.figures["mismatches"] += 1
            if not isinstance(mismatch, Mismatch):  # the soak itself could go no further
                mismatch = "%s: %s" % (type(mismatch).__name__, mismatch)
            print("MISMATCH seed %d, round %d (phase %d): %s\n changes since the last settled sync:\n   %s\n"
                  " diary and server kept in %s" % (self.seed, self.round, iv.phase, mismatch,
                                                   "\n   ".join(iv.log) or "(none)", self.work), file=sys.stderr)
            return False
        finally:
            self.server.stop()
            shutil.rmtree(self.runtime, ignore_errors=True)
        return True


FIGURES = ["seeds", "rounds", "syncs", "kills", "restarts", "overlapping pairs", "both changed", "notes compared",
           "mismatches"]


def soak_one(job):
    seed, args = job
    work = tempfile.mkdtemp(prefix="plonavir-soak-%d-" % seed)
    soak = Soak(seed, args.rounds, args.bin, args.schema, work, not args.no_edge_spaces)
    ok = soak.run()
    if ok:
        shutil.rmtree(work, ignore_errors=True)
    soak.figures["seeds"] += 1
    return soak.figures


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", required=True, help="the folder holding plonavir-sync")
    parser.add_argument("--seeds", type=int, nargs="+", default=[1])
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--jobs", type=int, default=1, help="seeds run at once")
    parser.add_argument("--no-edge-spaces", action="store_true",
                        help="no texts with spaces at either end (to look past a fault with those)")
    parser.add_argument("--schema", default=os.path.join(here, "..", "..", "data", "schema.sql"))
    args = parser.parse_args()
    totals = collections.Counter()
    # One process a seed: each is the parent its Radicale dies with.
    with multiprocessing.Pool(min(args.jobs, len(args.seeds)), maxtasksperchild=1) as pool:
        for figures in pool.imap_unordered(soak_one, [(seed, args) for seed in args.seeds]):
            totals.update(figures)
    print("soak: " + ", ".join("%s %d" % (name, totals[name]) for name in FIGURES))
    return 1 if totals["mismatches"] else 0


if __name__ == "__main__":
    sys.exit(main())
