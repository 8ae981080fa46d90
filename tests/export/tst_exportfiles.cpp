/*
 * Builds a diary database through DiaryFixture, runs its four exports (an iCalendar file, a
 * semicolon table, an xlsx workbook and a copy of the database), then reads each result back with
 * separate readers: KCalendarCore, the diary's own EventToNote, Python's icalendar, khal,
 * Gnumeric's ssconvert, LibreOffice and openpyxl. Each test opens a Connection, takes a DiaryStore
 * from it, calls one writer and compares what the readers see with the stored notes. init saves TZ
 * and creates a fresh diary; cleanup drops the diary, restores TZ and removes the files left in
 * the output folder, which lives as long as the test object, so that folder listings in later
 * tests start empty. Failure tests catch ExportError through errorText and then check that the
 * target, both folders and the diary's bytes are unchanged.
 */
#include "exportkit.h"
#include "fixture.h"

#include "export/diarycopy.h"
#include "export/exporterror.h"
#include "export/notescalendar.h"
#include "export/notestable.h"
#include "export/notesworkbook.h"
#include "sync/eventtonote.h"

#include <KCalendarCore/Alarm>
#include <KCalendarCore/Event>
#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>

#include "storage/readonlydiary.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>

#include <functional>
#include <map>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using ExportKit::Connection;

namespace {

// A note as it is put into the diary: its date in the stored "H:m d.M.yyyy" text form, where
// leading zeros are optional, and its exact text.
struct StoredNote {
    QString date;
    QString text;
};

// Ten thousand copies of one two-byte UTF-8 letter, so any cut or re-encoding of a long text shows
// as a length or content mismatch.
const QString LongNote = QString(10000, QChar(0x0436)); // ж

// Texts an export must carry whole: the separators of both formats,
// quotes, backslashes, line breaks, characters beyond U+FFFF.
const QVector<StoredNote> &awkwardNotes()
{
    // Built once and returned by reference. Order matters: index 2 is the multi-line note that
    // calendar_uidsStayWithTheirNotes edits, and every text is distinct, so maps keyed by text
    // keep one entry per note.
    static const QVector<StoredNote> notes {
        { QStringLiteral("08:30 14.12.2026"), QStringLiteral("Алгебра: №1, №2; №3") },
        { QStringLiteral("9:05 15.12.2026"), QStringLiteral("Сказал \"нет\", а потом \"да\"") },
        { QStringLiteral("10:00 16.12.2026"), QStringLiteral("строка 1\nстрока 2\n\nстрока 4") },
        { QStringLiteral("11:15 17.12.2026"), QStringLiteral("обратная \\ черта \\n не перенос\\;") },
        { QStringLiteral("12:00 18.12.2026"), QStringLiteral("=СУММ(A1:A2) 😀🎒") },
        { QStringLiteral("13:45 1.7.2026"), LongNote },
        { QStringLiteral("7:00 2.7.2026"), QStringLiteral("конец строки\r\nв стиле Windows") },
        { QStringLiteral("23:59 31.12.2026"), QStringLiteral("пробелы   внутри\tи табуляция") },
    };
    return notes;
}

// Returns the message of an ExportError thrown by work, or an empty string when work returns
// normally. Tests treat empty as success. Any other exception is not caught here and fails the
// test.
QString errorText(const std::function<void()> &work)
{
    try {
        work();
    } catch (const ExportError &error) {
        return QString::fromStdString(error.what());
    }
    return QString();
}

// Parses an .ics file into a memory calendar whose own zone is zone. It returns a null pointer
// when ICalFormat cannot load the file, so callers can simply QVERIFY the result.
KCalendarCore::MemoryCalendar::Ptr loadCalendar(const QString &path, const QTimeZone &zone)
{
    KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(zone));
    KCalendarCore::ICalFormat format;
    if (!format.load(calendar, path))
        return {};
    return calendar;
}

// The note's text as the diary reads an event back: the description, or
// the summary where the event has none.
QString textAsRead(const KCalendarCore::Event &event)
{
    return EventToNote::noteText(event.summary(), event.description());
}

// UID of each event, by the note text it carries.
std::map<QString, QString> uidsByText(const QString &path)
{
    // Keyed by the text the diary reads back, so two exports can be compared whatever order their
    // events are in. Equal texts would collapse into one entry, which is why callers count against
    // awkwardNotes(), whose texts all differ.
    std::map<QString, QString> uids;
    // UTC is enough here because only UIDs are read. A file that does not parse yields an empty
    // map, which then fails the callers' size checks.
    const auto calendar = loadCalendar(path, QTimeZone::utc());
    if (calendar) {
        for (const auto &event : calendar->rawEvents())
            uids[textAsRead(*event)] = event->uid();
    }
    return uids;
}

// Reads the exported table: it requires the UTF-8 byte-order mark, parses the rest with ';' as
// separator and then removes one leading apostrophe from each note field. For example, the field
// "'=СУММ(A1:A2) 😀" comes back as the stored "=СУММ(A1:A2) 😀". Callers therefore use no notes that
// start with their own apostrophe.
std::optional<QVector<QStringList>> readTable(const QString &path, QString *error)
{
    const QByteArray bytes = ExportKit::fileBytes(path);
    // The three-byte UTF-8 byte-order mark. It is checked and then skipped with mid(3) before
    // parsing.
    if (!bytes.startsWith("\xEF\xBB\xBF")) {
        *error = QStringLiteral("no byte-order mark");
        return std::nullopt;
    }
    auto rows = ExportKit::readCsv(QString::fromUtf8(bytes.mid(3)), QLatin1Char(';'), error);
    // A note's leading apostrophe tells a spreadsheet to take it as text; it
    // is no part of the note.
    if (rows) {
        // Starts at 1 so the header row is left as it is. Only rows of exactly four fields are
        // touched, and only the note column, index 3.
        for (int i = 1; i < rows->size(); ++i) {
            QStringList &row = (*rows)[i];
            if (row.size() == 4 && row.at(3).startsWith(QLatin1Char('\'')))
                row[3].remove(0, 1);
        }
    }
    return rows;
}

// The table as Gnumeric opens it and shows it, every cell written out as
// the text it shows; none when ssconvert fails.
std::optional<QVector<QStringList>> spreadsheetCells(const QString &csv, const QString &shown, QString *error)
{
    // Runs ssconvert to turn the CSV into a text export at shown. The output options (';'
    // separator, every field quoted, CRLF line ends) match what readCsv then splits. runReader
    // fills error when the program fails, and the function returns none.
    if (!ExportKit::runReader(QStringLiteral("ssconvert"),
            { QStringLiteral("--export-type=Gnumeric_stf:stf_assistant"), QStringLiteral("-O"),
                QStringLiteral("separator=; quote='\"' quoting-mode=always eol=windows format=preserve"), csv, shown },
            QProcessEnvironment::systemEnvironment(), error))
        return std::nullopt;
    return ExportKit::readCsv(QString::fromUtf8(ExportKit::fileBytes(shown)), QLatin1Char(';'), error);
}

// The header row, in Russian: date, time, weekday, note. Both the CSV and the workbook must start
// with exactly these four cells.
const QStringList TableHeader { QStringLiteral("Дата"), QStringLiteral("Время"), QStringLiteral("День недели"),
    QStringLiteral("Заметка") };

using ExportKit::Khal;

using Export = std::function<void(DiaryStore &, const QString &)>;

// Maps a data-row name to its writer: "calendar", "table" and "xlsx" each have their own, and any
// other name, as the "copy" rows use, falls through to DiaryCopy.
Export exportNamed(const QString &name)
{
    if (name == QLatin1String("calendar"))
        return [](DiaryStore &diary, const QString &path) { NotesCalendar::write(diary, path); };
    if (name == QLatin1String("table"))
        return [](DiaryStore &diary, const QString &path) { NotesTable::write(diary, path); };
    if (name == QLatin1String("xlsx"))
        return [](DiaryStore &diary, const QString &path) { NotesWorkbook::write(diary, path); };
    return [](DiaryStore &diary, const QString &path) { DiaryCopy::write(diary, path); };
}

} // namespace

class ExportFilesTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs each private slot as a test, with init before and cleanup after every one. A
    // slot with a _data twin runs once per row that the twin adds.
    void init();
    void cleanup();

    void calendar_everyNoteOnceAtItsWallClock_data();
    void calendar_everyNoteOnceAtItsWallClock();
    void calendar_timesTheClocksSkipOrRepeat();
    void calendar_alarmsOnlyAhead();
    void calendar_descriptionOnlyWhereTheTitleIsNotTheText();
    void calendar_uidsStayWithTheirNotes();
    void calendar_uidsDifferForDiariesOfOneName();
    void table_sameRowsAndTexts();
    void table_spreadsheetShowsEveryNoteAsItsText_data();
    void table_spreadsheetShowsEveryNoteAsItsText();
    void workbook_cellsHoldTheNotesAndTheirKinds_data();
    void workbook_cellsHoldTheNotesAndTheirKinds();
    void workbook_noteLongerThanACell_refusedNamingIt();
    void emptyDiary_validCalendarAndHeaderRow();
    void copy_whileAnotherProgramReads();
    void copy_whileAnotherProgramWrites_data();
    void copy_whileAnotherProgramWrites();
    void copy_removesLeftoversOfKilledCopies();
    void calendar_manyNotesOnOneDay();
    void calendar_datesAfterTheYear3000();
    void copy_refusesTheOpenDiary_data();
    void copy_refusesTheOpenDiary();
    void failure_unwritableFolder_leavesNothing_data();
    void failure_unwritableFolder_leavesNothing();
    void failure_unreadableDiary_keepsTheOldFile_data();
    void failure_unreadableDiary_keepsTheOldFile();

