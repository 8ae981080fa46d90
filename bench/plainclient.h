#ifndef PLONAVIR_BENCH_PLAINCLIENT_H
#define PLONAVIR_BENCH_PLAINCLIENT_H

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <vector>

// The least a CalDAV client must send: bare requests from one
// QNetworkAccessManager, the login in every request from the first, a fixed
// number in flight. The floor the sync is set against.
namespace PlainClient {

struct Request {
    QByteArray verb; // PUT, PROPFIND
    QUrl url;
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
};

struct Answer {
    int status = 0;
    QByteArray etag;
};

// Sends every request, at most inFlight at a time, and waits (bounded by
// waitMs) for all answers; an answer not received has status 0.
std::vector<Answer> sendAll(
    const std::vector<Request> &requests, const QString &user, const QString &password, int inFlight, int waitMs);

} // namespace PlainClient

#endif
