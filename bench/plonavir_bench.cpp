// plonavir-bench: what the window costs on large diaries, next to the floor
// (floor.h) for the same displays, and sync against a local Radicale
// (syncbench.h; --benchmark_filter=sync runs only those). Usage:
//   plonavir-bench [--notes=1000,10000,50000] [Google Benchmark flags]
// Prints each figure, its ratio to the floor, and the peak resident memory.

#include "diarygenerator.h"
#include "export/diarycopy.h"
#include "export/notescalendar.h"
#include "export/notestable.h"
#include "export/weekprint.h"
#include "exportfloor.h"
#include "floor.h"
#include "mywidget.h"
#include "storage/diaryconnection.h"
#include "storage/diarystore.h"
#include "storage/readonlydiary.h"
#include "syncbench.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int Subjects = 200;
int messagesSeen = 0;
std::map<int, double> longestStatementMs;

// A message box would block the run; close and count any that shows.
void closeMessageBoxes()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
            ++messagesSeen;
            box->accept();
        }
    }
}

struct Diary {
    std::unique_ptr<QTemporaryDir> dir;
    QString path() const { return dir->filePath(QStringLiteral("table.db")); }
};

std::map<int, Diary> diaries;

const Diary &diaryWith(int notes)
{
    auto &diary = diaries[notes];
    if (!diary.dir) {
        diary.dir = std::make_unique<QTemporaryDir>();
        generateDiary(diary.path(), Subjects, notes);
    }
    QDir::setCurrent(diary.dir->path());
    return diary;
}

// A private copy, for benchmarks that add notes.
QString copyOf(int notes, const QString &tag)
{
    const QString source = diaryWith(notes).path();
    const QString folder = diaries[notes].dir->filePath(tag);
    QDir().mkpath(folder);
    QFile::remove(folder + QStringLiteral("/table.db"));
    QFile::copy(source, folder + QStringLiteral("/table.db"));
    QDir::setCurrent(folder);
    return folder;
}

QSqlDatabase openBare(const QString &path)
{
    const QString name = QStringLiteral("floor");
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.open();
    return db;
}

void settle()
{
    QApplication::processEvents();
}

void startup(benchmark::State &state, int notes)
{
    diaryWith(notes);
    for (auto _ : state) {
        MyWidget window;
        window.show();
        settle();
    }
}

// The bare form filled the floor's way and shown; the connection stays open.
QSqlDatabase showFloorForm(QMainWindow &window, Ui_MainWindow &ui, const QString &path)
{
    ui.setupUi(&window);
    QSqlDatabase db = openBare(path);
    Floor::showAll(ui, db);
    window.show();
    settle();
    return db;
}

void startupFloor(benchmark::State &state, int notes)
{
    const QString path = diaryWith(notes).path();
    for (auto _ : state) {
        QMainWindow window;
        Ui_MainWindow ui;
        showFloorForm(window, ui, path);
    }
}

// Repeats one refresh of a shown window on the diary.
void refresh(benchmark::State &state, int notes, void (MyWidget::*routine)())
{
    diaryWith(notes);
    MyWidget window;
    window.show();
    settle();
    for (auto _ : state) {
        (window.*routine)();
        settle();
    }
}

void tableRasp(benchmark::State &state, int notes)
{
    refresh(state, notes, &MyWidget::table_rasp);
}

void tableNote(benchmark::State &state, int notes)
{
    refresh(state, notes, &MyWidget::table_note);
}

template <typename Work>
void onShownForm(benchmark::State &state, const QString &path, Work work)
{
    QMainWindow window;
    Ui_MainWindow ui;
    QSqlDatabase db = showFloorForm(window, ui, path);
    for (auto _ : state) {
        work(ui, db);
        settle();
    }
}

void tableRaspFloor(benchmark::State &state, int notes)
{
    onShownForm(state, diaryWith(notes).path(), Floor::weekView);
}

void tableNoteFloor(benchmark::State &state, int notes)
{
    onShownForm(state, diaryWith(notes).path(), Floor::noteList);
}

void addNote(benchmark::State &state, int notes)
{
    copyOf(notes, QStringLiteral("add"));
    MyWidget window;
    window.write->setPlainText(QStringLiteral("Новая заметка"));
    window.show();
    settle();
    for (auto _ : state) {
        window.added->click();
        settle();
    }
}

void addNoteFloor(benchmark::State &state, int notes)
{
    const QString folder = copyOf(notes, QStringLiteral("add-floor"));
    onShownForm(state, folder + QStringLiteral("/table.db"), Floor::addNoteAndShow);
}