private:
    // Joins name onto the output folder. The name may contain '/', which the failure tests use to
    // aim below a missing folder or a plain file.
    QString outputPath(const QString &name) const { return QDir(output.path()).filePath(name); }
    // Stores each note with 0 as the fixture's second argument. Tests that need another value call
    // diary->addNote themselves.
    void addNotes(const QVector<StoredNote> &notes);

    // Created in init and destroyed first in cleanup, so each test gets a new diary database.
    std::unique_ptr<DiaryFixture> diary;
    // One temporary folder for the whole run. Only cleanup's removal keeps tests from seeing each
    // other's files.
    QTemporaryDir output;
    // TZ as init found it. It is null when TZ was unset, which cleanup tells apart from a set
    // value through isNull.
    QByteArray savedZone;
};

void ExportFilesTest::init()
{
    // Saved before any test runs, because tests set TZ with qputenv, and that zone would otherwise
    // carry over into later tests.
    savedZone = qgetenv("TZ");
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
}

void ExportFilesTest::cleanup()
{
    // The diary is released before the environment is restored.
    diary.reset();
    if (savedZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedZone);
    // Tests compare folder listings with exact lists, so any file left here would fail the next
    // one.
    for (const QString &name : ExportKit::folderEntries(output.path()))
        QFile::remove(outputPath(name));
}

void ExportFilesTest::addNotes(const QVector<StoredNote> &notes)
{
    for (const StoredNote &note : notes)
        diary->addNote(note.date, 0, note.text);
}

void ExportFilesTest::calendar_everyNoteOnceAtItsWallClock_data()
{
    // Each row sets TZ to that zone before exporting and reads the calendar back in the same zone.
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("UTC") << QByteArray("Etc/UTC");
    QTest::newRow("summer and winter time") << QByteArray("Europe/Berlin");
    QTest::newRow("quarter-hour offset") << QByteArray("Asia/Kathmandu");
}

// The same clock time in a calendar on this computer's zone, 15 minutes
// long, the first line as summary and the whole text as the text read back.
void ExportFilesTest::calendar_everyNoteOnceAtItsWallClock()
{
    QFETCH(QByteArray, zone);
    qputenv("TZ", zone);
    // Confirms that Qt now reports the zone just put into TZ, so that wall-clock comparisons below
    // are made in the zone actually used.
    QCOMPARE(QTimeZone::systemTimeZoneId(), zone);
    addNotes(awkwardNotes());
    // Two notes at the same minute stay two events.
    diary->addNote(QStringLiteral("08:30 14.12.2026"), 0, QStringLiteral("вторая в ту же минуту"));

    Connection connection(diary->databasePath());
    DiaryStore store = connection.store();
    const QString path = outputPath(QStringLiteral("заметки.ics"));
    NotesCalendar::write(store, path);

    const QTimeZone computer(zone);
    const auto calendar = loadCalendar(path, computer);
    QVERIFY(calendar);
    const auto events = calendar->rawEvents();
    // One event per awkward note plus the extra note at the same minute.
    QCOMPARE(events.size(), awkwardNotes().size() + 1);
    // Goes over the rows stored in the database rather than awkwardNotes(), so the extra note is
    // checked too.
    for (const auto &row : diary->rows(QStringLiteral("SELECT date, note FROM notes"))) {
        // iCalendar knows one line break.
        const QString text = row.at(1).toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // The stored format takes one-digit parts, so "9:05 15.12.2026" parses to 09:05 on 15
        // December.
        const QDateTime stored = QDateTime::fromString(row.at(0).toString(), QStringLiteral("H:m d.M.yyyy"));
        QVERIFY(stored.isValid());
        // Counts the events whose read-back text equals this note's. Exactly one means the note
        // was neither lost nor written twice; the two 08:30 notes differ in text, so each finds
        // only its own event.
        int found = 0;
        for (const auto &event : events) {
            if (textAsRead(*event) != text)
                continue;
            ++found;
            // The start is converted into the computer's zone before comparing. In Berlin, for
            // example, 08:30 on 14.12.2026 must come back as 08:30 local time, which is 07:30 UTC.
            const QDateTime start = event->dtStart().toTimeZone(computer);
            QCOMPARE(start.date(), stored.date());
            QCOMPARE(start.time(), stored.time());
            // 15 minutes, that is 900 seconds, between start and end.
            QCOMPARE(event->dtStart().secsTo(event->dtEnd()), 15 * 60);
            // For "строка 1\nстрока 2\n\nстрока 4" the summary must be "строка 1". A single-line
            // note's summary is its whole text.
            QCOMPARE(event->summary(), text.split(QLatin1Char('\n')).first());
        }
        // The message names the count and the first 40 characters of the text, which keeps
        // LongNote readable in a failure.
        QVERIFY2(found == 1, qPrintable(QStringLiteral("%1 events for %2").arg(found).arg(text.left(40))));
    }
}

// 02:30 on the night the clocks go forward is no time at all: the event
// is at 03:30, the minute the clock shows instead. On the night they go
// back, 02:30 comes twice; the event takes one of them.
void ExportFilesTest::calendar_timesTheClocksSkipOrRepeat()
{
    // 29 March and 25 October 2026 are the Sundays on which Berlin changes between UTC+1 and
    // UTC+2.
    qputenv("TZ", "Europe/Berlin");
    const QTimeZone zone("Europe/Berlin");
    diary->addNote(QStringLiteral("02:30 29.03.2026"), 6, QStringLiteral("пропущенный час"));
    diary->addNote(QStringLiteral("02:30 25.10.2026"), 6, QStringLiteral("повторённый час"));
    Connection connection(diary->databasePath());
    DiaryStore store = connection.store();
    const QString path = outputPath(QStringLiteral("заметки.ics"));
    NotesCalendar::write(store, path);

    const auto calendar = loadCalendar(path, zone);
    QVERIFY(calendar);
    // Keyed by summary. A size of 2 below means each note gave an event with its own title.
    QMap<QString, QDateTime> starts;
    for (const auto &event : calendar->rawEvents()) {
        QVERIFY(event->dtStart().isValid());
        QCOMPARE(event->dtStart().secsTo(event->dtEnd()), 15 * 60);
        starts[event->summary()] = event->dtStart().toTimeZone(zone);
    }
    QCOMPARE(starts.size(), 2);
    // 03:30 in summer time is UTC+2, which is 01:30 UTC. Comparing in UTC avoids depending on how
    // a local time that does not exist is shown.
    QCOMPARE(
        starts.value(QStringLiteral("пропущенный час")).toUTC(), QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC));
    // Only the wall-clock date and time are checked, so either occurrence of 02:30 passes: 00:30
    // UTC in summer time or 01:30 UTC in winter time.
    const QDateTime repeated = starts.value(QStringLiteral("повторённый час"));
    QCOMPARE(repeated.date(), QDate(2026, 10, 25));
    QCOMPARE(repeated.time(), QTime(2, 30));
}

void ExportFilesTest::calendar_alarmsOnlyAhead()
{
    qputenv("TZ", "Europe/Berlin");
    const QTimeZone zone("Europe/Berlin");
    diary->addNote(QStringLiteral("11:59 16.12.2026"), 2, QStringLiteral("минуту назад"));
    diary->addNote(QStringLiteral("12:01 16.12.2026"), 2, QStringLiteral("через минуту"));
    diary->addNote(QStringLiteral("08:00 1.9.2020"), 1, QStringLiteral("давно"));
    diary->addNote(QStringLiteral("08:00 1.9.2031"), 0, QStringLiteral("не скоро\nвторая строка"));

    Connection connection(diary->databasePath());
    DiaryStore store = connection.store();
    const QString path = outputPath(QStringLiteral("заметки.ics"));
    // The third argument is the moment that alarms are measured from, 12:00 on 16.12.2026 in
    // Berlin, so the result does not depend on when the test runs.
    NotesCalendar::write(store, path, QDateTime(QDate(2026, 12, 16), QTime(12, 0), zone));

    const auto calendar = loadCalendar(path, zone);
    QVERIFY(calendar);
    QMap<QString, int> alarmsBySummary;
    for (const auto &event : calendar->rawEvents()) {
        // Keyed by summary, the first line, so the 2031 note is counted as "не скоро".
        alarmsBySummary[event->summary()] = event->alarms().size();
        for (const auto &alarm : event->alarms()) {
            QCOMPARE(alarm->type(), KCalendarCore::Alarm::Display);
            QVERIFY(alarm->enabled());
            // A diary that never chose rings the evening before, or at the
            // start when that evening is already past.
            const QDateTime expectedAlarm = event->summary() == QStringLiteral("не скоро")
                ? QDateTime(QDate(2031, 8, 31), QTime(19, 0), zone)
                : event->dtStart();
            // Worked cases: "не скоро" at 08:00 on 1.9.2031 rings at 19:00 on 31.8.2031. "через
            // минуту" is at 12:01 on 16.12, and the evening of 15.12 has already passed at 12:00,
            // so it rings at its start.
            QCOMPARE(alarm->time(), expectedAlarm);
        }
    }
    // Notes before the given moment, a minute earlier or years back, get no alarm; the later ones
    // get exactly one.
    const QMap<QString, int> expected { { QStringLiteral("минуту назад"), 0 }, { QStringLiteral("через минуту"), 1 },
        { QStringLiteral("давно"), 0 }, { QStringLiteral("не скоро"), 1 } };
    QCOMPARE(alarmsBySummary, expected);
}

