/*
 * Runs the notes sync with a CalDAV calendar and then the lessons step, one run at a time, under a
 * lease kept in the diary. begin reloads the account, and takeLease retries every two seconds
 * until the lease is held. fetchCtag then reads the calendar's tags, and afterCtag picks one of
 * three paths: planning at once when the server is as last seen, asking for changes since the kept
 * token, or listing every item. fetchNext gets changed bodies in batches, and planAndRun applies
 * the plan to the diary and hands it to SyncRunner. afterSending may keep the token reached by the
 * run's own writes, afterNotes starts LessonsSync, and finish stores the tags, releases the lease,
 * reports, and starts a queued run. fail keeps the first sentence; the silence timer restarts the
 * run once, and a second silent spell ends it.
 */
#include "sync/syncengine.h"

#include "export/notetoevent.h"
#include "storage/diaryconnection.h"
#include "storage/diarystore.h"
#include "storage/lessonsyncstate.h"
#include "storage/storageerror.h"
#include "storage/syncstate.h"
#include "dav/davclient.h"
#include "dav/davxml.h"
#include "sync/calendarsearch.h"
#include "sync/eventtonote.h"
#include "sync/lessonssync.h"
#include "sync/syncerrors.h"
#include "sync/synclease.h"
#include "sync/synclogin.h"
#include "sync/syncplan.h"
#include "sync/syncrunner.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QSqlQuery>
#include <QTimer>

#include <algorithm>

namespace {

// Items asked for in one multiget report.
constexpr int FetchBatch = 200;
// A diary change made while a pass planned is planned again, a bounded
// number of times.
constexpr int PlanPasses = 3;
// The held lease is renewed at this interval; a refused take is retried after LeaseRetryMs.
constexpr int LeaseRenewMs = 20 * 1000;
constexpr int LeaseRetryMs = 2 * 1000;
// A request that hears nothing from the server for this long is given up
// and the run begins again once; silent again, the run ends, a minute after
// the last answer.
constexpr int SilenceMs = 30 * 1000;

// What the calendar's own properties said at the start of a run.
struct CalendarTag {
    bool isCalendar = false;
    bool takesEvents = false;
    QString ctag;
    QString syncToken;
};

bool sameCalendar(const QUrl &a, const QUrl &b)
{
    const auto folder = [](const QUrl &url) {
        QString path = url.path(QUrl::FullyEncoded);
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        return path;
    };
    return a.host() == b.host() && folder(a) == folder(b);
}

// Drops user name and password from a URL before it is stored in the diary.
QString withoutLogin(const QUrl &url)
{
    QUrl plain = url;
    plain.setUserInfo(QString());
    return plain.toString();
}

} // namespace

class SyncEngine::Private {
public:
    explicit Private(SyncEngine *q)
        : q(q)
        , login(new SyncLogin(q))
        , client(new DavClient(q))
    {
        leaseRenewal.setInterval(LeaseRenewMs);
        leaseRetry.setSingleShot(true);
        leaseRetry.setInterval(LeaseRetryMs);
        silence.setSingleShot(true);
        silence.setInterval(SilenceMs);
    }

    SyncEngine *q;
    QString diaryPath;
    QString connectionName;
    std::unique_ptr<DiaryConnection> connection;
    std::unique_ptr<QSqlQuery> cursor;
    SyncLogin *login;
    DavClient *client;
    CalendarSearch *search = nullptr;
    SyncLeaseClaim lease;
    QTimer leaseRenewal;
    QTimer leaseRetry;
    // Negative means waiting for another sync without limit; the check in takeLease is skipped.
    int leaseWaitMs = -1;
    QElapsedTimer waitingForLease;
    QTimer silence; // restarted by every answer while requests are out
    bool silentOnce = false;
    bool lessonsSilentOnce = false;
    LessonsSync *lessons = nullptr;
    std::optional<LessonsCalendarChoice> lessonsChoice;

    bool running = false;
    // Set when a sync is asked for during a run or after a conflict; finish then starts another
    // run.
    bool queued = false;
    // Applies to the next run only: begin takes it and resets it.
    bool allowDeletesNext = false;
    std::optional<SyncReport> lastReport;

    // The run in progress.
    SyncReport report;
    QString ctag;
    // The sync token the calendar was in step at when the run began, and
    // the one the diary's own writes led to where the server told it.
    QString runToken;
    QString tokenAfterWrites;
    SyncPlan::Input input;
    QStringList toFetch;
    QTimeZone zone;
    SyncRunner *runner = nullptr;
    QString failure;

    const std::optional<SyncAccount> &account() const { return login->account(); }
    SyncState state();
    bool openDiary();
    void loadAccount();
    QUrl calendarUrl() const;
    QUrl itemUrl(const QString &path) const;

