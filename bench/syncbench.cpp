#include "syncbench.h"

#include "diarygenerator.h"
#include "plainclient.h"
#include "syncevents.h"
#include "mywidget.h"
#include "radicaleserver.h"
#include "storage/diarystore.h"
#include "sync/syncengine.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int Subjects = 200;
// The engine's own number of requests in flight (src/sync/syncengine.cpp).
constexpr int ParallelRequests = 6;
// Bounds every wait: a first sync of 10 000 notes into Radicale takes about
// an hour on two cores (each new item makes it read all the others).
constexpr int WaitMs = 3 * 60 * 60 * 1000;

std::unique_ptr<RadicaleServer> server;
std::unique_ptr<QTemporaryDir> folder;
int calendars = 0;
std::vector<std::string> lines;

// What the last first sync of each size left: nothing_changed goes on from it.
struct Synced {
    std::unique_ptr<SyncEngine> engine;
    QString calendarId;
};
std::map<int, Synced> synced;
// The floor's calendar and diary of each size: the same events an engine
// adopts with few requests, to reach the synced state quickly.
std::map<int, std::pair<QString, QString>> floored;

bool ensureServer(benchmark::State &state)
{
    if (!server) {
        folder = std::make_unique<QTemporaryDir>();
        server = std::make_unique<RadicaleServer>();
        if (!server->start()) {
            state.SkipWithError(qPrintable(server->errorText()));
            server.reset();
            return false;
        }
    }
    return true;
}

QString generated(int notes)
{
    const QString path = folder->filePath(QStringLiteral("source-%1.db").arg(notes));
    if (!QFile::exists(path))
        generateDiary(path, Subjects, notes);
    return path;
}

// A fresh copy of the diary and an empty calendar, for one first sync.
bool prepare(benchmark::State &state, int notes, QString &diary, QString &calendarId)
{
    if (!ensureServer(state))
        return false;
    ++calendars;
    calendarId = QStringLiteral("cal%1").arg(calendars);
    diary = folder->filePath(QStringLiteral("%1/table.db").arg(calendarId));
    QDir().mkpath(QFileInfo(diary).path());
    if (!QFile::copy(generated(notes), diary)) {
        state.SkipWithError("cannot copy the diary");
        return false;
    }
    if (!server->makeCalendar(calendarId, calendarId)) {
        state.SkipWithError(qPrintable(server->errorText()));
        return false;
    }
    return true;
}