// A calendar shows a note's text once: the title alone where it is the
// whole text, a description only where the text has more; the diary's own
// reading of each event gives the note's exact text back.
void ExportFilesTest::calendar_descriptionOnlyWhereTheTitleIsNotTheText()
{
    // UTC, so each event's start minute equals the minute stored for its case.
    qputenv("TZ", "Etc/UTC");
    struct Case {
        QString text;
        bool described;
    };
    // Each text with whether a DESCRIPTION is expected. Edge spaces, any line break and
    // whitespace-only text need one; single-line texts and the empty text do not.
    const QVector<Case> cases {
        { QStringLiteral("Алгебра: №1, №2; №3"), false },
        { QStringLiteral("  пробелы по краям  "), true },
        { QStringLiteral("пробелы   и\tтабуляция внутри"), false },
        { QStringLiteral("строка 1\nстрока 2"), true },
        { QStringLiteral("\nпосле пустой строки"), true },
        { QStringLiteral("последняя строка пуста\n"), true },
        { QStringLiteral("   "), true },
        { QString(), false },
    };
    // The case index becomes the minute, 08:00 to 08:07, zero-padded to two digits. Later each
    // event finds its case again through its start minute, so the list must stay below 60 cases.
    for (int i = 0; i < cases.size(); ++i)
        diary->addNote(QStringLiteral("08:%1 14.12.2026").arg(i, 2, 10, QLatin1Char('0')), 0, cases.at(i).text);
    Connection connection(diary->databasePath());
    DiaryStore store = connection.store();
    const QString path = outputPath(QStringLiteral("заметки.ics"));
    // A fixed moment in UTC, so alarms do not depend on the real clock.
    NotesCalendar::write(store, path, QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC));

    const auto calendar = loadCalendar(path, QTimeZone::utc());
    QVERIFY(calendar);
    QCOMPARE(calendar->rawEvents().size(), cases.size());
    for (const auto &event : calendar->rawEvents()) {
        // The start minute is the case index given when the note was added.
        const Case &expected = cases.at(event->dtStart().time().minute());
        // The event alone, as sync gets it from a server.
        KCalendarCore::MemoryCalendar::Ptr single(new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
        single->addEvent(KCalendarCore::Event::Ptr(event->clone()));
        // EventToNote::read parses the serialised single-event calendar as UTF-8, and the result
        // must be a note, not another kind of reading.
        const EventToNote::Reading reading
            = EventToNote::read(KCalendarCore::ICalFormat().toString(single).toUtf8(), QTimeZone::utc());
        QCOMPARE(reading.kind, EventToNote::Reading::Note);
        // KCalendarCore trims the spaces at either end of a text it reads,
        // the title's and the description's alike.
        static const QRegularExpression edgeSpaces(QStringLiteral("^[ \\t]+|[ \\t]+$"));
        // For example, "  пробелы по краям  " is expected back as "пробелы по краям" and "   " as
        // empty, while "\nпосле пустой строки" keeps its line break, since the pattern removes
        // only spaces and tabs.
        QCOMPARE(reading.text, QString(expected.text).remove(edgeSpaces));
    }

    // Python's icalendar keeps every character: the text is exactly there.
    QProcess python;
    // The script sorts the events by DTSTART, which follows case order because the minutes rise,
    // and prints [summary, description or null] for each as JSON.
    python.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import icalendar, json, sys\n"
                           "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                           "events = sorted(cal.walk('VEVENT'), key=lambda e: e.decoded('DTSTART'))\n"
                           "print(json.dumps([[str(e.get('SUMMARY', '')), "
                           "None if 'DESCRIPTION' not in e else str(e['DESCRIPTION'])] for e in events]))\n"),
            path });
    QVERIFY(python.waitForFinished(30000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QJsonArray events = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    QCOMPARE(events.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        const QJsonArray event = events.at(i).toArray();
        // DESCRIPTION must be present exactly when the case says so.
        QVERIFY2(event.at(1).isString() == cases.at(i).described, qPrintable(cases.at(i).text));
        // The exact text, untrimmed: the description when there is one, otherwise the summary. For
        // the empty note the summary prints as "" and matches the null QString.
        QCOMPARE(event.at(1).isString() ? event.at(1).toString() : event.at(0).toString(), cases.at(i).text);
    }

    // The checks above have already passed when khal is missing; the skip ends only the khal part.
    if (!Khal::installed())
        QSKIP("khal is not installed here");
    const Khal khal;
    QString error;
    QVERIFY2(khal.import(path, &error), qPrintable(error));
    // An empty search term lists every event, one line each, as title|description.
    const auto listed = khal.run(
        { QStringLiteral("search"), QStringLiteral("--format"), QStringLiteral("{title}|{description}"), QString() },
        &error);
    QVERIFY2(listed, qPrintable(error));
    const QStringList lines = listed->split(QLatin1Char('\n'));
    // A single-line note has no description, so its line ends right after the '|'.
    QVERIFY2(lines.contains(QStringLiteral("Алгебра: №1, №2; №3|")), qPrintable(*listed));
    // khal shows the tab as spaces.
    QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                 [](const QString &line) {
                     return line.startsWith(QStringLiteral("пробелы   и")) && line.endsWith(QStringLiteral("внутри|"));
                 }),
        qPrintable(*listed));
    // The title must not appear again as a description.
    QVERIFY2(!listed->contains(QStringLiteral("Алгебра: №1, №2; №3|Алгебра")), qPrintable(*listed));
}

// A newer export updates the events of an older one: a note keeps its UID
// through another export and an edit, and no two notes share one, not
// even notes with the same id in another diary file.
void ExportFilesTest::calendar_uidsStayWithTheirNotes()
{
    // All notes go through the same exports, so every UID comparison covers every awkward text.
    addNotes(awkwardNotes());
    const QString first = outputPath(QStringLiteral("1.ics"));
    const QString second = outputPath(QStringLiteral("2.ics"));
    const QString edited = outputPath(QStringLiteral("3.ics"));
    {
        Connection connection(diary->databasePath());
        DiaryStore store = connection.store();
        NotesCalendar::write(store, first);
        // Two exports from one store, one after the other, with no change in between.
        NotesCalendar::write(store, second);
    }
    const auto uids = uidsByText(first);
    // One map entry per note, because every text differs.
    QCOMPARE(int(uids.size()), awkwardNotes().size());
    // Equal maps mean each text kept the same UID in the second export.
    QCOMPARE(uidsByText(second), uids);
    QSet<QString> distinct;
    for (const auto &entry : uids)
        distinct.insert(entry.second);
    // As many distinct UIDs as notes: no two notes share one.
    QCOMPARE(distinct.size(), awkwardNotes().size());

    // Index 2 is the multi-line note. Its text and its date both change, matched in the UPDATE by
    // the old text.
    const QString oldText = awkwardNotes().at(2).text;
    QVERIFY(diary->exec(QStringLiteral("UPDATE notes SET note = ?, date = ? WHERE note = ?"),
        { QStringLiteral("исправлено"), QStringLiteral("07:00 2.2.2027"), oldText }));
    {
        Connection connection(diary->databasePath());
        DiaryStore store = connection.store();
        NotesCalendar::write(store, edited);
    }
    // The edited note must keep its old UID under its new text; all other entries stay as they
    // were.
    auto expected = uids;
    expected[QStringLiteral("исправлено")] = expected.at(oldText);
    expected.erase(oldText);
    QCOMPARE(uidsByText(edited), expected);

    // The same note ids in another diary file.
    const QString otherDiary = outputPath(QStringLiteral("другой.db"));
    QVERIFY(QFile::copy(diary->databasePath(), otherDiary));
    // The copy holds the same rows and ids, yet none of its UIDs may appear in the first diary's
    // set.
    const QString other = outputPath(QStringLiteral("4.ics"));
    {
        Connection connection(otherDiary);
        DiaryStore store = connection.store();
        NotesCalendar::write(store, other);
    }
    for (const auto &entry : uidsByText(other))
        QVERIFY(!distinct.contains(entry.second));
}

// Every pupil's diary is table.db: two of them in two folders, with the
// same note ids, give no event the same UID.
void ExportFilesTest::calendar_uidsDifferForDiariesOfOneName()
{
    // Both copies are named table.db and hold the same ids, yet every UID must differ across the
    // two folders.
    addNotes(awkwardNotes());
    QSet<QString> seen;
    // A separate temporary folder, removed with the object at the end of the test, so the output
    // folder's listing is not involved.
    QTemporaryDir folders;
    for (const QString &folder : { QStringLiteral("первый"), QStringLiteral("второй") }) {
        QVERIFY(QDir(folders.path()).mkdir(folder));
        const QString copy = QDir(folders.path()).filePath(folder + QStringLiteral("/table.db"));
        QVERIFY(QFile::copy(diary->databasePath(), copy));
        const QString path = QDir(folders.path()).filePath(folder + QStringLiteral("/заметки.ics"));
        {
            Connection connection(copy);
            DiaryStore store = connection.store();
            NotesCalendar::write(store, path);
        }
        // seen collects the UIDs of both folders, so a UID repeated from the first folder fails in
        // the second.
        const auto uids = uidsByText(path);
        QCOMPARE(int(uids.size()), awkwardNotes().size());
        for (const auto &entry : uids) {
            QVERIFY2(!seen.contains(entry.second), qPrintable(entry.second));
            seen.insert(entry.second);
        }
    }
}

