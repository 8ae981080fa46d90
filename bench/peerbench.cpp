/*
 * Times three CalDAV clients syncing one generated diary to Radicale and to Xandikos, each
 * directly or through a latency proxy: the program's SyncEngine, vdirsyncer, and a plain client
 * that sends requests in parallel. One `Bed` per server kind is started on first use and shared by
 * later cases. `prepare` makes a fresh calendar for each run, and each client then goes through
 * its cases in order, from the first sync to one change. Around every case a `Probe` records wall
 * time, processor time and the requests logged by the server or proxy. `keep` turns each result
 * into a `Row` and into benchmark counters, and `printAndStop` prints the rows and stops every
 * proxy and server.
 */
#include "peerbench.h"

#include "diarygenerator.h"
#include "plainclient.h"
#include "processtree.h"
#include "radicaleserver.h"
#include "storage/diaryconnection.h"
#include "storage/diarystore.h"
#include "sync/syncengine.h"
#include "syncevents.h"
#include "xandikosserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The first engine sync counts as good only if it sends exactly this many notes.
constexpr int Notes = 1000;
constexpr int Subjects = 200;
// The engine's own number of requests in flight (src/sync/syncengine.cpp).
constexpr int ParallelRequests = 6;
// Passed to the proxy script as its delay argument and shown in each proxied row's path label.
constexpr int ProxyDelayMs = 25;
// Bounds every wait; a first sync of 1 000 notes into Radicale takes about
// a minute and a half on a quiet machine.
constexpr int WaitMs = 30 * 60 * 1000;
const char Python[] = "/usr/bin/python3";
const char Vdirsyncer[] = "/usr/bin/vdirsyncer";
// Every client logs in with the same words, plain ASCII, so that no
// client's encoding of a login decides whether it gets in.
const char User[] = "pupil";
const char Password[] = "bench-password";

// The processes whose time is not the client's.
const QStringList NotTheClient { QStringLiteral("radicale"), QStringLiteral("xandikos"), QStringLiteral("latencyproxy"),
    QStringLiteral("phone.py") };

// One server of each kind, shared by both paths, and its proxy.
struct Bed {
    // `folder` holds the proxy's log, the generated source diary and one subfolder per run.
    // `sourceDiary` is generated once per bed and copied for each run.
    std::unique_ptr<CalDavServer> server;
    QTemporaryDir folder;
    QProcess proxy;
    quint16 proxyPort = 0;
    QString proxyLog;
    QString sourceDiary;
};
// Beds are keyed by server kind and live across benchmarks until printAndStop clears them.
std::map<QString, std::unique_ptr<Bed>> beds;

// What one client's run of one case cost.
struct Tally {
    bool known = false; // the server logs no requests and no proxy stood between
    // Requests counted per HTTP method, and in `total`, over one case only.
    std::map<QString, int> perKind;
    int unauthorized = 0;
    int total = 0;
};

struct Row {
    QString server, path, client, work;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    Tally requests;
    QString note;
};
// Rows are kept in the order their cases ended, which is the order printAndStop prints them.
std::vector<Row> rows;

// The script gets the upstream port, the delay and a log path, and its first line on standard
// output is read as its own port. A port of 0 or an unparsable line returns false with `error`
// still empty, and ensureBed then fills it in.
bool startProxy(Bed &bed, quint16 upstream, QString &error)
{
    bed.proxyLog = bed.folder.filePath(QStringLiteral("proxy.log"));
    bed.proxy.setProcessChannelMode(QProcess::SeparateChannels);
    bed.proxy.setStandardErrorFile(bed.folder.filePath(QStringLiteral("proxy.err")));
    bed.proxy.start(QString::fromLatin1(Python),
        { QStringLiteral(PLONAVIR_LATENCY_PROXY), QString::number(upstream), QString::number(ProxyDelayMs),
            bed.proxyLog });
    // Waits up to 5 s for the process to start and up to 30 s for it to print its port.
    if (!bed.proxy.waitForStarted(5000) || !bed.proxy.waitForReadyRead(30000)) {
        error = QStringLiteral("the latency proxy did not start");
        return false;
    }
    bed.proxyPort = quint16(bed.proxy.readLine().trimmed().toUInt());
    return bed.proxyPort != 0;
}