    void begin();
    void takeLease();
    void withPassword();
    void fetchCtag();
    void afterCtag(const CalendarTag &tag);
    bool forgetTags();
    void listItems();
    void listChanges(const QString &since);
    // What changed in the calendar since the token, while the sync still
    // runs: the answer, its reading (none unless it succeeded and read) and
    // the calendar's own path.
    using ChangesRead = std::function<void(
        const DavAnswer &, const std::optional<DavXml::Multistatus> &, const QString &calendarPath)>;
    void askChangesSince(const QString &since, const ChangesRead &then);
    void fetchNext(int from);
    void afterSending();
    bool takeSnapshot();
    void planAndRun();
    void afterNotes();
    void runLessons();
    void lessonsEnded(const LessonsSync::Outcome &outcome);
    QString lessonsDiaryWork(const std::function<void(QSqlQuery &, const DiaryConnection &)> &work);
    bool refusesAsLessons(const QUrl &notes, const SyncCalendar &lessons);
    void finish();
    void fail(const QString &sentence);
    void stopRequests();
    // A request of the run ended: true when it succeeded and the run goes on.
    bool succeeded(const DavAnswer &answer);
    void releaseLease();

    template <typename Work>
    bool guarded(Work work);
};

SyncState SyncEngine::Private::state()
{
    return SyncState(*cursor, *connection);
}

bool SyncEngine::Private::openDiary()
{
    // An open connection is reused only while it still points at the file it opened. Otherwise the
    // cursor is reset before the connection it queries.
    if (connection && connection->isOpen() && connection->isStillTheOpenedFile())
        return true;
    cursor.reset();
    connection.reset();
    // SQLite would make an empty file where the diary went missing.
    if (!QFileInfo::exists(diaryPath))
        return false;
    connection = std::make_unique<DiaryConnection>(connectionName, diaryPath);
    if (!connection->isOpen())
        return false;
    cursor = std::make_unique<QSqlQuery>(connection->database());
    return true;
}

void SyncEngine::Private::loadAccount()
{
    std::optional<SyncAccount> found;
    std::optional<LessonsCalendarChoice> lessonsFound;
    guarded([&] {
        if (openDiary()) {
            found = state().account();
            lessonsFound = LessonSyncState(*cursor, *connection).calendar();
        }
    });
    login->setAccount(found);
    // Compares the lessons choice's url and name, an absent choice counting as empty ones; only a
    // difference emits the signal.
    const bool changed
        = (lessonsFound ? lessonsFound->url : QString()) != (lessonsChoice ? lessonsChoice->url : QString())
        || (lessonsFound ? lessonsFound->name : QString()) != (lessonsChoice ? lessonsChoice->name : QString());
    // With sync off, no lessons calendar is reported even when the diary still names one.
    lessonsChoice = found ? lessonsFound : std::nullopt;
    if (changed)
        Q_EMIT q->lessonsCalendarChanged();
}

QUrl SyncEngine::Private::calendarUrl() const
{
    return QUrl(account()->calendarUrl);
}

QUrl SyncEngine::Private::itemUrl(const QString &path) const
{
    QUrl url = calendarUrl();
    url.setPath(path, QUrl::StrictMode);
    return url;
}

// Runs diary work, turning its failures into the run's one sentence.
template <typename Work>
bool SyncEngine::Private::guarded(Work work)
{
    // A replaced diary file also drops the connection, so the next openDiary opens the new file.
    // Either failure leaves its sentence in failure and returns false.
    try {
        work();
        return true;
    } catch (const DiaryFileReplaced &) {
        cursor.reset();
        connection.reset();
        failure = SyncErrors::diaryReplaced();
    } catch (const StorageError &error) {
        failure = SyncErrors::diaryFailed(QString::fromStdString(error.what()));
    }
    return false;
}

void SyncEngine::Private::begin()
{
    running = true;
    report = SyncReport();
    failure.clear();
    ctag.clear();
    runToken.clear();
    tokenAfterWrites.clear();
    input = SyncPlan::Input();
    // allowDeletes is taken from allowDeletesNext and reset, so it lasts one run.
    input.allowDeletes = std::exchange(allowDeletesNext, false);
    toFetch.clear();
    silentOnce = false;
    lessonsSilentOnce = false;
    Q_EMIT q->started();
    if (!openDiary()) {
        fail(SyncErrors::diaryFailed(
            connection ? connection->lastError().text() : QStringLiteral("файла дневника нет на месте")));
        return;
    }
    // Another program may have switched sync off or to another calendar.
    loadAccount();
    if (!account()) {
        fail(SyncErrors::diaryFailed(QStringLiteral("синхронизация выключена")));
        return;
    }
    zone = NoteToEvent::computerZone();
    input.uidPrefix = NoteToEvent::uidPrefix(diaryPath);
    // Started once per run, so leaseWaitMs bounds the whole wait across retries.
    waitingForLease.start();
    takeLease();
}

