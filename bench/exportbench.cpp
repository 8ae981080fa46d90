/*
 * Times each diary export against its floor over diaries of several note counts, plus two cases
 * run on a private copy altered by one SQL statement. `exporting` opens the diary once through
 * ReadOnlyDiary and a DiaryStore and repeats the export into a file beside the diary.
 * `exportingFloor` gives the floor a bare connection and the diary path instead. `registerAll`
 * names every case `work/notes` in milliseconds. `compareOutputs`, run after the benchmarks, reads
 * back the files the last iterations left and reports whether each export and its floor agree.
 */
#include "exportbench.h"

#include "benchdiaries.h"
#include "export/diarycopy.h"
#include "export/notescalendar.h"
#include "export/notestable.h"
#include "export/weekprint.h"
#include "exportfloor.h"
#include "storage/diarystore.h"
#include "storage/readonlydiary.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Repeats one export of the diary into a file beside it, read the way
// plonavir-export reads it.
template <typename Export>
void exporting(benchmark::State &state, int notes, const char *file, Export work)
{
    const QString path = BenchDiaries::path(notes);
    const QString out = BenchDiaries::fileBeside(notes, QString::fromLatin1(file));
    // The diary is opened once, outside the timed loop, so each iteration pays only for the
    // export's own reading and writing.
    ReadOnlyDiary diary(path);
    DiaryStore store = diary.store();
    // Every iteration writes to the same output path, so the file left after the run is what
    // `compareOutputs` reads.
    for (auto _ : state)
        work(store, out);
}

// Same shape as `exporting`, but the floor gets a bare connection opened once by `openBare` and
// also the diary's path, which only `Floor::copy` uses.
template <typename Export>
void exportingFloor(benchmark::State &state, int notes, const char *file, Export work)
{
    const QString path = BenchDiaries::path(notes);
    const QString out = BenchDiaries::fileBeside(notes, QString::fromLatin1(file));
    QSqlDatabase db = BenchDiaries::openBare(path);
    for (auto _ : state)
        work(db, path, out);
}

// The date is taken inside each iteration, and the PDF covers the week that holds it.
void exportWeekPdf(benchmark::State &state, int notes)
{
    exporting(state, notes, "week.pdf",
        [](DiaryStore &store, const QString &out) { WeekPrint::writePdf(store, out, QDate::currentDate()); });
}

void exportWeekPdfFloor(benchmark::State &state, int notes)
{
    exportingFloor(state, notes, "week-floor.pdf",
        [](QSqlDatabase &db, const QString &, const QString &out) { Floor::weekPdf(db, out, QDate::currentDate()); });
}

// One moment shared by every calendar case, so both writers stamp the same time and choose alarms
// against it. Floor::calendar gives an alarm only to notes that start after this moment.
const QDateTime calendarNow = QDateTime::currentDateTime();

void exportCalendar(benchmark::State &state, int notes)
{
    exporting(state, notes, "notes.ics",
        [](DiaryStore &store, const QString &out) { NotesCalendar::write(store, out, calendarNow); });
}

void exportCalendarFloor(benchmark::State &state, int notes)
{
    exportingFloor(state, notes, "notes-floor.ics",
        [](QSqlDatabase &db, const QString &, const QString &out) { Floor::calendar(db, out, calendarNow); });
}

void exportTable(benchmark::State &state, int notes)
{
    exporting(state, notes, "notes.csv", [](DiaryStore &store, const QString &out) { NotesTable::write(store, out); });
}

void exportTableFloor(benchmark::State &state, int notes)
{
    exportingFloor(state, notes, "notes-floor.csv",
        [](QSqlDatabase &db, const QString &, const QString &out) { Floor::table(db, out); });
}

void exportCopy(benchmark::State &state, int notes)
{
    exporting(state, notes, "copy.db", [](DiaryStore &store, const QString &out) { DiaryCopy::write(store, out); });
}

// The floor copy ignores the connection and copies the diary's bytes by path.
void exportCopyFloor(benchmark::State &state, int notes)
{
    exportingFloor(state, notes, "copy-floor.db",
        [](QSqlDatabase &, const QString &path, const QString &out) { Floor::copy(path, out); });
}

// A private copy of the diary changed by one statement, then exported the
// way plonavir-export does.
template <typename Export>
void exportingChanged(
    benchmark::State &state, int notes, const char *tag, const QString &change, const QVariantList &values, Export work)
{
    // `tag` keeps each changed case in its own copied folder, so the change never reaches the
    // diary the other cases read.
    const QString folder = BenchDiaries::copyOf(notes, QString::fromLatin1(tag));
    const QString path = folder + QStringLiteral("/table.db");
    {
        // The change runs in its own scope so that the query is finished and the connection closed
        // before ReadOnlyDiary opens the same file.
        QSqlDatabase db = BenchDiaries::openBare(path);
        QSqlQuery query(db);
        query.prepare(change);
        // Values are bound by position, in the order of the statement's placeholders.
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        // SkipWithError before the loop makes Google Benchmark run no iterations of the loop
        // below.
        if (!query.exec())
            state.SkipWithError("the change failed");
        query.finish();
        db.close();
    }
    ReadOnlyDiary diary(path);
    DiaryStore store = diary.store();
    // The output goes inside the copied folder, not beside the shared diary, so `compareOutputs`
    // never sees these files.
    const QString out = folder + QStringLiteral("/out");
    for (auto _ : state)
        work(store, out);
}

