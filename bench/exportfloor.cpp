/*
 * Writes each of the four diary exports with as little work as the shown code allows, for the
 * benchmarks to measure against. The notes come from one forward-only SELECT, are ordered once by
 * arrangeNotes, and the output is built in memory and written by writeFile in one call. The week
 * PDF goes through WeekDocument's build and print. The calendar writes iCalendar lines by hand,
 * with RFC 5545 escaping and folding. The table writes BOM-prefixed text separated by semicolons,
 * quoting where needed. The copy moves the file's raw bytes.
 */
#include "exportfloor.h"

#include "export/weekdocument.h"
#include "export/weekprint.h"
#include "storage/noteorder.h"
#include "storage/notetimestamp.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QPdfWriter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextDocument>
#include <QVariant>

namespace {

// Columns are read by position, so the statement must select id, date and note text in that order.
// Only those three fields are set here; the callers read `note.when` only after arrangeNotes.
QVector<Note> readNotes(QSqlDatabase &db, const QString &statement)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.exec(statement);
    QVector<Note> notes;
    while (query.next()) {
        Note note;
        note.id = query.value(0).toLongLong();
        note.date = query.value(1).toString();
        note.text = query.value(2).toString();
        notes.append(note);
    }
    return notes;
}

void writeFile(const QString &out, const QByteArray &bytes)
{
    QFile file(out);
    // Truncate means a shorter output never keeps the tail of a longer earlier file.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

// RFC 5545 text: backslash, semicolon, comma and line break escaped.
QByteArray icalText(const QString &text)
{
    QByteArray out;
    // The loop works on UTF-8 bytes. All four escaped characters are ASCII, so multi-byte
    // sequences pass through untouched. For example, `a,b` then a line break then `c` becomes
    // `a\,b\nc`, with a literal backslash and n.
    const QByteArray utf8 = text.toUtf8();
    // The extra 8 bytes leave room for a few escapes before the buffer must grow.
    out.reserve(utf8.size() + 8);
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case ';':
            out += "\\;";
            break;
        case ',':
            out += "\\,";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Content lines folded as libical 3 folds them: a rest of 73 octets or more
// is broken after the last space, colon or semicolon within 72 octets, else
// before a UTF-8 lead byte.
void appendFolded(QByteArray &out, const QByteArray &line)
{
    // A rest of exactly 72 octets is written whole; only 73 or more is broken, and no chunk
    // exceeds 72 octets.
    const int max = 73;
    int start = 0;
    while (true) {
        int end = line.size();
        if (line.size() - start >= max) {
            end = -1;
            // The search runs down from start+71, so it finds the last space, colon or semicolon
            // and the chunk ends just after it. For an 80-octet ASCII line whose only such
            // character is the colon of `DESCRIPTION:`, the first chunk is those 12 octets.
            for (int pos = start + max - 2; pos > start && end < 0; --pos) {
                const char c = line.at(pos);
                if (c == ' ' || c == ':' || c == ';')
                    end = pos + 1;
            }
            // Failing that, the break goes before the last byte that is ASCII or a UTF-8 lead
            // byte, so a multi-byte character is never split.
            for (int pos = start + max - 1; pos > start && end < 0; --pos) {
                const uchar c = uchar(line.at(pos));
                if ((c & 0x80) == 0 || (c & 0xC0) == 0xC0)
                    end = pos;
            }
            // Only when every byte after `start` is a continuation byte does the cut fall at 72
            // octets.
            if (end < 0)
                end = start + max - 1;
        }
        out += line.mid(start, end - start);
        out += "\r\n";
        if (end >= line.size())
            return;
        // The continuation space is added to the output but not counted in `line`, so continuation
        // lines can reach 73 octets with it.
        out += ' ';
        start = end;
    }
}

// Returns the first line that is not blank, left untrimmed, treating \n, \r and \r\n each as one
// break; it returns empty if no such line exists. For example, "\r\n  \r\nHi\nthere" gives "Hi".
QString firstLine(const QString &text)
{
    int start = 0;
    // `start` can equal the size after a trailing break; that last empty piece is skipped and the
    // loop ends at size + 1.
    while (start <= text.size()) {
        int end = start;
        while (end < text.size() && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        const QString line = text.mid(start, end - start);
        if (!line.trimmed().isEmpty())
            return line;
        // A \r directly followed by \n is stepped over as one break.
        if (end < text.size() && text.at(end) == QLatin1Char('\r') && end + 1 < text.size()
            && text.at(end + 1) == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return QString();
}

QByteArray utcStamp(const QDateTime &when)
{
    // The C locale keeps digits and format fixed whatever the system locale; 14:05:09 UTC ends in
    // `T140509Z`.
    return QLocale::c().toString(when.toUTC(), QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

QString weekdayName(const QDate &date)
{
    static const QString names[] = { QStringLiteral("Понедельник"), QStringLiteral("Вторник"), QStringLiteral("Среда"),
        QStringLiteral("Четверг"), QStringLiteral("Пятница"), QStringLiteral("Суббота"),
        QStringLiteral("Воскресенье") };
    // weekdayIndex must give 0..6 in the order of these names, starting with Monday's.
    return names[weekdayIndex(date)];
}

} // namespace

namespace Floor {

void weekPdf(QSqlDatabase &db, const QString &out, const QDate &today)
{
    WeekDocument::Week week;
    // All later offsets count from this Monday's Julian day.
    week.monday = WeekPrint::weekStart(today);

    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.exec(QStringLiteral("SELECT id, name FROM lessons"));
    QHash<qint64, QString> names;
    while (query.next())
        names.insert(query.value(0).toLongLong(), query.value(1).toString());
    query.exec(QStringLiteral("SELECT * FROM timetable"));
    // At most WeekDocument::Days timetable rows are read, in the order SELECT * returns them.
    // Columns 2 to 9 are taken as the eight slots' lesson ids. An id with no lesson gives an empty
    // name.
    for (int day = 0; day < WeekDocument::Days && query.next(); ++day) {
        for (int slot = 0; slot < 8; ++slot)
            week.lessons[day].append(names.value(query.value(2 + slot).toLongLong()));
    }
    query.finish();

    QVector<Note> notes;
    const qint64 first = week.monday.toJulianDay();
    for (Note &note : readNotes(db, QStringLiteral("SELECT id, date, note FROM notes"))) {
        const qint64 offset = NoteTimestamp::parseWallClock(note.date).date().toJulianDay() - first;
        // A note is kept only if its wall-clock date lies 0 to Days-1 days after Monday. A note on
        // that Monday has offset 0; one on the Sunday before has offset -1 and is dropped.
        if (offset >= 0 && offset < WeekDocument::Days)
            notes.append(std::move(note));
    }
    // Ordering runs after filtering, so only the week's notes are sorted.
    arrangeNotes(notes);
    // The day index uses `note.when`, while the filter used parseWallClock on the stored text, so
    // both must give the same date for each kept note.
    for (Note &note : notes)
        week.notes[note.when.date().toJulianDay() - first].append(std::move(note));

    QTextDocument doc;
    WeekDocument::build(doc, week);
    QFile file(out);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The writer renders into the already opened file, so the PDF's bytes go straight to `out`.
    QPdfWriter writer(&file);
    writer.setTitle(WeekDocument::title(week.monday));
    writer.setCreator(QStringLiteral("Плонавир"));
    WeekDocument::setUpPage(writer);
    WeekDocument::print(doc, writer);
}

void calendar(QSqlDatabase &db, const QString &out, const QDateTime &now)
{
    QVector<Note> notes = readNotes(db, QStringLiteral("SELECT id, date, note FROM notes"));
    arrangeNotes(notes);
    // The first 16 hex digits of a SHA-256 of the diary's canonical path make up the UID prefix.
    // The same file gives the same UIDs on every run, and a different path almost surely gives
    // different ones.
    const QByteArray hash = QCryptographicHash::hash(
        QFileInfo(db.databaseName()).canonicalFilePath().toUtf8(), QCryptographicHash::Sha256)
                                .toHex()
                                .left(16);
    // Each UID line becomes `UID:plonavir-<hash>-note-<id>`.
    const QByteArray uid = "UID:plonavir-" + hash + "-note-";
    const QByteArray stamp = utcStamp(now);
    const QLocale c = QLocale::c();
    const QString format = QStringLiteral("yyyyMMdd'T'HHmmss'Z'");

    QByteArray text;
    text.reserve(notes.size() * 400);
    text += "BEGIN:VCALENDAR\r\nPRODID:-//Plonavir//Diary//RU\r\nVERSION:2.0\r\n"
            "X-KDE-ICAL-IMPLEMENTATION-VERSION:1.0\r\n";
    for (const Note &note : qAsConst(notes)) {
        // The note's wall-clock date and time are read as UTC with no shift, so a note at 08:00
        // gets `DTSTART:...T080000Z`.
        const QDateTime start(note.when.date(), note.when.time(), Qt::UTC);
        const QByteArray summary = icalText(firstLine(note.text));
        // The stamp and UID lines are short and are not folded.
        text += "BEGIN:VEVENT\r\nDTSTAMP:" + stamp + "\r\nCREATED:" + stamp + "\r\n" + uid + QByteArray::number(note.id)
            + "\r\nLAST-MODIFIED:" + stamp + "\r\n";
        // DESCRIPTION carries the whole escaped text and SUMMARY only its first non-blank line;
        // both pass through the folding.
        appendFolded(text, "DESCRIPTION:" + icalText(note.text));
        appendFolded(text, "SUMMARY:" + summary);
        // DTEND is fixed at 15 minutes after the start, so an 08:00 note ends at `T081500Z`.
        text += "DTSTART:" + c.toString(start, format).toLatin1()
            + "\r\nDTEND:" + c.toString(start.addSecs(15 * 60), format).toLatin1() + "\r\nTRANSP:OPAQUE\r\n";
        // Only notes starting after `now` get an alarm, which fires at the start (PT0S) and
        // repeats the summary.
        if (start > now) {
            text += "BEGIN:VALARM\r\n";
            appendFolded(text, "DESCRIPTION:" + summary);
            text += "ACTION:DISPLAY\r\nTRIGGER:PT0S\r\nX-KDE-KCALCORE-ENABLED:TRUE\r\nEND:VALARM\r\n";
        }
        text += "END:VEVENT\r\n";
    }
    text += "END:VCALENDAR\r\n";
    writeFile(out, text);
}

void table(QSqlDatabase &db, const QString &out)
{
    QVector<Note> notes = readNotes(db, QStringLiteral("SELECT id, date, note FROM notes"));
    arrangeNotes(notes);
    const QLocale c = QLocale::c();
    QString text;
    text.reserve(64 + notes.size() * 64);
    // The first character is a byte order mark, written as its three UTF-8 bytes by the final
    // toUtf8.
    text += QChar(0xFEFF);
    text += QStringLiteral("Дата;Время;День недели;Заметка\r\n");
    for (const Note &note : qAsConst(notes)) {
        const QDate date = note.when.date();
        text += c.toString(date, QStringLiteral("dd.MM.yyyy")) + QLatin1Char(';')
            + c.toString(note.when.time(), QStringLiteral("HH:mm")) + QLatin1Char(';') + weekdayName(date)
            + QLatin1Char(';');
        // A note is quoted only if it holds a separator, a quote or a line break, with inner
        // quotes doubled. For example, `say "hi"; ok` becomes `"say ""hi""; ok"`.
        if (note.text.contains(QLatin1Char(';')) || note.text.contains(QLatin1Char('"'))
            || note.text.contains(QLatin1Char('\n')) || note.text.contains(QLatin1Char('\r'))) {
            QString quoted = note.text;
            quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
            text += QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            text += note.text;
        }
        text += QLatin1String("\r\n");
    }
    writeFile(out, text.toUtf8());
}

// Copies the diary's raw bytes with no database involved, so the copy is byte-identical to the
// file at the time it is read.
void copy(const QString &diary, const QString &out)
{
    QFile file(diary);
    file.open(QIODevice::ReadOnly);
    writeFile(out, file.readAll());
}

} // namespace Floor
