/*
 * Reads a server item into what the diary would hold. read uses KCalendarCore in the diary's zone
 * for the event's count, recurrence, uid and start. It takes the title and description from
 * exactTexts, which scans the raw lines so surrounding spaces survive. A single non-recurring
 * event, timed or all-day, becomes a note. Items without events and recurring ones are Foreign
 * with a reason. Unreadable, startless, oversized or overlong ones are Unholdable. noteText,
 * withFirstLine and itemName build a note's text and a report entry.
 */
#include "sync/eventtonote.h"

#include "export/notetoevent.h"
#include "storage/notetimestamp.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>

#include <QUrl>

#include <QRegularExpression>

namespace EventToNote {

namespace {

// uid and summary are passed when already read, so the report can still name the item.
Reading unholdable(const QString &reason, const QString &uid = QString(), const QString &summary = QString())
{
    Reading reading;
    reading.kind = Reading::Unholdable;
    reading.reason = reason;
    reading.uid = uid;
    reading.summary = summary;
    return reading;
}

// iCalendar's text escapes undone: \n, \, \; and \\.
QString unescaped(const QString &value)
{
    QString text;
    text.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash followed by n or N becomes a line break. Before any other character the
        // backslash is dropped, so backslash-comma gives a comma. A lone backslash at the very end
        // is kept.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            text.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        text.append(next == QLatin1Char('n') || next == QLatin1Char('N') ? QChar(QLatin1Char('\n')) : next);
    }
    return text;
}

// The value of a content line: after the first colon outside a quoted
// parameter value.
QString lineValue(const QString &line)
{
    // Quotes toggle, so a colon inside a quoted parameter, as in ALTREP="cid:x", is skipped. A
    // line with no colon gives an empty value.
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('"'))
            quoted = !quoted;
        else if (line.at(i) == QLatin1Char(':') && !quoted)
            return line.mid(i + 1);
    }
    return QString();
}

} // namespace

Texts exactTexts(const QByteArray &data)
{
    // Both calendar libraries strip the spaces around a value while
    // parsing, so the two texts are read from the lines themselves.
    QString unfolded = QString::fromUtf8(data);
    // CRLF becomes LF first. Then a line break followed by one space or tab is removed together
    // with that character, joining a folded line back into one.
    unfolded.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unfolded.replace(QStringLiteral("\n "), QString());
    unfolded.replace(QStringLiteral("\n\t"), QString());
    Texts texts;
    bool summarySeen = false;
    bool descriptionSeen = false;
    int depth = -1; // inside the first event: 0, inside its alarms: more
    for (const QString &line : unfolded.split(QLatin1Char('\n'))) {
        // The property name is the text before the first ';' or ':', uppercased.
        const QString name = line.section(QRegularExpression(QStringLiteral("[;:]")), 0, 0).toUpper();
        if (name == QLatin1String("BEGIN")) {
            if (depth >= 0)
                ++depth;
            else if (lineValue(line).trimmed().compare(QLatin1String("VEVENT"), Qt::CaseInsensitive) == 0)
                depth = 0;
        } else if (name == QLatin1String("END") && depth >= 0) {
            // The END that closes the first event ends the scan, so a later event's texts are
            // never taken.
            if (depth-- == 0)
                break;
        } else if (depth == 0 && name == QLatin1String("SUMMARY") && !summarySeen) {
            texts.summary = unescaped(lineValue(line));
            summarySeen = true;
        } else if (depth == 0 && name == QLatin1String("DESCRIPTION") && !descriptionSeen) {
            texts.description = unescaped(lineValue(line));
            descriptionSeen = true;
        }
    }
    return texts;
}

QString noteText(const QString &summary, const QString &description)
{
    if (description.isEmpty())
        return summary;
    // Example: summary Lunch with description at noon gives Lunch, a line break, then at noon. A
    // description that already starts with the summary is used alone.
    if (summary.isEmpty() || description.startsWith(summary) || NoteToEvent::firstLine(description) == summary)
        return description;
    return summary + QLatin1Char('\n') + description;
}

QString withFirstLine(const QString &text, const QString &line)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &each : lines) {
        // The first line with non-blank content is replaced, and leading blank lines stay. If
        // there is no such line, line is put in front, or stands alone for empty text.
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
    // Summaries are cut to 60 characters for the report.
    return QStringLiteral("«%1» (%2): %3").arg(reading.summary.left(60), file, reading.reason);
}

Reading read(const QByteArray &data, const QTimeZone &zone)
{
    if (data.size() > MaxItemBytes)
        return unholdable(QStringLiteral("больше 1 МБ"));
    KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(zone));
    KCalendarCore::ICalFormat format;
    if (data.trimmed().isEmpty() || !format.fromRawString(calendar, data))
        return unholdable(QStringLiteral("не читается как календарь"));
    const KCalendarCore::Event::List events = calendar->rawEvents();
    Reading reading;
    // Foreign is set first, so each early Foreign return only has to add its reason.
    reading.kind = Reading::Foreign;
    if (events.isEmpty()) {
        reading.reason = QStringLiteral("не событие — в дневник не переносится");
        return reading;
    }
    const KCalendarCore::Event::Ptr event = events.first();
    const Texts texts = exactTexts(data);
    reading.uid = event->uid();
    reading.summary = texts.summary;
    reading.description = texts.description;
    // Several events, recurrences and overrides stay Foreign. Unlike EventNote, an all-day event
    // is taken.
    if (events.size() > 1 || event->recurs() || event->hasRecurrenceId()) {
        reading.reason = QStringLiteral("повторяющееся событие — в дневник не переносится");
        return reading;
    }
    if (!event->dtStart().isValid())
        return unholdable(QStringLiteral("нет времени начала"), reading.uid, reading.summary);
    const QString text = noteText(reading.summary, reading.description);
    if (text.size() > MaxTextChars)
        return unholdable(QStringLiteral("текст длиннее 100 000 знаков"), reading.uid, reading.summary);
    reading.allDay = event->allDay();
    // An all-day start takes its date as written, at 00:00, with no zone conversion. A timed start
    // is read on the zone's clock. Either way, seconds are dropped.
    const QDateTime local
        = reading.allDay ? QDateTime(event->dtStart().date(), QTime(0, 0)) : event->dtStart().toTimeZone(zone);
    const QDateTime wallClock(local.date(), QTime(local.time().hour(), local.time().minute()));
    reading.kind = Reading::Note;
    reading.date = NoteTimestamp::write(wallClock);
    reading.day = weekdayIndex(wallClock.date());
    reading.text = text;
    return reading;
}

} // namespace EventToNote
