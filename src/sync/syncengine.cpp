#include "sync/syncengine.h"

#include "export/exporttext.h"
#include "export/noteevent.h"
#include "storage/diaryconnection.h"
#include "storage/noteorder.h"
#include "storage/notetimestamp.h"
#include "storage/storageerror.h"
#include "storage/syncstate.h"
#include "sync/calendartag.h"
#include "sync/eventnote.h"
#include "sync/syncerrors.h"
#include "sync/syncsecrets.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>
#include <KDAV/DavCollectionsFetchJob>
#include <KDAV/DavItemCreateJob>
#include <KDAV/DavItemDeleteJob>
#include <KDAV/DavItemModifyJob>
#include <KDAV/DavItemsFetchJob>
#include <KDAV/DavItemsListJob>
#include <KDAV/EtagCache>
#include <KIO/DavJob>
#include <KIO/SlaveConfig>

#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSqlQuery>
#include <QUuid>

#include <deque>
#include <functional>
#include <utility>

namespace {

// Requests in flight at once: enough to hide the round trips, few enough
// for a small server.
constexpr int ParallelRequests = 6;
// Items asked for in one multiget report.
constexpr int FetchBatch = 200;
// Sent items whose state is written in one transaction: a commit (and its
// syncs to disk) for every note held the window's presses up behind the
// disk. Rows not yet written when a sync is cut off are found again by the
// next one (an event with this diary's UID is adopted), so none is doubled.
constexpr int StateBatch = 50;
const QString EventMimeType = QStringLiteral("application/x-vnd.akonadi.calendar.event");
const QString CalendarContentType = QStringLiteral("text/calendar");

QUrl withLogin(QUrl url, const QString &user, const QString &password)
{
    url.setUserName(user);
    url.setPassword(password);
    return url;
}

// Items are kept by path: the server's host part may be written differently
// from one answer to the next.
QString itemPath(const QUrl &url)
{
    return url.path(QUrl::FullyEncoded);
}

// KIO asks about a certificate the system does not trust through whatever
// dialogs the desktop brings into the process (a KDE session's do) and waits
// for a click that may accept it. A sync asks nobody: such a server is
// refused at once, in one sentence.
void refuseUntrustedCertificatesWithoutAsking()
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    for (const QString &protocol : { QStringLiteral("https"), QStringLiteral("webdavs") })
        KIO::SlaveConfig::self()->setConfigData(
            protocol, QString(), QStringLiteral("ssl_no_ui"), QStringLiteral("true"));
    QT_WARNING_POP
}

bool noteDiffers(const Note &note, const SyncItem &item)
{
    return note.date != item.noteDate || note.text != item.noteText;
}

// The note and a server's version of it make the same event.
bool sameEvent(const Note &note, const EventNote::Reading &reading, const QString &serverText)
{
    return NoteTimestamp::parse(note.date) == NoteTimestamp::parse(reading.date)
        && ExportText::withPlainLineBreaks(note.text) == serverText;
}

} // namespace

class SyncEngine::Private {
public:
    explicit Private(SyncEngine *q)
        : q(q)
        , secrets(new SyncSecrets(q))
    {
    }

    SyncEngine *q;
    QString diaryPath;
    QString connectionName;
    std::unique_ptr<DiaryConnection> connection;
    std::unique_ptr<QSqlQuery> cursor;
    std::optional<SyncAccount> account;
    SyncSecrets *secrets;
    QString password;

    bool running = false;
    bool queued = false;
    std::optional<SyncReport> lastReport;

    // The run in progress.
    SyncReport report;
    QString ctag;
    QHash<QString, QString> listing; // path -> etag, all VEVENT items on the server
    QHash<QString, QByteArray> fetched; // path -> data
    QString uidPrefix;
    QTimeZone zone;
    bool serverChanged = false;
    bool conflicted = false;
    std::deque<std::function<KJob *()>> waiting;
    QVector<QPointer<KJob>> inFlight;
    QString failure;

    SyncState state();
    bool openDiary();
    void loadAccount();
    QUrl calendarUrl() const;
    QUrl itemUrl(const QString &path) const;

    void begin();
    void withPassword();
    void fetchCtag();
    void afterCtag(const CalendarTag::Answer &answer);
    void listItems();
    void fetchChanged(const QStringList &paths);
    void applyServerChanges();
    void sendLocalChanges();
    void finish();
    void fail(const QString &sentence);