void SyncEngine::Private::takeLease()
{
    if (!running)
        return;
    bool taken = false;
    if (!guarded([&] {
            SyncState sync = state();
            taken = lease.take(sync);
        })) {
        fail(failure);
        return;
    }
    if (taken) {
        leaseRenewal.start();
        withPassword();
        return;
    }
    // Example: with leaseWaitMs 5000, tries fall two seconds apart, and the first refused try
    // after five seconds fails with alreadySyncing.
    if (leaseWaitMs >= 0 && waitingForLease.elapsed() >= leaseWaitMs) {
        fail(SyncErrors::alreadySyncing());
        return;
    }
    leaseRetry.start();
}

void SyncEngine::Private::withPassword()
{
    login->withPassword([this](const QString &password) {
        if (!running)
            return;
        // An empty password ends the run and asks for one, instead of sending a request bound to
        // be refused.
        if (password.isEmpty()) {
            report.passwordMissing = true;
            Q_EMIT q->passwordNeeded();
            fail(SyncErrors::passwordNeeded());
            return;
        }
        client->setLogin(account()->user, password);
        fetchCtag();
    });
}

void SyncEngine::Private::fetchCtag()
{
    const QUrl calendar = calendarUrl();
    silence.start();
    // Depth 0 asks for the calendar's own properties only.
    DavReply *reply = client->propfind(calendar, "0", DavXml::tagQuery());
    QObject::connect(reply, &DavReply::finished, q, [this, reply, calendar] {
        if (!succeeded(reply->answer()))
            return;
        const std::optional<DavXml::Multistatus> answer = DavXml::read(reply->answer().body, calendar);
        if (!answer || answer->resources.isEmpty()) {
            fail(SyncErrors::nonsense());
            return;
        }
        // Depth 0: the calendar's own response is the only one.
        const DavXml::Resource &found = answer->resources.first();
        if (!found.isCalendar) {
            fail(SyncErrors::noCalendar());
            return;
        }
        afterCtag({ true, found.takesEvents(), found.ctag, found.syncToken });
    });
}

bool SyncEngine::Private::takeSnapshot()
{
    SyncState::Snapshot snapshot;
    if (!guarded([&] { snapshot = state().snapshot(); }))
        return false;
    input.notes = std::move(snapshot.notes);
    input.items = std::move(snapshot.items);
    input.now = QDateTime::currentDateTime();
    return guarded([&] { input.reminder = DiaryStore(*cursor, *connection).reminder(); });
}

void SyncEngine::Private::afterCtag(const CalendarTag &tag)
{
    if (!tag.takesEvents) {
        fail(SyncErrors::calendarTakesNoEvents());
        return;
    }
    ctag = tag.ctag;
    input.calendarPath = QUrl(account()->calendarUrl).path(QUrl::FullyEncoded);
    if (!takeSnapshot()) {
        fail(failure);
        return;
    }
    // An item still flagged as sending means an earlier run stopped mid-write, so neither tag can
    // vouch for the server's state.
    const bool cutOff
        = std::any_of(input.items.cbegin(), input.items.cend(), [](const SyncItem &item) { return item.sending; });
    const QString keptToken = account()->syncToken;
    // Empty tags never count as equal, so a server without them always takes a slower path.
    const bool sameToken = !tag.syncToken.isEmpty() && tag.syncToken == keptToken;
    const bool sameCtag = !ctag.isEmpty() && ctag == account()->ctag;
    // input.listed stays false on this path: the plan is built from local changes alone.
    if ((sameToken || sameCtag) && !cutOff) {
        // The server is as last seen: only what changed here goes out.
        runToken = tag.syncToken;
        planAndRun();
        return;
    }
    if (!forgetTags()) {
        fail(failure);
        return;
    }
    // Incremental listing needs both a kept token and one from the server; otherwise every item is
    // listed.
    if (!keptToken.isEmpty() && !tag.syncToken.isEmpty()) {
        listChanges(keptToken);
        return;
    }
    // The full listing describes the calendar at the token read just now.
    runToken = tag.syncToken;
    listItems();
}

// This run changes the state before it ends; were it cut off, a kept tag
// or token would vouch for a state it no longer describes.
bool SyncEngine::Private::forgetTags()
{
    if (account()->ctag.isEmpty() && account()->syncToken.isEmpty())
        return true;
    if (!guarded([&] { state().setTags(QString(), QString()); }))
        return false;
    login->setTags(QString(), QString());
    return true;
}

