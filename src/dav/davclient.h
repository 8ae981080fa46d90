#ifndef PLONAVIR_DAVCLIENT_H
#define PLONAVIR_DAVCLIENT_H

#include "dav/davdigest.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// One WebDAV request as it goes out.
struct DavRequest {
    QByteArray method; // PROPFIND, REPORT, GET, PUT, DELETE
    QUrl url;
    QByteArray body;
    QByteArray contentType;
    QByteArray depth; // "0", "1" or none
    QString ifMatch; // an ETag the item must still have, or none
    bool ifNoneMatchAny = false; // only where nothing is yet
};

// What the server answered, or why there is no answer.
struct DavAnswer {
    enum Failure {
        None, // an HTTP answer came: see status
        Network, // no connection, or it broke
        HostNotFound,
        Tls, // the certificate is not trusted, or the handshake failed
        RedirectElsewhere, // to another origin, or from https to http
        TooManyRedirects,
        TooLarge,
        Cancelled,
    };
    Failure failure = None;
    int status = 0;
    QByteArray body;
    QString etag;
    QUrl location;
    QUrl finalUrl; // after the redirects followed
    QUrl redirectTarget; // with RedirectElsewhere: where the server pointed
    QString errorText; // Qt's own words on a failure, never shown as they are

    bool succeeded() const { return failure == None && status >= 200 && status < 300; }
};

// A request in progress: finished() once, then answer() holds what came.
class DavReply : public QObject {
    Q_OBJECT

public:
    const DavAnswer &answer() const { return result; }
    const DavRequest &request() const { return sent; }
    void abort();

Q_SIGNALS:
    void finished();

private:
    friend class DavClient;
    DavReply(const DavRequest &request, QObject *parent);
    Q_DISABLE_COPY(DavReply)

    DavRequest sent;
    DavAnswer result;
    QPointer<QNetworkReply> current;
    int redirects = 0;
    int challenges = 0; // Digest challenges this request met
    bool done = false;
};

// A small CalDAV client on Qt's own network stack. The login goes with
// every request from the first (Basic, in UTF-8), so a server answering
// anonymously until asked still gets it and nothing is sent twice; a
// server that asks for Digest gets it from Qt instead. Redirects are
// followed by hand within the first origin; nothing is cached; answers
// past a size are refused while they arrive.
class DavClient : public QObject {
    Q_OBJECT

public:
    static constexpr int MaxRedirects = 5;
    static constexpr qint64 MaxAnswerBytes = 64 * 1024 * 1024;

    explicit DavClient(QObject *parent = nullptr);
    ~DavClient() override;

    // Kept in memory only, for every request after.
    void setLogin(const QString &user, const QString &password);

    // Each reply is a child of the client, gone with it or with abortAll().
    DavReply *send(const DavRequest &request);
    DavReply *propfind(const QUrl &url, const QByteArray &depth, const QByteArray &body);
    DavReply *report(const QUrl &url, const QByteArray &depth, const QByteArray &body);
    DavReply *get(const QUrl &url);
    DavReply *put(
        const QUrl &url, const QByteArray &data, const QByteArray &contentType, const QString &ifMatch, bool onlyIfNew);
    DavReply *remove(const QUrl &url, const QString &ifMatch);
    // Ends every request at once; their finished() is not emitted.
    void abortAll();

    // True where origin and target are one scheme, host and port.
    static bool sameOrigin(const QUrl &origin, const QUrl &target);

Q_SIGNALS:
    // A byte, a header or an answer came from a server: it is still there.
    void progressed();

private:
    Q_DISABLE_COPY(DavClient)
    void start(DavReply *reply, const QUrl &url);
    void finish(DavReply *reply, QNetworkReply *network);
    void read(DavReply *reply, QNetworkReply *network);
    QByteArray authorization(const QByteArray &method, const QUrl &url);
    void end(DavReply *reply);

    QNetworkAccessManager *network;
    QString user;
    QString password;
    // The server asked for Digest: every request after answers its
    // challenge, counted, and no Basic goes.
    std::optional<DavDigest::Challenge> digest;
    int digestCount = 0;
};

#endif