    // A bounded number of requests at a time; then is called when all ended.
    void enqueue(std::function<KJob *()> start);
    void pump();
    std::function<void()> whenIdle;

    QVector<SyncItem> sentItems;
    QStringList removedItems;
    void keepSent(const SyncItem &item);
    void keepRemoved(const QString &href);
    void writeSentOnBatch();
    bool writeSent();

    template <typename Work>
    bool guarded(Work work);
};

SyncState SyncEngine::Private::state()
{
    return SyncState(*cursor, *connection);
}

bool SyncEngine::Private::openDiary()
{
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
    account.reset();
    guarded([&] {
        if (openDiary())
            account = state().account();
    });
}

QUrl SyncEngine::Private::calendarUrl() const
{
    return withLogin(QUrl(account->calendarUrl), account->user, password);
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
    listing.clear();
    fetched.clear();
    serverChanged = false;
    conflicted = false;
    Q_EMIT q->started();
    if (!openDiary()) {
        fail(SyncErrors::diaryFailed(
            connection ? connection->lastError().text() : QStringLiteral("файла дневника нет на месте")));
        return;
    }
    zone = NoteEvent::computerZone();
    uidPrefix = NoteEvent::uidPrefix(diaryPath);
    withPassword();
}

void SyncEngine::Private::withPassword()
{
    if (!password.isEmpty()) {
        fetchCtag();
        return;
    }
    const QString key = SyncSecrets::accountKey(account->server, account->user);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        secrets, &SyncSecrets::passwordRead, q, [this, key, connection](const QString &account, const QString &found) {
            if (account != key)
                return;
            QObject::disconnect(*connection);
            if (found.isEmpty()) {
                Q_EMIT q->passwordNeeded();
                fail(SyncErrors::passwordNeeded());
                return;
            }
            password = found;
            fetchCtag();
        });
    secrets->read(key);
}

void SyncEngine::Private::fetchCtag()
{
    KIO::DavJob *job = CalendarTag::fetch(calendarUrl());
    QObject::connect(job, &KJob::result, q, [this, job] {
        inFlight.removeAll(job);
        const int response = job->queryMetaData(QStringLiteral("responsecode")).toInt();
        if (job->error() || response >= 400) {
            fail(SyncErrors::forFailure(response, job->error(), job->errorString()));
            return;
        }
        const std::optional<CalendarTag::Answer> answer = CalendarTag::read(job->responseData());
        if (!answer) {
            fail(SyncErrors::nonsense());
            return;
        }
        if (!answer->isCalendar) {
            fail(SyncErrors::noCalendar());
            return;
        }
        afterCtag(*answer);
    });
    inFlight.append(job);
    job->start();
}

void SyncEngine::Private::afterCtag(const CalendarTag::Answer &answer)
{
    if (!answer.takesEvents) {
        fail(SyncErrors::calendarTakesNoEvents());
        return;
    }
    ctag = answer.ctag;
    if (!ctag.isEmpty() && ctag == account->ctag) {
        // The server is as last seen: nothing to bring in, only what
        // changed here to send.
        sendLocalChanges();
        return;
    }
    listItems();
}

void SyncEngine::Private::listItems()
{
    auto cache = std::make_shared<KDAV::EtagCache>();
    auto *job = new KDAV::DavItemsListJob(KDAV::DavUrl(calendarUrl(), KDAV::CalDav), cache, q);
    job->setContentMimeTypes({ EventMimeType });
    QObject::connect(job, &KJob::result, q, [this, job] {
        inFlight.removeAll(job);
        if (job->error()) {
            fail(SyncErrors::forJob(job));
            return;
        }
        SyncState::Snapshot snapshot;
        if (!guarded([&] { snapshot = state().snapshot(); })) {
            fail(failure);
            return;
        }
        QHash<QString, QString> known;
        for (const SyncItem &item : qAsConst(snapshot.items))
            known.insert(item.href, item.etag);
        QStringList changed;
        for (const KDAV::DavItem &item : job->items()) {
            const QString path = itemPath(item.url().url());
            listing.insert(path, item.etag());
            if (known.value(path) != item.etag())
                changed.append(path);
        }
        fetchChanged(changed);
    });
    inFlight.append(job);
    job->start();
}