Bed *ensureBed(const QString &kind, benchmark::State &state)
{
    // operator[] creates an empty slot on first use; a filled slot means the bed is already
    // running.
    auto &bed = beds[kind];
    if (bed)
        return bed.get();
    bed = std::make_unique<Bed>();
    if (kind == QLatin1String("xandikos"))
        bed->server = std::make_unique<XandikosServer>();
    else
        bed->server = std::make_unique<RadicaleServer>();
    bed->server->setLogin(QString::fromLatin1(User), QString::fromLatin1(Password));
    QString error;
    if (!bed->server->start())
        error = bed->server->errorText();
    else if (!startProxy(*bed, quint16(bed->server->rootUrl().port()), error) && error.isEmpty())
        error = QStringLiteral("the latency proxy gave no port");
    if (!error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        // On failure the slot is erased, so a later case for this kind tries again from scratch.
        beds.erase(kind);
        return nullptr;
    }
    bed->sourceDiary = bed->folder.filePath(QStringLiteral("source.db"));
    generateDiary(bed->sourceDiary, Subjects, Notes);
    return bed.get();
}

QUrl through(const Bed &bed, bool proxied, QUrl url)
{
    // Only the port changes, so the proxy is reached on the server's own host and path.
    if (proxied)
        url.setPort(bed.proxyPort);
    return url;
}

// Every exchange so far as (method, status): the proxy's log, or Radicale's
// own for direct requests; none for a direct Xandikos, which logs none.
std::optional<std::vector<std::pair<QString, int>>> exchanges(const Bed &bed, bool proxied)
{
    std::vector<std::pair<QString, int>> all;
    if (proxied) {
        QFile log(bed.proxyLog);
        // An unreadable proxy log gives an empty list, which still counts as known, rather than no
        // list.
        if (!log.open(QIODevice::ReadOnly))
            return all;
        for (const QByteArray &line : log.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            // Each proxy log line must hold exactly two space-separated fields, method then
            // status.
            if (fields.size() == 2)
                all.emplace_back(QString::fromLatin1(fields[0]), fields[1].toInt());
        }
        return all;
    }
    auto *radicale = dynamic_cast<RadicaleServer *>(bed.server.get());
    if (!radicale)
        return std::nullopt;
    // Radicale's log is read from `server.log` in the folder above its storage.
    QFile log(QFileInfo(radicale->storageFolder()).path() + QStringLiteral("/server.log"));
    if (!log.open(QIODevice::ReadOnly))
        return all;
    // A line containing `] PUT response status for '...: 201` gives (PUT, 201), because the greedy
    // `.*` runs to the last colon and space before three digits.
    static const QRegularExpression answer(QStringLiteral("\\] ([A-Z]+) response status for '.*: ([0-9]{3})"));
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QRegularExpressionMatch match = answer.match(QString::fromUtf8(line));
        if (match.hasMatch())
            all.emplace_back(match.captured(1), match.captured(2).toInt());
    }
    return all;
}

// The clock, the processor time and the requests at the start of a case.
class Probe {
public:
    Probe(const Bed &bed, bool proxied, bool ownProcessOnly)
        : bed(bed)
        , proxied(proxied)
        , ownProcessOnly(ownProcessOnly)
    {
        const auto before = exchanges(bed, proxied);
        // A bed with no log counts 0 here, and finish then finds none either.
        exchangedBefore = before ? before->size() : 0;
        cpuBefore = cpu();
        // The clock starts last, so reading the logs and the processor time is not timed.
        clock.start();
    }