void SyncEngine::Private::listItems()
{
    const QUrl calendar = calendarUrl();
    DavReply *reply = client->propfind(calendar, "1", DavXml::listingQuery());
    QObject::connect(reply, &DavReply::finished, q, [this, reply, calendar] {
        if (!succeeded(reply->answer()))
            return;
        const std::optional<DavXml::Multistatus> answer = DavXml::read(reply->answer().body, calendar);
        if (!answer) {
            fail(SyncErrors::nonsense());
            return;
        }
        // Every item, tasks too: what the diary does not hold is named.
        input.listed = true;
        for (const DavXml::Resource &item : answer->resources) {
            // Items without an etag are left out of the full listing.
            if (!item.isCollection && !item.etag.isEmpty())
                input.listing.insert(item.path, item.etag);
        }
        toFetch = SyncPlan::toFetch(input);
        fetchNext(0);
    });
}

// What changed there since the token the state was in step at; a server
// that no longer knows the token is listed in full instead.
void SyncEngine::Private::listChanges(const QString &since)
{
    askChangesSince(since,
        [this](
            const DavAnswer &answer, const std::optional<DavXml::Multistatus> &changes, const QString &calendarPath) {
            // Transport failures and 401 end the run through succeeded. Other refusals, such as a
            // server that no longer knows the token, fall back to a full listing.
            if (answer.failure != DavAnswer::None || answer.status == 401) {
                succeeded(answer);
                return;
            }
            // A 507 entry means the server cut the change list short, so it cannot be trusted as
            // complete.
            const bool truncated = changes
                && std::any_of(changes->resources.cbegin(), changes->resources.cend(),
                    [](const DavXml::Resource &resource) { return resource.status == 507; });
            if (!changes || truncated || changes->syncToken.isEmpty()) {
                listItems();
                return;
            }
            QHash<QString, QString> changed;
            QStringList removed;
            for (const DavXml::Resource &item : changes->resources) {
                if (item.path == calendarPath || item.isCollection)
                    continue;
                // An entry answered 404 is a removed item; the others carry their new etags.
                if (item.status == 404)
                    removed.append(item.path);
                else if (!item.etag.isEmpty())
                    changed.insert(item.path, item.etag);
            }
            runToken = changes->syncToken;
            input.listed = true;
            input.listing = SyncPlan::listingAfterChanges(input.items, changed, removed);
            toFetch = SyncPlan::toFetch(input);
            fetchNext(0);
        });
}

void SyncEngine::Private::askChangesSince(const QString &since, const ChangesRead &then)
{
    const QUrl calendar = calendarUrl();
    DavReply *reply = client->report(calendar, "0", DavXml::syncCollection(since));
    QObject::connect(reply, &DavReply::finished, q, [this, reply, calendar, then] {
        // Answers arriving after the run ended are dropped, so then is called only while the run
        // lives.
        if (!running)
            return;
        const DavAnswer &answer = reply->answer();
        // changes is empty when the request failed or the body could not be read; then decides
        // what that means.
        const std::optional<DavXml::Multistatus> changes
            = answer.succeeded() ? DavXml::read(answer.body, calendar) : std::nullopt;
        then(answer, changes, calendar.path(QUrl::FullyEncoded));
    });
}

void SyncEngine::Private::fetchNext(int from)
{
    if (from >= toFetch.size()) {
        planAndRun();
        return;
    }
    const QUrl calendar = calendarUrl();
    // At most FetchBatch hrefs per report: 450 to fetch gives reports from 0, 200 and 400, then
    // planAndRun.
    DavReply *reply = client->report(calendar, "1", DavXml::multiget(toFetch.mid(from, FetchBatch)));
    QObject::connect(reply, &DavReply::finished, q, [this, reply, calendar, from] {
        if (!succeeded(reply->answer()))
            return;
        const std::optional<DavXml::Multistatus> answer = DavXml::read(reply->answer().body, calendar);
        if (!answer) {
            fail(SyncErrors::nonsense());
            return;
        }
        for (const DavXml::Resource &item : answer->resources) {
            // Responses for hrefs not in the listing, or not found, are ignored.
            if (!item.found || !input.listing.contains(item.path))
                continue;
            // The etag sent with the body is preferred, the listed one kept when the report gave
            // none.
            const QString etag = item.etag.isEmpty() ? input.listing.value(item.path) : item.etag;
            input.listing.insert(item.path, etag);
            input.fetched.insert(item.path, { etag, EventToNote::read(item.calendarData, zone), item.calendarData });
        }
        fetchNext(from + FetchBatch);
    });
}

