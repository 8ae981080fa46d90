#ifndef PLONAVIR_SYNCSTATE_H
#define PLONAVIR_SYNCSTATE_H

#include "noteorder.h"
#include "reminder.h"
#include "statementrunner.h"

#include <QByteArray>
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
    QString syncToken; // the calendar's sync token then, where it has them, or empty

    bool sameCalendar(const SyncAccount &other) const
    {
        return server == other.server && user == other.user && calendarUrl == other.calendarUrl;
    }
};

// Who syncs the diary now: one sync per diary file at a time, whichever
// program runs it. A claim whose time ran out, or whose process is gone,
// may be taken over.
struct SyncLease {
    QString holder; // one value per run
    qint64 pid = 0;
    QString host;
    qint64 until = 0; // seconds since the epoch, UTC
};

// One item of the calendar as the last sync left it. A bound item is a
// note's event, with the note as it was last in step with the event; an
// unbound one is a server item the diary does not hold (recurring, not an
// event, or one it cannot hold), named with the reason.
struct SyncItem {
    QString href;
    QString uid;
    QString etag; // empty while the event is not known to be on the server
    std::optional<qint64> noteId;
    QString noteDate; // stored timestamp as last in step
    QString noteText;
    // What a request under way, or cut off, sends: written before the
    // request goes out, so that the next sync tells its own event from a
    // change made there.
    bool sending = false;
    QString sentDate;
    QString sentText;
    // The bound note was deleted here; its id may since be another note's.
    std::optional<qint64> deletedNoteId;
    // The server's own copy of an event the diary did not make: an edit
    // here changes this copy instead of replacing it.
    QByteArray serverCopy;
    QString skipReason;
    // The reminder the server's event was last written with; none when
    // that is not known (a send cut off, an event found there).
    std::optional<Reminder> reminder;

    // This item in step with the server's event at etag, the note as
    // date and text: nothing under way, nothing skipped.
    SyncItem inStepAt(const QString &newEtag, const QString &date, const QString &text) const
    {
        SyncItem item = *this;
        item.etag = newEtag;
        item.noteDate = date;
        item.noteText = text;
        item.sending = false;
        item.sentDate.clear();
        item.sentText.clear();
        item.deletedNoteId.reset();
        item.skipReason.clear();
        return item;
    }
};

// Every statement of sync on the diary file. The state lives in tables of
// its own (sync_account, sync_items) and a trigger on notes that unbinds a
// deleted note's item, made by switchOn and dropped by switchOff; a diary
// that never syncs has none. Each call is one transaction; a note and its
// item change in the same one. A change of a note is made only while the
// note is still as the caller saw it, so that an edit the window made
// meanwhile is never overwritten.
class SyncState : private StatementRunner {
public:
    SyncState(QSqlQuery &cursor, const DiaryConnection &connection);

    bool exists();
    // The account, the state brought up to this version's form first.
    std::optional<SyncAccount> account();
    // A new account forgets any earlier state; the same account and
    // calendar again keeps it and changes only the calendar's name.
    void switchOn(const SyncAccount &account);
    void switchOff();
    void setCtag(const QString &ctag);
    // The calendar's tag and sync token together.
    void setTags(const QString &ctag, const QString &syncToken);

    std::optional<SyncLease> lease();
    // Sets lease only while the claim is still expected (none for a free
    // one); false when another run changed it first.
    bool takeLease(const SyncLease &lease, const std::optional<SyncLease> &expected);
    void releaseLease(const QString &holder);

    // The notes and the items of one moment.
    struct Snapshot {
        QVector<Note> notes; // id, date, text
        QVector<SyncItem> items;
    };
    Snapshot snapshot();

    // Items written and items forgotten, in one transaction.
    void record(const QVector<SyncItem> &items, const QStringList &forgotten = {});

    // A note and its item together; false, with nothing written, when the
    // note is no longer as expected (the window changed it meanwhile) or,
    // for an insert, when the item is bound to a note already.
    bool insertNoteWithItem(const QString &date, int day, const QString &text, SyncItem item);
    bool updateNoteWithItem(qint64 noteId, const QString &expectedDate, const QString &expectedText,
        const QString &date, int day, const QString &text, const SyncItem &item);
    bool deleteNoteWithItem(
        qint64 noteId, const QString &expectedDate, const QString &expectedText, const QString &href);
    // Both changed: the server's version becomes a new note; the item stays
    // with the old note and records the server's version as last in step.
    bool splitBothChanged(qint64 noteId, const QString &expectedDate, const QString &expectedText,
        const QString &serverDate, int serverDay, const QString &serverText, const SyncItem &item);

private:
    void makeTables();
    void bringUpToDate();
    bool hasColumn(const QString &table, const QString &column);
    void writeItem(const SyncItem &item);
    bool noteIs(qint64 noteId, const QString &date, const QString &text);
    bool itemBound(const SyncItem &item);
    int changedRows();
};

#endif