    Row finish(const QString &work, double externalCpuSeconds = 0) const
    {
        Row row;
        row.work = work;
        // Wall time is read before the settling wait below, so the 300 ms never counts.
        row.wallSeconds = clock.nsecsElapsed() / 1e9;
        // A positive external figure replaces the probe's own, which is how vdirsyncer's
        // reaped-child time gets in; an external figure of exactly 0 falls back to the probe.
        row.cpuSeconds = externalCpuSeconds > 0 ? externalCpuSeconds : cpu() - cpuBefore;
        // The server writes its log line as it answers: a moment for the last.
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        if (const auto after = exchanges(bed, proxied)) {
            row.requests.known = true;
            // Only entries logged after the probe began are counted, so each case sees its own
            // requests.
            for (size_t i = exchangedBefore; i < after->size(); ++i) {
                const auto &[method, status] = after->at(i);
                ++row.requests.perKind[method];
                ++row.requests.total;
                if (status == 401)
                    ++row.requests.unauthorized;
            }
        }
        return row;
    }

private:
    // Without ownProcessOnly, ProcessTree::cpuSeconds is given the names of the server, proxy and
    // phone processes.
    double cpu() const { return ownProcessOnly ? ProcessTree::ownCpuSeconds() : ProcessTree::cpuSeconds(NotTheClient); }

    const Bed &bed;
    bool proxied;
    bool ownProcessOnly;
    size_t exchangedBefore = 0;
    double cpuBefore = 0;
    QElapsedTimer clock;
};

struct Run {
    Bed *bed = nullptr;
    QString server, path, client, calendarId;
    bool proxied = false;
    QString folder;
};

void keep(const Run &run, Row row, benchmark::State &state)
{
    row.server = run.bed->server->kind();
    row.path = run.proxied ? QStringLiteral("proxy %1 ms").arg(ProxyDelayMs) : QStringLiteral("direct");
    row.client = run.client;
    // Counters are named after the case, such as `first_s`, `first_cpu_s` and `first_requests`;
    // the request counter is set only when the requests are known.
    const std::string prefix = row.work.toStdString();
    state.counters[prefix + "_s"] = row.wallSeconds;
    state.counters[prefix + "_cpu_s"] = row.cpuSeconds;
    if (row.requests.known)
        state.counters[prefix + "_requests"] = row.requests.total;
    rows.push_back(std::move(row));
}

std::optional<Run> prepare(benchmark::State &state, const QString &server, bool proxied, const QString &client)
{
    Run run;
    run.bed = ensureBed(server, state);
    if (!run.bed)
        return std::nullopt;
    run.server = server;
    run.proxied = proxied;
    run.client = client;
    run.path = proxied ? QStringLiteral("proxy") : QStringLiteral("direct");
    // One calendar per client and path, named after them; a run repeated
    // in the same bench gets a fresh one.
    static int runs = 0;
    // `runs` is shared by all clients, so ids run on across them. For example, the second run
    // overall, if it is the engine going direct, is `engine-direct-2`.
    run.calendarId = QStringLiteral("%1-%2-%3").arg(client, run.path).arg(++runs);
    run.folder = run.bed->folder.filePath(run.calendarId);
    QDir().mkpath(run.folder);
    // The calendar id doubles as its display name.
    if (!run.bed->server->makeCalendar(run.calendarId, run.calendarId)) {
        state.SkipWithError(qPrintable(run.bed->server->errorText()));
        return std::nullopt;
    }
    return run;
}

QString freshDiary(const Run &run)
{
    const QString diary = run.folder + QStringLiteral("/table.db");
    // Each run's folder is new, so the copy never meets an existing file, which QFile::copy would
    // refuse to overwrite.
    QFile::copy(run.bed->sourceDiary, diary);
    return diary;
}

QUrl calendarUrl(const Run &run)
{
    return through(*run.bed, run.proxied, run.bed->server->calendarUrl(run.calendarId));
}