void ExportFilesTest::table_sameRowsAndTexts()
{
    // Stored out of order and in the lenient stored forms.
    const QVector<StoredNote> notes {
        { QStringLiteral("14:00 20.12.2026"), QStringLiteral("обратная \\ черта, запятая") },
        { QStringLiteral("13:45 19.12.2026"), LongNote },
        { QStringLiteral("12:00 18.12.2026"), QStringLiteral("=СУММ(A1:A2) 😀") },
        { QStringLiteral("11:15 17.12.2026"), QStringLiteral("с CRLF\r\nвторая") },
        { QStringLiteral("10:00 16.12.2026"), QStringLiteral("строка 1\nстрока 2") },
        { QStringLiteral("9:05 15.12.2026"), QStringLiteral("Сказал \"нет\";") },
        { QStringLiteral("08:30 14.12.2026"), QStringLiteral("Алгебра: №1; №2") },
        { QStringLiteral("8:30  14.12.2026"), QStringLiteral("Алгебра: №0") },
        { QStringLiteral("9:5 1.2.2027"), QStringLiteral("\"") },
        { QStringLiteral("00:00 01.01.2027"), QString() },
        { QStringLiteral("23:00 20.12.2026"), QStringLiteral("старый Mac\rперенос") },
    };
    addNotes(notes);
    // Rows are ordered by date and then time, with dates and times rewritten as dd.MM.yyyy and
    // HH:mm: "9:5 1.2.2027" becomes 01.02.2027 and 09:05. For the two notes at 08:30 on
    // 14.12.2026, notes.at(7) comes first. The texts with "\r\n" and a lone "\r" are expected
    // exactly as stored.
    const QVector<QStringList> expected {
        TableHeader,
        { QStringLiteral("14.12.2026"), QStringLiteral("08:30"), QStringLiteral("Понедельник"), notes.at(7).text },
        { QStringLiteral("14.12.2026"), QStringLiteral("08:30"), QStringLiteral("Понедельник"), notes.at(6).text },
        { QStringLiteral("15.12.2026"), QStringLiteral("09:05"), QStringLiteral("Вторник"), notes.at(5).text },
        { QStringLiteral("16.12.2026"), QStringLiteral("10:00"), QStringLiteral("Среда"), notes.at(4).text },
        { QStringLiteral("17.12.2026"), QStringLiteral("11:15"), QStringLiteral("Четверг"), notes.at(3).text },
        { QStringLiteral("18.12.2026"), QStringLiteral("12:00"), QStringLiteral("Пятница"), notes.at(2).text },
        { QStringLiteral("19.12.2026"), QStringLiteral("13:45"), QStringLiteral("Суббота"), notes.at(1).text },
        { QStringLiteral("20.12.2026"), QStringLiteral("14:00"), QStringLiteral("Воскресенье"), notes.at(0).text },
        { QStringLiteral("20.12.2026"), QStringLiteral("23:00"), QStringLiteral("Воскресенье"), notes.at(10).text },
        { QStringLiteral("01.01.2027"), QStringLiteral("00:00"), QStringLiteral("Пятница"), QString() },
        { QStringLiteral("01.02.2027"), QStringLiteral("09:05"), QStringLiteral("Понедельник"), QStringLiteral("\"") },
    };

    Connection connection(diary->databasePath());
    DiaryStore store = connection.store();
    const QString path = outputPath(QStringLiteral("заметки.csv"));
    // The default export into a file of the output folder; readTable below checks its byte-order
    // mark.
    NotesTable::write(store, path);

    QString error;
    // readTable strips the apostrophe that the export puts before "=СУММ(A1:A2) 😀", so the stored
    // text compares equal.
    const auto rows = readTable(path, &error);
    QVERIFY2(rows, qPrintable(error));
    // The header plus eleven rows; the row-by-row QCOMPARE then names the first row that differs.
    QCOMPARE(rows->size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(rows->at(i), expected.at(i));
}

namespace {

// How a spreadsheet takes a note written to the table.
enum class NoteKind {
    Text, // shown as it is
    FormulaStart, // would run: written after an apostrophe
    Value, // would become a number, date, time or truth value: after an apostrophe
    OwnApostrophe, // begins with one of its own: written as it is
};

// A note text together with how the export is expected to write it for a spreadsheet.
struct TableNote {
    QString text;
    NoteKind kind;
};

const QVector<TableNote> &tableNotes()
{
    // Covers leading =, +, -, @, tab and carriage return; numbers, fractions, times, percentages,
    // money, dates and truth values in English and Russian spellings; notes with their own
    // apostrophe; and texts that only contain digits. There are 43 entries, so the minutes used as
    // row keys stay within one hour.
    static const QVector<TableNote> notes {
        { QStringLiteral("=1+1"), NoteKind::FormulaStart },
        { QStringLiteral("=HYPERLINK(\"http://127.0.0.1/?\"&A2,\"Нажми\")"), NoteKind::FormulaStart },
        { QStringLiteral("+1"), NoteKind::FormulaStart },
        { QStringLiteral("+7 999 123-45-67"), NoteKind::FormulaStart },
        { QStringLiteral("-1"), NoteKind::FormulaStart },
        { QStringLiteral("@SUM(1)"), NoteKind::FormulaStart },
        { QStringLiteral("\tтабуляция"), NoteKind::FormulaStart },
        { QStringLiteral("\rвозврат каретки"), NoteKind::FormulaStart },
        { QStringLiteral("12.03"), NoteKind::Value },
        { QStringLiteral("0123"), NoteKind::Value },
        { QStringLiteral("0012"), NoteKind::Value },
        { QStringLiteral("1e5"), NoteKind::Value },
        { QStringLiteral("1/2"), NoteKind::Value },
        { QStringLiteral("1 1/2"), NoteKind::Value },
        { QStringLiteral("12:30"), NoteKind::Value },
        { QStringLiteral("8 am"), NoteKind::Value },
        { QStringLiteral("(12)"), NoteKind::Value },
        { QStringLiteral("50%"), NoteKind::Value },
        { QStringLiteral("$5"), NoteKind::Value },
        { QStringLiteral("Jan 2"), NoteKind::Value },
        { QStringLiteral(" 7 "), NoteKind::Value },
        { QStringLiteral("1,5"), NoteKind::Value },
        { QStringLiteral("14.12.2026"), NoteKind::Value },
        { QStringLiteral("true"), NoteKind::Value },
        { QStringLiteral("FALSE"), NoteKind::Value },
        { QStringLiteral("ложь"), NoteKind::Value },
        { QStringLiteral("ИСТИНА"), NoteKind::Value },
        { QStringLiteral("'апостроф"), NoteKind::OwnApostrophe },
        { QStringLiteral("''два"), NoteKind::OwnApostrophe },
        { QStringLiteral("'12"), NoteKind::OwnApostrophe },
        { QStringLiteral("Математика: № 214, 215"), NoteKind::Text },
        { QStringLiteral("Алгебра: №1; №2"), NoteKind::Text },
        { QStringLiteral("5-й класс, 2 урока"), NoteKind::Text },
        { QStringLiteral("1-2-3-4"), NoteKind::Text },
        { QStringLiteral("1, 2, 3"), NoteKind::Text },
        { QStringLiteral("5 марок"), NoteKind::Text },
        { QStringLiteral("2 маяка"), NoteKind::Text },
        { QStringLiteral("1.234.567,89"), NoteKind::Value },
        { QStringLiteral("3 марта"), NoteKind::Value },
        { QStringLiteral("стр. 12-15, упр. 3"), NoteKind::Text },
        { QStringLiteral("просто текст"), NoteKind::Text },
        { QStringLiteral("строка 1\nстрока 2"), NoteKind::Text },
        { QString(), NoteKind::Text },
    };
    return notes;
}

// What a plain CSV reader sees in the note field.
QString writtenField(const TableNote &note)
{
    // Adds one apostrophe in front of formula starts and values: "=1+1" becomes "'=1+1".
    // "'апостроф" and plain text stay as they are.
    const bool marked = note.kind == NoteKind::FormulaStart || note.kind == NoteKind::Value;
    return marked ? QLatin1Char('\'') + note.text : note.text;
}

// The table's cells as the spreadsheet named shows them, and whether each
// note's cell holds text; none when the spreadsheet fails.
struct Shown {
    // cells holds the shown text of every cell, row by row, header first. noteIsText has one flag
    // per row including the header, and stays empty for Gnumeric, so callers check isEmpty before
    // using it.
    QVector<QStringList> cells;
    QVector<bool> noteIsText; // known for LibreOffice only
};

// Gnumeric writes its shown text to показано.txt in folder, which cleanup later removes. Any other
// name goes to LibreOffice, and a name containing "special" selects the second filter.
std::optional<Shown> shownBy(const QString &spreadsheet, const QString &csv, const QString &folder, QString *error)
{
    Shown shown;
    if (spreadsheet == QLatin1String("Gnumeric")) {
        const auto cells = spreadsheetCells(csv, QDir(folder).filePath(QStringLiteral("показано.txt")), error);
        if (!cells)
            return std::nullopt;
        shown.cells = *cells;
        return shown;
    }
    // The options LibreOffice takes from its CSV dialog: «;», «"», UTF-8,
    // from line 1; the second form also detects special numbers and
    // evaluates formulas, as one can tick there.
    const QString filter = spreadsheet.contains(QLatin1String("special"))
        ? QStringLiteral("CSV:59,34,76,1,,,false,true,,,,,true")
        : QStringLiteral("CSV:59,34,76,1");
    // libreOfficeRead gives per cell both the shown text and the kind of value; error is filled
    // when it fails.
    const auto sheet = ExportKit::libreOfficeRead(csv, filter, error);
    if (!sheet)
        return std::nullopt;
    for (const auto &row : *sheet) {
        QStringList texts;
        for (const ExportKit::Cell &cell : row)
            texts.append(cell.shown);
        shown.cells.append(texts);
        // True only for a four-cell row whose note cell holds text, so a note taken as a number or
        // a formula fails the check.
        shown.noteIsText.append(row.size() == 4 && row.at(3).kind == QLatin1String("text"));
    }
    return shown;
}

// Worked cases: in Gnumeric "''два" shows as "'два" and "=1+1" as "=1+1". In LibreOffice "=1+1"
// shows as "'=1+1", and "\rвозврат каретки" is written as "'\rвозврат каретки" and shown as
// "'\nвозврат каретки".
QString expectedShown(const QString &spreadsheet, const TableNote &note)
{
    // Gnumeric hides a leading apostrophe, its own or the table's;
    // LibreOffice shows every one, and takes the field as text.
    if (spreadsheet == QLatin1String("Gnumeric"))
        return note.kind == NoteKind::OwnApostrophe ? note.text.mid(1) : note.text;
    // A carriage return breaks the line there.
    return writtenField(note).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

void ExportFilesTest::table_spreadsheetShowsEveryNoteAsItsText_data()
{
    // Two LibreOffice rows: the same file read with the plain CSV options and with the number
    // detection and formula options.
    QTest::addColumn<QString>("spreadsheet");
    QTest::newRow("Gnumeric") << QStringLiteral("Gnumeric");
    QTest::newRow("LibreOffice") << QStringLiteral("LibreOffice");
    QTest::newRow("LibreOffice, special numbers and formulas") << QStringLiteral("LibreOffice, special");
}

// No note runs as a formula or turns into a number, a date or a truth
// value; the apostrophe goes only in front of what would, never in front of
// a text that merely holds a digit; the dates and times stay dates and times.
void ExportFilesTest::table_spreadsheetShowsEveryNoteAsItsText()
{
    QFETCH(QString, spreadsheet);
    // Each reader is skipped when its program is missing, which is not a failure.
    if (spreadsheet == QLatin1String("Gnumeric")
        && QStandardPaths::findExecutable(QStringLiteral("ssconvert")).isEmpty())
        QSKIP("ssconvert (Debian gnumeric) is not installed");
    if (spreadsheet != QLatin1String("Gnumeric") && !ExportKit::libreOfficeInstalled())
        QSKIP("soffice (Debian libreoffice-calc-nogui) is not installed");
    const QVector<TableNote> &notes = tableNotes();
    // All rows fall on Monday 14.12.2026, with the minute equal to the note's index.
    for (int i = 0; i < notes.size(); ++i)
        diary->addNote(QStringLiteral("08:%1 14.12.2026").arg(i, 2, 10, QLatin1Char('0')), 0, notes.at(i).text);

    Connection connection(diary->databasePath());
    DiaryStore store = connection.store();
    const QString path = outputPath(QStringLiteral("заметки.csv"));
    NotesTable::write(store, path);

    QString error;
    const auto shown = shownBy(spreadsheet, path, output.path(), &error);
    QVERIFY2(shown, qPrintable(error));
    // The header plus one row per note, in stored order, since the minutes rise.
    QCOMPARE(shown->cells.size(), notes.size() + 1);
    QCOMPARE(shown->cells.first(), TableHeader);
    for (int i = 0; i < notes.size(); ++i) {
        const QStringList &row = shown->cells.at(i + 1);
        QCOMPARE(row.size(), 4);
        QCOMPARE(row.at(3), expectedShown(spreadsheet, notes.at(i)));
        // The text flag exists only for LibreOffice, and its index is shifted by one for the
        // header.
        if (!shown->noteIsText.isEmpty())
            QVERIFY2(shown->noteIsText.at(i + 1), qPrintable(notes.at(i).text));
        // The weekday stays the text "Понедельник", not a value.
        QCOMPARE(row.at(2), QStringLiteral("Понедельник"));
        // Read as a time and shown in the spreadsheet's own form.
        const QString minute = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY2(
            row.at(1).startsWith(QStringLiteral("8:") + minute) || row.at(1).startsWith(QStringLiteral("08:") + minute),
            qPrintable(row.at(1)));
    }
    // A plain CSV reader sees the apostrophe as the field's first character.
    const auto rows
        = ExportKit::readCsv(QString::fromUtf8(ExportKit::fileBytes(path).mid(3)), QLatin1Char(';'), &error);
    // Parsed straight from the file after the three mark bytes, without readTable's apostrophe
    // removal, so the raw field is compared.
    QVERIFY2(rows, qPrintable(error));
    for (int i = 0; i < notes.size(); ++i)
        QCOMPARE(rows->at(i + 1).at(3), writtenField(notes.at(i)));
}

void ExportFilesTest::workbook_cellsHoldTheNotesAndTheirKinds_data()
{
    // Two independent readers of the same workbook: openpyxl reports stored values, LibreOffice
    // reports shown text and number kinds.
    QTest::addColumn<QString>("reader");
    QTest::newRow("openpyxl") << QStringLiteral("openpyxl");
    QTest::newRow("LibreOffice") << QStringLiteral("LibreOffice");
}

// The date a date cell, the time a time cell, the weekday and the note text
// cells that hold exactly the note (its line breaks plain), whatever a
// spreadsheet would make of the same text typed in: nothing is evaluated.
void ExportFilesTest::workbook_cellsHoldTheNotesAndTheirKinds()
{
    QFETCH(QString, reader);
    if (reader == QLatin1String("LibreOffice") && !ExportKit::libreOfficeInstalled())
        QSKIP("soffice (Debian libreoffice-calc-nogui) is not installed");
    struct Row {
        QString stored; // the note's stored date
        QString text;
        QString date; // ISO, or the text of a date Excel cannot count
        QString time;
        QString weekday;
        // What the note cell must show; it differs from text only where "\r\n" becomes "\n".
        QString shownText;
    };
    // 1.1.1899 cannot be a date cell, so its date column is expected as the text "01.01.1899".
    // 29.2.2028 is a real leap day and must stay a date.
    const QVector<Row> rows {
        { QStringLiteral("07:05 1.1.1899"), QStringLiteral("до 1900 года"), QStringLiteral("01.01.1899"),
            QStringLiteral("07:05"), QStringLiteral("Воскресенье"), QStringLiteral("до 1900 года") },
        { QStringLiteral("08:00 1.12.2026"), QStringLiteral("=1+1"), QStringLiteral("2026-12-01"),
            QStringLiteral("08:00"), QStringLiteral("Вторник"), QStringLiteral("=1+1") },
        { QStringLiteral("08:01 2.12.2026"), QStringLiteral("=HYPERLINK(\"http://127.0.0.1/\",\"Нажми\")"),
            QStringLiteral("2026-12-02"), QStringLiteral("08:01"), QStringLiteral("Среда"),
            QStringLiteral("=HYPERLINK(\"http://127.0.0.1/\",\"Нажми\")") },
        { QStringLiteral("08:02 3.12.2026"), QStringLiteral("12.03"), QStringLiteral("2026-12-03"),
            QStringLiteral("08:02"), QStringLiteral("Четверг"), QStringLiteral("12.03") },
        { QStringLiteral("08:03 4.12.2026"), QStringLiteral("0123"), QStringLiteral("2026-12-04"),
            QStringLiteral("08:03"), QStringLiteral("Пятница"), QStringLiteral("0123") },
        { QStringLiteral("08:04 5.12.2026"), QStringLiteral("true"), QStringLiteral("2026-12-05"),
            QStringLiteral("08:04"), QStringLiteral("Суббота"), QStringLiteral("true") },
        { QStringLiteral("08:05 6.12.2026"), QStringLiteral("'апостроф"), QStringLiteral("2026-12-06"),
            QStringLiteral("08:05"), QStringLiteral("Воскресенье"), QStringLiteral("'апостроф") },
        { QStringLiteral("23:59 7.12.2026"), QStringLiteral("+7 999 123-45-67"), QStringLiteral("2026-12-07"),
            QStringLiteral("23:59"), QStringLiteral("Понедельник"), QStringLiteral("+7 999 123-45-67") },
        { QStringLiteral("0:00 8.12.2026"), QStringLiteral("строка 1\nстрока 2"), QStringLiteral("2026-12-08"),
            QStringLiteral("00:00"), QStringLiteral("Вторник"), QStringLiteral("строка 1\nстрока 2") },
        { QStringLiteral("9:30 9.12.2026"), QStringLiteral("конец строки\r\nв стиле Windows"),
            QStringLiteral("2026-12-09"), QStringLiteral("09:30"), QStringLiteral("Среда"),
            QStringLiteral("конец строки\nв стиле Windows") },
        { QStringLiteral("10:00 10.12.2026"), QStringLiteral("Алгебра: №1, №2; №3 😀🎒"), QStringLiteral("2026-12-10"),
            QStringLiteral("10:00"), QStringLiteral("Четверг"), QStringLiteral("Алгебра: №1, №2; №3 😀🎒") },
        { QStringLiteral("11:00 29.2.2028"), LongNote, QStringLiteral("2028-02-29"), QStringLiteral("11:00"),
            QStringLiteral("Вторник"), LongNote },
    };
    for (const Row &row : rows)
        diary->addNote(row.stored, 0, row.text);
    Connection connection(diary->databasePath());
    DiaryStore store = connection.store();
    const QString path = outputPath(QStringLiteral("заметки.xlsx"));
    NotesWorkbook::write(store, path);
    // Only the workbook remains in the folder: no temporary file is left beside it.
    QCOMPARE(ExportKit::folderEntries(output.path()), QStringList { QStringLiteral("заметки.xlsx") });

    QString error;
    ExportKit::Sheet cells;
    if (reader == QLatin1String("openpyxl")) {
        const auto book = ExportKit::openpyxlRead(path, &error);
        QVERIFY2(book, qPrintable(error));
        QCOMPARE(book->sheetNames, QStringList { QStringLiteral("Заметки") });
        // Four column widths, each at least 8, with the note column wider than the weekday column.
        QCOMPARE(book->columnWidths.size(), 4);
        for (double width : book->columnWidths)
            QVERIFY(width >= 8);
        QVERIFY(book->columnWidths.at(3) > book->columnWidths.at(2));
        cells = book->cells;
    } else {
        const auto sheet = ExportKit::libreOfficeRead(path, QString(), &error);
        QVERIFY2(sheet, qPrintable(error));
        cells = *sheet;
    }
    QCOMPARE(cells.size(), rows.size() + 1);
    // Every header cell is bold text equal to TableHeader.
    for (int column = 0; column < 4; ++column) {
        QCOMPARE(cells.first().at(column).kind, QStringLiteral("text"));
        QCOMPARE(cells.first().at(column).shown, TableHeader.at(column));
        QVERIFY(cells.first().at(column).bold);
    }
    for (int i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        const QVector<ExportKit::Cell> &line = cells.at(i + 1);
        QCOMPARE(line.size(), 4);
        // An ISO date that parses means a date cell; "01.01.1899" does not parse, so that row's
        // date is expected as text.
        const QDate date = QDate::fromString(row.date, Qt::ISODate);
        if (reader == QLatin1String("openpyxl")) {
            // openpyxl reports kinds date and time, and the time value with seconds: "07:05" comes
            // back as "07:05:00".
            QCOMPARE(line.at(0).kind, date.isValid() ? QStringLiteral("date") : QStringLiteral("text"));
            QCOMPARE(line.at(0).value, row.date);
            QCOMPARE(line.at(1).kind, QStringLiteral("time"));
            QCOMPARE(line.at(1).value, row.time + QStringLiteral(":00"));
        } else {
            // LibreOffice holds dates and times as numbers. A date is shown as dd.MM.yyyy, so
            // 2026-12-01 shows as 01.12.2026.
            QCOMPARE(line.at(0).kind, date.isValid() ? QStringLiteral("number") : QStringLiteral("text"));
            QCOMPARE(line.at(0).shown, date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : row.date);
            QCOMPARE(line.at(1).kind, QStringLiteral("number"));
            QCOMPARE(line.at(1).shown, row.time);
        }
        // Weekday and note are text cells whatever the note looks like, so "=1+1" and "true" show
        // as typed.
        QCOMPARE(line.at(2).kind, QStringLiteral("text"));
        QCOMPARE(line.at(2).shown, row.weekday);
        QCOMPARE(line.at(3).kind, QStringLiteral("text"));
        QCOMPARE(line.at(3).shown, row.shownText);
    }
}

// Excel holds at most 32 767 characters in a cell: a longer note is not cut
// but refused, named by its date, and an older file stays.
void ExportFilesTest::workbook_noteLongerThanACell_refusedNamingIt()
{
    diary->addNote(QStringLiteral("08:00 14.12.2026"), 0, QStringLiteral("короткая"));
    // 32768 characters, one more than a cell holds.
    diary->addNote(QStringLiteral("09:15 15.12.2026"), 1, QString(32768, QLatin1Char('x')));
    const QString target = outputPath(QStringLiteral("заметки.xlsx"));
    {
        // An earlier export at the target, which the refused write must leave byte for byte.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the last good export");
    }
    Connection connection(diary->databasePath());
    DiaryStore store = connection.store();
    // The error must name the target path and the long note's date, reordered from the stored
    // "09:15 15.12.2026" to "15.12.2026 09:15".
    const QString error = errorText([&] { NotesWorkbook::write(store, target); });
    QVERIFY2(error.contains(target), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("15.12.2026 09:15")), qPrintable(error));
    QCOMPARE(ExportKit::fileBytes(target), QByteArray("the last good export"));
    // Only the old file: the refusal leaves no temporary file behind.
    QCOMPARE(ExportKit::folderEntries(output.path()), QStringList { QStringLiteral("заметки.xlsx") });

    // A note of exactly the most a cell holds goes through whole.
    QVERIFY(diary->exec(QStringLiteral("UPDATE notes SET note = substr(note, 2) WHERE length(note) > 32767")));
    // The same store is reused after the failed write.
    NotesWorkbook::write(store, target);
    QString readError;
    const auto book = ExportKit::openpyxlRead(target, &readError);
    QVERIFY2(book, qPrintable(readError));
    // Row 0 is the header and row 1 the 08:00 note on 14.12, so row 2 is the long note at 09:15 on
    // 15.12.
    QCOMPARE(book->cells.at(2).at(3).value, QString(32767, QLatin1Char('x')));
}

void ExportFilesTest::emptyDiary_validCalendarAndHeaderRow()
{
    // The diary from init has no notes.
    Connection connection(diary->databasePath());
    DiaryStore store = connection.store();
    const QString calendarPath = outputPath(QStringLiteral("заметки.ics"));
    const QString tablePath = outputPath(QStringLiteral("заметки.csv"));
    NotesCalendar::write(store, calendarPath);
    NotesTable::write(store, tablePath);

    // An empty export must still parse as a calendar, with zero events.
    const auto calendar = loadCalendar(calendarPath, QTimeZone::utc());
    QVERIFY(calendar);
    QCOMPARE(calendar->rawEvents().size(), 0);
    // The file starts at the calendar's opening line, with no mark or other bytes before it.
    QVERIFY(ExportKit::fileBytes(calendarPath).startsWith("BEGIN:VCALENDAR"));
    QString error;
    // The table is the byte-order mark and the header row, nothing more.
    const auto rows = readTable(tablePath, &error);
    QVERIFY2(rows, qPrintable(error));
    QCOMPARE(*rows, QVector<QStringList> { TableHeader });
}

// Another program's open read (a shared lock) does not stop the copy, and
// the copy holds the same rows; an older copy at the target is replaced.
void ExportFilesTest::copy_whileAnotherProgramReads()
{
    addNotes(awkwardNotes());
    // A subject and a timetable slot, so the timetable and lessons tables also have rows to
    // compare.
    const qint64 subject = diary->addSubject(QStringLiteral("Физика"));
    diary->setSlot(3, 5, subject);
    // A name stored as raw bytes that are not valid text, so the copy must carry such values
    // unchanged.
    diary->exec(QStringLiteral("INSERT INTO lessons (name) VALUES (?)"), { QByteArray("\x00\xFF", 2) });
    // The default name for 16.12.2026, checked next.
    const QString target = outputPath(DiaryCopy::defaultName(QDate(2026, 12, 16)));
    QCOMPARE(QFileInfo(target).fileName(), QStringLiteral("дневник-2026-12-16.db"));
    {
        // An older file at the target, which the copy must replace.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older copy");
    }

    Connection reader(diary->databasePath());
    QSqlQuery read(reader.database());
    // BEGIN followed by a SELECT opens a read transaction on a second connection, which stays open
    // until COMMIT.
    QVERIFY(read.exec(QStringLiteral("BEGIN")));
    QVERIFY(read.exec(QStringLiteral("SELECT count(*) FROM notes")) && read.next());
    // finish() drops the query's result but leaves the transaction open.
    read.finish();

    {
        // The copy is made while that read transaction is still open.
        Connection connection(diary->databasePath());
        DiaryStore store = connection.store();
        DiaryCopy::write(store, target);
    }
    // The reader can still commit after the copy.
    QVERIFY(read.exec(QStringLiteral("COMMIT")));

    Connection copy(target);
    // SQLite's integrity check of the copy must report "ok".
    QCOMPARE(queryRows(copy.database(), QStringLiteral("PRAGMA integrity_check"))->value(0).value(0).toString(),
        QStringLiteral("ok"));
    // Each table's rows, ordered by id, must equal the source's, including the raw byte value.
    for (const QString &table : { QStringLiteral("timetable"), QStringLiteral("lessons"), QStringLiteral("notes") }) {
        const QString statement = QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table);
        const auto copied = queryRows(copy.database(), statement);
        QVERIFY(copied);
        QCOMPARE(*copied, diary->rows(statement));
    }
    // Only the copy is left: the older file was replaced and no temporary file remains.
    QCOMPARE(ExportKit::folderEntries(output.path()), QStringList { QFileInfo(target).fileName() });
}

void ExportFilesTest::copy_whileAnotherProgramWrites_data()
{
    // The diary's journal mode is switched to each of these before the writer starts.
    QTest::addColumn<QString>("journalMode");
    QTest::newRow("rollback journal") << QStringLiteral("delete");
    QTest::newRow("WAL") << QStringLiteral("wal");
}

// Another program commits a small write every 2 ms all through: every copy
// succeeds, and holds the rows of one moment.
void ExportFilesTest::copy_whileAnotherProgramWrites()
{
    QFETCH(QString, journalMode);
    QCOMPARE(diary->scalar(QStringLiteral("PRAGMA journal_mode = ") + journalMode).toString(), journalMode);
    addNotes(awkwardNotes());
    const QString stop = outputPath(QStringLiteral("stop"));
    QProcess writer;
    // The writer's output and errors go to the test's own output.
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    // The writer commits each INSERT on its own (isolation_level=None), waits up to 30 s for a
    // lock, and stops when the stop file appears or after 100000 rows.
    writer.start(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral(
                "import os, sqlite3, sys, time\n"
                "db = sqlite3.connect(sys.argv[1], timeout=30, isolation_level=None)\n"
                "n = 0\n"
                "while not os.path.exists(sys.argv[2]) and n < 100000:\n"
                "    n += 1\n"
                "    db.execute(\"INSERT INTO notes (date, day, note) VALUES ('08:00 14.12.2026', 0, ?)\", (str(n),))\n"
                "    time.sleep(0.002)\n"),
            diary->databasePath(), stop });
    QVERIFY(writer.waitForStarted(10000));
    // More than five new rows means the writer is already committing before the first copy starts;
    // the wait gives up after 20 s.
    const qint64 before = diary->scalar(QStringLiteral("SELECT count(*) FROM notes")).toLongLong();
    QTRY_VERIFY_WITH_TIMEOUT(
        diary->scalar(QStringLiteral("SELECT count(*) FROM notes")).toLongLong() > before + 5, 20000);

    QStringList failures;
    const int runs = 10;
    // Ten copies, each through a new ReadOnlyDiary. Failures are collected rather than asserted,
    // so every run happens and every message shows at the end.
    for (int run = 0; run < runs; ++run) {
        const QString target = outputPath(QStringLiteral("копия-%1.db").arg(run));
        ReadOnlyDiary source(diary->databasePath());
        DiaryStore store = source.store();
        const QString error = errorText([&] { DiaryCopy::write(store, target); });
        if (!error.isEmpty())
            failures << error;
    }
    // Creating the stop file ends the writer's loop.
    QFile(stop).open(QIODevice::WriteOnly);
    QVERIFY(writer.waitForFinished(30000));
    // An insert that fails raises in the script and ends it with a non-zero code.
    QCOMPARE(writer.exitCode(), 0);
    QCOMPARE(failures, QStringList());
    for (int run = 0; run < runs; ++run) {
        // Each copy must pass the integrity check and use the delete journal mode.
        Connection copy(outputPath(QStringLiteral("копия-%1.db").arg(run)));
        QCOMPARE(queryRows(copy.database(), QStringLiteral("PRAGMA integrity_check"))->value(0).value(0).toString(),
            QStringLiteral("ok"));
        // One plain file, whatever the diary's journal mode.
        QCOMPARE(queryRows(copy.database(), QStringLiteral("PRAGMA journal_mode"))->value(0).value(0).toString(),
            QStringLiteral("delete"));
    }
}