void SyncEngine::Private::planAndRun()
{
    // Created once per run and reused if the run restarts; finish deletes it.
    if (!runner) {
        runner = new SyncRunner(
            client, [this] { return state(); }, [this](const std::function<void()> &work) { return guarded(work); },
            [this](const QString &path) { return itemUrl(path); }, zone, q);
        QObject::connect(runner, &SyncRunner::answered, &silence, QOverload<>::of(&QTimer::start));
        QObject::connect(runner, &SyncRunner::sendingEnded, q, [this](const QString &sentence) {
            // Only the first sentence is kept; afterSending runs either way.
            if (!sentence.isEmpty() && failure.isEmpty())
                failure = sentence;
            afterSending();
        });
    }
    // Pass 1 uses the snapshot taken in afterCtag; later passes take a new one, because
    // applyToDiary has changed the diary. When passes 1 and 2 both change it, pass 3 sends its
    // plan without a further pass.
    for (int pass = 1;; ++pass) {
        if (pass > 1 && !takeSnapshot()) {
            fail(failure);
            return;
        }
        const SyncPlan::Plan plan = SyncPlan::make(input);
        // A plan that stops the run also names the deletes it held back, for the report.
        if (!plan.stop.isEmpty()) {
            report.heldDeletes = plan.heldDeletes;
            fail(plan.stop);
            return;
        }
        // notesChanged is emitted only when this apply moved the received or bothChanged counts.
        const int changedBefore = runner->counts().received + runner->counts().bothChanged;
        if (!runner->applyToDiary(plan)) {
            fail(failure);
            return;
        }
        if (runner->counts().received + runner->counts().bothChanged != changedBefore)
            Q_EMIT q->notesChanged();
        if (plan.changesTheDiary() && pass < PlanPasses)
            continue;
        report.skipped = plan.skipped;
        silence.start();
        runner->send(plan);
        return;
    }
}

// The lessons go once the notes' part succeeded, in the same run and under
// the same claim on the diary.
void SyncEngine::Private::afterNotes()
{
    if (!running)
        return;
    // After a failed notes part, the lessons are not sent.
    if (!failure.isEmpty()) {
        finish();
        return;
    }
    runLessons();
}

void SyncEngine::Private::runLessons()
{
    silence.start();
    lessons->run(diaryPath, QDateTime::currentDateTime(), zone);
}

void SyncEngine::Private::lessonsEnded(const LessonsSync::Outcome &outcome)
{
    if (!running)
        return;
    // A lessons failure is reported on its own and leaves the run's success untouched.
    report.lessonsSent += outcome.written;
    report.skipped += outcome.skipped;
    if (!outcome.failure.isEmpty())
        report.lessonsFailure
            = SyncErrors::lessonsFailed(lessonsChoice ? lessonsChoice->name : QString(), outcome.failure);
    finish();
}

// Diary work of the lessons' part: its failure is that part's, not the run's.
QString SyncEngine::Private::lessonsDiaryWork(const std::function<void(QSqlQuery &, const DiaryConnection &)> &work)
{
    // The run's failure is set aside and cleared, so a failure here is this part's alone.
    // Afterwards the run's failure comes back unchanged, and the sentence from guarded goes to
    // LessonsSync.
    const QString before = std::exchange(failure, QString());
    QString sentence;
    if (!guarded([&] {
            // A missing diary is thrown as a StorageError so guarded words it like any other diary
            // failure.
            if (!openDiary())
                throw StorageError("no diary file");
            work(*cursor, *connection);
        }))
        sentence = failure;
    failure = before;
    return sentence;
}

bool SyncEngine::Private::refusesAsLessons(const QUrl &notes, const SyncCalendar &lessonsCalendar)
{
    // Only a chosen lessons calendar that is the notes calendar itself is refused, and it is
    // refused with a signal.
    if (lessonsCalendar.url.isEmpty() || !sameCalendar(notes, lessonsCalendar.url))
        return false;
    Q_EMIT q->accountChangeFailed(SyncErrors::lessonsCalendarIsNotes());
    return true;
}