// The engine ---------------------------------------------------------------

std::optional<SyncReport> waitForSync(SyncEngine &engine, const std::function<void()> &start)
{
    // An empty result means the engine did not report within WaitMs.
    std::optional<SyncReport> report;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The connection is made before `start` runs, so a `finished` signal sent during `start`
    // itself is still caught.
    const auto finished = QObject::connect(&engine, &SyncEngine::finished, &loop, [&](const SyncReport &r) {
        report = r;
        loop.quit();
    });
    limit.start(WaitMs);
    start();
    // The loop runs only if `start` has not already finished the sync.
    if (!report)
        loop.exec();
    // The engine outlives this call, so the connection is cut to keep a later `finished` from
    // reaching this lambda's dead locals.
    QObject::disconnect(finished);
    return report;
}

// One note's text changed in the diary, as the window would write it.
bool changeOneNote(const QString &diary)
{
    DiaryConnection connection(QStringLiteral("peerbench-edit"), diary);
    if (!connection.isOpen())
        return false;
    QSqlQuery cursor(connection.database());
    DiaryStore store(cursor);
    // The note changed is the first one in notesWithIds order.
    const QVector<Note> notes = store.notesWithIds();
    if (notes.isEmpty())
        return false;
    const Note &note = notes.first();
    // Only the text changes; its date and day are written back as they were.
    store.updateNote(note.id, note.date, note.day, note.text + QStringLiteral(" (изменено)"));
    return true;
}

QString describe(const std::optional<SyncReport> &report)
{
    if (!report)
        return QStringLiteral("did not end in time");
    if (!report->success)
        return QStringLiteral("failed: ") + report->failure;
    return QStringLiteral("sent %1, received %2").arg(report->sent).arg(report->received);
}

void engineSync(benchmark::State &state, const QString &server, bool proxied)
{
    // Each case is registered with one iteration, so this body runs once.
    for (auto _ : state) {
        const auto run = prepare(state, server, proxied, QStringLiteral("engine"));
        if (!run)
            return;
        const QString diary = freshDiary(*run);
        SyncEngine engine(diary);
        const QUrl root = through(*run->bed, proxied, run->bed->server->rootUrl());
        // Timed from switching on (the account and the secret store
        // included), as vdirsyncer is from its process's start.
        Probe first(*run->bed, proxied, false);
        const auto report = waitForSync(engine, [&] {
            engine.switchOn(
                root, QString::fromLatin1(User), QString::fromLatin1(Password), { calendarUrl(*run), run->calendarId });
        });
        Row row = first.finish(QStringLiteral("first"));
        row.note = describe(report);
        keep(*run, row, state);
        // If the first sync failed, timed out or sent a count other than Notes, the later cases
        // are skipped.
        if (!report || !report->success || report->sent != Notes) {
            state.SkipWithError(qPrintable(row.note));
            return;
        }
        // Manual time is the first sync's wall time alone; the later cases show up only as rows
        // and counters.
        state.SetIterationTime(row.wallSeconds);

        // Nothing changed anywhere: the sync right after the first, then
        // once more.
        for (const QString &work : { QStringLiteral("nothing"), QStringLiteral("nothing_again") }) {
            Probe probe(*run->bed, proxied, false);
            // Reuses the engine from the first sync, so these cases measure a sync with its state
            // already in place.
            const auto again = waitForSync(engine, [&] { engine.syncNow(); });
            Row next = probe.finish(work);
            next.note = describe(again);
            keep(*run, next, state);
        }

        if (!changeOneNote(diary)) {
            state.SkipWithError("cannot change a note");
            return;
        }
        Probe probe(*run->bed, proxied, false);
        const auto changed = waitForSync(engine, [&] { engine.syncNow(); });
        Row last = probe.finish(QStringLiteral("one_change"));
        last.note = describe(changed);
        keep(*run, last, state);
    }
}

