/*
 * Rewrites one event inside a server's iCalendar text, changing only the lines the note decides
 * and leaving every other line as the server had it. apply unfolds the text into logical lines,
 * keeping each line's folded original, then finds the first VEVENT and the lines that belong to it
 * rather than to a component nested in it. Changes are gathered as replacements keyed by line
 * index, plus new lines to insert. Untouched lines are copied back from their originals with CRLF
 * endings, and blank physical lines are dropped. Only rebuilt lines are folded again, using
 * parseLine, escaped, parseMoment and written.
 */
#include "sync/eventedit.h"

#include "export/exporttext.h"
#include "export/notetoevent.h"
#include "storage/notetimestamp.h"
#include "sync/eventtonote.h"

#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace EventEdit {

namespace {

// Fifteen minutes, 900 s: the length given to an all-day event that the note moves off midnight.
constexpr int EventSeconds = 15 * 60;

// One content line, unfolded: its name, its parameters and its value.
struct Line {
    QString name;
    QString params; // everything between the name and the value's colon, with its leading ';'
    QString value;
};

// The name ends at the first ';' or ':' outside double quotes, and the value starts after the
// first ':' outside quotes, so a colon inside a quoted parameter does not cut the params short.
// The name is uppercased, and a line with no such colon gives nothing. Example: DTSTART;TZID=X:v
// gives name DTSTART, params ;TZID=X and value v.
std::optional<Line> parseLine(const QString &text)
{
    bool quoted = false;
    int nameEnd = -1;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (!quoted && nameEnd < 0 && (c == QLatin1Char(';') || c == QLatin1Char(':')))
            nameEnd = i;
        if (!quoted && c == QLatin1Char(':'))
            return Line { text.left(nameEnd).toUpper(), text.mid(nameEnd, i - nameEnd), text.mid(i + 1) };
    }
    return std::nullopt;
}

// Escapes a TEXT value: a backslash, semicolon or comma gets a backslash in front, and a line
// break becomes backslash-n.
QString escaped(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char(';') || c == QLatin1Char(','))
            out += QLatin1Char('\\') + QString(c);
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

// Lines of at most 75 octets, as RFC 5545 asks, never inside a character.
QByteArray folded(const QString &line)
{
    const QByteArray utf8 = line.toUtf8();
    QByteArray out;
    int start = 0;
    // The first line may hold 75 octets. Every continuation starts with a space that counts toward
    // its limit, so it holds 74 more. Example: 160 ASCII octets come out as 75, 74 and 11.
    int limit = 75;
    while (utf8.size() - start > limit) {
        int end = start + limit;
        // Steps back while the cut would land on a UTF-8 continuation byte (10xxxxxx), so a
        // multi-byte character is never split across lines.
        while (end > start && (static_cast<unsigned char>(utf8.at(end)) & 0xC0) == 0x80)
            --end;
        out += utf8.mid(start, end - start) + "\r\n ";
        start = end;
        limit = 74;
    }
    return out + utf8.mid(start) + "\r\n";
}

// A DATE or DATE-TIME value; the form it was written in goes with it.
struct Moment {
    QDateTime fields; // as written, in UTC form
    bool isDate = false;
    bool utc = false;
};

// Eight characters mean a DATE, and a trailing Z means a UTC DATE-TIME. Any other DATE-TIME keeps
// its bare digits. setTimeSpec only relabels the parsed digits as UTC, so no daylight-saving rule
// shifts them. A value Qt cannot parse gives nothing.
std::optional<Moment> parseMoment(const QString &value)
{
    Moment moment;
    moment.isDate = value.size() == 8;
    moment.utc = value.endsWith(QLatin1Char('Z'));
    const QString digits = moment.utc ? value.chopped(1) : value;
    moment.fields = moment.isDate
        ? QDateTime(QDate::fromString(digits, QStringLiteral("yyyyMMdd")), QTime(0, 0), Qt::UTC)
        : QDateTime::fromString(digits, QStringLiteral("yyyyMMdd'T'HHmmss"));
    moment.fields.setTimeSpec(Qt::UTC);
    if (!moment.fields.isValid())
        return std::nullopt;
    return moment;
}

// Writes the fields back in the form parseMoment read them: eight digits for a DATE, otherwise the
// digits, with Z only when the value was UTC.
QString written(const Moment &moment)
{
    if (moment.isDate)
        return moment.fields.toString(QStringLiteral("yyyyMMdd"));
    return moment.fields.toString(QStringLiteral("yyyyMMdd'T'HHmmss")) + (moment.utc ? QStringLiteral("Z") : QString());
}

// The TZID parameter's value, quoted or not; empty when params has none.
QString tzidOf(const QString &params)
{
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral(";TZID=\"?([^;:\"]+)\"?"), QRegularExpression::CaseInsensitiveOption)
              .match(params);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Drops a VALUE= parameter such as VALUE=DATE, because the start or end it belongs to becomes a
// UTC date-time.
QString withoutValueType(QString params)
{
    return params.remove(
        QRegularExpression(QStringLiteral(";VALUE=[^;:]*"), QRegularExpression::CaseInsensitiveOption));
}

