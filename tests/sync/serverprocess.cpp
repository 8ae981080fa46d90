/*
 * Helpers the tests' servers share around a child process: ending it in two bounded steps, and
 * making a throwaway certificate and key with the openssl command.
 */
#include "serverprocess.h"

#include <QProcess>
#include <QStringList>

namespace ServerProcess {

void stop(QProcess &process)
{
    // A process never started or already ended needs nothing, so destructors can call stop after
    // an explicit stop.
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // Up to 5 s for the process to exit on terminate, then kill with another 5 s wait: about 10 s
    // at worst.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool makeCertificate(const QString &certificateFile, const QString &keyFile, QString *error)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
            QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyFile, QStringLiteral("-out"), certificateFile,
            QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
            QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-days"), QStringLiteral("1") });
    // A timeout, a crash or a non-zero exit each count as failure; merged channels let the message
    // quote whatever openssl printed, errors included.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        // Needed when the wait timed out, so no openssl outlives the call.
        openssl.kill();
        openssl.waitForFinished(5000);
        *error = QStringLiteral("openssl made no certificate: ") + QString::fromUtf8(openssl.readAll());
        return false;
    }
    return true;
}

} // namespace ServerProcess
