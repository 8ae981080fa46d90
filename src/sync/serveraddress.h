#ifndef PLONAVIR_SERVERADDRESS_H
#define PLONAVIR_SERVERADDRESS_H

#include <QString>
#include <QUrl>

// The sync server's address as the pupil types it, in the window and in
// plonavir-sync alike.
namespace ServerAddress {

// https unless the text names a scheme; empty when it is no http or https
// address with a host.
QUrl fromTyped(const QString &typed);

// A login for url crosses the network unencrypted: http to another
// computer than this one.
bool sendsPasswordInClear(const QUrl &url);

} // namespace ServerAddress

#endif
