#include "readonlydiary.h"

#include "storageerror.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString uniqueConnectionName()
{
    static std::atomic<int> counter { 0 };
    return QStringLiteral("plonavir-readonly-%1").arg(++counter);
}

QString journalOf(const QString &path)
{
    return path + QStringLiteral("-journal");
}

// The first read of a connection that may write rolls a journal left by a
// killed writer back, as the window's start does: the file returns to its
// last committed state. A journal of a writer still at work is left alone
// by SQLite, and so is the file. Returns the path, for the read-only
// connection that opens after it.
const QString &withLeftJournalRolledBack(const QString &path)
{
    if (!QFileInfo::exists(journalOf(path)))
        return path;
    DiaryConnection writer(uniqueConnectionName(), path);
    if (!writer.isOpen())
        return path;
    QSqlQuery read(writer.database());
    if (read.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        read.next();
    read.finish();
    return path;
}

bool folderTakesWrites(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    return ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

// What stops the read when a journal is left: the rollback needs the file
// and its folder to be written.
[[noreturn]] void failOnLeftJournal(const QString &path, const QSqlError &error)
{
    const QString where = folderTakesWrites(path)
        ? QStringLiteral("the diary file cannot be written")
        : QStringLiteral("its folder %1 cannot be written").arg(QFileInfo(path).absolutePath());
    throw StorageError(QStringLiteral("the diary was left in the middle of a write by a program that stopped, and "
                                      "its journal %1 cannot be rolled back here because %2; open the diary once "
                                      "where it can be written (%3)")
                           .arg(journalOf(path), where, error.text())
                           .toStdString());
}

} // namespace

ReadOnlyDiary::ReadOnlyDiary(const QString &path)
    : connection(uniqueConnectionName(), withLeftJournalRolledBack(path), DiaryConnection::Access::ReadOnly)
{
    if (!connection.isOpen())
        throw StorageError(connection.lastError().text().toStdString());
    cursor = QSqlQuery(connection.database());
    if (!QFileInfo::exists(journalOf(path)))
        return;
    // A journal still there is a writer's at work, or one that could not be
    // rolled back; only the second fails this read.
    if (!cursor.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        const QSqlError error = cursor.lastError();
        cursor.finish();
        if (QFileInfo::exists(journalOf(path)))
            failOnLeftJournal(path, error);
        return;
    }
    cursor.next();
    cursor.finish();
}

ReadOnlyDiary::~ReadOnlyDiary()
{
    // The connection may only close once no query of it is left.
    cursor = QSqlQuery();
}