// What copies killed half-way left beside their targets (the temporary copy
// and its journal) goes with the next copy into the folder; a copy still
// being made (its file locked) and files of other names stay.
void ExportFilesTest::copy_removesLeftoversOfKilledCopies()
{
    addNotes(awkwardNotes());
    // Leftovers have a leading dot, the target's name, ".plonavir-copy-", six characters and, for
    // a journal, "-journal". They belong to other targets than the new copy, so the cleaning is
    // not limited to its own name.
    const QStringList leftovers { QStringLiteral(".дневник-2026-12-15.db.plonavir-copy-Ab12Cd"),
        QStringLiteral(".дневник-2026-12-15.db.plonavir-copy-Ab12Cd-journal"),
        QStringLiteral(".копия.db.plonavir-copy-zzzzzz"), QStringLiteral(".копия.db.plonavir-copy-QQQQQQ-journal") };
    // Kept: the locked file and its journal, a name without the ".plonavir-copy-" part, one
    // without the leading dot, and one with only five characters after the marker.
    const QStringList kept { QStringLiteral(".копия.db.plonavir-copy-InUse1"),
        QStringLiteral(".копия.db.plonavir-copy-InUse1-journal"), QStringLiteral(".копия.db.Ab12Cd"),
        QStringLiteral("копия.db.plonavir-copy-Ab12Cd"), QStringLiteral(".копия.db.plonavir-copy-Ab12C") };
    // Every file gets 4096 bytes, so none of them is empty.
    for (const QString &name : leftovers + kept) {
        QFile file(outputPath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    // A copy at work holds its file locked.
    const int running = ::open(QFile::encodeName(outputPath(kept.first())).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(running >= 0);
    QCOMPARE(::flock(running, LOCK_EX | LOCK_NB), 0);

    {
        Connection connection(diary->databasePath());
        DiaryStore store = connection.store();
        // The copy runs while the lock is held. The lock is released only afterwards, before the
        // folder is listed.
        DiaryCopy::write(store, outputPath(QStringLiteral("дневник-2026-12-16.db")));
    }
    ::close(running);
    // The kept files plus the new copy, with every leftover gone. Both lists are sorted, so the
    // order of the listing does not matter.
    QStringList expected = kept + QStringList { QStringLiteral("дневник-2026-12-16.db") };
    expected.sort();
    QStringList entries = ExportKit::folderEntries(output.path());
    entries.sort();
    QCOMPARE(entries, expected);
}

// All notes on one day (each with its alarm) are written as fast as notes
// spread over a year would be (benchmarked); here only that they end, all.
void ExportFilesTest::calendar_manyNotesOnOneDay()
{
    const int notes = 10000;
    // A recursive query inserts "задание 1" to "задание 10000", all at 08:00 on 5.1.2027.
    QVERIFY(diary->exec(QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < ?) "
                                       "INSERT INTO notes (date, day, note) SELECT '08:00 05.01.2027', 1, "
                                       "'задание ' || n FROM r"),
        { notes }));
    Connection connection(diary->databasePath());
    DiaryStore store = connection.store();
    const QString path = outputPath(QStringLiteral("заметки.ics"));
    QElapsedTimer timer;
    timer.start();
    // A moment with no zone, and before every note, so each note gets an alarm.
    NotesCalendar::write(store, path, QDateTime(QDate(2026, 12, 16), QTime(12, 0)));
    // Sixty seconds only catches an export that does not finish in reasonable time; the elapsed
    // milliseconds show in the failure.
    QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
    const auto calendar = loadCalendar(path, QTimeZone::utc());
    QVERIFY(calendar);
    // Every note is an event, and each has exactly one alarm.
    QCOMPARE(calendar->rawEvents().size(), notes);
    for (const auto &event : calendar->rawEvents())
        QCOMPARE(event->alarms().size(), 1);
}

// The calendar library writes no date after 3000: such notes are left out
// and named, and the rest is a file that python's icalendar and khal read
// whole, with the real dates.
void ExportFilesTest::calendar_datesAfterTheYear3000()
{
    // UTC, so the years and hours below are the ones printed by Python.
    qputenv("TZ", "Etc/UTC");
    diary->addNote(QStringLiteral("08:00 16.12.2026"), 2, QStringLiteral("обычная"));
    diary->addNote(QStringLiteral("08:00 31.12.3000"), 2, QStringLiteral("последний день"));
    diary->addNote(QStringLiteral("23:50 31.12.3000"), 2, QStringLiteral("кончается в 3001"));
    diary->addNote(QStringLiteral("08:00 01.01.3001"), 3, QStringLiteral("первый день\nпосле 3000"));
    diary->addNote(QStringLiteral("08:00 31.12.9999"), 4, QStringLiteral("конец"));
    Connection connection(diary->databasePath());
    DiaryStore store = connection.store();
    const QString path = outputPath(QStringLiteral("заметки.ics"));
    // write returns the notes it left out. 23:50 on 31.12.3000 is left out because its 15-minute
    // event would end in 3001, while 08:00 on the same day stays.
    const QVector<Note> leftOut = NotesCalendar::write(store, path, QDateTime(QDate(2026, 12, 16), QTime(12, 0)));
    QStringList leftOutTexts;
    for (const Note &note : leftOut)
        leftOutTexts << note.text;
    QCOMPARE(leftOutTexts,
        (QStringList {
            QStringLiteral("кончается в 3001"), QStringLiteral("первый день\nпосле 3000"), QStringLiteral("конец") }));
    // describe names each left-out note by its date, its time and its first line, so "первый
    // день\nпосле 3000" appears as «первый день».
    const QString named = NotesCalendar::describe(leftOut);
    QVERIFY2(named.contains(QStringLiteral("01.01.3001 08:00 «первый день»")), qPrintable(named));
    QVERIFY2(named.contains(QStringLiteral("31.12.9999 08:00 «конец»")), qPrintable(named));

    // The system's own Python, which the distribution's icalendar is for.
    const QString systemPython = QStringLiteral("/usr/bin/python3");
    QProcess python;
    // Prefers /usr/bin/python3 when it exists and otherwise takes python3 from PATH.
    python.start(QFileInfo::exists(systemPython) ? systemPython : QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import icalendar, sys\n"
                           "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                           "for e in sorted(cal.walk('VEVENT'), key=lambda e: e.decoded('DTSTART')):\n"
                           "    print(e.decoded('DTSTART').strftime('%Y-%m-%d %H:%M'), "
                           "e.decoded('DTEND').strftime('%Y-%m-%d %H:%M'))\n"),
            path });
    QVERIFY(python.waitForFinished(30000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    // Exactly the two kept events, sorted by start, each ending 15 minutes later.
    QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()),
        QStringLiteral("2026-12-16 08:00 2026-12-16 08:15\n3000-12-31 08:00 3000-12-31 08:15\n"));

    // As above, only the khal part is skipped.
    if (!Khal::installed())
        QSKIP("khal is not installed here");
    const Khal khal;
    QString error;
    QVERIFY2(khal.import(path, &error), qPrintable(error));
    const QString vdir = khal.calendarFolder();
    // Two .ics files in khal's calendar folder, the same number as the events kept.
    QCOMPARE(QDir(vdir).entryList({ QStringLiteral("*.ics") }, QDir::Files).size(), 2);
}

