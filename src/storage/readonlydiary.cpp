#include "readonlydiary.h"

#include "storageerror.h"

#include <QSqlError>

#include <atomic>

namespace {

constexpr int BusyTimeoutMs = 5000;

} // namespace

ReadOnlyDiary::ReadOnlyDiary(const QString &path)
{
    static std::atomic<int> counter { 0 };
    connectionName = QStringLiteral("plonavir-readonly-%1").arg(++counter);
    connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    connection.setDatabaseName(path);
    connection.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    if (!connection.open()) {
        const QString reason = connection.lastError().text();
        connection = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw StorageError(reason.toStdString());
    }
    cursor = QSqlQuery(connection);
}

ReadOnlyDiary::~ReadOnlyDiary()
{
    cursor = QSqlQuery();
    connection.close();
    connection = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
}
