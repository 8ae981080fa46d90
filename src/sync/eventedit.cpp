#include "sync/eventedit.h"

#include "export/exporttext.h"
#include "export/noteevent.h"
#include "storage/notetimestamp.h"

#include <libical/ical.h>

#include <optional>

namespace EventEdit {

namespace {

constexpr int EventSeconds = 15 * 60;

QDateTime fields(const icaltimetype &time)
{
    return QDateTime(QDate(time.year, time.month, time.day),
        time.is_date ? QTime(0, 0) : QTime(time.hour, time.minute, time.second), Qt::UTC);
}

icaltimetype fromFields(const QDateTime &at, bool isDate, bool utc)
{
    icaltimetype time = icaltime_null_time();
    time.year = at.date().year();
    time.month = at.date().month();
    time.day = at.date().day();
    time.is_date = isDate ? 1 : 0;
    if (!isDate) {
        time.hour = at.time().hour();
        time.minute = at.time().minute();
        time.second = at.time().second();
    }
    time.zone = utc && !isDate ? icaltimezone_get_utc_timezone() : nullptr;
    return time;
}

QString tzidOf(icalproperty *property)
{
    icalparameter *parameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    return parameter ? QString::fromUtf8(icalparameter_get_tzid(parameter)) : QString();
}

// The new start in the form the old one had: UTC, a named zone or floating.
QDateTime inFormOf(const icaltimetype &old, const QString &tzid, const QDateTime &wallClock, const QTimeZone &zone)
{
    const QDateTime moment(wallClock.date(), wallClock.time(), zone);
    if (icaltime_is_utc(old))
        return fields(fromFields(moment.toUTC(), false, true));
    if (!tzid.isEmpty()) {
        const QTimeZone own(tzid.toUtf8());
        const QDateTime there = own.isValid() ? moment.toTimeZone(own) : moment;
        return QDateTime(there.date(), there.time(), Qt::UTC);
    }
    return QDateTime(wallClock.date(), wallClock.time(), Qt::UTC);
}

void setText(icalcomponent *event, icalproperty_kind kind, const QString &text)
{
    icalproperty *property = icalcomponent_get_first_property(event, kind);
    if (text.isNull()) {
        if (property) {
            icalcomponent_remove_property(event, property);
            icalproperty_free(property);
        }
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    if (!property) {
        property = kind == ICAL_SUMMARY_PROPERTY ? icalproperty_new_summary(utf8.constData())
                                                 : icalproperty_new_description(utf8.constData());
        icalcomponent_add_property(event, property);
    } else if (kind == ICAL_SUMMARY_PROPERTY) {
        icalproperty_set_summary(property, utf8.constData());
    } else {
        icalproperty_set_description(property, utf8.constData());
    }
}

void setTime(icalproperty *property, const icaltimetype &time)
{
    if (!time.is_date)
        icalproperty_remove_parameter_by_kind(property, ICAL_VALUE_PARAMETER);
    if (icalproperty_isa(property) == ICAL_DTSTART_PROPERTY)
        icalproperty_set_dtstart(property, time);
    else
        icalproperty_set_dtend(property, time);
}

void moveStart(icalcomponent *event, const QDateTime &wallClock, const QTimeZone &zone)
{
    icalproperty *start = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    icalproperty *end = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY);
    if (!start) {
        start = icalproperty_new_dtstart(fromFields(wallClock, false, false));
        icalcomponent_add_property(event, start);
    }
    const icaltimetype old = icalproperty_get_dtstart(start);
    if (old.is_date && wallClock.time() == QTime(0, 0)) {
        const qint64 days = fields(old).date().daysTo(wallClock.date());
        setTime(start, fromFields(wallClock, true, false));
        if (end) {
            const icaltimetype oldEnd = icalproperty_get_dtend(end);
            setTime(end, fromFields(fields(oldEnd).addDays(days), oldEnd.is_date, false));
        }
        return;
    }
    if (old.is_date) {
        // Moved off midnight: a timed event at the note's time, as long as
        // the diary makes its own.
        const QDateTime utc = QDateTime(wallClock.date(), wallClock.time(), zone).toUTC();
        setTime(start, fromFields(utc, false, true));
        if (icalproperty *duration = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
            icalcomponent_remove_property(event, duration);
            icalproperty_free(duration);
        }
        if (end)
            setTime(end, fromFields(utc.addSecs(EventSeconds), false, true));
        else
            icalcomponent_add_property(
                event, icalproperty_new_dtend(fromFields(utc.addSecs(EventSeconds), false, true)));
        return;
    }
    const QDateTime newStart = inFormOf(old, tzidOf(start), wallClock, zone);
    const qint64 shift = fields(old).secsTo(newStart);
    setTime(start, fromFields(newStart, false, icaltime_is_utc(old)));
    if (end) {
        const icaltimetype oldEnd = icalproperty_get_dtend(end);
        setTime(end, fromFields(fields(oldEnd).addSecs(shift), oldEnd.is_date, icaltime_is_utc(oldEnd)));
    }
}

} // namespace

QByteArray apply(const QByteArray &copy, const QString &date, const QString &text, const QTimeZone &zone)
{
    const std::optional<QDateTime> wallClock = NoteTimestamp::parse(date);
    icalcomponent *root = icalparser_parse_string(copy.constData());
    if (!root || !wallClock) {
        if (root)
            icalcomponent_free(root);
        return QByteArray();
    }
    icalcomponent *event = icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT
        ? root
        : icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
    QByteArray result;
    if (event) {
        const QString plain = ExportText::withPlainLineBreaks(text);
        const QString title = NoteEvent::firstLine(plain);
        setText(event, ICAL_SUMMARY_PROPERTY, title);
        setText(event, ICAL_DESCRIPTION_PROPERTY, plain == title ? QString() : plain);
        moveStart(event, QDateTime(wallClock->date(), wallClock->time(), Qt::UTC), zone);
        char *written = icalcomponent_as_ical_string_r(root);
        result = QByteArray(written);
        icalmemory_free_buffer(written);
    }
    icalcomponent_free(root);
    return result;
}

} // namespace EventEdit
