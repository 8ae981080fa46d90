/*
 * Registers benchmark runs that time the real window beside its floor on generated diaries of
 * given note counts, then prints start-up ratios and the longest statement of each size. Each pair
 * measures the same work: MyWidget's routines against Floor functions on a bare Ui_MainWindow form
 * over a plain connection. Every iteration ends with settle(), so the time includes the work that
 * settle() carries out. Runs that write use a copy of the diary. statements fills
 * longestStatementMs, which printSummary reads, so the summary is only complete after those runs.
 */
#include "windowbench.h"

#include "benchdiaries.h"
#include "floor.h"
#include "mywidget.h"
#include "ratioreporter.h"
#include "storage/diaryconnection.h"
#include "storage/diarystore.h"

#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using BenchDiaries::settle;

namespace {

// Milliseconds of the longest statement, keyed by note count; one entry for each size whose
// statements run finished.
std::map<int, double> longestStatementMs;

void startup(benchmark::State &state, int notes)
{
    // The path is discarded, since MyWidget takes none; the call is made only for its effect
    // before the window is built.
    BenchDiaries::path(notes);
    for (auto _ : state) {
        // The window is built, shown and destroyed inside each iteration, so construction and
        // teardown are both timed.
        MyWidget window;
        window.show();
        settle();
    }
}

// The bare form filled the floor's way and shown; the connection stays open.
QSqlDatabase showFloorForm(QMainWindow &window, Ui_MainWindow &ui, const QString &path)
{
    ui.setupUi(&window);
    QSqlDatabase db = BenchDiaries::openBare(path);
    Floor::showAll(ui, db);
    window.show();
    settle();
    return db;
}

void startupFloor(benchmark::State &state, int notes)
{
    const QString path = BenchDiaries::path(notes);
    for (auto _ : state) {
        QMainWindow window;
        Ui_MainWindow ui;
        // The returned handle is dropped; only building, filling and showing the form are timed.
        showFloorForm(window, ui, path);
    }
}

// Repeats one refresh of a shown window on the diary.
void refresh(benchmark::State &state, int notes, void (MyWidget::*routine)())
{
    BenchDiaries::path(notes);
    // The window is built and shown once, outside the loop, so only the repeated routine and its
    // settle are timed.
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

// The floor's counterpart of refresh: the form is filled and shown once, then each iteration runs
// work on that form and its open connection.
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
    onShownForm(state, BenchDiaries::path(notes), Floor::weekView);
}

void tableNoteFloor(benchmark::State &state, int notes)
{
    onShownForm(state, BenchDiaries::path(notes), Floor::noteList);
}

void addNote(benchmark::State &state, int notes)
{
    // Clicks on a copy, so the generated diary stays as it was; the text is set once, and each
    // click adds the same note.
    BenchDiaries::copyOf(notes, QStringLiteral("add"));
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
    const QString folder = BenchDiaries::copyOf(notes, QStringLiteral("add-floor"));
    // The floor opens the copy's table.db directly, not through the program's connection set-up.
    onShownForm(state, folder + QStringLiteral("/table.db"), Floor::addNoteAndShow);
}

// Every read and write of the window, once each, through the program's own
// connection set-up; keeps the most processor time one statement took, to
// set against the statement time limit.
void statements(benchmark::State &state, int notes)
{
    const QString folder = BenchDiaries::copyOf(notes, QStringLiteral("statements"));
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
            // Each pass adds one note and deletes the last one read before the insert.
            store.insertNote(QStringLiteral("08:05 02.09.2024"), 0, QStringLiteral("Новая заметка"));
            store.updateNote(all.first().id, QStringLiteral("08:05 02.09.2024"), 0, QStringLiteral("Изменённая"));
            store.deleteNote(all.last().id);
            // Renaming a subject to its own name still runs the write.
            store.renameSubjects(QStringLiteral("Предмет 1"), QStringLiteral("Предмет 1"));
            store.setSlot(1, 1, 1);
            // The subject is added and then deleted, with its lessons, so the subjects end each
            // pass as they began.
            store.insertSubjectAndReadNames(QStringLiteral("Удаляемый"));
            store.deleteSubjectAndItsLessons(QStringLiteral("Удаляемый"));
        }
    }
    // Nanoseconds to milliseconds, e.g. 2,500,000 ns gives 2.5 ms.
    longestStatementMs[notes] = connection.longestStatementNs() / 1e6;
    state.counters["longest_statement_ms"] = longestStatementMs[notes];
}

} // namespace

void WindowBench::registerAll(const std::vector<int> &notes)
{
    using Fn = void (*)(benchmark::State &, int);
    const std::pair<const char *, Fn> works[] = { { "startup", startup }, { "startup_floor", startupFloor },
        { "table_rasp", tableRasp }, { "table_rasp_floor", tableRaspFloor }, { "table_note", tableNote },
        { "table_note_floor", tableNoteFloor }, { "add_note", addNote }, { "add_note_floor", addNoteFloor },
        { "statements", statements } };
    // The empty diary is registered apart from the sizes; printSummary divides each startup time
    // by this one.
    benchmark::RegisterBenchmark("startup/0", startup, 0)->Unit(benchmark::kMillisecond);
    for (const auto &[name, fn] : works) {
        for (int n : notes) {
            auto *bench = benchmark::RegisterBenchmark((std::string(name) + "/" + std::to_string(n)).c_str(), fn, n);
            bench->Unit(benchmark::kMillisecond);
            // rfind at 0 tests for the prefix, so both add_note and add_note_floor match.
            // Iterations are fixed to bound how far the copy grows, e.g. 50000 notes run 5 times
            // and 1000 notes 20 times.
            if (std::string(name).rfind("add_note", 0) == 0 || std::string(name) == "statements")
                bench->Iterations(n >= 50000 ? 5 : 20); // each iteration adds a note
        }
    }
}

std::vector<std::string> WindowBench::ratedWorks()
{
    return { "startup", "table_rasp", "table_note", "add_note" };
}

void WindowBench::printSummary(const RatioReporter &reporter, const std::vector<int> &notes)
{
    const auto empty = reporter.seconds("startup", 0);
    for (int n : notes) {
        const auto full = reporter.seconds("startup", n);
        // Size 0 is skipped, being the divisor itself; e.g. 0.12 s over 0.04 s prints 3.00.
        if (empty && full && n > 0)
            std::printf("startup with %d notes / empty diary: %.2f\n", n, *full / *empty);
    }
    for (const auto &[n, ms] : longestStatementMs)
        std::printf("longest statement with %d notes: %.1f ms of processor time (limit %d ms)\n", n, ms,
            DiaryConnection::StatementTimeLimitMs);
}
