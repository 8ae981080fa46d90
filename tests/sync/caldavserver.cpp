/*
 * Implements the part of the CalDAV test harness that is the same for every server. Each phone
 * verb is one run of phone.py, with the login, the calendar home and any subclass variables passed
 * in its environment. itemCount instead talks to the server directly with a PROPFIND. Subclasses
 * supply rootUrl, calendarHome and addPhoneEnvironment, and makeTestServer picks one of them from
 * an environment variable. Failures leave their reason in error; each verb reduces the script's
 * result to success or failure, or parses its JSON output.
 */
#include "caldavserver.h"

#include "radicaleserver.h"
#include "xandikosserver.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QXmlStreamReader>

namespace {

constexpr int PhoneWaitMs = 60000;
const char Python[] = "/usr/bin/python3";

} // namespace

QUrl CalDavServer::calendarUrl(const QString &id) const
{
    // Resolved against the root, so the URL keeps the server's scheme and port: with a home of
    // "/pupil/" and id "lessons", the path becomes /pupil/lessons/.
    return rootUrl().resolved(QUrl(calendarHome() + id + QLatin1Char('/')));
}

std::optional<QByteArray> CalDavServer::phone(const QStringList &arguments, const QByteArray &input)
{
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PHONE_USER"), QLatin1String(User));
    environment.insert(QStringLiteral("PHONE_PASSWORD"), QString::fromUtf8(Password));
    environment.insert(QStringLiteral("PHONE_CALENDAR_HOME"), calendarHome());
    addPhoneEnvironment(environment);
    script.setProcessEnvironment(environment);
    // The script receives the server root before the verb's own arguments.
    script.start(QString::fromLatin1(Python),
        QStringList { QStringLiteral(PLONAVIR_PHONE_SCRIPT), rootUrl().toString() } + arguments);
    if (!script.waitForStarted(5000)) {
        error = QStringLiteral("phone.py did not start");
        return std::nullopt;
    }
    // The input is written and the channel closed at once, so a verb that reads standard input,
    // such as put, sees its end instead of waiting.
    script.write(input);
    script.closeWriteChannel();
    if (!script.waitForFinished(PhoneWaitMs)) {
        script.kill();
        script.waitForFinished(5000);
        error = QStringLiteral("phone.py did not finish: ") + arguments.join(QLatin1Char(' '));
        return std::nullopt;
    }
    // A crash or a nonzero exit fails the verb with the script's standard error in the text;
    // standard output is used only on success.
    if (script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
        error = QStringLiteral("phone.py %1 failed: %2")
                    .arg(arguments.join(QLatin1Char(' ')), QString::fromUtf8(script.readAllStandardError()));
        return std::nullopt;
    }
    return script.readAllStandardOutput();
}

bool CalDavServer::makeCalendar(const QString &id, const QString &name, const QString &components)
{
    return phone({ QStringLiteral("make-calendar"), id, name, components }).has_value();
}

bool CalDavServer::addEvent(const QString &calendarId, const QString &uid, const QString &summary,
    const QString &description, const QString &startIso, const QStringList &extra)
{
    return phone(QStringList { QStringLiteral("add"), calendarId, uid, summary, description, startIso } + extra)
        .has_value();
}

bool CalDavServer::editEvent(const QString &calendarId, const QString &uid, const QStringList &fieldsAndValues)
{
    return phone(QStringList { QStringLiteral("edit"), calendarId, uid } + fieldsAndValues).has_value();
}

bool CalDavServer::deleteEvent(const QString &calendarId, const QString &uid)
{
    return phone({ QStringLiteral("delete"), calendarId, uid }).has_value();
}

bool CalDavServer::putRaw(const QString &calendarId, const QString &name, const QByteArray &data)
{
    return phone({ QStringLiteral("put"), calendarId, name }, data).has_value();
}

QJsonArray CalDavServer::listEvents(const QString &calendarId)
{
    const auto out = phone({ QStringLiteral("list"), calendarId });
    // Output that is not a JSON array gives an empty array, the same as a failed run.
    return out ? QJsonDocument::fromJson(*out).array() : QJsonArray();
}

int CalDavServer::itemCount(const QString &calendarId)
{
    // Asked straight, not through phone.py: quick enough to watch a sync.
    QNetworkAccessManager network;
    QNetworkRequest request(calendarUrl(calendarId));
    // Depth 1 asks for the calendar and its direct members, one response each.
    request.setRawHeader("Depth", "1");
    request.setRawHeader("Content-Type", "application/xml; charset=utf-8");
    // The credentials go with the first request instead of after a challenge.
    request.setRawHeader("Authorization", "Basic " + (QByteArray(User) + ':' + QByteArray(Password)).toBase64());
    QNetworkReply *reply = network.sendCustomRequest(
        request, "PROPFIND", "<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"><prop><getetag/></prop></propfind>");
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Bounded by the same 60 s as the phone; when the timer ends the loop, the reply is still
    // unfinished and the next check treats it as a failure.
    QTimer::singleShot(PhoneWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    if (!reply->isFinished() || reply->error() != QNetworkReply::NoError) {
        error = QStringLiteral("PROPFIND failed: ") + reply->errorString();
        reply->abort();
        reply->deleteLater();
        return -1;
    }
    // Every response but the calendar's own.
    QXmlStreamReader xml(reply->readAll());
    reply->deleteLater();
    // The calendar's own href is compared by path, so it matches even when given as a full URL:
    // two events give three hrefs and a count of 2.
    const QString own = calendarUrl(calendarId).path();
    int count = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("href") && QUrl(xml.readElementText()).path() != own)
            ++count;
    }
    if (xml.hasError()) {
        error = QStringLiteral("PROPFIND answer unreadable: ") + xml.errorString();
        return -1;
    }
    return count;
}

QJsonObject CalDavServer::eventProperties(const QString &calendarId, const QString &uid)
{
    const auto out = phone({ QStringLiteral("properties"), calendarId, uid });
    return out ? QJsonDocument::fromJson(*out).object() : QJsonObject();
}

std::unique_ptr<CalDavServer> makeTestServer()
{
    if (qEnvironmentVariable("PLONAVIR_TEST_SERVER") == QLatin1String("xandikos"))
        return std::make_unique<XandikosServer>();
    return std::make_unique<RadicaleServer>();
}