// After the diary's own writes, the calendar's new token, so that the next
// sync asks for nothing but what changed since. Taken only when every
// change it names is one of these writes; otherwise the run's own token
// stays, and the next sync hears of the others.
void SyncEngine::Private::afterSending()
{
    // Without a run token, or with nothing written or removed, no new token is sought.
    if (!running || !failure.isEmpty() || runToken.isEmpty() || !runner
        || (runner->written().isEmpty() && runner->removed().isEmpty())) {
        afterNotes();
        return;
    }
    askChangesSince(runToken,
        [this](const DavAnswer &, const std::optional<DavXml::Multistatus> &changes, const QString &calendarPath) {
            if (changes && !changes->syncToken.isEmpty()) {
                const bool onlyOurs = std::all_of(
                    changes->resources.cbegin(), changes->resources.cend(), [&](const DavXml::Resource &item) {
                        // The calendar's own entry in the change list is not an item and always
                        // passes.
                        if (item.path == calendarPath)
                            return true;
                        // A removal counts as ours only if this run removed that href. A change
                        // counts only if its etag is exactly the one our write got back, and an
                        // empty one never counts. Example: our PUT got "e5" and the report lists
                        // "e5" at that href, so it is ours.
                        if (item.status == 404)
                            return runner->removed().contains(item.path);
                        const QString written = runner->written().value(item.path);
                        return !written.isEmpty() && written == item.etag;
                    });
                if (onlyOurs)
                    tokenAfterWrites = changes->syncToken;
            }
            afterNotes();
        });
}

bool SyncEngine::Private::succeeded(const DavAnswer &answer)
{
    // After the run ended, an answer reports false without calling fail.
    if (!running)
        return false;
    if (!answer.succeeded()) {
        fail(SyncErrors::forAnswer(answer));
        return false;
    }
    return true;
}

void SyncEngine::Private::stopRequests()
{
    leaseRetry.stop();
    silence.stop();
    // Aborts every request of the client, lessons ones included, before the runner and lessons
    // drop their own pending work.
    client->abortAll();
    if (runner)
        runner->cancel();
    lessons->cancel();
}

void SyncEngine::Private::releaseLease()
{
    leaseRenewal.stop();
    // Released only while held and with a cursor to write through; a diary failure here only sets
    // failure.
    if (lease.held() && cursor)
        guarded([&] {
            SyncState sync = state();
            lease.release(sync);
        });
}

void SyncEngine::Private::fail(const QString &sentence)
{
    // The first sentence wins; later ones only stop requests.
    if (failure.isEmpty())
        failure = sentence;
    stopRequests();
    finish();
}

void SyncEngine::Private::finish()
{
    // Runs once per run: fail and lessonsEnded can both arrive here.
    if (!running)
        return;
    running = false;
    silence.stop();
    SyncRunner::Counts counts;
    if (runner) {
        counts = runner->counts();
        // Items the runner refused to send are reported as skipped, next to the plan's own.
        report.skipped += runner->refused();
        runner->deleteLater();
        runner = nullptr;
    }
    report.sent = counts.sent;
    report.received = counts.received;
    report.bothChanged = counts.bothChanged;
    report.time = QDateTime::currentDateTime();
    report.success = failure.isEmpty();
    report.failure = failure;
    // A password changed on the server: asked for like a missing one.
    report.passwordRefused = failure == SyncErrors::wrongPassword();
    if (report.passwordRefused)
        Q_EMIT q->passwordNeeded();
    if (report.success) {
        // The tag stands for the server as this run found it; after changes
        // of its own or a conflict, the next run lists the items again.
        const bool changed = counts.sent || counts.conflicted || counts.received || counts.bothChanged;
        const QString keptCtag = changed ? QString() : ctag;
        // The token stands for the calendar as listed; after this run's own
        // writes, for the calendar with them where the server said so.
        // A write that met a change made there shows the state was not in
        // step at the run's token: the next run lists the calendar.
        const QString keptToken = counts.conflicted ? QString()
            : tokenAfterWrites.isEmpty()            ? runToken
                                                    : tokenAfterWrites;
        // The login's copy changes only once the diary holds the same tags.
        if (guarded([&] { state().setTags(keptCtag, keptToken); }))
            login->setTags(keptCtag, keptToken);
        // A write that met a change made there is settled by another pass.
        if (counts.conflicted)
            queued = true;
    }
    releaseLease();
    // The same item can be named by the plan, the runner and the lessons step; each is reported
    // once.
    report.skipped.removeDuplicates();
    lastReport = report;
    Q_EMIT q->finished(report);
    // finished is emitted before the queued run starts, and that run starts only while sync is
    // still on.
    if (queued && account()) {
        queued = false;
        q->syncNow();
    }
}

