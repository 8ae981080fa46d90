#include "statementrunner.h"

#include "diaryconnection.h"
#include "storageerror.h"

#include <QSqlError>
#include <QSqlQuery>

StatementRunner::StatementRunner(QSqlQuery &cursor, const DiaryConnection *connection)
    : cursor(cursor)
    , connection(connection)
{
    cursor.setForwardOnly(true);
}

void StatementRunner::fail(const QString &what)
{
    const QSqlError error = cursor.lastError();
    cursor.finish();
    throw StorageError((what + QStringLiteral(": ") + error.text()).toStdString());
}

void StatementRunner::exec(const QString &statement, const QVariantList &values)
{
    cursor.finish();
    if (!cursor.prepare(statement))
        fail(statement);
    for (int i = 0; i < values.size(); ++i)
        cursor.bindValue(i, values.at(i));
    if (!cursor.exec())
        fail(statement);
}

// A step that fails ends a read loop as the last row would; what the loop
// read is then only part of the rows, and the read has failed.
void StatementRunner::requireAllRowsRead(const QString &what)
{
    if (cursor.lastError().isValid())
        fail(what);
}

StatementRunner::Transaction::Transaction(StatementRunner &runner, Kind kind)
    : runner(runner)
    , kind(kind)
{
    const DiaryConnection *connection = runner.connection;
    // Written to a file that was deleted or replaced, a change would
    // land where nobody finds it, or be laid over another diary.
    if (kind == Write && connection && !connection->isStillTheOpenedFile())
        throw DiaryFileReplaced("the diary file was deleted or replaced since it was opened");
    // A writing group takes the write lock at once, so that a lock held
    // by another program is waited for (busy time-out) instead of failing
    // halfway when a read lock would have to be upgraded.
    runner.exec(kind == Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    // Copied over in place, the file keeps its inode, but a write would
    // mix the other file's pages with what SQLite holds of this one.
    if (kind == Write && connection && !connection->isUnchangedOutsideSqlite()) {
        rollBack();
        throw DiaryFileReplaced("the diary file was overwritten by another program since the last change");
    }
}

StatementRunner::Transaction::~Transaction()
{
    if (!committed) {
        rollBack();
        // What a rolled back write put back into the file was this
        // group's own doing.
        if (kind == Write && runner.connection)
            runner.connection->rememberFileState();
    }
}

void StatementRunner::Transaction::commit()
{
    runner.exec(QStringLiteral("COMMIT"));
    committed = true;
    if (runner.connection && (kind == Write || !runner.connection->knowsFileState()))
        runner.connection->rememberFileState();
}

void StatementRunner::Transaction::rollBack()
{
    runner.cursor.finish();
    runner.cursor.exec(QStringLiteral("ROLLBACK"));
    runner.cursor.finish();
}