void SyncEngine::Private::fetchChanged(const QStringList &paths)
{
    for (int from = 0; from < paths.size(); from += FetchBatch) {
        const QStringList batch = paths.mid(from, FetchBatch);
        enqueue([this, batch]() -> KJob * {
            QStringList urls;
            for (const QString &path : batch)
                urls.append(itemUrl(path).toString());
            auto *job = new KDAV::DavItemsFetchJob(KDAV::DavUrl(calendarUrl(), KDAV::CalDav), urls, q);
            QObject::connect(job, &KJob::result, q, [this, job] {
                if (job->error()) {
                    fail(SyncErrors::forJob(job));
                    return;
                }
                for (const KDAV::DavItem &item : job->items())
                    fetched.insert(itemPath(item.url().url()), item.data());
            });
            return job;
        });
    }
    whenIdle = [this] { applyServerChanges(); };
    pump();
}

void SyncEngine::Private::applyServerChanges()
{
    if (!failure.isEmpty())
        return;
    const bool ok = guarded([&] {
        SyncState sync = state();
        const SyncState::Snapshot snapshot = sync.snapshot();
        QHash<qint64, Note> notes;
        for (const Note &note : snapshot.notes)
            notes.insert(note.id, note);
        QHash<QString, SyncItem> items;
        QHash<qint64, QString> boundNotes;
        for (const SyncItem &item : snapshot.items) {
            items.insert(item.href, item);
            if (item.noteId)
                boundNotes.insert(*item.noteId, item.href);
        }

        // Items this diary kept that the server no longer has.
        for (const SyncItem &item : snapshot.items) {
            if (listing.contains(item.href) || item.etag.isEmpty())
                continue;
            if (!item.noteId || !notes.contains(*item.noteId)) {
                sync.removeItem(item.href);
                continue;
            }
            const Note &note = notes.value(*item.noteId);
            if (!noteDiffers(note, item)) {
                if (sync.deleteNoteWithItem(note.id, note.date, note.text, item.href))
                    ++report.received;
            } else {
                // Deleted there, edited here: the edit goes back as the event.
                SyncItem again = item;
                again.etag.clear();
                sync.putItem(again);
            }
        }

        // Items new or changed on the server.
        for (auto it = fetched.cbegin(); it != fetched.cend(); ++it) {
            const QString &href = it.key();
            const EventNote::Reading reading = EventNote::read(it.value(), zone);
            SyncItem item = items.value(href);
            const bool known = items.contains(href);
            item.href = href;
            item.etag = listing.value(href);
            if (reading.kind != EventNote::Reading::Note) {
                if (known && item.noteId) {
                    // The event of a note became something the diary cannot
                    // hold: both stay as they are until it can again.
                    if (reading.kind == EventNote::Reading::Unholdable)
                        report.skipped.append(EventNote::itemName(reading, href));
                    continue;
                }
                item.uid = reading.uid.isEmpty() ? href : reading.uid;
                item.noteId.reset();
                item.noteDate.clear();
                item.noteText.clear();
                item.skipReason
                    = reading.kind == EventNote::Reading::Unholdable ? EventNote::itemName(reading, href) : QString();
                sync.putItem(item);
                continue;
            }
            item.uid = reading.uid;
            item.skipReason.clear();
            std::optional<qint64> noteId = item.noteId;
            if (!known && reading.uid.startsWith(uidPrefix)) {
                // An event this diary once exported: adopted, not doubled.
                bool isNumber = false;
                const qint64 id = reading.uid.mid(uidPrefix.size()).toLongLong(&isNumber);
                if (isNumber && notes.contains(id) && !boundNotes.contains(id)) {
                    noteId = id;
                    item.noteDate = notes.value(id).date;
                    item.noteText = notes.value(id).text;
                }
            }
            if (!noteId || !notes.contains(*noteId)) {
                // New there, or deleted here while edited there: a note again.
                item.noteId.reset();
                sync.insertNoteWithItem(reading.date, reading.day, reading.text, item);
                ++report.received;
                continue;
            }
            const Note &note = notes.value(*noteId);
            item.noteId = noteId;
            QString serverText = reading.text;
            if (known && reading.description == item.noteText && reading.summary != NoteEvent::firstLine(item.noteText))
                serverText = EventNote::withFirstLine(item.noteText, reading.summary);
            if (sameEvent(note, reading, serverText)) {
                item.noteDate = note.date;
                item.noteText = note.text;
                sync.putItem(item);
            } else if (known && !noteDiffers(note, item)) {
                const SyncItem expected = item;
                item.noteDate = reading.date;
                item.noteText = serverText;
                if (sync.updateNoteWithItem(
                        note.id, expected.noteDate, expected.noteText, reading.date, reading.day, serverText, item))
                    ++report.received;
            } else {
                // Both changed: the server's version is kept as a note of its
                // own, and this note goes to the event over it.
                item.noteDate = reading.date;
                item.noteText = serverText;
                if (sync.splitBothChanged(note.id, note.date, note.text, reading.date, reading.day, serverText, item))
                    ++report.bothChanged;
            }
        }
        if (report.received > 0 || report.bothChanged > 0)
            Q_EMIT q->notesChanged();
    });
    if (!ok) {
        fail(failure);
        return;
    }
    sendLocalChanges();
}