SyncEngine::SyncEngine(const QString &diaryPath, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this))
{
    qRegisterMetaType<SyncReport>();
    qRegisterMetaType<SyncCalendar>();
    qRegisterMetaType<QVector<SyncCalendar>>();
    d->diaryPath = diaryPath;
    // The connection name holds the engine's address, so each engine's connection has a name of
    // its own.
    d->connectionName = QStringLiteral("plonavir-sync-%1").arg(quintptr(this), 0, 16);
    d->loadAccount();
    // Any byte from the server shows it is still there.
    connect(d->client, &DavClient::progressed, this, [this] {
        if (d->running)
            d->silence.start();
    });
    connect(d->login, &SyncLogin::keptForSessionOnlyChanged, this, &SyncEngine::passwordKeptForSessionOnlyChanged);
    connect(d->login, &SyncLogin::passwordStored, this, &SyncEngine::passwordStored);
    connect(d->login, &SyncLogin::passwordForgotten, this, &SyncEngine::passwordForgotten);
    // A renewal that fails or finds the lease lost ends the run, with alreadySyncing unless a
    // diary failure gave a sentence.
    connect(&d->leaseRenewal, &QTimer::timeout, this, [this] {
        if (!d->guarded([&] {
                SyncState sync = d->state();
                d->lease.renew(sync);
            })
            || !d->lease.held())
            d->fail(d->failure.isEmpty() ? SyncErrors::alreadySyncing() : d->failure);
    });
    connect(&d->leaseRetry, &QTimer::timeout, this, [this] { d->takeLease(); });
    // The lessons step's diary work goes through lessonsDiaryWork, so its failures stay out of the
    // run's sentence.
    d->lessons = new LessonsSync([this](const auto &work) { return d->lessonsDiaryWork(work); }, d->client, this);
    connect(d->lessons, &LessonsSync::answered, &d->silence, QOverload<>::of(&QTimer::start));
    connect(d->lessons, &LessonsSync::ended, this,
        [this](const LessonsSync::Outcome &outcome) { d->lessonsEnded(outcome); });
    connect(&d->silence, &QTimer::timeout, this, [this] {
        if (!d->running)
            return;
        // While lessons run, the notes are settled. Only that step restarts on the first silence,
        // and the second ends it with a lessons failure; the run itself still succeeds.
        if (d->lessons->isRunning()) {
            // The notes are settled: only the lessons' part starts over, once.
            d->lessons->cancel();
            if (std::exchange(d->lessonsSilentOnce, true)) {
                d->lessonsEnded({ 0, SyncErrors::serverSilent(serverUrl().host()), {} });
                return;
            }
            d->runLessons();
            return;
        }
        // silentOnce is reset only in begin, so a run restarts once at most.
        if (std::exchange(d->silentOnce, true)) {
            d->fail(SyncErrors::serverSilent(serverUrl().host()));
            return;
        }
        // What was sent is on record; the run starts over from the calendar's tag.
        d->stopRequests();
        d->input.listed = false;
        d->input.listing.clear();
        d->input.fetched.clear();
        d->toFetch.clear();
        d->fetchCtag();
    });
}

SyncEngine::~SyncEngine()
{
    // Jobs are children of the engine; none may report into a dead run.
    d->running = false;
    d->stopRequests();
    d->releaseLease();
}

bool SyncEngine::isOn() const
{
    return d->account().has_value();
}

QUrl SyncEngine::serverUrl() const
{
    return d->account() ? QUrl(d->account()->server) : QUrl();
}

QString SyncEngine::userName() const
{
    return d->account() ? d->account()->user : QString();
}

QString SyncEngine::calendarName() const
{
    return d->account() ? d->account()->calendarName : QString();
}

QUrl SyncEngine::calendarUrl() const
{
    return d->account() ? QUrl(d->account()->calendarUrl) : QUrl();
}

QString SyncEngine::lessonsCalendarName() const
{
    return d->lessonsChoice ? d->lessonsChoice->name : QString();
}

QUrl SyncEngine::lessonsCalendarUrl() const
{
    return d->lessonsChoice ? QUrl(d->lessonsChoice->url) : QUrl();
}

bool SyncEngine::isRunning() const
{
    return d->running;
}

std::optional<SyncReport> SyncEngine::lastReport() const
{
    return d->lastReport;
}

bool SyncEngine::passwordKeptForSessionOnly() const
{
    return d->login->keptForSessionOnly();
}

void SyncEngine::findCalendars(const QUrl &server, const QString &user, const QString &password)
{
    // A URL without scheme or host fails at once, with no request.
    if (!server.isValid() || server.scheme().isEmpty() || server.host().isEmpty()) {
        Q_EMIT calendarSearchFailed(SyncErrors::serverNotFound());
        return;
    }
    // One search at a time: the previous one is stopped and its signals cut off first.
    cancelSearch();
    d->search = new CalendarSearch(server, user, password, this);
    connect(d->search, &CalendarSearch::found, this, [this](const QVector<SyncCalendar> &calendars) {
        cancelSearch();
        Q_EMIT calendarsFound(calendars);
    });
    connect(d->search, &CalendarSearch::failed, this, [this](const QString &reason) {
        cancelSearch();
        Q_EMIT calendarSearchFailed(reason);
    });
    d->search->start();
}

