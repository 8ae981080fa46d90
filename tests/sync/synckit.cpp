/*
 * Drives a SyncEngine through its signals with bounded waits, and gives small readers for reports,
 * server events, files and the desktop secret store. Each waiting helper makes its QSignalSpy
 * before calling the engine, so a signal emitted inside the call itself is already recorded. The
 * result is always the first argument of the first recorded signal.
 */
#include "synckit.h"

#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>

namespace SyncKit {

std::optional<SyncReport> syncOnce(SyncEngine &engine, int waitMs)
{
    QSignalSpy finished(&engine, &SyncEngine::finished);
    engine.syncNow();
    // The spy exists before syncNow, so a finished emitted during the call is already held and no
    // wait is needed for it.
    if (finished.isEmpty() && !finished.wait(waitMs))
        return std::nullopt;
    // Only the first report is taken; any later one is dropped with the spy.
    return finished.takeFirst().at(0).value<SyncReport>();
}

std::optional<SyncReport> switchOn(
    SyncEngine &engine, RadicaleServer &server, const QString &calendarId, const QString &name)
{
    QSignalSpy finished(&engine, &SyncEngine::finished);
    // An empty name gives the calendar id as the calendar's display name.
    engine.switchOn(server.rootUrl(), QLatin1String(RadicaleServer::User), QString::fromUtf8(RadicaleServer::Password),
        { server.calendarUrl(calendarId), name.isEmpty() ? calendarId : name });
    if (finished.isEmpty() && !finished.wait(SyncWaitMs))
        return std::nullopt;
    return finished.takeFirst().at(0).value<SyncReport>();
}

Search findCalendars(SyncEngine &engine, const QUrl &url, const QString &user, const QString &password)
{
    QSignalSpy found(&engine, &SyncEngine::calendarsFound);
    QSignalSpy failed(&engine, &SyncEngine::calendarSearchFailed);
    engine.findCalendars(url, user, password);
    // Polls in 100 ms slices, waiting on found only, so a failure is seen at most about 100 ms
    // after it comes; gives up after SyncWaitMs.
    for (int waited = 0; found.isEmpty() && failed.isEmpty() && waited < SyncWaitMs; waited += 100)
        found.wait(100);
    Search search;
    // When both signals came, the calendars found take precedence over the failure.
    if (!found.isEmpty())
        search.calendars = found.takeFirst().at(0).value<QVector<SyncCalendar>>();
    else if (!failed.isEmpty())
        search.failure = failed.takeFirst().at(0).toString();
    else
        search.failure = QStringLiteral("(no answer in time)");
    return search;
}

QJsonObject eventBySummary(const QJsonArray &events, const QString &summary)
{
    for (const QJsonValue &event : events) {
        // The first match is returned; an empty object means no event had that summary.
        if (event.toObject().value(QStringLiteral("summary")).toString() == summary)
            return event.toObject();
    }
    return {};
}

QString describe(const SyncReport &report)
{
    return QStringLiteral("success %1 «%2» sent %3 received %4 both %5 skipped [%6]")
        .arg(report.success)
        .arg(report.failure)
        .arg(report.sent)
        .arg(report.received)
        .arg(report.bothChanged)
        .arg(report.skipped.join(QStringLiteral("; ")));
}

QStringList filesHolding(const QString &folder, const QByteArray &secret)
{
    QStringList found;
    // Hidden and system files are searched too, so a secret written to a dotfile is still
    // reported.
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // Reads each file whole into memory; a file that cannot be opened is skipped.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
            found.append(file.fileName());
    }
    return found;
}

bool storeExpected()
{
    // Only the exact value "1" counts; unset or any other value means no secret store.
    return qEnvironmentVariable("PLONAVIR_SECRET_STORE") == QLatin1String("1");
}

QString storedPassword(const QString &server, const QString &user)
{
    QProcess lookup;
    // Looks up by two attributes, server with a fixed label and user as user@server; secret-tool
    // prints the secret on standard output.
    lookup.start(QStringLiteral("secret-tool"),
        { QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Плонавир: синхронизация"),
            QStringLiteral("user"), user + QLatin1Char('@') + server });
    if (!lookup.waitForFinished(30000)) {
        lookup.kill();
        lookup.waitForFinished(5000);
        // A marker text instead of a password, so a comparison with the expected one fails and
        // shows why.
        return QStringLiteral("(secret-tool did not finish)");
    }
    return QString::fromUtf8(lookup.readAllStandardOutput());
}

} // namespace SyncKit
