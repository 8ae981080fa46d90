#ifndef PLONAVIR_SYNCSTATE_H
#define PLONAVIR_SYNCSTATE_H

#include "noteorder.h"
#include "statementrunner.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <optional>

class DiaryConnection;
class QSqlQuery;

// The account a diary syncs with.
struct SyncAccount {
    QString server;
    QString user;
    QString calendarUrl;
    QString calendarName;
    QString ctag; // the calendar's tag when it was last seen in step, or empty
};

// One item of the calendar as the last sync left it. A bound item is a
// note's event, with the note as it was last in step with the event; an
// unbound one is a server item the diary does not hold (another program's,
// recurring, all-day, or one it cannot hold, with the reason).
struct SyncItem {
    QString href;
    QString uid;
    QString etag;
    std::optional<qint64> noteId;
    QString noteDate; // stored timestamp as last in step
    QString noteText;
    QString skipReason; // unbound and named in the report when not empty
};

// Every statement of sync on the diary file. The state lives in tables of
// its own (sync_account, sync_items), made by switchOn and dropped by
// switchOff; a diary that never syncs has none. Each call is one
// transaction; a note and its item change in the same one. A change of a
// note is made only while the note is still as the caller saw it, so that
// an edit the window made meanwhile is never overwritten.
class SyncState : private StatementRunner {
public:
    SyncState(QSqlQuery &cursor, const DiaryConnection &connection);

    bool exists();
    std::optional<SyncAccount> account();
    void switchOn(const SyncAccount &account); // forgets any earlier state
    void switchOff();
    void setCtag(const QString &ctag);

    // The notes and the items of one moment.
    struct Snapshot {
        QVector<Note> notes; // id, date, text
        QVector<SyncItem> items;
    };
    Snapshot snapshot();

    // Writes of the state alone.
    void putItem(const SyncItem &item); // by href
    void removeItem(const QString &href);
    // Items sent to the server and items removed there, in one transaction.
    void recordSent(const QVector<SyncItem> &sent, const QStringList &removed);

    // A note and its item together; false, with nothing written, when the
    // note is no longer as expected (the window changed it meanwhile).
    qint64 insertNoteWithItem(const QString &date, int day, const QString &text, SyncItem item);
    bool updateNoteWithItem(qint64 noteId, const QString &expectedDate, const QString &expectedText,
        const QString &date, int day, const QString &text, const SyncItem &item);
    bool deleteNoteWithItem(
        qint64 noteId, const QString &expectedDate, const QString &expectedText, const QString &href);
    // Both changed: the server's version becomes a new note; the item stays
    // with the old note and records the server's version as last in step.
    bool splitBothChanged(qint64 noteId, const QString &expectedDate, const QString &expectedText,
        const QString &serverDate, int serverDay, const QString &serverText, const SyncItem &item);

private:
    void writeItem(const SyncItem &item);
    bool noteIs(qint64 noteId, const QString &date, const QString &text);
};

#endif