void SyncEngine::cancelSearch()
{
    if (!d->search)
        return;
    CalendarSearch *search = std::exchange(d->search, nullptr);
    search->disconnect(this);
    search->deleteLater();
}

void SyncEngine::switchOn(const QUrl &server, const QString &user, const QString &password,
    const SyncCalendar &calendar, const SyncCalendar &lessons)
{
    // The account cannot change while a run uses it.
    if (d->running) {
        Q_EMIT accountChangeFailed(QStringLiteral("Дождитесь конца синхронизации."));
        return;
    }
    if (d->refusesAsLessons(calendar.url, lessons))
        return;
    QUrl serverWithoutLogin = server;
    serverWithoutLogin.setUserInfo(QString());
    QUrl calendarWithoutLogin = calendar.url;
    calendarWithoutLogin.setUserInfo(QString());
    // A new account starts with empty ctag and token, so its first run lists the calendar in full.
    SyncAccount account { serverWithoutLogin.toString(), user, calendarWithoutLogin.toString(), calendar.name, {}, {} };
    std::optional<SyncAccount> kept;
    const bool ok = d->guarded([&] {
        if (!d->openDiary())
            throw StorageError(d->connection ? d->connection->lastError().text().toStdString() : "no diary file");
        d->state().switchOn(account);
        LessonSyncState(*d->cursor, *d->connection)
            .choose({ lessons.url.isEmpty() ? QString() : withoutLogin(lessons.url), lessons.name });
        kept = d->state().account();
    });
    // A switch-on that left no account in the diary also fails, with whatever sentence failure
    // holds.
    if (!ok || !kept) {
        Q_EMIT accountChangeFailed(d->failure);
        d->failure.clear();
        return;
    }
    // The account is reloaded before the password is stored and the first sync starts.
    d->loadAccount();
    d->login->storePassword(password);
    Q_EMIT switchedOn();
    syncNow();
}

void SyncEngine::chooseLessonsCalendar(const SyncCalendar &lessons)
{
    if (!d->account()) {
        Q_EMIT accountChangeFailed(QStringLiteral("Сначала подключите календарь."));
        return;
    }
    if (d->refusesAsLessons(calendarUrl(), lessons))
        return;
    const bool ok = d->guarded([&] {
        if (!d->openDiary())
            throw StorageError(d->connection ? d->connection->lastError().text().toStdString() : "no diary file");
        LessonSyncState(*d->cursor, *d->connection)
            .choose({ lessons.url.isEmpty() ? QString() : withoutLogin(lessons.url), lessons.name });
    });
    if (!ok) {
        Q_EMIT accountChangeFailed(d->failure);
        d->failure.clear();
        return;
    }
    d->loadAccount();
    // A lessons step under way writes for the calendar it began with: it
    // stops, and the sync that follows writes into the new one.
    if (d->lessons->isRunning()) {
        d->lessons->cancel();
        d->queued = !lessons.url.isEmpty();
        d->lessonsEnded({});
    } else if (!lessons.url.isEmpty()) {
        syncNow();
    }
}

void SyncEngine::setPassword(const QString &password)
{
    d->login->setPassword(password);
}

void SyncEngine::storePassword(const QString &password)
{
    d->login->storePassword(password);
}

void SyncEngine::syncNow()
{
    if (!d->account())
        return;
    // A request during a run is remembered and honoured by finish.
    if (d->running) {
        d->queued = true;
        return;
    }
    d->begin();
}

void SyncEngine::syncAllowingDeletes()
{
    d->allowDeletesNext = true;
    syncNow();
}

void SyncEngine::setWaitForOtherSync(int milliseconds)
{
    // A negative value waits for another sync without limit.
    d->leaseWaitMs = milliseconds;
}

void SyncEngine::switchOff()
{
    // running is cleared before stopping, so aborted answers reach no run and finished is not
    // emitted.
    d->queued = false;
    d->running = false;
    d->stopRequests();
    d->releaseLease();
    const bool ok = d->guarded([&] {
        if (!d->openDiary())
            throw StorageError(d->connection ? d->connection->lastError().text().toStdString() : "no diary file");
        // Clearing the lessons choice with the account leaves no lessons calendar behind.
        d->state().switchOff();
        LessonSyncState(*d->cursor, *d->connection).choose({});
    });
    if (!ok) {
        Q_EMIT accountChangeFailed(d->failure);
        d->failure.clear();
        return;
    }
    // The password is forgotten only once the diary has switched off; on failure everything stays
    // as it was.
    d->login->forgetPassword();
    d->loadAccount();
    d->lastReport.reset();
    Q_EMIT switchedOff();
}
