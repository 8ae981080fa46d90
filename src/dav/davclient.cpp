/*
 * Sends WebDAV requests through one QNetworkAccessManager and gathers each answer into a DavReply.
 * send() starts the network request, readyRead feeds read(), which holds the size limit, and
 * finished feeds finish(). finish() follows same-origin redirects and retries on a Digest
 * challenge by calling start() again for the same reply, and end() emits the reply's finished()
 * and deletes it later. The Digest challenge and its nonce count belong to the client, so every
 * request after a challenge answers it.
 */
#include "dav/davclient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

namespace {

// Qt buffers at most 1 MiB unread per reply; read() takes the bytes out and checks the running
// total against MaxAnswerBytes.
constexpr qint64 ReadBufferBytes = 1024 * 1024;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

DavAnswer::Failure failureOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        return DavAnswer::HostNotFound;
    case QNetworkReply::SslHandshakeFailedError:
        return DavAnswer::Tls;
    case QNetworkReply::OperationCanceledError:
        return DavAnswer::Cancelled;
    default:
        return DavAnswer::Network;
    }
}

} // namespace

DavReply::DavReply(const DavRequest &request, QObject *parent)
    : QObject(parent)
    , sent(request)
{
}

// The network reply is disconnected first, so it can no longer reach read() or finish(), and
// abort() alone emits no finished(). The QPointer is null once that network reply is gone.
void DavReply::abort()
{
    done = true;
    if (current) {
        current->disconnect(this);
        current->abort();
        current->deleteLater();
    }
}