void ExportFilesTest::copy_refusesTheOpenDiary_data()
{
    // Four ways of naming the same database file as the target of the copy.
    QTest::addColumn<QString>("how");
    QTest::newRow("its own path") << QStringLiteral("path");
    QTest::newRow("relative name") << QStringLiteral("relative");
    QTest::newRow("a link to it") << QStringLiteral("symlink");
    QTest::newRow("a second name") << QStringLiteral("hardlink");
}

void ExportFilesTest::copy_refusesTheOpenDiary()
{
    QFETCH(QString, how);
    addNotes(awkwardNotes());
    QString target = diary->databasePath();
    if (how == QLatin1String("relative")) {
        // The relative name "table.db"; the error check compares against its absolute form.
        target = QStringLiteral("table.db");
    } else if (how == QLatin1String("symlink")) {
        target = outputPath(QStringLiteral("link.db"));
        QVERIFY(QFile::link(diary->databasePath(), target));
    } else if (how == QLatin1String("hardlink")) {
        target = outputPath(QStringLiteral("hard.db"));
        // ::link makes a second name for the same file, which a comparison of paths alone cannot
        // tell apart.
        QCOMPARE(
            ::link(QFile::encodeName(diary->databasePath()).constData(), QFile::encodeName(target).constData()), 0);
    }
    // Both folders and the diary's bytes are recorded, to prove that the refusal changed nothing.
    const QStringList diaryFolder = ExportKit::folderEntries(diary->folder());
    const QStringList outputFolder = ExportKit::folderEntries(output.path());
    const QByteArray before = ExportKit::fileBytes(diary->databasePath());

    Connection connection(diary->databasePath());
    DiaryStore store = connection.store();
    const QString error = errorText([&] { DiaryCopy::write(store, target); });
    // The error must give the target's absolute path and the words "открытый дневник".
    QVERIFY2(error.contains(QFileInfo(target).absoluteFilePath()), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("открытый дневник")), qPrintable(error));
    QCOMPARE(ExportKit::fileBytes(diary->databasePath()), before);
    QCOMPARE(ExportKit::folderEntries(diary->folder()), diaryFolder);
    QCOMPARE(ExportKit::folderEntries(output.path()), outputFolder);
    // The diary must still pass SQLite's integrity check.
    QCOMPARE(diary->integrityCheck(), QStringLiteral("ok"));
}

