#include "sync/syncrunner.h"

#include "dav/davclient.h"
#include "export/notetoevent.h"
#include "storage/notetimestamp.h"
#include "storage/syncstate.h"
#include "sync/eventedit.h"
#include "sync/syncerrors.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>

#include <QDateTime>
#include <QUuid>

namespace {

// Requests in flight at once: enough to hide the round trips, few enough
// for a small server.
constexpr int ParallelRequests = 6;
// Sent items whose state is written in one transaction: a commit (and its
// syncs to disk) for every note held the window's presses up behind the
// disk. What was being sent is on record before each request, so a cut-off
// run leaves nothing the next one cannot tell.
constexpr int StateBatch = 50;
const QByteArray CalendarContentType = "text/calendar; charset=utf-8";

SyncItem sentAs(const SyncItem &item, const Note &note, const QString &etag, const QByteArray &foreignCopy)
{
    SyncItem sent = item.inStepAt(etag, note.date, note.text);
    sent.noteId = note.id;
    sent.serverCopy = foreignCopy;
    return sent;
}

SyncItem beingSent(SyncItem item, const Note &note)
{
    item.noteId = note.id;
    item.deletedNoteId.reset();
    item.sending = true;
    item.sentDate = note.date;
    item.sentText = note.text;
    return item;
}

} // namespace

SyncRunner::SyncRunner(DavClient *client, std::function<SyncState()> state,
    std::function<bool(const std::function<void()> &)> guarded, std::function<QUrl(const QString &)> itemUrl,
    const QTimeZone &zone, QObject *parent)
    : QObject(parent)
    , client(client)
    , state(std::move(state))
    , guarded(std::move(guarded))
    , itemUrl(std::move(itemUrl))
    , zone(zone)
{
}

SyncRunner::~SyncRunner()
{
    cancel();
}

void SyncRunner::applyOne(SyncState &sync, const SyncPlan::Action &action)
{
    using Action = SyncPlan::Action;
    switch (action.kind) {
    case Action::InsertNote:
        if (sync.insertNoteWithItem(action.date, action.day, action.text, action.item))
            ++done_.received;
        break;
    case Action::UpdateNote:
        if (sync.updateNoteWithItem(
                action.note.id, action.note.date, action.note.text, action.date, action.day, action.text, action.item))
            ++done_.received;
        break;
    case Action::DeleteNote:
        if (sync.deleteNoteWithItem(action.note.id, action.note.date, action.note.text, action.item.href))
            ++done_.received;
        break;
    case Action::KeepBoth:
        if (sync.splitBothChanged(
                action.note.id, action.note.date, action.note.text, action.date, action.day, action.text, action.item))
            ++done_.bothChanged;
        break;
    default:
        break;
    }
}

bool SyncRunner::applyToDiary(const SyncPlan::Plan &plan)
{
    using Action = SyncPlan::Action;
    return guarded([&] {
        SyncState sync = state();
        QVector<SyncItem> records;
        QStringList forgets;
        for (const Action &action : plan.actions) {
            if (action.kind == Action::Record)
                records.append(action.item);
            else if (action.kind == Action::Forget)
                forgets.append(action.item.href);
        }
        sync.record(records, forgets);
        for (const Action &action : plan.actions)
            applyOne(sync, action);
    });
}

std::optional<QByteArray> SyncRunner::eventData(const SyncPlan::Action &action) const
{
    if (action.kind == SyncPlan::Action::UpdateEvent && !action.base.isEmpty()) {
        const QByteArray edited = EventEdit::apply(action.base, action.note.date, action.note.text, zone);
        if (!edited.isEmpty())
            return edited;
    }
    const auto when = NoteTimestamp::parse(action.note.date);
    if (!when)
        return std::nullopt;
    Note note = action.note;
    note.when = QDateTime(when->date(), when->time(), Qt::UTC);
    KCalendarCore::CalFormat::setApplication(QStringLiteral("Плонавир"), QStringLiteral("-//Plonavir//Diary//RU"));
    KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(zone));
    calendar->addEvent(NoteToEvent::build(
        note, action.item.uid, zone, QDateTime::currentDateTime(), action.item.reminder.value_or(DefaultReminder)));
    KCalendarCore::ICalFormat format;
    return format.toString(calendar).toUtf8();
}

void SyncRunner::send(const SyncPlan::Plan &plan)
{
    using Action = SyncPlan::Action;
    sending = true;
    failure.clear();
    QVector<SyncItem> intents;
    for (const Action &action : plan.actions) {
        if (action.kind != Action::CreateEvent && action.kind != Action::UpdateEvent
            && action.kind != Action::DeleteEvent)
            continue;
        if (action.kind == Action::DeleteEvent) {
            const QString href = action.item.href;
            const QString etag = action.item.etag;
            enqueue([this, href, etag]() -> DavReply * {
                DavReply *reply = client->remove(itemUrl(href), etag);
                connect(reply, &DavReply::finished, this, [this, reply, href] {
                    const DavAnswer &answer = reply->answer();
                    // Already gone there is as good as removed.
                    const bool gone = answer.succeeded() || (answer.failure == DavAnswer::None && answer.status == 404);
                    if (!gone) {
                        writeFailed(answer);
                        return;
                    }
                    forget(href);
                    removedItems.append(href);
                    ++done_.sent;
                });
                return reply;
            });
            continue;
        }
        if (const std::optional<SyncItem> intent = enqueueWrite(action, false))
            intents.append(*intent);
    }
    if (!guarded([&] { state().record(intents); })) {
        waiting.clear();
        sending = false;
        Q_EMIT sendingEnded(QStringLiteral("diary"));
        return;
    }
    pump();
}