DavClient::DavClient(QObject *parent)
    : QObject(parent)
    , network(new QNetworkAccessManager(this))
{
    // Cached or redirected by Qt, an answer could be an old one or come
    // from elsewhere; a sync needs fresh answers from its own server.
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

DavClient::~DavClient()
{
    abortAll();
}

void DavClient::setLogin(const QString &newUser, const QString &newPassword)
{
    // A changed login clears Qt's cached connections and credentials, so nothing held for the old
    // login is used again.
    if (newUser != user || newPassword != password)
        network->clearAccessCache();
    user = newUser;
    password = newPassword;
}

bool DavClient::sameOrigin(const QUrl &origin, const QUrl &target)
{
    // The default port follows the origin's scheme. An https origin with no port matches an https
    // target naming 443; an http target differs by scheme.
    const int defaultPort = origin.scheme() == QLatin1String("https") ? 443 : 80;
    return origin.scheme() == target.scheme() && origin.host().compare(target.host(), Qt::CaseInsensitive) == 0
        && origin.port(defaultPort) == target.port(defaultPort);
}

DavReply *DavClient::send(const DavRequest &request)
{
    auto *reply = new DavReply(request, this);
    start(reply, request.url);
    return reply;
}

DavReply *DavClient::propfind(const QUrl &url, const QByteArray &depth, const QByteArray &body)
{
    return send({ "PROPFIND", url, body, "application/xml; charset=utf-8", depth, {}, false });
}

DavReply *DavClient::report(const QUrl &url, const QByteArray &depth, const QByteArray &body)
{
    return send({ "REPORT", url, body, "application/xml; charset=utf-8", depth, {}, false });
}

DavReply *DavClient::get(const QUrl &url)
{
    return send({ "GET", url, {}, {}, {}, {}, false });
}

DavReply *DavClient::put(
    const QUrl &url, const QByteArray &data, const QByteArray &contentType, const QString &ifMatch, bool onlyIfNew)
{
    return send({ "PUT", url, data, contentType, {}, ifMatch, onlyIfNew });
}

DavReply *DavClient::remove(const QUrl &url, const QString &ifMatch)
{
    return send({ "DELETE", url, {}, {}, {}, ifMatch, false });
}

void DavClient::abortAll()
{
    for (DavReply *reply : findChildren<DavReply *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (reply->done)
            continue;
        reply->abort();
        reply->deleteLater();
    }
}

void DavClient::start(DavReply *reply, const QUrl &url)
{
    const DavRequest &request = reply->sent;
    QNetworkRequest out(url);
    // Redirects are turned off on each request too, not only on the manager, and the cache is
    // neither read nor written.
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    out.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    out.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Compressed, an answer's size would say nothing of what it takes here.
    out.setRawHeader("Accept-Encoding", "identity");
    if (!request.depth.isEmpty())
        out.setRawHeader("Depth", request.depth);
    if (!request.contentType.isEmpty())
        out.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    if (!request.ifMatch.isEmpty())
        out.setRawHeader("If-Match", request.ifMatch.toUtf8());
    if (request.ifNoneMatchAny)
        out.setRawHeader("If-None-Match", "*");
    // Sent before any challenge: a server may answer anonymously and never
    // ask.
    if (!user.isEmpty())
        out.setRawHeader("Authorization", authorization(request.method, url));

    // Redirects and Digest retries call start() again with the same DavReply, and current then
    // points at the newest network reply.
    QNetworkReply *sent = network->sendCustomRequest(out, request.method, request.body);
    sent->setReadBufferSize(ReadBufferBytes);
    reply->current = sent;
    // These connections use the reply as context, so they end when the reply is deleted. Upload
    // progress goes to the client itself.
    connect(sent, &QNetworkReply::metaDataChanged, reply, [this, reply, sent] {
        Q_EMIT progressed();
        const int status = sent->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant length = sent->header(QNetworkRequest::ContentLengthHeader);
        // A declared Content-Length over the limit ends the request before the body comes. A
        // redirect's length is not judged here, but its body still passes read()'s check.
        if (!isRedirect(status) && length.isValid() && length.toLongLong() > MaxAnswerBytes) {
            reply->result.failure = DavAnswer::TooLarge;
            reply->abort();
            end(reply);
        }
    });
    connect(sent, &QNetworkReply::readyRead, reply, [this, reply, sent] { read(reply, sent); });
    connect(sent, &QNetworkReply::uploadProgress, this, &DavClient::progressed);
    connect(sent, &QNetworkReply::finished, reply, [this, reply, sent] { finish(reply, sent); });
}

void DavClient::read(DavReply *reply, QNetworkReply *sent)
{
    Q_EMIT progressed();
    if (reply->done)
        return;
    // Checked before reading: with 63 MiB held and 2 MiB waiting, 65 MiB exceeds the 64 MiB limit
    // and the request ends as TooLarge.
    if (reply->result.body.size() + sent->bytesAvailable() > MaxAnswerBytes) {
        reply->result.failure = DavAnswer::TooLarge;
        reply->abort();
        end(reply);
        return;
    }
    reply->result.body += sent->readAll();
}

void DavClient::finish(DavReply *reply, QNetworkReply *sent)
{
    // The network reply is finished whatever the outcome, so it is always deleted later.
    sent->deleteLater();
    if (reply->done)
        return;
    // Takes the last unread bytes; this may itself end the request as TooLarge.
    read(reply, sent);
    if (reply->done)
        return;
    DavAnswer &answer = reply->result;
    answer.status = sent->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.finalUrl = sent->url();
    // Status 0 means no HTTP answer came, so the network error decides the failure.
    if (answer.status == 0) {
        answer.failure = failureOf(sent->error());
        answer.errorText = sent->errorString();
        end(reply);
        return;
    }
    const QByteArray location = sent->rawHeader("Location");
    if (!location.isEmpty())
        answer.location = sent->url().resolved(QUrl::fromEncoded(location));
    if (isRedirect(answer.status) && answer.location.isValid()) {
        // Compared with the request's first URL, not with the previous hop, so a chain of
        // redirects never leaves the origin it started in.
        if (!sameOrigin(reply->sent.url, answer.location)) {
            answer.failure = DavAnswer::RedirectElsewhere;
            answer.redirectTarget = answer.location;
        } else if (++reply->redirects > MaxRedirects) {
            answer.failure = DavAnswer::TooManyRedirects;
        } else {
            const QUrl target = answer.location;
            // Cleared so that nothing of the redirect's body or headers is left in the final
            // answer.
            answer = DavAnswer();
            start(reply, target);
            return;
        }
        end(reply);
        return;
    }
    // Asked for Digest: the request goes once more with its answer, and
    // every request after answers it too. A second refusal of the same
    // request is the password's, unless only the nonce ran out.
    if (answer.status == 401 && !user.isEmpty() && reply->challenges < 2) {
        const std::optional<DavDigest::Challenge> challenge = DavDigest::parse(sent->rawHeader("WWW-Authenticate"));
        if (challenge && (reply->challenges == 0 || challenge->stale)) {
            ++reply->challenges;
            // The new challenge replaces any earlier one for the whole client. The count restarts,
            // so the retry sends nc 1.
            digest = challenge;
            digestCount = 0;
            answer = DavAnswer();
            start(reply, sent->url());
            return;
        }
    }
    answer.etag = QString::fromUtf8(sent->rawHeader("ETag"));
    end(reply);
}

// Basic in UTF-8, as RFC 7617 has it (Qt's own would write Latin-1), or
// the answer to the server's Digest challenge.
QByteArray DavClient::authorization(const QByteArray &method, const QUrl &url)
{
    if (!digest)
        return "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
    // The Digest uri is the path and query as sent, with "/" for an empty path.
    QByteArray uri = url.path(QUrl::FullyEncoded).toUtf8();
    if (uri.isEmpty())
        uri = "/";
    if (url.hasQuery())
        uri += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    const QByteArray cnonce = QUuid::createUuid().toRfc4122().toHex();
    return DavDigest::authorization(*digest, user, password, method, uri, ++digestCount, cnonce);
}

void DavClient::end(DavReply *reply)
{
    // done is set before finished() is emitted, so a later readyRead, finish or abort does
    // nothing. The reply is deleted once control returns to the event loop, so answer() must be
    // read in a handler of finished().
    reply->done = true;
    reply->current = nullptr;
    Q_EMIT progressed();
    Q_EMIT reply->finished();
    reply->deleteLater();
}
