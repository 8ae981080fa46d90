#include "storage/diaryaccess.h"

#include "storage/diaryconnection.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace {

// A write that changes the file's pages, so that SQLite must open the
// journal (or find the log writable) exactly as a real write would; it is
// always rolled back.
const char ProbeBegin[] = "BEGIN IMMEDIATE";
const char ProbeWrite[] = "CREATE TABLE \"plonavir write probe\" (x)";
const char ProbeEnd[] = "ROLLBACK";

// The answers that mean the file, its journal, its log or its folder
// refuse writes. Anything else (a lock held by another program, a broken
// file) says nothing about them.
bool refusesWrites(int code)
{
    switch (code & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_IOERR:
        return true;
    default:
        return false;
    }
}

} // namespace

// Neither the file's mode bits nor the folder's say it all: an immutable
// journal refuses writes to a writable file, and a WAL diary whose log is
// there is written in a folder that takes no new file. So the probe is a
// real write, rolled back. Another program's lock is not waited for: the
// probe then tells nothing, and no notice is shown.
bool diaryIsReadOnly(const QSqlDatabase &connection)
{
    if (!connection.isOpen() || !connection.driver())
        return false;
    const QVariant handle = connection.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData());
    if (!db || !sqlite3_get_autocommit(db))
        return false;
    if (sqlite3_db_readonly(db, "main") == 1)
        return true;

    sqlite3_busy_timeout(db, 0);
    int code = sqlite3_exec(db, ProbeBegin, nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) {
        code = sqlite3_exec(db, ProbeWrite, nullptr, nullptr, nullptr);
        if (code != SQLITE_OK)
            code = sqlite3_extended_errcode(db);
        if (!sqlite3_get_autocommit(db) && sqlite3_exec(db, ProbeEnd, nullptr, nullptr, nullptr) != SQLITE_OK)
            code = SQLITE_OK; // the rollback failed: no verdict from a probe left half done
    } else {
        code = sqlite3_extended_errcode(db);
    }
    sqlite3_busy_timeout(db, DiaryConnection::BusyTimeoutMs);
    return code != SQLITE_OK && refusesWrites(code);
}
