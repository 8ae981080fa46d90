#ifndef PLONAVIR_TEST_PROGRAMRUN_H
#define PLONAVIR_TEST_PROGRAMRUN_H

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QProcess;

// plonavir-sync as the tests run it: started with its standard input written
// and closed, waited for within a bound, its memory watched while it runs.
namespace SyncKit {

struct ProgramRun {
    int exitCode = -1; // -2 when it did not end normally, -1 when it did not start or was killed
    QString out;
    QString err;
    qint64 elapsedMs = 0;
    qint64 peakKiB = 0; // the process's own VmHWM, read every 50 ms while it ran

    // The lines plonavir-sync itself wrote there, not the Qt warnings a
    // loaded machine may add.
    QStringList ownErrorLines() const;
};

// Starts the program and hands it input, without waiting for its end; false
// when it did not start.
bool startProgram(QProcess &process, const QString &program, const QStringList &arguments, const QByteArray &input);
// Waits at most waitMs for a started program; kills it then, or as soon as its
// peak memory passes killAboveKiB (0: no bound).
ProgramRun finishProgram(QProcess &process, int waitMs, qint64 killAboveKiB = 0);
ProgramRun runProgram(const QString &program, const QStringList &arguments, const QByteArray &input, int waitMs,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(), qint64 killAboveKiB = 0);
QString describe(const ProgramRun &run);

} // namespace SyncKit

#endif