void ExportFilesTest::failure_unwritableFolder_leavesNothing_data()
{
    // Every export is paired with two kinds of folder that cannot be written.
    QTest::addColumn<QString>("exportName");
    QTest::addColumn<QString>("folder"); // under the output folder
    for (const QString &name :
        { QStringLiteral("calendar"), QStringLiteral("table"), QStringLiteral("xlsx"), QStringLiteral("copy") }) {
        // Root writes anywhere else, but not into a plain file or nowhere.
        QTest::addRow("%s, the folder is a plain file", qPrintable(name)) << name << QStringLiteral("plain.txt");
        // Two levels that do not exist.
        QTest::addRow("%s, the folder is missing", qPrintable(name)) << name << QStringLiteral("нет/такой");
    }
}

void ExportFilesTest::failure_unwritableFolder_leavesNothing()
{
    QFETCH(QString, exportName);
    QFETCH(QString, folder);
    addNotes(awkwardNotes());
    {
        // An empty plain file, so a target under "plain.txt/" has a file where its folder should
        // be.
        QFile plain(outputPath(QStringLiteral("plain.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    // The target lies inside the bad folder; the writer is not expected to create any folder.
    const QString target = outputPath(folder + QStringLiteral("/выгрузка"));
    const QStringList diaryFolder = ExportKit::folderEntries(diary->folder());
    const QStringList outputFolder = ExportKit::folderEntries(output.path());
    const QByteArray before = ExportKit::fileBytes(diary->databasePath());

    Connection connection(diary->databasePath());
    DiaryStore store = connection.store();
    // exportNamed picks the writer by the row's name.
    const QString error = errorText([&] { exportNamed(exportName)(store, target); });
    QVERIFY2(error.contains(target), qPrintable(error));
    // The message must have at least one colon and must not end with ": ", so a reason follows the
    // path.
    QVERIFY2(error.count(QLatin1Char(':')) >= 1 && !error.endsWith(QStringLiteral(": ")), qPrintable(error));
    // The listing taken after plain.txt was made must be unchanged: nothing was created.
    QCOMPARE(ExportKit::folderEntries(output.path()), outputFolder);
    QCOMPARE(ExportKit::folderEntries(diary->folder()), diaryFolder);
    QCOMPARE(ExportKit::fileBytes(diary->databasePath()), before);
}

void ExportFilesTest::failure_unreadableDiary_keepsTheOldFile_data()
{
    QTest::addColumn<QString>("exportName");
    QTest::addColumn<QString>("damage");
    for (const QString &name :
        { QStringLiteral("calendar"), QStringLiteral("table"), QStringLiteral("xlsx"), QStringLiteral("copy") })
        QTest::addRow("%s, not a database", qPrintable(name)) << name << QStringLiteral("garbage");
    QTest::newRow("calendar, no notes table") << QStringLiteral("calendar") << QStringLiteral("no notes");
    QTest::newRow("table, no notes table") << QStringLiteral("table") << QStringLiteral("no notes");
    // A stored date that does not parse, for the three exports that read dates.
    QTest::newRow("calendar, a date that is none") << QStringLiteral("calendar") << QStringLiteral("bad date");
    QTest::newRow("table, a date that is none") << QStringLiteral("table") << QStringLiteral("bad date");
    QTest::newRow("xlsx, no notes table") << QStringLiteral("xlsx") << QStringLiteral("no notes");
    QTest::newRow("xlsx, a date that is none") << QStringLiteral("xlsx") << QStringLiteral("bad date");
}

void ExportFilesTest::failure_unreadableDiary_keepsTheOldFile()
{
    QFETCH(QString, exportName);
    QFETCH(QString, damage);
    addNotes(awkwardNotes());
    QString diaryPath = diary->databasePath();
    // 8192 bytes of 'x' in a separate file, opened as if it were a diary.
    if (damage == QLatin1String("garbage")) {
        diaryPath = outputPath(QStringLiteral("garbage.db"));
        QFile file(diaryPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
    } else if (damage == QLatin1String("no notes")) {
        // The diary from init, without its notes table.
        QVERIFY(diary->exec(QStringLiteral("DROP TABLE notes")));
    } else {
        // Hour 25 is out of range, so this stored date cannot be parsed.
        diary->addNote(QStringLiteral("25:00 1.1.2027"), 4, QStringLiteral("нет такого времени"));
    }
    // The same extensionless target for every export, with an earlier file already there.
    const QString target = outputPath(QStringLiteral("выгрузка"));
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the last good export");
    }
    // Listing and bytes taken after the old file is written and before the export runs.
    const QStringList outputFolder = ExportKit::folderEntries(output.path());
    const QByteArray before = ExportKit::fileBytes(diaryPath);

    Connection connection(diaryPath);
    DiaryStore store = connection.store();
    // The error must name the target, the old file must keep its bytes, the folder must gain
    // nothing, and the diary must be unchanged.
    const QString error = errorText([&] { exportNamed(exportName)(store, target); });
    QVERIFY2(error.contains(target), qPrintable(error));
    QCOMPARE(ExportKit::fileBytes(target), QByteArray("the last good export"));
    QCOMPARE(ExportKit::folderEntries(output.path()), outputFolder);
    QCOMPARE(ExportKit::fileBytes(diaryPath), before);
}

// Runs the test slots with a core application and no GUI.
QTEST_GUILESS_MAIN(ExportFilesTest)
#include "tst_exportfiles.moc"
