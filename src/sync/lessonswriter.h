#ifndef PLONAVIR_LESSONSWRITER_H
#define PLONAVIR_LESSONSWRITER_H

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVector>

#include <functional>

class DavClient;
class DavReply;
struct DavAnswer;

// Every request the lessons calendar sees, and nothing else: the listing of
// its items, a lesson written and a lesson removed. Each answer comes back
// through its callback; cancel() ends them all without one.
class LessonsWriter : public QObject {
    Q_OBJECT

public:
    struct Answer {
        bool ok = false;
        bool conflict = false; // the item changed there since it was listed
        bool gone = false; // a removal found nothing to remove
        QString etag; // a write's, empty when the server gave none
        QString failure; // one sentence when it failed otherwise
    };
    using Listed = std::function<void(const QHash<QString, QString> &listing, const QString &failure)>;
    using Answered = std::function<void(const Answer &answer)>;

    // The requests go through client, which carries the login.
    explicit LessonsWriter(DavClient *client, QObject *parent = nullptr);
    ~LessonsWriter() override;

    // An href is an item's path on the calendar's server.
    void list(const QUrl &calendar, Listed done);
    // An empty etag creates (If-None-Match: *); another replaces (If-Match).
    void put(const QUrl &calendar, const QString &href, const QByteArray &data, const QString &etag, Answered done);
    void remove(const QUrl &calendar, const QString &href, const QString &etag, Answered done);
    void cancel();

Q_SIGNALS:
    // Some answer came: the server is still there.
    void answered();

private:
    Q_DISABLE_COPY(LessonsWriter)
    void track(DavReply *reply, const std::function<void(const DavAnswer &)> &done);

    DavClient *client;
    QVector<QPointer<DavReply>> inFlight;
};

#endif
