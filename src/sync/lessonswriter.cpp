#include "sync/lessonswriter.h"

#include "sync/syncerrors.h"

#include <KDAV/DavItemCreateJob>
#include <KDAV/DavItemDeleteJob>
#include <KDAV/DavItemModifyJob>
#include <KDAV/DavItemsListJob>
#include <KDAV/EtagCache>

#include <memory>

namespace {

const QString CalendarContentType = QStringLiteral("text/calendar");

QUrl itemUrl(const QUrl &calendar, const QString &href)
{
    QUrl url = calendar;
    url.setPath(href, QUrl::StrictMode);
    return url;
}

LessonsWriter::Answer answerOf(const KDAV::DavJobBase *job)
{
    LessonsWriter::Answer answer;
    answer.ok = !job->error();
    answer.conflict = !answer.ok && (job->hasConflict() || job->latestResponseCode() == 412);
    answer.gone = !answer.ok && job->latestResponseCode() == 404;
    if (!answer.ok && !answer.conflict && !answer.gone)
        answer.failure = SyncErrors::forJob(job);
    return answer;
}

} // namespace

LessonsWriter::LessonsWriter(QObject *parent)
    : QObject(parent)
{
}

LessonsWriter::~LessonsWriter()
{
    cancel();
}

void LessonsWriter::list(const QUrl &calendar, Listed done)
{
    auto *job
        = new KDAV::DavItemsListJob(KDAV::DavUrl(calendar, KDAV::CalDav), std::make_shared<KDAV::EtagCache>(), this);
    connect(job, &KJob::result, this, [this, job, done] {
        if (!forget(job))
            return;
        QHash<QString, QString> listing;
        if (job->error()) {
            done(listing, SyncErrors::forJob(job));
            return;
        }
        for (const KDAV::DavItem &item : job->items())
            listing.insert(item.url().url().path(QUrl::FullyEncoded), item.etag());
        done(listing, QString());
    });
    track(job);
}

void LessonsWriter::put(
    const QUrl &calendar, const QString &href, const QByteArray &data, const QString &etag, Answered done)
{
    const KDAV::DavItem item(KDAV::DavUrl(itemUrl(calendar, href), KDAV::CalDav), CalendarContentType, data, etag);
    const bool create = etag.isEmpty();
    KDAV::DavJobBase *job = create ? static_cast<KDAV::DavJobBase *>(new KDAV::DavItemCreateJob(item, this))
                                   : static_cast<KDAV::DavJobBase *>(new KDAV::DavItemModifyJob(item, this));
    connect(job, &KJob::result, this, [this, job, create, done] {
        if (!forget(job))
            return;
        Answer answer = answerOf(job);
        if (answer.ok)
            answer.etag = create ? static_cast<KDAV::DavItemCreateJob *>(job)->item().etag()
                                 : static_cast<KDAV::DavItemModifyJob *>(job)->item().etag();
        done(answer);
    });
    track(job);
}

void LessonsWriter::remove(const QUrl &calendar, const QString &href, const QString &etag, Answered done)
{
    const KDAV::DavItem item(KDAV::DavUrl(itemUrl(calendar, href), KDAV::CalDav), CalendarContentType, {}, etag);
    auto *job = new KDAV::DavItemDeleteJob(item, this);
    connect(job, &KJob::result, this, [this, job, done] {
        if (forget(job))
            done(answerOf(job));
    });
    track(job);
}

void LessonsWriter::track(KJob *job)
{
    inFlight.append(job);
    job->start();
}

// False when the job was cancelled: its answer goes nowhere.
bool LessonsWriter::forget(KJob *job)
{
    if (!inFlight.contains(job))
        return false;
    inFlight.removeAll(job);
    Q_EMIT answered();
    return true;
}

void LessonsWriter::cancel()
{
    const QVector<QPointer<KJob>> jobs = std::exchange(inFlight, {});
    for (const QPointer<KJob> &job : jobs) {
        if (job)
            job->kill(KJob::Quietly);
    }
}
