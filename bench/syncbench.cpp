#include "syncbench.h"

#include "diarygenerator.h"
#include "export/noteevent.h"
#include "radicaleserver.h"
#include "storage/diarystore.h"
#include "storage/notetimestamp.h"
#include "storage/readonlydiary.h"
#include "sync/syncengine.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int Subjects = 200;
// The engine's own number of requests in flight (src/sync/syncengine.cpp).
constexpr int ParallelRequests = 6;
// Bounds every wait: a first sync of 10 000 notes takes well under this.
constexpr int WaitMs = 15 * 60 * 1000;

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

// The bodies the engine sends, built its way (outside the timing).
std::vector<std::pair<QString, QByteArray>> eventsOf(const QString &diary)
{
    ReadOnlyDiary readable(diary);
    DiaryStore store = readable.store();
    const QString prefix = NoteEvent::uidPrefix(diary);
    const QTimeZone zone = NoteEvent::computerZone();
    const QDateTime now = QDateTime::currentDateTime();
    KCalendarCore::CalFormat::setApplication(QStringLiteral("Плонавир"), QStringLiteral("-//Plonavir//Diary//RU"));
    std::vector<std::pair<QString, QByteArray>> events;
    for (Note note : store.notesWithIds()) {
        const auto when = NoteTimestamp::parse(note.date);
        if (!when)
            continue;
        note.when = QDateTime(when->date(), when->time(), Qt::UTC);
        const QString uid = NoteEvent::uid(prefix, note.id);
        KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(zone));
        calendar->addEvent(NoteEvent::build(note, uid, zone, now));
        KCalendarCore::ICalFormat format;
        events.emplace_back(uid + QStringLiteral(".ics"), format.toString(calendar).toUtf8());
    }
    return events;
}

// The floor: the same PUTs (create only, as the engine's first sync sends
// them) from QNetworkAccessManager, six in flight.
void firstSyncFloor(benchmark::State &state, int notes)
{
    for (auto _ : state) {
        QString diary, calendarId;
        if (!prepare(state, notes, diary, calendarId))
            return;
        const auto events = eventsOf(diary);
        const QUrl calendar = server->calendarUrl(calendarId);
        const QByteArray login
            = "Basic " + (QByteArray(RadicaleServer::User) + ':' + QByteArray(RadicaleServer::Password)).toBase64();
        QNetworkAccessManager network;
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        size_t next = 0;
        int inFlight = 0;
        int created = 0;
        std::function<void()> send = [&] {
            while (inFlight < ParallelRequests && next < events.size()) {
                QNetworkRequest request(calendar.resolved(QUrl(events[next].first)));
                request.setRawHeader("Authorization", login);
                request.setRawHeader("If-None-Match", "*");
                request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/calendar"));
                QNetworkReply *reply = network.put(request, events[next].second);
                ++next;
                ++inFlight;
                QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
                    --inFlight;
                    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 201)
                        ++created;
                    reply->deleteLater();
                    send();
                    if (inFlight == 0)
                        loop.quit();
                });
            }
        };
        QElapsedTimer clock;
        clock.start();
        limit.start(WaitMs);
        send();
        if (inFlight > 0)
            loop.exec();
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
            for (const auto &[name, data] : eventsOf(diary)) {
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

} // namespace

void SyncBench::registerAll()
{
    for (int n : { 1000, 10000 }) {
        benchmark::RegisterBenchmark(("sync_first/" + std::to_string(n)).c_str(), firstSync, n)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark(("sync_first_floor/" + std::to_string(n)).c_str(), firstSyncFloor, n)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    }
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