std::optional<SyncItem> SyncRunner::enqueueWrite(const SyncPlan::Action &action, bool retried)
{
    const std::optional<QByteArray> data = eventData(action);
    if (!data)
        return std::nullopt;
    const bool create = action.kind == SyncPlan::Action::CreateEvent;
    const QByteArray body = *data;
    const QByteArray copy = action.base.isEmpty() ? QByteArray() : *data;
    enqueue([=]() -> DavReply * {
        // A new event only where nothing is yet; a changed one only over
        // the version last seen, so a change made there meanwhile is kept.
        DavReply *reply = client->put(
            itemUrl(action.item.href), body, CalendarContentType, create ? QString() : action.item.etag, create);
        connect(reply, &DavReply::finished, this, [=] {
            const DavAnswer &answer = reply->answer();
            if (answer.succeeded()) {
                // No ETag in the answer: the next listing or change report
                // tells it, with no request of its own now.
                keep(sentAs(action.item, action.note, answer.etag, copy));
                writtenItems.insert(action.item.href, answer.etag);
                ++done_.sent;
                return;
            }
            const int response = answer.failure == DavAnswer::None ? answer.status : 0;
            if (create && !retried && (response == 403 || response == 409)) {
                sendWithFreshUid(action);
                return;
            }
            // The server answered, so nothing was written there: the row
            // goes back to what it was, and the next pass compares the
            // server's event with what was last in step.
            if (response >= 400)
                takeBackIntent(action);
            if (response == 403 || response == 409) {
                refuse(action, response);
                return;
            }
            writeFailed(answer);
        });
        return reply;
    });
    return beingSent(action.item, action.note);
}

// The server refused the UID: another calendar of the account holds it, or
// it deleted it a moment ago (a note brought back by undo). The event goes
// again under a UID of its own for this calendar, kept in the state.
void SyncRunner::sendWithFreshUid(SyncPlan::Action action)
{
    const QString old = action.item.href;
    const QString suffix = QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12);
    action.item.uid += suffix;
    QString href = old;
    if (href.endsWith(QLatin1String(".ics")))
        href.chop(4);
    action.item.href = href + suffix + QStringLiteral(".ics");
    const std::optional<SyncItem> intent = enqueueWrite(action, true);
    if (!intent || !guarded([&] { state().record({ *intent }, { old }); }))
        fail(QStringLiteral("diary"));
}

void SyncRunner::takeBackIntent(const SyncPlan::Action &action)
{
    if (action.kind == SyncPlan::Action::CreateEvent && action.item.etag.isEmpty()) {
        forget(action.item.href);
        return;
    }
    SyncItem before = action.item;
    before.reminder.reset(); // as unknown as before the request
    before.sending = false;
    before.sentDate.clear();
    before.sentText.clear();
    keep(before);
}

void SyncRunner::refuse(const SyncPlan::Action &action, int response)
{
    refusedItems.append(QStringLiteral("«%1»: сервер не принял событие (ошибка %2)")
                            .arg(NoteToEvent::firstLine(action.note.text).simplified().left(60))
                            .arg(response));
}

// True when the run must end: a conflict only asks for another pass.
bool SyncRunner::writeFailed(const DavAnswer &answer)
{
    if (answer.failure == DavAnswer::None && answer.status == 412) {
        done_.conflicted = true;
        return false;
    }
    fail(SyncErrors::forAnswer(answer));
    return true;
}

void SyncRunner::enqueue(std::function<DavReply *()> start)
{
    waiting.push_back(std::move(start));
}

void SyncRunner::pump()
{
    while (failure.isEmpty() && !waiting.empty() && inFlight.size() < ParallelRequests) {
        DavReply *reply = waiting.front()();
        waiting.pop_front();
        inFlight.append(reply);
        connect(reply, &DavReply::finished, this, [this, reply] {
            inFlight.removeAll(reply);
            Q_EMIT answered();
            pump();
        });
    }
    if (sending && inFlight.isEmpty() && (waiting.empty() || !failure.isEmpty())) {
        waiting.clear();
        sending = false;
        // What was sent is kept even when the run failed later.
        flush();
        Q_EMIT sendingEnded(failure);
    }
}

void SyncRunner::keep(const SyncItem &item)
{
    kept.append(item);
    if (kept.size() + forgotten.size() >= StateBatch && !flush())
        fail(QStringLiteral("diary"));
}

void SyncRunner::forget(const QString &href)
{
    forgotten.append(href);
    if (kept.size() + forgotten.size() >= StateBatch && !flush())
        fail(QStringLiteral("diary"));
}

bool SyncRunner::flush()
{
    if (kept.isEmpty() && forgotten.isEmpty())
        return true;
    const QVector<SyncItem> items = std::exchange(kept, {});
    const QStringList hrefs = std::exchange(forgotten, {});
    return guarded([&] { state().record(items, hrefs); });
}

void SyncRunner::fail(const QString &sentence)
{
    if (failure.isEmpty())
        failure = sentence;
    waiting.clear();
}

void SyncRunner::cancel()
{
    flush();
    waiting.clear();
    sending = false;
    for (const QPointer<DavReply> &reply : qAsConst(inFlight)) {
        if (reply) {
            reply->abort();
            reply->deleteLater();
        }
    }
    inFlight.clear();
}
