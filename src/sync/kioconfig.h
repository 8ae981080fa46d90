#ifndef PLONAVIR_KIOCONFIG_H
#define PLONAVIR_KIOCONFIG_H

#include <QString>
#include <QUrl>

// How KIO's HTTP workers talk to the sync's server.
namespace KioConfig {

// url with the login KIO answers the server's challenge with. KIO writes
// the name and the password in Latin-1, so a Cyrillic one went out as
// question marks; handed over as their UTF-8 bytes, they reach the server
// in UTF-8, as RFC 7617 asks.
QUrl withLogin(QUrl url, const QString &user, const QString &password);

// Refuses, without a dialog, a certificate the system does not trust; no
// HTTP cache (a sync needs fresh answers, and KIO's cache keeps trying to
// reach a cleaner that cannot run without a session bus).
void setUpWorkers();

} // namespace KioConfig

#endif
