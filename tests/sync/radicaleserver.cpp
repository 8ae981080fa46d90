/*
 * Runs Radicale from python3 as a child process on a local port, keeping its users file, storage,
 * log and, for TLS, certificate in one temporary folder. start writes the users file, picks a port
 * and polls until the port accepts connections; stop and the destructor end the process through
 * ServerProcess. requestLog and answerSeconds read the server's log, and writeStoredItem writes
 * straight into the storage tree, bypassing the server. The port and the folder outlive stop, so a
 * later start reuses both.
 */
#include "radicaleserver.h"

#include "serverprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>

namespace {

constexpr int StartWaitMs = 20000;
const char Python[] = "/usr/bin/python3";

// Port 0 lets the system choose; the probe closes when it goes out of scope, which frees the port
// without reserving it. A failed listen gives 0.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool answers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A TCP connection completed within 200 ms counts as the server being up; no HTTP request is
    // made.
    return socket.waitForConnected(200);
}

} // namespace

RadicaleServer::RadicaleServer(Transport transport)
    : transport(transport)
{
}

RadicaleServer::~RadicaleServer()
{
    stop();
}

QString RadicaleServer::storageFolder() const
{
    return dir.filePath(QStringLiteral("collections"));
}

namespace {

// Radicale, asked by the kernel to end with the test that started it: a
// test killed by its time-out or a crash runs no destructor to stop it.
const char DieWithParent[] = "import ctypes, os, runpy, signal, sys\n"
                             "ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG\n"
                             "if os.getppid() == 1: sys.exit(1)\n"
                             "runpy.run_module('radicale', run_name='__main__', alter_sys=True)\n";

} // namespace

bool RadicaleServer::changePassword(const QString &password)
{
    // The login changes even when the write fails, so later phone runs use the new password either
    // way.
    setLogin(user(), password);
    QFile users(dir.filePath(QStringLiteral("users")));
    if (!users.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || users.write(user().toUtf8() + ':' + password.toUtf8() + '\n') < 0) {
        error = QStringLiteral("cannot write the password file");
        return false;
    }
    return true;
}

bool RadicaleServer::start()
{
    if (!dir.isValid()) {
        error = QStringLiteral("no temporary folder for the server");
        return false;
    }
    // An existing certificate is kept, so a restart presents the same one the phone already
    // trusts.
    if (transport == Transport::Tls && !QFile::exists(certificateFile())
        && !ServerProcess::makeCertificate(certificateFile(), dir.filePath(QStringLiteral("key.pem")), &error))
        return false;
    // Rewritten from the current login on every start, so a setLogin made before start takes
    // effect.
    QFile users(dir.filePath(QStringLiteral("users")));
    if (!users.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || users.write(user().toUtf8() + ':' + password().toUtf8() + '\n') < 0) {
        error = QStringLiteral("cannot write the password file");
        return false;
    }
    users.close();
    // A port found free may be taken before the server binds it: try again.
    // A restart keeps its port, so that stored addresses stay right.
    const quint16 earlierPort = serverPort;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Only the first attempt reuses an earlier port. On a first start earlierPort is 0, so
        // every attempt takes a fresh port.
        serverPort = attempt == 0 && earlierPort ? earlierPort : freePort();
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setStandardOutputFile(QProcess::nullDevice());
        // The log is appended to, not truncated, so requests from earlier runs stay visible to
        // requestLog and answerSeconds.
        process.setStandardErrorFile(dir.filePath(QStringLiteral("server.log")), QIODevice::Append);
        QStringList tls;
        if (transport == Transport::Tls)
            tls = QStringList { QStringLiteral("--server-ssl"), QStringLiteral("True"),
                QStringLiteral("--server-certificate"), certificateFile(), QStringLiteral("--server-key"),
                dir.filePath(QStringLiteral("key.pem")) };
        // The arguments after the -c script reach Radicale's own option parser through sys.argv.
        process.start(QString::fromLatin1(Python),
            QStringList { QStringLiteral("-c"), QString::fromLatin1(DieWithParent), QStringLiteral("--config"),
                QString(), QStringLiteral("--server-hosts"), QStringLiteral("127.0.0.1:%1").arg(serverPort),
                QStringLiteral("--auth-type"), QStringLiteral("htpasswd"), QStringLiteral("--auth-htpasswd-filename"),
                users.fileName(), QStringLiteral("--auth-htpasswd-encryption"), QStringLiteral("plain"),
                QStringLiteral("--auth-delay"), QStringLiteral("0"), QStringLiteral("--rights-type"),
                QStringLiteral("owner_only"), QStringLiteral("--storage-filesystem-folder"), storageFolder(),
                QStringLiteral("--logging-level"), QStringLiteral("info") }
                + tls);
        if (!process.waitForStarted(5000)) {
            error = QStringLiteral("radicale did not start: ") + process.errorString();
            return false;
        }
        const QDeadlineTimer deadline(StartWaitMs);
        // Polls every 50 ms until the port answers, 20 s pass or the process exits; in the last
        // two cases the process is stopped and the next attempt begins.
        while (!deadline.hasExpired() && process.state() == QProcess::Running) {
            if (answers(serverPort))
                return true;
            QThread::msleep(50);
        }
        stop();
    }
    QFile log(dir.filePath(QStringLiteral("server.log")));
    log.open(QIODevice::ReadOnly);
    // Only the last 2000 bytes of the log are kept, which holds the most recent lines in a short
    // message.
    error = QStringLiteral("radicale did not answer: ") + QString::fromUtf8(log.readAll().right(2000));
    return false;
}

