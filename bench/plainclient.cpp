/*
 * Sends a batch of HTTP requests through one QNetworkAccessManager, keeping at most inFlight
 * outstanding, and writes each reply into the answer slot with the same index as its request. A
 * local event loop runs until the last reply has finished or the single-shot limit timer fires.
 */
#include "plainclient.h"

#include <QBuffer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <functional>

std::vector<PlainClient::Answer> PlainClient::sendAll(
    const std::vector<Request> &requests, const QString &user, const QString &password, int inFlight, int waitMs)
{
    // The Basic credentials are encoded once here and set on every request before that request's
    // own headers.
    const QByteArray login = "Basic " + (user.toUtf8() + ':' + password.toUtf8()).toBase64();
    std::vector<Answer> answers(requests.size());
    QNetworkAccessManager network;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    size_t next = 0;
    int running = 0;
    std::function<void()> send = [&] {
        while (running < inFlight && next < requests.size()) {
            const Request &wanted = requests[next];
            QNetworkRequest request(wanted.url);
            request.setRawHeader("Authorization", login);
            for (const auto &[name, value] : wanted.headers)
                request.setRawHeader(name, value);
            auto *body = new QBuffer;
            body->setData(wanted.body);
            QNetworkReply *reply = network.sendCustomRequest(request, wanted.verb, body);
            // The body buffer is parented to the reply, so it is freed when the reply is deleted.
            body->setParent(reply);
            const size_t index = next++;
            ++running;
            // Each finished reply frees a slot and records its status and ETag by index. It then
            // calls send to start the next waiting requests, and ends the loop once nothing is
            // running.
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, index] {
                --running;
                answers[index].status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                answers[index].etag = reply->rawHeader("ETag");
                reply->deleteLater();
                send();
                if (running == 0)
                    loop.quit();
            });
        }
    };
    limit.start(waitMs);
    send();
    // With no requests, or an inFlight of zero or less, nothing starts, the loop is skipped and
    // every answer keeps status 0.
    if (running > 0)
        loop.exec();
    return answers;
}
