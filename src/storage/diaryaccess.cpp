#include "storage/diaryaccess.h"

#include <QByteArray>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

// SQLite opens the file for writing and falls back to read-only when the
// system refuses, whatever the reason: mode bits, an immutable file, a
// read-only mount. Its own answer is the one that counts, also for root,
// whom mode bits do not stop. Asking it costs no statement, takes no lock
// and never waits on another program's, unlike a trial "BEGIN IMMEDIATE".
// A write also needs a journal file beside the diary; the kernel's own
// access check on the folder is right for root too (immutable folders and
// read-only mounts refuse even it).
bool diaryIsReadOnly(const QSqlDatabase &connection)
{
    if (!connection.isOpen() || !connection.driver())
        return false;
    const QVariant handle = connection.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData());
    if (!db)
        return false;
    if (sqlite3_db_readonly(db, "main") == 1)
        return true;
    const char *file = sqlite3_db_filename(db, "main");
    if (!file || !*file)
        return false;
    const QByteArray folder = QFileInfo(QString::fromUtf8(file)).absolutePath().toLocal8Bit();
    return ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0;
}