// The note's wall clock in the form the old start had.
Moment inFormOf(const Moment &old, const QString &tzid, const QDateTime &wallClock, const QTimeZone &zone)
{
    const QDateTime moment(wallClock.date(), wallClock.time(), zone);
    Moment result = old;
    // A UTC start stays UTC. A start with a TZID that Qt knows gets that zone's wall clock.
    // Anything else, floating or with an unknown TZID, gets the note's digits unchanged. In every
    // case the fields carry the UTC spec, as parseMoment's do.
    if (old.utc) {
        result.fields = moment.toUTC();
    } else if (!tzid.isEmpty() && QTimeZone(tzid.toUtf8()).isValid()) {
        const QDateTime there = moment.toTimeZone(QTimeZone(tzid.toUtf8()));
        result.fields = QDateTime(there.date(), there.time(), Qt::UTC);
    } else {
        result.fields = QDateTime(wallClock.date(), wallClock.time(), Qt::UTC);
    }
    return result;
}

// The description an edit writes: where the phone kept the title apart
// from the description, the text after the first line; otherwise the
// whole text, or none where the title is all of it.
QString newDescription(
    const QString &text, const QString &title, const QString &oldSummary, const QString &oldDescription)
{
    // Apart means the old description neither begins with the summary nor has it as its first
    // line. Example: summary Lunch with description at noon is apart, so a note reading Lunch,
    // line break, at noon, line break, bring cash writes at noon, line break, bring cash. When not
    // apart, the whole text is the description, and a one-line text writes none.
    const bool apart = !oldDescription.isEmpty() && !oldDescription.startsWith(oldSummary)
        && NoteToEvent::firstLine(oldDescription) != oldSummary;
    if (!apart)
        return text == title ? QString() : text;
    // Takes the text after the line holding the title. A title on the text's last line leaves no
    // description.
    const int at = text.indexOf(title);
    const int lineEnd = text.indexOf(QLatin1Char('\n'), at);
    return lineEnd < 0 ? QString() : text.mid(lineEnd + 1);
}

} // namespace