// One note of 50 000 lines today, beside the week's ordinary notes.
void exportWeekPdfTallNote(benchmark::State &state, int notes)
{
    // Built once, before timing, as the text of a single note with 50 000 numbered lines.
    QString tall;
    for (int line = 0; line < 50000; ++line)
        tall += QStringLiteral("строка %1\n").arg(line);
    const QDate today = QDate::currentDate();
    // The date is stored as `08:00 dd.MM.yyyy` in the C locale, and `day` counts from Monday as 0
    // (dayOfWeek 1..7 minus one), so a Wednesday gives 2. The lambda captures `today` so the PDF
    // keeps covering the inserted note's week.
    exportingChanged(state, notes, "tall", QStringLiteral("INSERT INTO notes (date, day, note) VALUES (?, ?, ?)"),
        { QLocale::c().toString(today, QStringLiteral("08:00 dd.MM.yyyy")), today.dayOfWeek() - 1, tall },
        [today](DiaryStore &store, const QString &out) { WeekPrint::writePdf(store, out, today); });
}

// Every note on one day ahead (each with its alarm).
void exportCalendarOneDay(benchmark::State &state, int notes)
{
    // Thirty days past `calendarNow` at 08:00 is always later than it, so every note starts after
    // `now` and gets an alarm. The UPDATE has no WHERE, so all notes move to that one day.
    const QDate day = calendarNow.date().addDays(30);
    exportingChanged(state, notes, "oneday", QStringLiteral("UPDATE notes SET date = ?, day = ?"),
        { QLocale::c().toString(day, QStringLiteral("08:00 dd.MM.yyyy")), day.dayOfWeek() - 1 },
        [](DiaryStore &store, const QString &out) { NotesCalendar::write(store, out, calendarNow); });
}

// A missing or unreadable file gives empty bytes, which `compareOutputs` takes as "not written"
// and skips.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Events in a sorted order, their creation stamps blanked: what two runs of
// an iCalendar writer share.
QByteArray calendarKey(const QByteArray &text)
{
    // The text is split on '\n' only, so each kept line still ends with its '\r'.
    QByteArray kept;
    for (const QByteArray &line : text.split('\n')) {
        // Stamp lines are dropped because they carry the writer's clock, which differs between two
        // runs.
        if (!line.startsWith("DTSTAMP:") && !line.startsWith("CREATED:") && !line.startsWith("LAST-MODIFIED:"))
            kept += line + '\n';
    }
    // A 0x01 byte goes before each event and before the closing line. Splitting then yields the
    // header, each event and the end as separate blocks. After sorting, the header
    // ("BEGIN:VCALENDAR", where 'C' < 'E') comes first, the events next, and "END:VCALENDAR" last.
    kept.replace("BEGIN:VEVENT",
        "\x01"
        "BEGIN:VEVENT");
    kept.replace("END:VCALENDAR",
        "\x01"
        "END:VCALENDAR");
    QList<QByteArray> blocks = kept.split('\x01');
    std::sort(blocks.begin(), blocks.end());
    // The blocks are joined with no separator; the result is only for comparing, not a calendar.
    return blocks.join();
}

} // namespace

// Registers ten works for every note count, with names like `export_table/1000`. Each work with a
// floor has a partner named with `_floor`.
void ExportBench::registerAll(const std::vector<int> &notes)
{
    using Fn = void (*)(benchmark::State &, int);
    const std::pair<const char *, Fn> works[] = { { "export_week_pdf", exportWeekPdf },
        { "export_week_pdf_floor", exportWeekPdfFloor }, { "export_calendar", exportCalendar },
        { "export_calendar_floor", exportCalendarFloor }, { "export_table", exportTable },
        { "export_table_floor", exportTableFloor }, { "export_copy", exportCopy },
        { "export_copy_floor", exportCopyFloor }, { "export_week_pdf_tall_note", exportWeekPdfTallNote },
        { "export_calendar_one_day", exportCalendarOneDay } };
    for (const auto &[name, fn] : works) {
        for (int n : notes)
            benchmark::RegisterBenchmark((std::string(name) + "/" + std::to_string(n)).c_str(), fn, n)
                ->Unit(benchmark::kMillisecond);
    }
}

// The works listed here are those with a `_floor` partner registered under the same name plus that
// suffix.
std::vector<std::string> ExportBench::ratedWorks()
{
    return { "export_week_pdf", "export_calendar", "export_table", "export_copy" };
}

void ExportBench::compareOutputs(const std::vector<int> &notes)
{
    for (int n : notes) {
        // Sizes whose diary was never built are skipped.
        if (!BenchDiaries::exists(n))
            continue;
        const auto bytes
            = [&](const char *file) { return fileBytes(BenchDiaries::fileBeside(n, QString::fromLatin1(file))); };
        const QByteArray table = bytes("notes.csv");
        const QByteArray calendar = bytes("notes.ics");
        // Tables are compared byte for byte.
        if (!table.isEmpty())
            std::printf("table %d: %d bytes, the floor's are %s\n", n, int(table.size()),
                table == bytes("notes-floor.csv") ? "the same" : "DIFFERENT");
        // Calendars are compared only after calendarKey, so stamps and event order do not count.
        if (!calendar.isEmpty())
            std::printf("calendar %d: %d bytes, the floor's are %s (stamps and event order aside)\n", n,
                int(calendar.size()),
                calendarKey(calendar) == calendarKey(bytes("notes-floor.ics")) ? "the same" : "DIFFERENT");
        // PDFs and database copies are only sized, never compared.
        for (const auto &[file, floor] :
            { std::pair { "week.pdf", "week-floor.pdf" }, std::pair { "copy.db", "copy-floor.db" } }) {
            const QByteArray made = bytes(file);
            if (!made.isEmpty())
                std::printf("%s %d: %d bytes, the floor's %d\n", file, n, int(made.size()), int(bytes(floor).size()));
        }
    }
}