void SyncEngine::Private::sendLocalChanges()
{
    SyncState::Snapshot snapshot;
    if (!guarded([&] { snapshot = state().snapshot(); })) {
        fail(failure);
        return;
    }
    QHash<qint64, const SyncItem *> bound;
    QSet<QString> hrefs;
    for (const SyncItem &item : qAsConst(snapshot.items)) {
        hrefs.insert(item.href);
        if (item.noteId)
            bound.insert(*item.noteId, &item);
        if (!item.skipReason.isEmpty())
            report.skipped.append(item.skipReason);
    }
    QHash<qint64, const Note *> notes;
    for (const Note &note : qAsConst(snapshot.notes))
        notes.insert(note.id, &note);

    KCalendarCore::CalFormat::setApplication(QStringLiteral("Плонавир"), QStringLiteral("-//Plonavir//Diary//RU"));
    const QDateTime now = QDateTime::currentDateTime();
    auto eventData = [this, now](Note note, const QString &uid) -> std::optional<QByteArray> {
        const auto when = NoteTimestamp::parse(note.date);
        if (!when)
            return std::nullopt;
        note.when = QDateTime(when->date(), when->time(), Qt::UTC);
        KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(zone));
        calendar->addEvent(NoteEvent::build(note, uid, zone, now));
        KCalendarCore::ICalFormat format;
        return format.toString(calendar).toUtf8();
    };
    auto recordSent = [this](SyncItem item, const Note &note, const QString &etag) {
        item.etag = etag;
        item.noteId = note.id;
        item.noteDate = note.date;
        item.noteText = note.text;
        item.skipReason.clear();
        keepSent(item);
        ++report.sent;
        serverChanged = true;
    };
    auto onWriteResult = [this](KJob *job) {
        const auto *dav = static_cast<KDAV::DavJobBase *>(job);
        if (!job->error())
            return true;
        if (dav->hasConflict() || dav->latestResponseCode() == 412) {
            // Changed on the server meanwhile: the next sync sorts it out.
            conflicted = true;
            return false;
        }
        fail(SyncErrors::forJob(job));
        return false;
    };

    for (const Note &note : qAsConst(snapshot.notes)) {
        const SyncItem *item = bound.value(note.id);
        if (item && !noteDiffers(note, *item) && !item->etag.isEmpty())
            continue;
        SyncItem target = item ? *item : SyncItem();
        if (!item) {
            target.uid = NoteEvent::uid(uidPrefix, note.id);
            const QString base = QUrl(account->calendarUrl).path(QUrl::FullyEncoded);
            target.href = base + (base.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + target.uid
                + QStringLiteral(".ics");
            if (hrefs.contains(target.href))
                target.href.replace(QStringLiteral(".ics"),
                    QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".ics"));
            hrefs.insert(target.href);
        }
        const auto data = eventData(note, target.uid);
        if (!data) {
            continue; // a note whose date is no timestamp stays here
        }
        const KDAV::DavItem davItem(
            KDAV::DavUrl(itemUrl(target.href), KDAV::CalDav), CalendarContentType, *data, target.etag);
        const bool create = target.etag.isEmpty();
        enqueue([=]() -> KJob * {
            KDAV::DavJobBase *job = create ? static_cast<KDAV::DavJobBase *>(new KDAV::DavItemCreateJob(davItem, q))
                                           : static_cast<KDAV::DavJobBase *>(new KDAV::DavItemModifyJob(davItem, q));
            QObject::connect(job, &KJob::result, q, [=] {
                if (!onWriteResult(job))
                    return;
                const KDAV::DavItem stored = create ? static_cast<KDAV::DavItemCreateJob *>(job)->item()
                                                    : static_cast<KDAV::DavItemModifyJob *>(job)->item();
                recordSent(target, note, stored.etag());
            });
            return job;
        });
    }
    for (const SyncItem &item : qAsConst(snapshot.items)) {
        if (!item.noteId || notes.contains(*item.noteId))
            continue;
        if (item.etag.isEmpty()) {
            guarded([&] { state().removeItem(item.href); });
            continue;
        }
        const KDAV::DavItem davItem(KDAV::DavUrl(itemUrl(item.href), KDAV::CalDav), CalendarContentType, {}, item.etag);
        const QString href = item.href;
        enqueue([=]() -> KJob * {
            auto *job = new KDAV::DavItemDeleteJob(davItem, q);
            QObject::connect(job, &KJob::result, q, [=] {
                if (job->error() && job->latestResponseCode() != 404 && !onWriteResult(job))
                    return;
                keepRemoved(href);
                ++report.sent;
                serverChanged = true;
            });
            return job;
        });
    }
    whenIdle = [this] { finish(); };
    pump();
}