QByteArray apply(const QByteArray &copy, const QString &date, const QString &text, const QTimeZone &zone)
{
    // A stored date that NoteTimestamp cannot read ends the edit with an empty result, the same as
    // a copy with no event.
    const std::optional<QDateTime> wallClock = NoteTimestamp::parse(date);
    if (!wallClock)
        return QByteArray();
    // Unfolded logical lines, each with its folded original.
    const QStringList physical = QString::fromUtf8(copy).split(QStringLiteral("\n"));
    QVector<QPair<QString, QString>> logical; // original (without line ends), unfolded
    for (QString line : physical) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A line starting with a space or tab continues the previous line. The original keeps the
        // CRLF and the fold, while the unfolded form loses the one fold character. Empty lines,
        // such as the one after a final line break, are dropped.
        if (!logical.isEmpty() && (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t')))) {
            logical.last().first += QStringLiteral("\r\n") + line;
            logical.last().second += line.mid(1);
        } else if (!line.isEmpty()) {
            logical.append({ line, line });
        }
    }
    int begin = -1;
    int end = -1;
    int depth = 0;
    // Looks for the first BEGIN:VEVENT and the END that closes it. depth counts components opened
    // inside the event, such as VALARM, so their END lines are passed over. BEGIN lines before the
    // event, like VCALENDAR's, do not count.
    for (int i = 0; i < logical.size(); ++i) {
        const std::optional<Line> line = parseLine(logical.at(i).second);
        if (!line)
            continue;
        if (line->name == QLatin1String("BEGIN")) {
            if (begin >= 0)
                ++depth;
            else if (line->value.trimmed().compare(QLatin1String("VEVENT"), Qt::CaseInsensitive) == 0)
                begin = i;
        } else if (line->name == QLatin1String("END") && begin >= 0) {
            if (depth-- == 0) {
                end = i;
                break;
            }
        }
    }
    // Without a closed event nothing is changed, and the caller gets an empty array.
    if (begin < 0 || end < 0)
        return QByteArray();

    // The old texts are read from the lines themselves, untrimmed, so newDescription compares them
    // exactly as the server holds them.
    const EventToNote::Texts old = EventToNote::exactTexts(copy);
    const QString plain = ExportText::withPlainLineBreaks(text);
    const QString title = NoteToEvent::firstLine(plain);
    const QString description = newDescription(plain, title, old.summary, old.description);

    // The event's own lines: depth 0 between its BEGIN and END.
    QVector<int> own;
    // A nested BEGIN raises depth before the check, and its END lowers depth after it. So neither
    // those lines nor anything between them counts as the event's own, and an alarm's DESCRIPTION
    // is never touched.
    depth = 0;
    for (int i = begin + 1; i < end; ++i) {
        const std::optional<Line> line = parseLine(logical.at(i).second);
        if (line && line->name == QLatin1String("BEGIN"))
            ++depth;
        if (depth == 0)
            own.append(i);
        if (line && line->name == QLatin1String("END"))
            --depth;
    }
    // Index of the first of the event's own lines with that name, or -1.
    auto find = [&](const char *name) -> int {
        for (int i : own) {
            const std::optional<Line> line = parseLine(logical.at(i).second);
            if (line && line->name == QLatin1String(name))
                return i;
        }
        return -1;
    };
    QHash<int, QString> replaced; // logical index -> new unfolded line, empty to drop
    QStringList added;
    // With keep false, an existing line is dropped and nothing is added. A missing line is added
    // only when keep is true. An existing line keeps its name and params, such as LANGUAGE; only
    // the value changes.
    auto setLine = [&](const char *name, const QString &value, bool keep) {
        const int at = find(name);
        if (at < 0) {
            if (keep)
                added.append(QLatin1String(name) + QLatin1Char(':') + value);
            return;
        }
        const Line line = *parseLine(logical.at(at).second);
        replaced.insert(at, keep ? line.name + line.params + QLatin1Char(':') + value : QString());
    };
    setLine("SUMMARY", escaped(title), true);
    // An empty description removes the old DESCRIPTION line instead of writing an empty one.
    setLine("DESCRIPTION", escaped(description), !description.isEmpty());

    const int startAt = find("DTSTART");
    const int endAt = find("DTEND");
    const std::optional<Line> startLine = startAt >= 0 ? parseLine(logical.at(startAt).second) : std::nullopt;
    const std::optional<Moment> oldStart = startLine ? parseMoment(startLine->value.trimmed()) : std::nullopt;
    const std::optional<Line> endLine = endAt >= 0 ? parseLine(logical.at(endAt).second) : std::nullopt;
    const std::optional<Moment> oldEnd = endLine ? parseMoment(endLine->value.trimmed()) : std::nullopt;
    // The note's digits with a UTC spec, so they compare directly with parseMoment's fields.
    const QDateTime clock(wallClock->date(), wallClock->time(), Qt::UTC);
    // With no start read, a floating DTSTART holding the note's digits is added before END.
    if (!oldStart) {
        added.append(QStringLiteral("DTSTART:") + written({ clock, false, false }));
    } else if (oldStart->isDate && clock.time() == QTime(0, 0)) {
        const qint64 days = oldStart->fields.date().daysTo(clock.date());
        replaced.insert(
            startAt, startLine->name + startLine->params + QLatin1Char(':') + written({ clock, true, false }));
        if (oldEnd) {
            Moment moved = *oldEnd;
            moved.fields = moved.fields.addDays(days);
            replaced.insert(endAt, endLine->name + endLine->params + QLatin1Char(':') + written(moved));
        }
    } else if (oldStart->isDate) {
        // Moved off midnight: a timed event at the note's time, as long as
        // the diary makes its own.
        const Moment start { QDateTime(clock.date(), clock.time(), zone).toUTC(), false, true };
        // The end is 900 s after the start, written in UTC like it.
        const Moment finish { start.fields.addSecs(EventSeconds), false, true };
        replaced.insert(
            startAt, startLine->name + withoutValueType(startLine->params) + QLatin1Char(':') + written(start));
        if (endLine)
            replaced.insert(
                endAt, endLine->name + withoutValueType(endLine->params) + QLatin1Char(':') + written(finish));
        else
            added.append(QStringLiteral("DTEND:") + written(finish));
        // RFC 5545 allows DTEND or DURATION but not both, so the DURATION line is dropped.
        if (const int durationAt = find("DURATION"); durationAt >= 0)
            replaced.insert(durationAt, QString());
    } else {
        // A timed start keeps its form (UTC, TZID or floating) through inFormOf. shift is the gap
        // between the old and new fields in that same form.
        const Moment start = inFormOf(*oldStart, tzidOf(startLine->params), clock, zone);
        const qint64 shift = oldStart->fields.secsTo(start.fields);
        replaced.insert(startAt, startLine->name + startLine->params + QLatin1Char(':') + written(start));
        if (oldEnd) {
            Moment moved = *oldEnd;
            // The end moves by the same shift, and an all-day end by whole days. Example: a start
            // moved from 09:00 to 10:30 two days later gives 178200 s, so an end at 10:00 becomes
            // 11:30 two days later.
            moved.fields = moved.isDate ? moved.fields.addDays(shift / 86400) : moved.fields.addSecs(shift);
            replaced.insert(endAt, endLine->name + endLine->params + QLatin1Char(':') + written(moved));
        }
    }

    QByteArray out;
    for (int i = 0; i < logical.size(); ++i) {
        // New lines go just before the event's END line, so they land inside the event.
        if (i == end) {
            for (const QString &line : qAsConst(added))
                out += folded(line);
        }
        // A replaced line is folded again, and an empty replacement drops the line. Every other
        // line is written from its folded original with CRLF.
        if (replaced.contains(i)) {
            if (!replaced.value(i).isEmpty())
                out += folded(replaced.value(i));
        } else {
            out += logical.at(i).first.toUtf8() + "\r\n";
        }
    }
    return out;
}

} // namespace EventEdit
