/*
 * Runs a Xandikos CalDAV server as a child python3 process for the sync tests, in a temporary
 * folder of its own. start() picks a port, launches an inline script that runs xandikos.web's
 * main, and polls the port until something accepts a connection. serverPort is shared by start()
 * and rootUrl(). On its first attempt start() reuses the port of an earlier run, so rootUrl()
 * stays the same after a stop and restart. Failures leave a reason in error, and the destructor
 * calls stop().
 */
#include "xandikosserver.h"

#include "serverprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// Each of the three attempts in start() gets its own 20 s for the server to accept a connection.
constexpr int StartWaitMs = 20000;
const char Python[] = "/usr/bin/python3";

// Xandikos, asked by the kernel to end with the test that started it: a
// test killed by its time-out or a crash runs no destructor to stop it.
const char DieWithParent[] = "import ctypes, os, runpy, signal, sys\n"
                             "ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG\n"
                             "if os.getppid() == 1: sys.exit(1)\n"
                             "from xandikos.web import main\n"
                             "sys.exit(main(sys.argv))\n";

// Binds port 0 so the OS picks a free port, then reads it back. The probe closes on return, so the
// port is free but not reserved. Returns 0 if listening fails.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Readiness check: true once a TCP connection is accepted within 200 ms. No HTTP request is sent.
bool answers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

} // namespace

XandikosServer::XandikosServer() = default;

XandikosServer::~XandikosServer()
{
    stop();
}

bool XandikosServer::start()
{
    if (!dir.isValid()) {
        error = QStringLiteral("no temporary folder for the server");
        return false;
    }
    const QString log = dir.filePath(QStringLiteral("server.log"));
    // A port found free may be taken before the server binds it: try again.
    const quint16 earlierPort = serverPort;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Example: after a start on port 41234 and a stop(), the next start() tries 41234 first. A
        // first start (serverPort 0) and any later attempt take a fresh port.
        serverPort = attempt == 0 && earlierPort ? earlierPort : freePort();
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setStandardOutputFile(QProcess::nullDevice());
        // Appending keeps every attempt's stderr in server.log for the final error text.
        process.setStandardErrorFile(log, QIODevice::Append);
        // The principal's calendars are made by the phone, not by --defaults.
        process.start(QString::fromLatin1(Python),
            { QStringLiteral("-c"), QString::fromLatin1(DieWithParent), QStringLiteral("-d"),
                dir.filePath(QStringLiteral("data")), QStringLiteral("--current-user-principal"),
                QStringLiteral("/%1/").arg(user()), QStringLiteral("--autocreate"), QStringLiteral("-l"),
                QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(serverPort) });
        // A process that cannot be launched ends start() at once, with no retry on another port.
        if (!process.waitForStarted(5000)) {
            error = QStringLiteral("xandikos did not start: ") + process.errorString();
            return false;
        }
        const QDeadlineTimer deadline(StartWaitMs);
        // The loop ends early if python exits, for example when the port was taken. The attempt is
        // then stopped and the next one begins.
        while (!deadline.hasExpired() && process.state() == QProcess::Running) {
            if (answers(serverPort))
                return true;
            QThread::msleep(50);
        }
        stop();
    }
    QFile file(log);
    file.open(QIODevice::ReadOnly);
    // Only the last 2000 bytes of the log go into the error.
    error = QStringLiteral("xandikos did not answer: ") + QString::fromUtf8(file.readAll().right(2000));
    return false;
}

void XandikosServer::stop()
{
    ServerProcess::stop(process);
}

bool XandikosServer::isRunning() const
{
    return process.state() == QProcess::Running;
}

QUrl XandikosServer::rootUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(serverPort));
}

QString XandikosServer::calendarHome() const
{
    return QStringLiteral("/%1/calendars/").arg(user());
}