// Every read and write of the window, once each, through the program's own
// connection set-up; keeps the most processor time one statement took, to
// set against the statement time limit.
void statements(benchmark::State &state, int notes)
{
    const QString folder = copyOf(notes, QStringLiteral("statements"));
    DiaryConnection connection(QStringLiteral("bench-statements"), folder + QStringLiteral("/table.db"));
    {
        QSqlQuery cursor(connection.database());
        DiaryStore store(cursor, connection);
        for (auto _ : state) {
            store.timetableRows();
            for (int day = 1; day <= DiaryStore::SchoolDays; ++day)
                store.daySlots(day);
            store.subjectName(1);
            store.subjectNames();
            store.subjectIdByName(QStringLiteral("Предмет 1"));
            store.notesWithWeekday();
            store.notesForList();
            const QVector<Note> all = store.notesWithIds();
            store.noteById(all.first().id);
            store.insertNote(QStringLiteral("08:05 02.09.2024"), 0, QStringLiteral("Новая заметка"));
            store.updateNote(all.first().id, QStringLiteral("08:05 02.09.2024"), 0, QStringLiteral("Изменённая"));
            store.deleteNote(all.last().id);
            store.renameSubjects(QStringLiteral("Предмет 1"), QStringLiteral("Предмет 1"));
            store.setSlot(1, 1, 1);
            store.insertSubjectAndReadNames(QStringLiteral("Удаляемый"));
            store.deleteSubjectAndItsLessons(QStringLiteral("Удаляемый"));
        }
    }
    longestStatementMs[notes] = connection.longestStatementNs() / 1e6;
    state.counters["longest_statement_ms"] = longestStatementMs[notes];
}

// Repeats one export of the diary into a file beside it, read the way
// plonavir-export reads it.
template <typename Export>
void exporting(benchmark::State &state, int notes, const char *file, Export work)
{
    const QString path = diaryWith(notes).path();
    const QString out = diaries[notes].dir->filePath(QString::fromLatin1(file));
    ReadOnlyDiary diary(path);
    DiaryStore store = diary.store();
    for (auto _ : state)
        work(store, out);
}

template <typename Export>
void exportingFloor(benchmark::State &state, int notes, const char *file, Export work)
{
    const QString path = diaryWith(notes).path();
    const QString out = diaries[notes].dir->filePath(QString::fromLatin1(file));
    QSqlDatabase db = openBare(path);
    for (auto _ : state)
        work(db, path, out);
}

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
    const QString folder = copyOf(notes, QString::fromLatin1(tag));
    const QString path = folder + QStringLiteral("/table.db");
    {
        QSqlDatabase db = openBare(path);
        QSqlQuery query(db);
        query.prepare(change);
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        if (!query.exec())
            state.SkipWithError("the change failed");
        query.finish();
        db.close();
    }
    ReadOnlyDiary diary(path);
    DiaryStore store = diary.store();
    const QString out = folder + QStringLiteral("/out");
    for (auto _ : state)
        work(store, out);
}

// One note of 50 000 lines today, beside the week's ordinary notes.
void exportWeekPdfTallNote(benchmark::State &state, int notes)
{
    QString tall;
    for (int line = 0; line < 50000; ++line)
        tall += QStringLiteral("строка %1\n").arg(line);
    const QDate today = QDate::currentDate();
    exportingChanged(state, notes, "tall", QStringLiteral("INSERT INTO notes (date, day, note) VALUES (?, ?, ?)"),
        { QLocale::c().toString(today, QStringLiteral("08:00 dd.MM.yyyy")), today.dayOfWeek() - 1, tall },
        [today](DiaryStore &store, const QString &out) { WeekPrint::writePdf(store, out, today); });
}

// Every note on one day ahead (each with its alarm).
void exportCalendarOneDay(benchmark::State &state, int notes)
{
    const QDate day = calendarNow.date().addDays(30);
    exportingChanged(state, notes, "oneday", QStringLiteral("UPDATE notes SET date = ?, day = ?"),
        { QLocale::c().toString(day, QStringLiteral("08:00 dd.MM.yyyy")), day.dayOfWeek() - 1 },
        [](DiaryStore &store, const QString &out) { NotesCalendar::write(store, out, calendarNow); });
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Events in a sorted order, their creation stamps blanked: what two runs of
// an iCalendar writer share.
QByteArray calendarKey(const QByteArray &text)
{
    QByteArray kept;
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith("DTSTAMP:") && !line.startsWith("CREATED:") && !line.startsWith("LAST-MODIFIED:"))
            kept += line + '\n';
    }
    kept.replace("BEGIN:VEVENT",
        "\x01"
        "BEGIN:VEVENT");
    kept.replace("END:VCALENDAR",
        "\x01"
        "END:VCALENDAR");
    QList<QByteArray> blocks = kept.split('\x01');
    std::sort(blocks.begin(), blocks.end());
    return blocks.join();
}

// Whether each floor wrote what its export wrote, on the last run.
void compareOutputs(const std::vector<int> &counts)
{
    for (int n : counts) {
        const auto diary = diaries.find(n);
        if (diary == diaries.end())
            continue;
        const auto bytes
            = [&](const char *file) { return fileBytes(diary->second.dir->filePath(QString::fromLatin1(file))); };
        const QByteArray table = bytes("notes.csv");
        const QByteArray calendar = bytes("notes.ics");
        if (!table.isEmpty())
            std::printf("table %d: %d bytes, the floor's are %s\n", n, int(table.size()),
                table == bytes("notes-floor.csv") ? "the same" : "DIFFERENT");
        if (!calendar.isEmpty())
            std::printf("calendar %d: %d bytes, the floor's are %s (stamps and event order aside)\n", n,
                int(calendar.size()),
                calendarKey(calendar) == calendarKey(bytes("notes-floor.ics")) ? "the same" : "DIFFERENT");
        for (const auto &[file, floor] :
            { std::pair { "week.pdf", "week-floor.pdf" }, std::pair { "copy.db", "copy-floor.db" } }) {
            const QByteArray made = bytes(file);
            if (!made.isEmpty())
                std::printf("%s %d: %d bytes, the floor's %d\n", file, n, int(made.size()), int(bytes(floor).size()));
        }
    }
}

