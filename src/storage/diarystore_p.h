#ifndef PLONAVIR_DIARYSTORE_P_H
#define PLONAVIR_DIARYSTORE_P_H

// What the files that implement DiaryStore share: its groups of statements
// and the names of the slot columns.

#include "diaryconnection.h"
#include "diarystore.h"
#include "rowchanges.h"
#include "storageerror.h"

#include <QSqlQuery>

#include <algorithm>

inline QString slotColumnName(int slot)
{
    return QStringLiteral("less_") + QString::number(slot);
}

// One group of statements: BEGIN on construction, COMMIT by commit(), and
// ROLLBACK when it goes out of scope uncommitted (a statement threw).
class DiaryStore::Transaction {
public:
    enum Kind { Read, Write };

    Transaction(DiaryStore &store, Kind kind)
        : store(store)
        , kind(kind)
    {
        // Written to a file that was deleted or replaced, a change would
        // land where nobody finds it, or be laid over another diary.
        if (kind == Write && store.connection && !store.connection->isStillTheOpenedFile())
            throw DiaryFileReplaced("the diary file was deleted or replaced since it was opened");
        // A writing group takes the write lock at once, so that a lock held
        // by another program is waited for (busy time-out) instead of failing
        // halfway when a read lock would have to be upgraded.
        store.exec(kind == Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
        // Copied over in place, the file keeps its inode, but a write would
        // mix the other file's pages with what SQLite holds of this one.
        if (kind == Write && store.connection && !store.connection->isUnchangedOutsideSqlite()) {
            rollBack();
            throw DiaryFileReplaced("the diary file was overwritten by another program since the last change");
        }
    }

    ~Transaction()
    {
        if (!committed) {
            rollBack();
            // What a rolled back write put back into the file was this
            // group's own doing.
            if (kind == Write && store.connection)
                store.connection->rememberFileState();
        }
    }

    // For the change log: the row as the group found it. Called before the
    // statement that changes the row; a row is kept once per group.
    void record(DiaryTable table, qint64 key)
    {
        if (store.changeLog && !isRecorded(table, key))
            changes.append({ table, key, store.readStoredRow(table, key), {} });
    }

    // A row the group has just inserted: there was none before.
    void recordInserted(DiaryTable table, qint64 key)
    {
        if (store.changeLog && !isRecorded(table, key))
            changes.append({ table, key, std::nullopt, {} });
    }

    // The log gets the rows as the group leaves them, and only once the
    // group is in the file.
    void commit()
    {
        for (RowChange &change : changes)
            change.after = store.readStoredRow(change.table, change.key);
        store.exec(QStringLiteral("COMMIT"));
        committed = true;
        if (store.connection && (kind == Write || !store.connection->knowsFileState()))
            store.connection->rememberFileState();
        if (store.changeLog)
            store.changeLog->append(changes);
    }

private:
    Q_DISABLE_COPY(Transaction)

    bool isRecorded(DiaryTable table, qint64 key) const
    {
        return std::any_of(changes.cbegin(), changes.cend(),
            [&](const RowChange &change) { return change.table == table && change.key == key; });
    }

    void rollBack()
    {
        store.cursor.finish();
        store.cursor.exec(QStringLiteral("ROLLBACK"));
        store.cursor.finish();
    }

    DiaryStore &store;
    const Kind kind;
    bool committed = false;
    RowChanges changes;
};

#endif
