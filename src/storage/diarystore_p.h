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

// The runner's group of statements, which also keeps the change log: the
// rows a committed write group changed are appended to it.
class DiaryStore::Transaction : public StatementRunner::Transaction {
public:
    Transaction(DiaryStore &store, Kind kind)
        : StatementRunner::Transaction(store, kind)
        , store(store)
    {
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
        StatementRunner::Transaction::commit();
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

    DiaryStore &store;
    RowChanges changes;
};

#endif