// Keeps each run's time per iteration, to print ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            // "add_note/1000/iterations:20" is kept as "add_note/1000".
            std::string name = run.benchmark_name();
            const auto size = name.find('/');
            const auto extra = size == std::string::npos ? size : name.find('/', size + 1);
            if (extra != std::string::npos)
                name.erase(extra);
            seconds[name] = run.real_accumulated_time / run.iterations;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

std::vector<int> noteCounts(int &argc, char **argv)
{
    std::vector<int> counts { 1000, 10000, 50000 };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--notes=", 0) != 0)
            continue;
        counts.clear();
        for (const QString &n : QString::fromStdString(arg.substr(8)).split(QLatin1Char(',')))
            counts.push_back(n.toInt());
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        break;
    }
    return counts;
}

void printRatios(const RatioReporter &reporter, const std::vector<int> &counts)
{
    const char *work[] = { "startup", "table_rasp", "table_note", "add_note", "export_week_pdf", "export_calendar",
        "export_table", "export_copy", "sync_first" };
    std::printf("\n%-16s %8s %12s %12s %8s\n", "work", "notes", "ms", "floor ms", "ratio");
    std::vector<int> sizes = counts;
    sizes.insert(sizes.end(), { 1000, 10000 }); // the sync benchmarks' sizes
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    for (const char *name : work) {
        for (int n : sizes) {
            const std::string key = std::string(name) + "/" + std::to_string(n);
            const auto measured = reporter.seconds.find(key);
            const auto floor = reporter.seconds.find(std::string(name) + "_floor/" + std::to_string(n));
            if (measured == reporter.seconds.end() || floor == reporter.seconds.end())
                continue;
            std::printf("%-16s %8d %12.2f %12.2f %8.2f\n", name, n, measured->second * 1e3, floor->second * 1e3,
                measured->second / floor->second);
        }
    }
    const auto empty = reporter.seconds.find("startup/0");
    for (int n : counts) {
        const auto full = reporter.seconds.find("startup/" + std::to_string(n));
        if (empty != reporter.seconds.end() && full != reporter.seconds.end() && n > 0)
            std::printf("startup with %d notes / empty diary: %.2f\n", n, full->second / empty->second);
    }
    for (const auto &[notes, ms] : longestStatementMs)
        std::printf("longest statement with %d notes: %.1f ms of processor time (limit %d ms)\n", notes, ms,
            DiaryConnection::StatementTimeLimitMs);
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.1f MiB\n", usage.ru_maxrss / 1024.0);
    std::printf("message boxes seen: %d\n", messagesSeen);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    const std::vector<int> counts = noteCounts(argc, argv);
    QApplication app(argc, argv);
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, &closeMessageBoxes);
    guard.start(50);

    using Fn = void (*)(benchmark::State &, int);
    const std::pair<const char *, Fn> works[] = { { "startup", startup }, { "startup_floor", startupFloor },
        { "table_rasp", tableRasp }, { "table_rasp_floor", tableRaspFloor }, { "table_note", tableNote },
        { "table_note_floor", tableNoteFloor }, { "add_note", addNote }, { "add_note_floor", addNoteFloor },
        { "statements", statements }, { "export_week_pdf", exportWeekPdf },
        { "export_week_pdf_floor", exportWeekPdfFloor }, { "export_calendar", exportCalendar },
        { "export_calendar_floor", exportCalendarFloor }, { "export_table", exportTable },
        { "export_table_floor", exportTableFloor }, { "export_copy", exportCopy },
        { "export_copy_floor", exportCopyFloor }, { "export_week_pdf_tall_note", exportWeekPdfTallNote },
        { "export_calendar_one_day", exportCalendarOneDay } };
    benchmark::RegisterBenchmark("startup/0", startup, 0)->Unit(benchmark::kMillisecond);
    for (const auto &[name, fn] : works) {
        for (int n : counts) {
            auto *bench = benchmark::RegisterBenchmark((std::string(name) + "/" + std::to_string(n)).c_str(), fn, n);
            bench->Unit(benchmark::kMillisecond);
            if (std::string(name).rfind("add_note", 0) == 0 || std::string(name) == "statements")
                bench->Iterations(n >= 50000 ? 5 : 20); // each iteration adds a note
        }
    }
    SyncBench::registerAll();

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter, counts);
    compareOutputs(counts);
    SyncBench::printAndStop();
    benchmark::Shutdown();
    diaries.clear();
    return 0;
}
