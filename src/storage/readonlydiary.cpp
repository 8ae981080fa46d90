#include "readonlydiary.h"

#include "storageerror.h"

#include <atomic>

namespace {

QString uniqueConnectionName()
{
    static std::atomic<int> counter { 0 };
    return QStringLiteral("plonavir-readonly-%1").arg(++counter);
}

} // namespace

ReadOnlyDiary::ReadOnlyDiary(const QString &path)
    : connection(uniqueConnectionName(), path, DiaryConnection::Access::ReadOnly)
{
    if (!connection.isOpen())
        throw StorageError(connection.lastError().text().toStdString());
    cursor = QSqlQuery(connection.database());
}

ReadOnlyDiary::~ReadOnlyDiary()
{
    // The connection may only close once no query of it is left.
    cursor = QSqlQuery();
}