void RadicaleServer::stop()
{
    ServerProcess::stop(process);
}

bool RadicaleServer::isRunning() const
{
    return process.state() == QProcess::Running;
}

QUrl RadicaleServer::rootUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/")
                    .arg(QLatin1String(transport == Transport::Tls ? "https" : "http"))
                    .arg(serverPort));
}

QString RadicaleServer::certificateFile() const
{
    return dir.filePath(QStringLiteral("certificate.pem"));
}

QString RadicaleServer::calendarHome() const
{
    return QStringLiteral("/%1/").arg(user());
}

void RadicaleServer::addPhoneEnvironment(QProcessEnvironment &environment) const
{
    if (transport == Transport::Tls)
        environment.insert(QStringLiteral("PHONE_TRUSTED_CERTIFICATE"), certificateFile());
}

QStringList RadicaleServer::requestLog() const
{
    QFile log(dir.filePath(QStringLiteral("server.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // A log line containing "] GET request for '/pupil/lessons/'" becomes "GET /pupil/lessons/";
    // lines of any other shape are skipped.
    static const QRegularExpression request(QStringLiteral("\\] ([A-Z]+) request for '([^']*)'"));
    QStringList lines;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QRegularExpressionMatch match = request.match(QString::fromUtf8(line));
        if (match.hasMatch())
            lines.append(match.captured(1) + QLatin1Char(' ') + match.captured(2));
    }
    return lines;
}

QVector<double> RadicaleServer::answerSeconds() const
{
    QFile log(dir.filePath(QStringLiteral("server.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression answer(
        QStringLiteral("\\] [A-Z]+ response status for '[^']*'.* in ([0-9.]+) seconds"));
    QVector<double> seconds;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QRegularExpressionMatch match = answer.match(QString::fromUtf8(line));
        if (match.hasMatch())
            seconds.append(match.captured(1).toDouble());
    }
    return seconds;
}

bool RadicaleServer::writeStoredItem(const QString &calendarId, const QString &name, const QByteArray &data)
{
    // The path follows the storage layout collection-root/<user>/<calendar>/; the calendar folder
    // must already exist, since opening a file does not create folders.
    QFile file(storageFolder() + QStringLiteral("/collection-root/%1/%2/%3").arg(user(), calendarId, name));
    // A short write fails the same way as a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        error = QStringLiteral("cannot write ") + file.fileName();
        return false;
    }
    return true;
}
