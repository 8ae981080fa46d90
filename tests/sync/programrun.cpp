/*
 * Starts plonavir-sync processes, feeds them their input, and waits for them against a deadline
 * while sampling their peak memory from /proc. startProgram and finishProgram are separate so that
 * a test can start several runs before it waits for any; runProgram joins the two and adds the
 * elapsed time. Every outcome becomes a ProgramRun, whose err holds a marker in parentheses when
 * the run did not start, did not finish or was killed.
 */
#include "programrun.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace SyncKit {

namespace {

// The peak resident size of a running process, from /proc; 0 once gone.
qint64 peakKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

ProgramRun killed(QProcess &process, const QString &why)
{
    process.kill();
    process.waitForFinished(5000);
    ProgramRun run;
    run.err = why;
    return run;
}

} // namespace

QStringList ProgramRun::ownErrorLines() const
{
    return err.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^plonavir-sync: ")));
}

bool startProgram(QProcess &process, const QString &program, const QStringList &arguments, const QByteArray &input)
{
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return false;
    // Written now: a run started beside another must not wait for its end.
    process.write(input);
    process.waitForBytesWritten(5000);
    process.closeWriteChannel();
    return true;
}

ProgramRun finishProgram(QProcess &process, int waitMs, qint64 killAboveKiB)
{
    // A process that never started has nothing to wait for, so the loop is skipped.
    if (process.error() == QProcess::FailedToStart) {
        ProgramRun run;
        run.err = QStringLiteral("(did not start)");
        return run;
    }
    const QDeadlineTimer deadline(waitMs);
    qint64 peak = 0;
    // An event loop may have seen it end already.
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(50)) {
        peak = qMax(peak, peakKiB(process.processId()));
        if (deadline.hasExpired())
            return killed(process, QStringLiteral("(did not finish)"));
        // The bound is checked after each sample; killed() keeps only the reason, so the peak is
        // put back into the run.
        if (killAboveKiB > 0 && peak > killAboveKiB) {
            ProgramRun run = killed(process, QStringLiteral("(killed: too big)"));
            run.peakKiB = peak;
            return run;
        }
    }
    ProgramRun run;
    // A crash gives -2 whatever exitCode reports.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    run.peakKiB = peak;
    return run;
}

ProgramRun runProgram(const QString &program, const QStringList &arguments, const QByteArray &input, int waitMs,
    const QProcessEnvironment &environment, qint64 killAboveKiB)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    ProgramRun run;
    if (startProgram(process, program, arguments, input))
        run = finishProgram(process, waitMs, killAboveKiB);
    else
        run.err = QStringLiteral("(did not start)");
    run.elapsedMs = clock.elapsed();
    return run;
}

QString describe(const ProgramRun &run)
{
    return QStringLiteral("exit %1 after %2 ms, err «%3», out «%4»")
        .arg(run.exitCode)
        .arg(run.elapsedMs)
        .arg(run.err.trimmed(), run.out.trimmed());
}

} // namespace SyncKit
