#ifndef PLONAVIR_SYNCPLAN_H
#define PLONAVIR_SYNCPLAN_H

#include "storage/noteorder.h"
#include "storage/syncstate.h"
#include "sync/eventtonote.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// What one sync is to do, decided before anything is done: the diary's
// notes, the sync state and what the server listed and returned in, the
// actions out. No request, no statement, no clock: every rule of sync is
// here, and a table of cases tests it without a server.
namespace SyncPlan {

// A server item this sync fetched, read as the diary would hold it.
struct ServerEvent {
    QString etag;
    EventToNote::Reading reading;
    QByteArray data;
};

struct Input {
    QVector<Note> notes; // id, date and text of every note
    QVector<SyncItem> items; // the state as the last sync left it
    // False when the calendar's tag says the server is as last seen: then
    // listing and fetched are empty and only what changed here is sent.
    bool listed = false;
    QHash<QString, QString> listing; // path -> ETag of every event item listed
    QHash<QString, ServerEvent> fetched; // path -> each listed item whose ETag the state does not hold
    QString uidPrefix; // this diary's events' UIDs begin with it
    QString calendarPath; // the chosen calendar's path
    bool allowDeletes = false; // the pupil confirmed a mass delete
    // The diary's reminder, and the moment that tells a note still ahead:
    // the diary's own events of those notes are sent again when the state
    // records another reminder for them. Without a moment no note counts
    // as ahead.
    Reminder reminder = DefaultReminder;
    QDateTime now;
};

struct Action {
    enum Kind {
        // On the server. item is the state row to keep once the request
        // succeeded (its etag the If-Match of an update or delete, its
        // reminder the one sent); note is what is sent. An update of an event the diary did not make
        // changes base, the server's copy, instead of replacing it.
        CreateEvent,
        UpdateEvent,
        DeleteEvent,
        // In the diary, each with its state row in one transaction, and
        // only while the note is still as note says (the window may have
        // changed it since): text, date and day are the new note.
        InsertNote,
        UpdateNote,
        DeleteNote,
        // Both sides changed: the server's version becomes a note of its
        // own, and item records it as last in step with the old note, which
        // so goes out over the event at the next pass.
        KeepBoth,
        // The state alone: write item, or forget the row at item.href.
        Record,
        Forget,
    };
    Kind kind = Record;
    SyncItem item;
    Note note;
    QString date;
    int day = 0;
    QString text;
    QByteArray base;
};

struct Plan {
    QVector<Action> actions; // in the order they are to be done
    QStringList skipped; // what the diary does not hold, each named with its reason
    // Not empty: nothing at all is to be done, and this sentence says why.
    QString stop;
    int heldDeletes = 0; // with a stop for a mass delete: the notes it would delete

    bool changesTheDiary() const;
};

Plan make(const Input &input);

// The listed items to fetch before planning: those the state does not
// hold at the listed ETag, and those a cut-off request may have changed.
QStringList toFetch(const Input &input);

// What a full listing would say, from the calendar's changes since the
// sync token the state was in step at: the state's items at their ETags,
// changed ones at their new ETags, removed ones gone. An item whose
// creation is not known to have reached the server is listed only where
// the changes name it.
QHash<QString, QString> listingAfterChanges(
    const QVector<SyncItem> &items, const QHash<QString, QString> &changed, const QStringList &removed);

// When one sync would delete more notes than this share of the bound ones,
// and more than MassDeleteFloor, it asks first.
constexpr int MassDeleteFloor = 10;

// A stored note as the event the server holds it as: wall-clock start to
// the minute and text. The same event when both are the same.
bool sameEvent(const QString &date, const QString &text, const EventToNote::Reading &reading);

} // namespace SyncPlan

#endif
