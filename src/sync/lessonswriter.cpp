/*
 * Sends the lessons calendar's WebDAV requests through DavClient and turns each DavAnswer into the
 * form its callback takes. list sends a Depth 1 PROPFIND and builds an href→etag map. put and
 * remove address an item by swapping the calendar URL's path for the href. track keeps each reply
 * in inFlight until its finished signal arrives. That lets cancel abort all of them and makes
 * their late answers go nowhere.
 */
#include "sync/lessonswriter.h"

#include "dav/davclient.h"
#include "dav/davxml.h"
#include "sync/syncerrors.h"

namespace {

const QByteArray CalendarContentType = QByteArrayLiteral("text/calendar; charset=utf-8");

// Scheme, host and login come from the calendar URL; only the path changes.
QUrl itemUrl(const QUrl &calendar, const QString &href)
{
    QUrl url = calendar;
    url.setPath(href, QUrl::StrictMode);
    return url;
}

LessonsWriter::Answer answerOf(const DavAnswer &dav)
{
    LessonsWriter::Answer answer;
    answer.ok = dav.succeeded();
    // A 412 or 404 answer without a transport failure becomes conflict or gone and carries no
    // failure sentence. Example: a PUT answered 412 gives ok false, conflict true and an empty
    // failure.
    answer.conflict = !answer.ok && dav.failure == DavAnswer::None && dav.status == 412;
    answer.gone = !answer.ok && dav.failure == DavAnswer::None && dav.status == 404;
    if (!answer.ok && !answer.conflict && !answer.gone)
        answer.failure = SyncErrors::forAnswer(dav);
    if (answer.ok)
        answer.etag = dav.etag;
    return answer;
}

} // namespace

LessonsWriter::LessonsWriter(DavClient *client, QObject *parent)
    : QObject(parent)
    , client(client)
{
}

LessonsWriter::~LessonsWriter()
{
    cancel();
}

void LessonsWriter::list(const QUrl &calendar, Listed done)
{
    DavReply *reply = client->propfind(calendar, "1", DavXml::listingQuery());
    track(reply, [calendar, done](const DavAnswer &answer) {
        QHash<QString, QString> listing;
        if (!answer.succeeded()) {
            done(listing, SyncErrors::forAnswer(answer));
            return;
        }
        const std::optional<DavXml::Multistatus> items = DavXml::read(answer.body, calendar);
        if (!items) {
            done(listing, SyncErrors::nonsense());
            return;
        }
        const QString calendarPath = calendar.path(QUrl::FullyEncoded);
        for (const DavXml::Resource &item : items->resources) {
            // The calendar's own entry, sub-collections and items not found are left out. An item
            // without an etag is still listed, with an empty one, which the planner answers with a
            // Replace.
            if (item.path != calendarPath && !item.isCollection && item.found)
                listing.insert(item.path, item.etag);
        }
        done(listing, QString());
    });
}

void LessonsWriter::put(
    const QUrl &calendar, const QString &href, const QByteArray &data, const QString &etag, Answered done)
{
    // An empty etag turns the request into a create-only write.
    DavReply *reply = client->put(itemUrl(calendar, href), data, CalendarContentType, etag, etag.isEmpty());
    track(reply, [done](const DavAnswer &answer) { done(answerOf(answer)); });
}

void LessonsWriter::remove(const QUrl &calendar, const QString &href, const QString &etag, Answered done)
{
    DavReply *reply = client->remove(itemUrl(calendar, href), etag);
    track(reply, [done](const DavAnswer &answer) { done(answerOf(answer)); });
}

void LessonsWriter::track(DavReply *reply, const std::function<void(const DavAnswer &)> &done)
{
    inFlight.append(reply);
    connect(reply, &DavReply::finished, this, [this, reply, done] {
        // A cancelled request's answer goes nowhere.
        if (!inFlight.removeAll(reply))
            return;
        // Emitted before the callback, so a listener's silence timer restarts before the callback
        // can start the next request or end the step.
        Q_EMIT answered();
        done(reply->answer());
        reply->deleteLater();
    });
}

void LessonsWriter::cancel()
{
    // inFlight is emptied before the aborts, so any finished signal they cause finds nothing to
    // answer.
    const QVector<QPointer<DavReply>> replies = std::exchange(inFlight, {});
    for (const QPointer<DavReply> &reply : replies) {
        if (reply) {
            reply->abort();
            reply->deleteLater();
        }
    }
}
