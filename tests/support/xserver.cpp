/*
 * Runs a private Xvfb display, and optionally an openbox window manager, as child processes, then
 * reruns chosen test functions of the current program on that display. start must succeed first,
 * since environment and runTestFunctions depend on the display name it reads back from Xvfb. The
 * destructor stops the manager before the server it draws on.
 */
#include "xserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

namespace {

// Sends SIGTERM and kills the process only if it does not end within 5 s; a process that is not
// running is left alone.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

// Whether a window manager holds the root window's _NET_SUPPORTING_WM_CHECK.
bool managerReady(const QProcessEnvironment &environment)
{
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") });
    // A window manager sets this root property once it is up, so xprop prints "window id" only
    // then.
    return probe.waitForFinished(5000) && probe.readAllStandardOutput().contains("window id");
}

} // namespace

XServer::~XServer()
{
    stop(manager);
    stop(server);
}

bool XServer::available(bool windowManager)
{
    QStringList tools { QStringLiteral("Xvfb"), QStringLiteral("xdpyinfo") };
    if (windowManager)
        tools << QStringLiteral("openbox") << QStringLiteral("xprop");
    for (const QString &tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return false;
    }
    return true;
}

QProcessEnvironment XServer::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), name);
    return environment;
}

bool XServer::start(const QString &size, bool windowManager, const QStringList &serverArguments)
{
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -displayfd 1 has Xvfb pick a free display and write its number and a newline to standard
    // output; -noreset keeps the server from resetting when its last client leaves.
    server.start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")),
        QStringList { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
            QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
            size + QStringLiteral("x24") }
            + serverArguments);
    QByteArray out;
    // Reads until the newline, since the number may arrive in pieces; 20 s without output counts
    // as failure.
    while (!out.contains('\n')) {
        if (!server.waitForReadyRead(20000))
            return false;
        out += server.readAllStandardOutput();
    }
    name = QLatin1Char(':') + QString::fromLatin1(out.trimmed());
    QProcess probe;
    probe.setProcessEnvironment(environment());
    // A zero exit of xdpyinfo shows that the display accepts connections, not just that a number
    // was printed.
    probe.start(QStringLiteral("xdpyinfo"), QStringList());
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
        return false;
    if (!windowManager)
        return true;

    manager.setProcessEnvironment(environment());
    manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    manager.setStandardOutputFile(QProcess::nullDevice());
    manager.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
    QElapsedTimer clock;
    clock.start();
    // Polls every 50 ms for up to 20 s; an openbox that exits early fails at once.
    while (clock.elapsed() < 20000) {
        if (manager.state() == QProcess::NotRunning)
            return false;
        if (managerReady(environment()))
            return true;
        QThread::msleep(50);
    }
    return false;
}

QString XServer::runTestFunctions(const QStringList &functions, const QProcessEnvironment &variables) const
{
    QProcessEnvironment childEnvironment = environment();
    childEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Widgets need no OpenGL; Mesa's would keep buffers past exit.
    childEnvironment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    // The caller's variables go in last, so they override DISPLAY and the two Qt settings above.
    for (const QString &name : variables.keys())
        childEnvironment.insert(name, variables.value(name));
    QProcess child;
    child.setProcessEnvironment(childEnvironment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), functions);
    const bool finished = child.waitForFinished(90000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (!finished) {
        child.kill();
        child.waitForFinished(5000);
        return QStringLiteral("did not finish in 90 s\n") + output;
    }
    // Empty means passed; a crash or a nonzero exit returns the merged output for the caller to
    // show.
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 ? QString() : output;
}
