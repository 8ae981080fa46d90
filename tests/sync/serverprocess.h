#ifndef PLONAVIR_TEST_SERVERPROCESS_H
#define PLONAVIR_TEST_SERVERPROCESS_H

#include <QString>

class QProcess;

// What the tests' servers do alike around their own process.
namespace ServerProcess {

// SIGTERM, then SIGKILL, each waited for a bounded time.
void stop(QProcess &process);

// A throwaway self-signed certificate and its key, valid for 127.0.0.1 so
// that trust is the only thing it lacks; false with the reason in *error.
bool makeCertificate(const QString &certificateFile, const QString &keyFile, QString *error);

} // namespace ServerProcess

#endif
