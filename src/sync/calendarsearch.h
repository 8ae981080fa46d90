#ifndef PLONAVIR_CALENDARSEARCH_H
#define PLONAVIR_CALENDARSEARCH_H

#include "sync/syncengine.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVector>

#include <optional>

class DavClient;
class DavReply;
struct DavAnswer;

// Finds the calendars that take events from an address typed (a server
// root, /.well-known/caldav, a principal, a calendar home or a calendar):
// the address's own properties, then the principal's calendar home, then
// the home's calendars. Deleting it stops it; so does a minute without a
// byte from the server.
class CalendarSearch : public QObject {
    Q_OBJECT

public:
    CalendarSearch(const QUrl &typed, const QString &user, const QString &password, QObject *parent);
    void start();

Q_SIGNALS:
    // One of them, once.
    void found(const QVector<SyncCalendar> &calendars);
    void failed(const QString &reason);

private:
    Q_DISABLE_COPY(CalendarSearch)
    void probe(const QUrl &url);
    void askPrincipal(const QUrl &principal);
    void listHome(const QUrl &home);
    // At the server's root and nothing found: where RFC 6764 points.
    bool tryWellKnown(const QUrl &from);
    void endRefused(const DavAnswer &answer);
    void endWith(const QVector<SyncCalendar> &calendars, const QString &reason);

    DavClient *client;
    QUrl typed;
    QTimer silence; // a search that hears nothing for a minute ends
    bool wellKnownTried = false;
    std::optional<SyncCalendar> typedCalendar;
};

#endif