// vdirsyncer ---------------------------------------------------------------

double childrenCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    // User and system time of every child that has been waited for, in seconds.
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// A filesystem storage of the events beside the calendar, paired.
bool writeVdirsyncerSetUp(const Run &run, QString &config)
{
    const QString items = run.folder + QStringLiteral("/items/");
    QDir().mkpath(items);
    QDir().mkpath(run.folder + QStringLiteral("/status/"));
    QDir().mkpath(run.folder + QStringLiteral("/home/"));
    // One .ics file per event of a fresh diary copy; a short write fails the set-up.
    for (const auto &[name, data] : SyncEvents::eventsOf(freshDiary(run))) {
        QFile file(items + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return false;
    }
    config = run.folder + QStringLiteral("/config");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The pair joins the local folder with the remote calendar, lets the local side win conflicts,
    // and uses `collections = null` for one storage on each side.
    const QString text
        = QStringLiteral("[general]\nstatus_path = \"%1/status/\"\n\n"
                         "[pair bench]\na = \"bench_local\"\nb = \"bench_remote\"\n"
                         "collections = null\nconflict_resolution = \"a wins\"\n\n"
                         "[storage bench_local]\ntype = \"filesystem\"\npath = \"%2\"\n"
                         "fileext = \".ics\"\n\n"
                         "[storage bench_remote]\ntype = \"caldav\"\nurl = \"%3\"\n"
                         "username = \"%4\"\npassword = \"%5\"\n")
              .arg(run.folder, items, calendarUrl(run).toString(), QLatin1String(User), QLatin1String(Password));
    return file.write(text.toUtf8()) > 0;
}

// Runs vdirsyncer (bounded); its processor time from the time of reaped
// children, which it alone adds to while it runs.
bool runVdirsyncer(const Run &run, const QString &config, const QString &command, double &cpuSeconds, QString &output)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME points into the run folder, so whatever vdirsyncer keeps under its home stays with this
    // run.
    environment.insert(QStringLiteral("HOME"), run.folder + QStringLiteral("/home"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    const double before = childrenCpuSeconds();
    process.start(QString::fromLatin1(Vdirsyncer), { QStringLiteral("-c"), config, command });
    // No input is ever given, so any read from standard input meets end-of-file.
    process.closeWriteChannel();
    const bool ended = process.waitForFinished(WaitMs);
    // The child is reaped by waitForFinished, so its time is already in RUSAGE_CHILDREN when read
    // here.
    cpuSeconds = childrenCpuSeconds() - before;
    // Only the last 300 characters of the merged output are kept, for the failure note.
    output = QString::fromUtf8(process.readAll()).trimmed().right(300);
    // Success needs an end within WaitMs, a normal exit and exit code 0.
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool changeOneItem(const Run &run)
{
    QDir items(run.folder + QStringLiteral("/items/"));
    // The item changed is the first .ics file by name.
    const QStringList names = items.entryList({ QStringLiteral("*.ics") }, QDir::Files, QDir::Name);
    if (names.isEmpty())
        return false;
    QFile file(items.filePath(names.first()));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = file.readAll();
    file.close();
    const int summary = data.indexOf("\nSUMMARY:");
    if (summary < 0)
        return false;
    // "\nSUMMARY:" is 9 bytes long, so the marker goes right at the start of the summary's value.
    data.insert(summary + 9, QByteArray("(изменено) "));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

void vdirsyncerSync(benchmark::State &state, const QString &server, bool proxied)
{
    for (auto _ : state) {
        const auto run = prepare(state, server, proxied, QStringLiteral("vdirsyncer"));
        if (!run)
            return;
        QString config;
        if (!writeVdirsyncerSetUp(*run, config)) {
            state.SkipWithError("cannot write vdirsyncer's set-up");
            return;
        }
        // Each step is one vdirsyncer command timed as a case; it returns its wall time, or
        // nothing after marking the benchmark as errored.
        const auto step = [&](const QString &work, const QString &command) {
            Probe probe(*run->bed, proxied, true);
            double cpu = 0;
            QString output;
            const bool ok = runVdirsyncer(*run, config, command, cpu, output);
            Row row = probe.finish(work, cpu);
            row.note = ok ? QString() : QStringLiteral("failed: ") + output;
            keep(*run, row, state);
            if (!ok)
                state.SkipWithError(qPrintable(row.note));
            return ok ? std::optional<double>(row.wallSeconds) : std::nullopt;
        };
        // Discovery runs before any sync, and a failure stops the run.
        if (!step(QStringLiteral("discover"), QStringLiteral("discover")))
            return;
        const auto first = step(QStringLiteral("first"), QStringLiteral("sync"));
        if (!first)
            return;
        // As with the engine, only the first sync sets the iteration time.
        state.SetIterationTime(*first);
        if (!step(QStringLiteral("nothing"), QStringLiteral("sync"))
            || !step(QStringLiteral("nothing_again"), QStringLiteral("sync")))
            return;
        if (!changeOneItem(*run)) {
            state.SkipWithError("cannot change an item");
            return;
        }
        step(QStringLiteral("one_change"), QStringLiteral("sync"));
    }
}

// The plain client -----------------------------------------------------------

const QByteArray CtagQuery = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<d:propfind xmlns:d=\"DAV:\" xmlns:cs=\"http://calendarserver.org/ns/\">"
                             "<d:prop><cs:getctag/></d:prop></d:propfind>";

void plainSync(benchmark::State &state, const QString &server, bool proxied)
{
    for (auto _ : state) {
        const auto run = prepare(state, server, proxied, QStringLiteral("plain"));
        if (!run)
            return;
        const QUrl calendar = calendarUrl(*run);
        std::vector<PlainClient::Request> puts;
        // Each event becomes a PUT at the calendar URL resolved with its file name. If-None-Match
        // `*` lets the request only create an item.
        for (const auto &[name, data] : SyncEvents::eventsOf(freshDiary(*run)))
            puts.push_back({ "PUT", calendar.resolved(QUrl(name)), data,
                { { "If-None-Match", "*" }, { "Content-Type", "text/calendar; charset=utf-8" } } });
        const auto send = [&](const QString &work, const std::vector<PlainClient::Request> &requests, int wanted) {
            Probe probe(*run->bed, proxied, true);
            const auto answers = PlainClient::sendAll(
                requests, QString::fromLatin1(User), QString::fromLatin1(Password), ParallelRequests, WaitMs);
            Row row = probe.finish(work);
            int good = 0;
            for (const auto &answer : answers)
                good += wanted ? answer.status == wanted : answer.status / 100 == 2;
            if (good != int(answers.size()))
                row.note = QStringLiteral("%1 of %2 answered %3")
                               .arg(good)
                               .arg(answers.size())
                               .arg(wanted ? QString::number(wanted) : QStringLiteral("2xx"));
            keep(*run, row, state);
            return answers;
        };
        const auto created = send(QStringLiteral("first"), puts, 201);
        // rows.back() is the row that `send` has just kept for the first case.
        state.SetIterationTime(rows.back().wallSeconds);
        // Nothing to do: one question for the calendar's tag.
        const PlainClient::Request ctag { "PROPFIND", calendar, CtagQuery,
            { { "Depth", "0" }, { "Content-Type", "application/xml; charset=utf-8" } } };
        // Depth 0 asks about the calendar alone, and 207 is the answer expected.
        send(QStringLiteral("nothing"), { ctag }, 207);
        // One change: one PUT over the ETag the first answer gave; servers
        // answer a replaced item 200, 201 or 204.
        PlainClient::Request change = puts.front();
        change.body.replace("\nSUMMARY:", "\nSUMMARY:(изменено) ");
        change.headers = { { "Content-Type", "text/calendar; charset=utf-8" } };
        // This assumes answers come back in request order, so the first answer belongs to the
        // first PUT. If-Match is sent only when that answer carried an ETag.
        if (!created.front().etag.isEmpty())
            change.headers.push_back({ "If-Match", created.front().etag });
        send(QStringLiteral("one_change"), { change }, 0);
    }
}

QString busName()
{
    // Only reports whether a session bus address is set in the environment.
    return qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") ? QStringLiteral("a private session bus")
                                                                 : QStringLiteral("no session bus");
}

QString tallyText(const Tally &tally)
{
    if (!tally.known)
        return QStringLiteral("(not logged)");
    QStringList kinds;
    // The five common methods come first in this fixed order, and any other method follows in the
    // map's sorted order. For example: "12 (PROPFIND 2, PUT 10; 401: 1)".
    for (const char *kind : { "PROPFIND", "REPORT", "PUT", "GET", "DELETE" }) {
        const int n = tally.perKind.count(QLatin1String(kind)) ? tally.perKind.at(QLatin1String(kind)) : 0;
        if (n)
            kinds << QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(n);
    }
    for (const auto &[kind, n] : tally.perKind) {
        if (!QStringList { "PROPFIND", "REPORT", "PUT", "GET", "DELETE" }.contains(kind))
            kinds << QStringLiteral("%1 %2").arg(kind).arg(n);
    }
    return QStringLiteral("%1 (%2; 401: %3)")
        .arg(tally.total)
        .arg(kinds.join(QStringLiteral(", ")))
        .arg(tally.unauthorized);
}

} // namespace

void PeerBench::registerAll()
{
    // Called before any server or proxy is started by the cases.
    ProcessTree::adoptDetachedDescendants();
    using Function = void (*)(benchmark::State &, const QString &, bool);
    const std::pair<const char *, Function> clients[]
        = { { "engine", engineSync }, { "vdirsyncer", vdirsyncerSync }, { "plain", plainSync } };
    for (const char *server : { "radicale", "xandikos" }) {
        for (const bool proxied : { false, true }) {
            for (const auto &[client, function] : clients) {
                const std::string name
                    = std::string("sync_peer/") + server + (proxied ? "/proxy/" : "/direct/") + client;
                // Registers twelve cases, two servers by two paths by three clients, each run once
                // with manual time.
                benchmark::RegisterBenchmark(name.c_str(), function, QString::fromLatin1(server), proxied)
                    ->Unit(benchmark::kMillisecond)
                    ->UseManualTime()
                    ->Iterations(1);
            }
        }
    }
}

void PeerBench::printAndStop()
{
    if (!rows.empty()) {
        // Rows are printed only if some case ran.
        std::printf("\nsync_peer: %d notes, one run of each, on %s\n", Notes, qPrintable(busName()));
        std::printf(
            "%-9s %-12s %-11s %-14s %10s %9s  %s\n", "server", "path", "client", "case", "wall s", "cpu s", "requests");
        for (const Row &row : rows) {
            std::printf("%-9s %-12s %-11s %-14s %10.2f %9.2f  %s%s\n", qPrintable(row.server), qPrintable(row.path),
                qPrintable(row.client), qPrintable(row.work), row.wallSeconds, row.cpuSeconds,
                qPrintable(tallyText(row.requests)),
                row.note.isEmpty() ? "" : qPrintable(QStringLiteral("; ") + row.note));
        }
    }
    for (auto &[kind, bed] : beds) {
        // Each proxy gets 5 s to end before its server is stopped.
        bed->proxy.terminate();
        bed->proxy.waitForFinished(5000);
        bed->server->stop();
    }
    // Clearing the beds destroys their QTemporaryDir folders, which by default removes them along
    // with the logs and diaries.
    beds.clear();
}