// Runs start() and waits (bounded) for the sync it begins; its time counts
// from the engine's started signal, so the account set-up is left out.
std::optional<SyncReport> timedSync(SyncEngine &engine, const std::function<void()> &start, double &seconds)
{
    std::optional<SyncReport> report;
    QElapsedTimer clock;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    const auto started = QObject::connect(&engine, &SyncEngine::started, &loop, [&] { clock.start(); });
    const auto finished = QObject::connect(&engine, &SyncEngine::finished, &loop, [&](const SyncReport &r) {
        seconds = clock.nsecsElapsed() / 1e9;
        report = r;
        loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(WaitMs);
    start();
    if (!report)
        loop.exec();
    QObject::disconnect(started);
    QObject::disconnect(finished);
    return report;
}

// The first sync, begun by switching on with the server's calendar.
std::optional<SyncReport> timedSwitchOn(SyncEngine &engine, const QString &calendarId, double &seconds)
{
    return timedSync(
        engine,
        [&] {
            engine.switchOn(server->rootUrl(), QLatin1String(RadicaleServer::User),
                QString::fromUtf8(RadicaleServer::Password), { server->calendarUrl(calendarId), calendarId });
        },
        seconds);
}

int loggedRequests()
{
    return server->requestLog().size();
}

void firstSync(benchmark::State &state, int notes)
{
    int requests = 0;
    for (auto _ : state) {
        QString diary, calendarId;
        if (!prepare(state, notes, diary, calendarId))
            return;
        auto engine = std::make_unique<SyncEngine>(diary);
        const int before = loggedRequests();
        double seconds = 0;
        const auto report = timedSwitchOn(*engine, calendarId, seconds);
        if (!report || !report->success || report->sent != notes) {
            state.SkipWithError(report
                    ? qPrintable(QStringLiteral("sync failed or sent %1: %2").arg(report->sent).arg(report->failure))
                    : "no sync ended in time");
            return;
        }
        state.SetIterationTime(seconds);
        requests = loggedRequests() - before;
        synced[notes] = { std::move(engine), calendarId };
    }
    state.counters["requests"] = requests;
    lines.push_back("sync_first/" + std::to_string(notes) + ": " + std::to_string(requests) + " requests logged");
}

// The floor: the same PUTs (create only, as the engine's first sync sends
// them) from QNetworkAccessManager, six in flight.
void firstSyncFloor(benchmark::State &state, int notes)
{
    for (auto _ : state) {
        QString diary, calendarId;
        if (!prepare(state, notes, diary, calendarId))
            return;
        const auto events = SyncEvents::eventsOf(diary);
        const QUrl calendar = server->calendarUrl(calendarId);
        std::vector<PlainClient::Request> puts;
        for (const auto &[href, body] : events)
            puts.push_back({ "PUT", calendar.resolved(QUrl(href)), body,
                { { "If-None-Match", "*" }, { "Content-Type", "text/calendar" } } });
        QElapsedTimer clock;
        clock.start();
        const auto answers = PlainClient::sendAll(puts, QString::fromLatin1(RadicaleServer::User),
            QString::fromUtf8(RadicaleServer::Password), ParallelRequests, WaitMs);
        const auto created = std::count_if(
            answers.cbegin(), answers.cend(), [](const PlainClient::Answer &answer) { return answer.status == 201; });
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (created != int(events.size())) {
            state.SkipWithError(
                qPrintable(QStringLiteral("%1 of %2 PUTs created an item").arg(created).arg(events.size())));
            return;
        }
        floored[notes] = { diary, calendarId };
    }
}

void nothingChanged(benchmark::State &state, int notes)
{
    if (!synced[notes].engine) {
        // No first sync of this size ran before: one, untimed, that adopts
        // the floor's events.
        QString diary, calendarId;
        if (floored.count(notes)) {
            std::tie(diary, calendarId) = floored[notes];
        } else {
            // The same events laid straight into the server's storage: a
            // first sync of 10 000 PUTs takes many minutes on this server.
            if (!prepare(state, notes, diary, calendarId))
                return;
            for (const auto &[name, data] : SyncEvents::eventsOf(diary)) {
                if (!server->writeStoredItem(calendarId, name, data)) {
                    state.SkipWithError(qPrintable(server->errorText()));
                    return;
                }
            }
        }
        auto engine = std::make_unique<SyncEngine>(diary);
        double seconds = 0;
        const auto report = timedSwitchOn(*engine, calendarId, seconds);
        if (!report || !report->success) {
            state.SkipWithError("the first sync failed");
            return;
        }
        synced[notes] = { std::move(engine), calendarId };
    }
    SyncEngine &engine = *synced[notes].engine;
    double seconds = 0;
    // The sync after one's own changes lists the items once and takes the
    // calendar's tag; from then on nothing is to do.
    if (!timedSync(
            engine, [&] { engine.syncNow(); }, seconds)) {
        state.SkipWithError("the second sync did not end");
        return;
    }
    int most = 0;
    double serverSeconds = 0;
    for (auto _ : state) {
        const int before = loggedRequests();
        const int answersBefore = server->answerSeconds().size();
        const auto report = timedSync(
            engine, [&] { engine.syncNow(); }, seconds);
        if (!report || !report->success || report->sent || report->received) {
            state.SkipWithError("the sync failed or found something to do");
            return;
        }
        state.SetIterationTime(seconds);
        most = std::max(most, loggedRequests() - before);
        const QVector<double> answers = server->answerSeconds();
        for (int i = answersBefore; i < answers.size(); ++i)
            serverSeconds += answers.at(i);
    }
    state.counters["requests"] = most;
    // What the server itself spent answering, per sync: the floor here.
    state.counters["server_ms"] = 1000 * serverSeconds / std::max<benchmark::IterationCount>(1, state.iterations());
    const QStringList last = server->requestLog().mid(server->requestLog().size() - most);
    lines.push_back("sync_unchanged/" + std::to_string(notes) + ": at most " + std::to_string(most)
        + " requests logged (" + last.join(QStringLiteral(", ")).toStdString() + ")");
}

// The window's response to a button press, with and without a first sync
// running on the window's own engine. Presses fall due on a fixed grid and
// count from when they were due, so that time spent waiting behind other
// work on the event loop is part of the response.
constexpr int PressIntervalMs = 250;
constexpr int IdlePresses = 40;
// How often the event loop is asked to turn, to see how long it does not.
constexpr int HeartbeatMs = 10;
constexpr int LongGapMs = 100;

struct PressRun {
    std::vector<double> latencyMs; // from due to the handler's end, lists rebuilt
    std::vector<double> waitMs; // from due to the handler's start
    std::vector<double> handlerMs; // from the handler's start to its end
    std::vector<double> handlerCpuMs; // the handler's processor time
    double threadCpuMs = 0; // the main thread's processor time over the run
    double wallMs = 0;
    // The longest the event loop did not turn, the presses' own time taken
    // out: what other work on the main thread held it up.
    double longestGapMs = 0;
    int longGaps = 0; // such gaps over LongGapMs
    double longGapsMs = 0; // their time, summed
    QString failure;
};

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * (values.size() - 1) + 0.5))];
}

