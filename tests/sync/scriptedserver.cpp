/*
 * Runs the Python scenario server as a child process and reads back what it logged. start prepares
 * the temporary folder, plus a certificate for the https-to-http scenario. It then launches
 * python3 with the scenario, folder, log path and user, passes the password in the environment,
 * and reads the ports the script prints on standard output, one a line. The requests log, one JSON
 * object a line written by the script, is the state that requests, dripsBegun and describeRequests
 * all read back; entries with a "phase" key record drip progress rather than answered requests.
 * stop and the destructor end the process through ServerProcess::stop.
 */
#include "scriptedserver.h"

#include "serverprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>

namespace {

// Bound on waiting for the script to print its ports; past it, start fails with the end of
// server.err as the reason.
constexpr int StartWaitMs = 20000;
// The interpreter is run by absolute path, with the script path from the PLONAVIR_SCRIPTED_SERVER
// macro as its first argument.
const char Python[] = "/usr/bin/python3";

} // namespace

ScriptedServer::ScriptedServer(const QString &scenario, const QString &user, const QString &password)
    : name(scenario)
    , user(user)
    , password(password)
{
}

ScriptedServer::~ScriptedServer()
{
    // Ends the script while the temporary folder it writes into still exists; on a process already
    // stopped this returns at once.
    stop();
}

QString ScriptedServer::folder() const
{
    return dir.filePath(QStringLiteral("calendar"));
}

QString ScriptedServer::certificateFile() const
{
    return dir.filePath(QStringLiteral("certificate.pem"));
}

bool ScriptedServer::start()
{
    // mkpath also succeeds on an existing folder, so a second start on the same object reuses the
    // same calendar folder and log.
    if (!dir.isValid() || !QDir().mkpath(folder())) {
        error = QStringLiteral("no temporary folder for the server");
        return false;
    }
    // Only this scenario serves TLS; rootUrl chooses https by the same comparison, so the two must
    // stay in step.
    const bool tls = name == QLatin1String("https-to-http");
    // The certificate is made once per object: a restart finds the file and reuses it together
    // with key.pem.
    if (tls && !QFile::exists(certificateFile())
        && !ServerProcess::makeCertificate(certificateFile(), dir.filePath(QStringLiteral("key.pem")), &error))
        return false;
    // The fixed arguments come first and extra, from addArguments, is appended at process start
    // below; options added after start count only from the next start.
    QStringList arguments { QStringLiteral(PLONAVIR_SCRIPTED_SERVER), name, folder(),
        dir.filePath(QStringLiteral("requests.log")), QStringLiteral("--user"), user };
    // The password by the environment: a command line is readable by every
    // process here, and a test looks for passwords there.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PLONAVIR_SCRIPTED_PASSWORD"), password);
    process.setProcessEnvironment(environment);
    if (tls)
        arguments << QStringLiteral("--certificate") << certificateFile() << QStringLiteral("--key")
                  << dir.filePath(QStringLiteral("key.pem"));
    // Standard output is kept apart because it must carry only the port lines; standard error goes
    // to server.err so a failure message can quote it.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(dir.filePath(QStringLiteral("server.err")));
    process.start(QString::fromLatin1(Python), arguments + extra);
    // This only proves the interpreter launched; a script that fails before printing a port is
    // caught by the read loop below.
    if (!process.waitForStarted(5000)) {
        error = QStringLiteral("scriptedserver.py did not start: ") + process.errorString();
        return false;
    }
    // The other-origin scenario runs a second listener and prints its port on a second line.
    const int lines = name == QLatin1String("other-origin") ? 2 : 1;
    QByteArray out;
    const QDeadlineTimer deadline(StartWaitMs);
    // Reads in 100 ms slices until enough newlines have come, the deadline passes or the script
    // exits; for example "41234\n41235\n" satisfies two lines.
    while (out.count('\n') < lines && !deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    const QList<QByteArray> ports = out.split('\n');
    // A missing or non-numeric line becomes 0 through value() and toUInt(), which the check below
    // treats as no port.
    port = quint16(ports.value(0).toUInt());
    secondPort = quint16(ports.value(1).toUInt());
    if (port == 0 || (lines == 2 && secondPort == 0)) {
        QFile log(dir.filePath(QStringLiteral("server.err")));
        log.open(QIODevice::ReadOnly);
        // Only the last 2000 bytes of the error file go into the message, so a long output does
        // not swamp the test's failure text.
        error = QStringLiteral("scriptedserver.py gave no port: ") + QString::fromUtf8(log.readAll().right(2000));
        // Also ends a script that is still running but printed nothing before the deadline.
        stop();
        return false;
    }
    return true;
}

void ScriptedServer::stop()
{
    ServerProcess::stop(process);
}

QUrl ScriptedServer::rootUrl() const
{
    // Before a successful start the port is 0 and the URL carries port 0.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/")
                    .arg(QLatin1String(name == QLatin1String("https-to-http") ? "https" : "http"))
                    .arg(port));
}

QUrl ScriptedServer::calendarUrl() const
{
    return rootUrl().resolved(QUrl(QString::fromLatin1(CalendarPath)));
}

QVector<QJsonObject> ScriptedServer::requests() const
{
    QFile log(dir.filePath(QStringLiteral("requests.log")));
    // No log file yet, because the script never ran or wrote nothing, reads as no requests.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QVector<QJsonObject> entries;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        // A line that is not a JSON object, the empty line after the last newline included, parses
        // to an empty object and is dropped; "phase" lines record drip progress and are not
        // requests.
        if (!entry.isEmpty() && !entry.contains(QStringLiteral("phase")))
            entries.append(entry);
    }
    return entries;
}

int ScriptedServer::dripsBegun() const
{
    QFile log(dir.filePath(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    // Counts the exact raw text "phase": "dripping", so it depends on the script writing that key
    // and value with that spacing.
    return log.readAll().count("\"phase\": \"dripping\"");
}

QVector<QJsonObject> ScriptedServer::requests(const QString &listener) const
{
    QVector<QJsonObject> chosen;
    // Reads and parses the whole log anew on every call, so it sees requests logged since the last
    // call.
    for (const QJsonObject &entry : requests()) {
        if (entry.value(QStringLiteral("listener")).toString() == listener)
            chosen.append(entry);
    }
    return chosen;
}

QString ScriptedServer::describeRequests() const
{
    QStringList lines;
    // One line per request: listener, method, path, depth and the "scheme" field under the label
    // auth, then the status after the arrow.
    for (const QJsonObject &entry : requests())
        lines.append(
            QStringLiteral("%1 %2 %3 %4 auth=%5 → %6")
                .arg(entry.value(QStringLiteral("listener")).toString(),
                    entry.value(QStringLiteral("method")).toString(), entry.value(QStringLiteral("path")).toString(),
                    entry.value(QStringLiteral("depth")).toString(), entry.value(QStringLiteral("scheme")).toString())
                .arg(entry.value(QStringLiteral("status")).toInt()));
    return lines.join(QLatin1Char('\n'));
}
