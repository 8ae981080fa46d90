/*
 * Reads a server item into what the diary would hold, and builds note texts and report names. read
 * parses the item with KCalendarCore in the given zone and takes only a single, timed,
 * non-recurring event as a note. Other items come back Foreign. Unreadable or oversized ones come
 * back Unholdable with a reason. Summary and description are taken from the library's parsed
 * event.
 */
#include "sync/eventnote.h"

#include "export/noteevent.h"
#include "storage/notetimestamp.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>

#include <QUrl>

namespace EventNote {

namespace {

// uid and summary are passed when already known, so itemName can still name the item.
Reading unholdable(const QString &reason, const QString &uid = QString(), const QString &summary = QString())
{
    Reading reading;
    reading.kind = Reading::Unholdable;
    reading.reason = reason;
    reading.uid = uid;
    reading.summary = summary;
    return reading;
}

} // namespace

QString noteText(const QString &summary, const QString &description)
{
    if (description.isEmpty())
        return summary;
    // Example: summary Call bank with description Call bank at nine gives the description alone.
    // Summary Lunch with description at noon gives Lunch, a line break, then at noon.
    if (summary.isEmpty() || description.startsWith(summary) || NoteEvent::firstLine(description) == summary)
        return description;
    return summary + QLatin1Char('\n') + description;
}

QString withFirstLine(const QString &text, const QString &line)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &each : lines) {
        // The first line with non-blank content is swapped, and blank lines before it stay. If
        // there is no such line, line goes in front, or stands alone for empty text.
        if (!each.trimmed().isEmpty()) {
            each = line;
            return lines.join(QLatin1Char('\n'));
        }
    }
    return text.isEmpty() ? line : line + QLatin1Char('\n') + text;
}

QString itemName(const Reading &reading, const QString &href)
{
    const QString file = QUrl(href).fileName();
    if (reading.summary.isEmpty())
        return QStringLiteral("%1: %2").arg(file, reading.reason);
    // Summaries longer than 60 characters are cut for the report.
    return QStringLiteral("«%1» (%2): %3").arg(reading.summary.left(60), file, reading.reason);
}

Reading read(const QByteArray &data, const QTimeZone &zone)
{
    // Checked before parsing, so an oversized item never reaches the parser.
    if (data.size() > MaxItemBytes)
        return unholdable(QStringLiteral("больше 1 МБ"));
    KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(zone));
    KCalendarCore::ICalFormat format;
    if (data.trimmed().isEmpty() || !format.fromRawString(calendar, data))
        return unholdable(QStringLiteral("не читается как календарь"));
    const KCalendarCore::Event::List events = calendar->rawEvents();
    Reading reading;
    if (events.isEmpty()) {
        reading.kind = Reading::Foreign;
        return reading;
    }
    const KCalendarCore::Event::Ptr event = events.first();
    reading.uid = event->uid();
    reading.summary = event->summary();
    reading.description = event->description();
    // Several events in one item, recurrences, overrides and all-day events are all left as
    // Foreign here, with no reason set.
    if (events.size() > 1 || event->recurs() || event->hasRecurrenceId() || event->allDay()) {
        reading.kind = Reading::Foreign;
        return reading;
    }
    if (!event->dtStart().isValid())
        return unholdable(QStringLiteral("нет времени начала"), reading.uid, reading.summary);
    const QString text = noteText(reading.summary, reading.description);
    if (text.size() > MaxTextChars)
        return unholdable(QStringLiteral("текст длиннее 100 000 знаков"), reading.uid, reading.summary);
    const QDateTime local = event->dtStart().toTimeZone(zone);
    // Seconds are dropped: the note keeps only hours and minutes on the zone's clock.
    const QDateTime wallClock(local.date(), QTime(local.time().hour(), local.time().minute()));
    reading.kind = Reading::Note;
    reading.date = NoteTimestamp::write(wallClock);
    reading.day = weekdayIndex(wallClock.date());
    reading.text = text;
    return reading;
}

} // namespace EventNote