const QString PressedNote = QStringLiteral("Заметка для замера");

// The window on the diary in folder, its note editor holding a note dated
// before every generated one: that note is then note 1 of the pickers.
std::unique_ptr<MyWidget> pressWindow(const QString &folder)
{
    QDir::setCurrent(folder);
    auto window = std::make_unique<MyWidget>();
    window->date_1->setDateTime(QDateTime(window->date_1->minimumDate(), QTime(0, 0)));
    window->write->setPlainText(PressedNote);
    window->show();
    QCoreApplication::processEvents();
    return window;
}

// «Добавить» of that note, then «Выполнить» of note 1, which is that note,
// and so on: every press writes and refreshes, and the diary keeps its size.
bool pressNext(MyWidget &window, bool adding, QString &failure)
{
    if (adding) {
        window.added->click();
        return true;
    }
    if (window.choose->currentText() != QStringLiteral("1. ") + PressedNote) {
        failure = QStringLiteral("note 1 is not the added note: ") + window.choose->currentText();
        return false;
    }
    window.complete->click();
    return true;
}

// Presses every PressIntervalMs while keepGoing() holds when a press is
// due, at most `most` times (bounded by WaitMs).
PressRun runPresses(MyWidget &window, int most, const std::function<bool()> &keepGoing)
{
    PressRun run;
    QEventLoop loop;
    QElapsedTimer clock;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        run.failure = QStringLiteral("the presses did not end in time");
        loop.quit();
    });

    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    qint64 lastBeat = 0;
    qint64 pressedSinceBeat = 0;
    QObject::connect(&heartbeat, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double gap = (now - lastBeat - pressedSinceBeat) / 1e6;
        run.longestGapMs = std::max(run.longestGapMs, gap);
        if (gap > LongGapMs) {
            ++run.longGaps;
            run.longGapsMs += gap;
        }
        lastBeat = now;
        pressedSinceBeat = 0;
    });

    QTimer press;
    press.setSingleShot(true);
    press.setTimerType(Qt::PreciseTimer);
    constexpr qint64 Interval = qint64(PressIntervalMs) * 1000000;
    qint64 due = Interval;
    bool adding = true;
    QObject::connect(&press, &QTimer::timeout, &loop, [&] {
        if (!keepGoing()) {
            loop.quit();
            return;
        }
        const qint64 start = clock.nsecsElapsed();
        const double cpuStart = threadCpuMs();
        due = std::min(due, start); // a timer may fire a little early
        if (!pressNext(window, adding, run.failure)) {
            loop.quit();
            return;
        }
        adding = !adding;
        const qint64 end = clock.nsecsElapsed();
        run.handlerCpuMs.push_back(threadCpuMs() - cpuStart);
        run.latencyMs.push_back((end - due) / 1e6);
        run.waitMs.push_back((start - due) / 1e6);
        run.handlerMs.push_back((end - start) / 1e6);
        pressedSinceBeat += end - start;
        if (int(run.latencyMs.size()) >= most) {
            loop.quit();
            return;
        }
        // Grid points passed during a long press are left out.
        due += Interval;
        while (due < end)
            due += Interval;
        press.start(int((due - clock.nsecsElapsed() + 999999) / 1000000));
    });

    const double cpuBefore = threadCpuMs();
    clock.start();
    limit.start(WaitMs);
    heartbeat.start(HeartbeatMs);
    press.start(PressIntervalMs);
    loop.exec();
    run.wallMs = clock.nsecsElapsed() / 1e6;
    run.threadCpuMs = threadCpuMs() - cpuBefore;
    return run;
}

std::string pressSummary(const char *label, const PressRun &run)
{
    char text[600];
    std::snprintf(text, sizeof text,
        "%s: %d presses, latency median %.1f ms, p95 %.1f ms, max %.1f ms; handler alone median %.1f ms "
        "(%.1f ms processor time), max %.1f ms; waiting median %.1f ms, max %.1f ms. Main thread over %.1f s: %.0f%% "
        "processor time, "
        "%.0f%% of it the presses'; loop held up by other work at most %.0f ms, %d times over %d ms (%.1f s "
        "in all)",
        label, int(run.latencyMs.size()), quantile(run.latencyMs, 0.5), quantile(run.latencyMs, 0.95),
        quantile(run.latencyMs, 1), quantile(run.handlerMs, 0.5), quantile(run.handlerCpuMs, 0.5),
        quantile(run.handlerMs, 1), quantile(run.waitMs, 0.5), quantile(run.waitMs, 1), run.wallMs / 1e3,
        100 * run.threadCpuMs / run.wallMs,
        100 * std::accumulate(run.handlerCpuMs.begin(), run.handlerCpuMs.end(), 0.0) / run.threadCpuMs,
        run.longestGapMs, run.longGaps, LongGapMs, run.longGapsMs / 1e3);
    return text;
}

