/*
 * Unwraps QSqlDriver::handle() only when its type name is sqlite3*, so no other driver's handle is
 * cast.
 */
#include "sqlitehandle.h"

#include <QSqlDriver>
#include <QVariant>

#include <cstring>

sqlite3 *sqliteHandle(const QSqlDriver *driver)
{
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}
