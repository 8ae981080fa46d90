#ifndef PLONAVIR_TEST_SYNCKIT_H
#define PLONAVIR_TEST_SYNCKIT_H

#include "radicaleserver.h"
#include "sync/syncengine.h"

#include <QJsonObject>

// Drives a SyncEngine as the window would and waits, bounded, for its answer.
namespace SyncKit {

constexpr int SyncWaitMs = 120000;

// syncNow, then the report; none when it did not end in time.
std::optional<SyncReport> syncOnce(SyncEngine &engine, int waitMs = SyncWaitMs);
// switchOn with the server's calendar, then the first sync's report.
std::optional<SyncReport> switchOn(
    SyncEngine &engine, RadicaleServer &server, const QString &calendarId, const QString &name = QString());
// The calendars findCalendars found, or the failure's sentence.
struct Search {
    QVector<SyncCalendar> calendars;
    QString failure;
};
Search findCalendars(SyncEngine &engine, const QUrl &url, const QString &user, const QString &password);

// The server's events, by summary.
QJsonObject eventBySummary(const QJsonArray &events, const QString &summary);
QString describe(const SyncReport &report);

// The files below folder, hidden ones too, that hold secret.
QStringList filesHolding(const QString &folder, const QByteArray &secret);

// Whether this run has the desktop's secret store: a private D-Bus session
// with gnome-keyring, as ctest's _keyring entries start.
bool storeExpected();
// The password the secret store holds for the account, read with libsecret's
// own secret-tool; empty when it holds none.
QString storedPassword(const QString &server, const QString &user);

} // namespace SyncKit

#endif