void setPressCounters(benchmark::State &state, const std::string &prefix, const PressRun &run)
{
    state.counters[prefix + "_presses"] = double(run.latencyMs.size());
    state.counters[prefix + "_median_ms"] = quantile(run.latencyMs, 0.5);
    state.counters[prefix + "_p95_ms"] = quantile(run.latencyMs, 0.95);
    state.counters[prefix + "_max_ms"] = quantile(run.latencyMs, 1);
    state.counters[prefix + "_handler_median_ms"] = quantile(run.handlerMs, 0.5);
    state.counters[prefix + "_held_up_max_ms"] = run.longestGapMs;
}

void pressDuringSync(benchmark::State &state, int notes)
{
    PressRun idle, syncing;
    std::optional<SyncReport> report;
    for (auto _ : state) {
        QString diary, calendarId;
        // (a) The window on a diary that does not sync.
        if (!prepare(state, notes, diary, calendarId))
            return;
        {
            auto window = pressWindow(QFileInfo(diary).path());
            idle = runPresses(*window, IdlePresses, [] { return true; });
            window->close();
        }
        if (!idle.failure.isEmpty()) {
            state.SkipWithError(qPrintable(idle.failure));
            return;
        }
        // (b) The window switched on to an empty calendar, as its dialog
        // does, pressed for as long as that first sync runs.
        if (!prepare(state, notes, diary, calendarId))
            return;
        auto window = pressWindow(QFileInfo(diary).path());
        auto *engine = window->findChild<SyncEngine *>();
        if (!engine) {
            state.SkipWithError("the window has no sync engine");
            return;
        }
        QObject::connect(engine, &SyncEngine::finished, window.get(), [&](const SyncReport &r) {
            if (!report)
                report = r;
        });
        const double cpuBefore = threadCpuMs();
        engine->switchOn(server->rootUrl(), QLatin1String(RadicaleServer::User),
            QString::fromUtf8(RadicaleServer::Password), { server->calendarUrl(calendarId), calendarId });
        const double switchOnCpuMs = threadCpuMs() - cpuBefore;
        if (!engine->isRunning()) {
            state.SkipWithError("the sync did not start");
            return;
        }
        syncing = runPresses(*window, WaitMs / PressIntervalMs, [&] { return engine->isRunning() && !report; });
        window->close();
        if (!syncing.failure.isEmpty() || !report || !report->success || report->sent < notes) {
            state.SkipWithError(!syncing.failure.isEmpty() ? qPrintable(syncing.failure)
                    : report
                    ? qPrintable(QStringLiteral("sync failed or sent %1: %2").arg(report->sent).arg(report->failure))
                    : "no sync ended");
            return;
        }
        state.SetIterationTime(quantile(syncing.latencyMs, 0.5) / 1e3);
        state.counters["switch_on_cpu_ms"] = switchOnCpuMs;
    }
    setPressCounters(state, "idle", idle);
    setPressCounters(state, "sync", syncing);
    const std::string name = "sync_press/" + std::to_string(notes);
    lines.push_back(name + " " + pressSummary("without sync", idle));
    lines.push_back(name + " " + pressSummary("during the first sync", syncing) + "; the sync sent "
        + std::to_string(report ? report->sent : 0));
}

} // namespace

std::vector<std::string> SyncBench::ratedWorks()
{
    return { "sync_first" };
}

std::vector<int> SyncBench::sizes()
{
    return { 1000, 10000 };
}

void SyncBench::registerAll()
{
    for (int n : sizes()) {
        benchmark::RegisterBenchmark(("sync_first/" + std::to_string(n)).c_str(), firstSync, n)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark(("sync_first_floor/" + std::to_string(n)).c_str(), firstSyncFloor, n)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    }
    benchmark::RegisterBenchmark("sync_press/1000", pressDuringSync, 1000)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("sync_unchanged/10000", nothingChanged, 10000)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(10);
}

void SyncBench::printAndStop()
{
    for (const std::string &line : lines)
        std::printf("%s\n", line.c_str());
    synced.clear();
    server.reset();
    folder.reset();
}
