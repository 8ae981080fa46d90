#!/usr/bin/python3
"""The phone in the sync tests: another CalDAV client, python3-caldav.

Usage: phone.py URL VERB ARGS...; user and password come from the
PHONE_USER and PHONE_PASSWORD environment variables, never the command line.
PHONE_TRUSTED_CERTIFICATE, when set, is the one certificate an https server
may show: the phone has been told to trust it. PHONE_CALENDAR_HOME is the
path under which the server keeps the user's calendars (/USER/ when unset).
"""
import json
import os
import sys
from datetime import datetime, timedelta

import caldav
import icalendar


def client(url):
    # As UTF-8 bytes: requests would send a str login in Latin-1.
    return caldav.DAVClient(url=url, username=os.environ["PHONE_USER"].encode(),
                            password=os.environ["PHONE_PASSWORD"].encode(),
                            ssl_verify_cert=os.environ.get("PHONE_TRUSTED_CERTIFICATE", True))


def calendar(url, cal_id):
    c = client(url)
    home = os.environ.get("PHONE_CALENDAR_HOME") or "/%s/" % os.environ["PHONE_USER"]
    return caldav.Calendar(client=c, url=c.url.join("%s%s/" % (home, cal_id)))


def find(cal, uid):
    return cal.event_by_uid(uid)


def trigger_seconds(alarm):
    """Seconds from the start to a relative trigger; None for another kind."""
    trigger = alarm.get("trigger")
    if trigger is None or trigger.params.get("RELATED", "START") != "START":
        return None
    value = alarm.decoded("trigger")
    return int(value.total_seconds()) if isinstance(value, timedelta) else None


def main():
    url, verb, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    if verb == "make-calendar":
        cal_id, name, components = args
        principal = client(url).principal()
        principal.make_calendar(name=name, cal_id=cal_id, supported_calendar_component_set=components.split(","))
    elif verb == "add":
        cal_id, uid, summary, description, start = args[:5]
        extra = args[5:]
        cal = icalendar.Calendar()
        cal.add("prodid", "-//Plonavir tests//Phone//EN")
        cal.add("version", "2.0")
        event = icalendar.Event()
        event.add("uid", uid)
        event.add("dtstamp", datetime.utcnow())
        if "allday" in extra:
            day = datetime.fromisoformat(start).date()
            event.add("dtstart", day)
            event.add("dtend", day + timedelta(days=1))
        elif "nostart" not in extra:
            begin = datetime.fromisoformat(start)
            event.add("dtstart", begin)
            event.add("dtend", begin + timedelta(minutes=30))
        if "weekly" in extra:
            event.add("rrule", {"freq": "weekly", "count": 5})
        for option in extra:
            if option.startswith("pad="):
                size = int(option[4:])
                for n in range(size // 80 + 1):
                    event.add("x-pad-%d" % n, "y" * 70)
        event.add("summary", summary)
        if description.startswith("repeat="):
            count, text = description[7:].split(":", 1)
            description = text * int(count)
        if description:
            event.add("description", description)
        cal.add_component(event)
        calendar(url, cal_id).save_event(cal.to_ical().decode())
    elif verb == "edit":
        cal_id, uid = args[:2]
        item = find(calendar(url, cal_id), uid)
        cal = icalendar.Calendar.from_ical(item.data)
        event = [c for c in cal.walk("VEVENT")][0]
        pairs = args[2:]
        for field, value in zip(pairs[0::2], pairs[1::2]):
            key = field.upper()
            if key in event:
                del event[key]
            if key in ("DTSTART", "DTEND"):
                event.add(key, datetime.fromisoformat(value))
            elif value:
                event.add(key, value)
        if "DTSTART" in [f.upper() for f in pairs[0::2]] and "DTEND" in event:
            del event["DTEND"]
            event.add("dtend", event["DTSTART"].dt + timedelta(minutes=15))
        item.data = cal.to_ical().decode()
        item.save()
    elif verb == "delete":
        cal_id, uid = args
        find(calendar(url, cal_id), uid).delete()
    elif verb == "put":
        cal_id, name = args
        cal = calendar(url, cal_id)
        body = sys.stdin.buffer.read()
        response = cal.client.put(str(cal.url.join(name)), body, {"Content-Type": "text/calendar; charset=utf-8"})
        if response.status >= 300:
            raise SystemExit("PUT refused: %s" % response.status)
    elif verb == "list":
        (cal_id,) = args
        out = []
        for item in calendar(url, cal_id).objects(load_objects=True):
            # Radicale may still list an item deleted a moment ago, which it then cannot serve.
            if item.data is None:
                continue
            raw = item.data if isinstance(item.data, str) else item.data.decode()
            entry = {"href": str(item.url), "size": len(raw.encode()), "etag": ""}
            try:
                cal = icalendar.Calendar.from_ical(raw)
                events = list(cal.walk("VEVENT"))
                entry["components"] = [c.name for c in cal.subcomponents]
            except Exception:
                events = []
                entry["components"] = ["BROKEN"]
            if events:
                event = events[0]
                start = event.get("dtstart")
                entry.update({
                    "uid": str(event.get("uid", "")),
                    "summary": str(event.get("summary", "")),
                    "description": str(event.get("description", "")),
                    "start": start.dt.isoformat() if start is not None else "",
                    "allday": start is not None and not isinstance(start.dt, datetime),
                    "recurring": "RRULE" in event,
                    "alarms": len([c for c in event.subcomponents if c.name == "VALARM"]),
                    "triggers": [trigger_seconds(c) for c in event.subcomponents if c.name == "VALARM"],
                })
            out.append(entry)
        json.dump(out, sys.stdout, ensure_ascii=False)
    elif verb == "properties":
        cal_id, uid = args
        cal = icalendar.Calendar.from_ical(find(calendar(url, cal_id), uid).data)
        event = [c for c in cal.walk("VEVENT")][0]

        def properties(component):
            return [{"name": name, "value": value.to_ical().decode(), "params": dict(value.params)}
                    for name, value in component.property_items(recursive=False)[1:-1]]

        json.dump({"components": [c.name for c in cal.subcomponents], "properties": properties(event),
                   "subcomponents": [{"name": c.name, "properties": properties(c)} for c in event.subcomponents]},
                  sys.stdout, ensure_ascii=False)
    elif verb == "occurrences":
        # Every occurrence between two moments as the server expands the
        # series: [{uid, summary, start, end}] in the server's order.
        cal_id, start, end = args
        out = []
        for item in calendar(url, cal_id).search(start=datetime.fromisoformat(start), end=datetime.fromisoformat(end),
                                                 event=True, expand=True):
            for event in icalendar.Calendar.from_ical(item.data).walk("VEVENT"):
                out.append({"uid": str(event.get("uid", "")), "summary": str(event.get("summary", "")),
                            "start": event["dtstart"].dt.isoformat(), "end": event["dtend"].dt.isoformat()})
        json.dump(out, sys.stdout, ensure_ascii=False)
    else:
        raise SystemExit("unknown verb " + verb)


if __name__ == "__main__":
    main()