void SyncEngine::Private::enqueue(std::function<KJob *()> start)
{
    waiting.push_back(std::move(start));
}

void SyncEngine::Private::pump()
{
    if (!failure.isEmpty() && !running)
        return;
    while (failure.isEmpty() && !waiting.empty() && inFlight.size() < ParallelRequests) {
        KJob *job = waiting.front()();
        waiting.pop_front();
        inFlight.append(job);
        QObject::connect(job, &KJob::result, q, [this, job] {
            inFlight.removeAll(job);
            if (!failure.isEmpty()) {
                if (inFlight.isEmpty() && running)
                    finish();
                return;
            }
            pump();
        });
        job->start();
    }
    if (inFlight.isEmpty() && (waiting.empty() || !failure.isEmpty())) {
        waiting.clear();
        auto next = std::move(whenIdle);
        whenIdle = nullptr;
        if (!failure.isEmpty())
            finish();
        else if (next)
            next();
    }
}

void SyncEngine::Private::keepSent(const SyncItem &item)
{
    sentItems.append(item);
    writeSentOnBatch();
}

void SyncEngine::Private::keepRemoved(const QString &href)
{
    removedItems.append(href);
    writeSentOnBatch();
}

void SyncEngine::Private::writeSentOnBatch()
{
    if (sentItems.size() + removedItems.size() >= StateBatch && !writeSent())
        fail(failure);
}

bool SyncEngine::Private::writeSent()
{
    if (sentItems.isEmpty() && removedItems.isEmpty())
        return true;
    const QVector<SyncItem> sent = std::exchange(sentItems, {});
    const QStringList removed = std::exchange(removedItems, {});
    return guarded([&] { state().recordSent(sent, removed); });
}

void SyncEngine::Private::fail(const QString &sentence)
{
    if (failure.isEmpty() || failure != sentence)
        failure = sentence;
    waiting.clear();
    // Requests already sent end by themselves; the run ends with the last.
    bool pending = false;
    for (const QPointer<KJob> &job : qAsConst(inFlight))
        pending = pending || job;
    if (!pending)
        finish();
}

void SyncEngine::Private::finish()
{
    if (!running)
        return;
    // What was sent is kept even when the run failed later.
    writeSent();
    running = false;
    inFlight.clear();
    whenIdle = nullptr;
    report.time = QDateTime::currentDateTime();
    report.success = failure.isEmpty();
    report.failure = failure;
    if (report.success) {
        // The tag stands for the server as this run found it; after changes
        // of its own or a conflict, the next run lists the items again.
        const QString kept = serverChanged || conflicted || report.received || report.bothChanged ? QString() : ctag;
        if (guarded([&] { state().setCtag(kept); }))
            account->ctag = kept;
        if (conflicted)
            queued = true;
    }
    report.skipped.removeDuplicates();
    lastReport = report;
    Q_EMIT q->finished(report);
    if (queued && account) {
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
    d->connectionName = QStringLiteral("plonavir-sync-%1").arg(quintptr(this), 0, 16);
    d->loadAccount();
    refuseUntrustedCertificatesWithoutAsking();
    connect(
        d->secrets, &SyncSecrets::storeUnavailable, this, [this] { Q_EMIT passwordKeptForSessionOnlyChanged(true); });
}

SyncEngine::~SyncEngine()
{
    d->writeSent();
    // Jobs are children of the engine; none may report into a dead run.
    d->running = false;
    for (const QPointer<KJob> &job : qAsConst(d->inFlight)) {
        if (job)
            job->kill(KJob::Quietly);
    }
}

bool SyncEngine::isOn() const
{
    return d->account.has_value();
}

QUrl SyncEngine::serverUrl() const
{
    return d->account ? QUrl(d->account->server) : QUrl();
}

QString SyncEngine::userName() const
{
    return d->account ? d->account->user : QString();
}

QString SyncEngine::calendarName() const
{
    return d->account ? d->account->calendarName : QString();
}

QUrl SyncEngine::calendarUrl() const
{
    return d->account ? QUrl(d->account->calendarUrl) : QUrl();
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
    return d->secrets->storeMissing();
}

void SyncEngine::findCalendars(const QUrl &server, const QString &user, const QString &password)
{
    if (!server.isValid() || server.scheme().isEmpty() || server.host().isEmpty()) {
        Q_EMIT calendarSearchFailed(SyncErrors::serverNotFound());
        return;
    }
    auto *job = new KDAV::DavCollectionsFetchJob(KDAV::DavUrl(withLogin(server, user, password), KDAV::CalDav), this);
    connect(job, &KJob::result, this, [this, job] {
        if (job->error()) {
            Q_EMIT calendarSearchFailed(SyncErrors::forJob(job));
            return;
        }
        QVector<SyncCalendar> calendars;
        bool anyCollection = false;
        for (const KDAV::DavCollection &collection : job->collections()) {
            anyCollection = true;
            if (!(collection.contentTypes() & (KDAV::DavCollection::Events | KDAV::DavCollection::Calendar)))
                continue;
            QUrl url = collection.url().url();
            url.setUserInfo(QString());
            const QString name = collection.displayName().isEmpty() ? url.fileName() : collection.displayName();
            calendars.append({ url, name.isEmpty() ? url.path() : name });
        }
        if (calendars.isEmpty()) {
            Q_EMIT calendarSearchFailed(anyCollection ? SyncErrors::calendarTakesNoEvents() : SyncErrors::noCalendar());
            return;
        }
        Q_EMIT calendarsFound(calendars);
    });
    job->start();
}

void SyncEngine::switchOn(
    const QUrl &server, const QString &user, const QString &password, const SyncCalendar &calendar)
{
    if (d->running) {
        Q_EMIT accountChangeFailed(QStringLiteral("Дождитесь конца синхронизации."));
        return;
    }
    QUrl serverWithoutLogin = server;
    serverWithoutLogin.setUserInfo(QString());
    QUrl calendarWithoutLogin = calendar.url;
    calendarWithoutLogin.setUserInfo(QString());
    SyncAccount account { serverWithoutLogin.toString(), user, calendarWithoutLogin.toString(), calendar.name, {} };
    const bool ok = d->guarded([&] {
        if (!d->openDiary())
            throw StorageError(d->connection ? d->connection->lastError().text().toStdString() : "no diary file");
        d->state().switchOn(account);
    });
    if (!ok) {
        Q_EMIT accountChangeFailed(d->failure);
        d->failure.clear();
        return;
    }
    d->account = account;
    d->password = password;
    d->secrets->write(SyncSecrets::accountKey(account.server, account.user), password);
    Q_EMIT switchedOn();
    syncNow();
}

void SyncEngine::setPassword(const QString &password)
{
    d->password = password;
}

void SyncEngine::syncNow()
{
    if (!d->account)
        return;
    if (d->running) {
        d->queued = true;
        return;
    }
    d->begin();
}

void SyncEngine::switchOff()
{
    d->queued = false;
    for (const QPointer<KJob> &job : qAsConst(d->inFlight)) {
        if (job)
            job->kill(KJob::Quietly);
    }
    d->inFlight.clear();
    d->waiting.clear();
    d->sentItems.clear();
    d->removedItems.clear();
    d->running = false;
    const std::optional<SyncAccount> account = d->account;
    const bool ok = d->guarded([&] {
        if (!d->openDiary())
            throw StorageError(d->connection ? d->connection->lastError().text().toStdString() : "no diary file");
        d->state().switchOff();
    });
    if (!ok) {
        Q_EMIT accountChangeFailed(d->failure);
        d->failure.clear();
        return;
    }
    if (account)
        d->secrets->forget(SyncSecrets::accountKey(account->server, account->user));
    d->account.reset();
    d->password.clear();
    d->lastReport.reset();
    Q_EMIT switchedOff();
}
