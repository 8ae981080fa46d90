#include "diaryconnection.h"

#include <QByteArray>
#include <QFileInfo>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

// The clock is read once every this many virtual machine steps: a few
// microseconds of work, so a runaway statement is stopped on time while a
// normal one hardly pays for the check.
constexpr int StepsBetweenChecks = 10000;
constexpr qint64 LimitNs = qint64(DiaryConnection::StatementTimeLimitMs) * 1000 * 1000;

// Processor time of the calling thread. Statements run on the thread that
// steps them, and a wait for a lock or the disk uses none of it.
qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 * 1000 * 1000 + now.tv_nsec;
}

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

} // namespace

struct DiaryConnection::Watch {
    qint64 statementStartNs = 0;
    qint64 longestNs = 0;
    bool identityKnown = false;
    QByteArray path;
    dev_t device = 0;
    ino_t inode = 0;

    static int onTrace(unsigned type, void *context, void *statement, void *detail)
    {
        auto *watch = static_cast<Watch *>(context);
        if (type == SQLITE_TRACE_STMT) {
            // A trigger's start is reported with a comment of its own in
            // place of the statement's text; the statement's clock runs on.
            const char *text = static_cast<const char *>(detail);
            const bool trigger = text && std::strncmp(text, "--", 2) == 0
                && text != sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
            if (!trigger)
                watch->statementStartNs = threadCpuNs();
        } else if (type == SQLITE_TRACE_PROFILE) {
            watch->longestNs = std::max(watch->longestNs, threadCpuNs() - watch->statementStartNs);
        }
        return 0;
    }

    // A non-zero answer interrupts the statement: it fails with SQLITE_INTERRUPT.
    static int onProgress(void *context)
    {
        const auto *watch = static_cast<const Watch *>(context);
        return threadCpuNs() - watch->statementStartNs > LimitNs ? 1 : 0;
    }
};

DiaryConnection::DiaryConnection(const QString &connectionName, const QString &path, Access access)
    : name(connectionName)
    , watch(std::make_unique<Watch>())
{
    connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    connection.setDatabaseName(path);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs);
    if (access == Access::ReadOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    connection.setConnectOptions(options);
    if (connection.open())
        watchStatements();
}

DiaryConnection::~DiaryConnection()
{
    connection.close();
    connection = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

void DiaryConnection::watchStatements()
{
    sqlite3 *handle = sqliteHandle(connection);
    if (!handle)
        return;
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, &Watch::onTrace, watch.get());
    sqlite3_progress_handler(handle, StepsBetweenChecks, &Watch::onProgress, watch.get());

    // The path as SQLite resolved it when it opened the file.
    const char *file = sqlite3_db_filename(handle, "main");
    struct stat status { };
    if (file && *file && ::stat(file, &status) == 0) {
        watch->identityKnown = true;
        watch->path = file;
        watch->device = status.st_dev;
        watch->inode = status.st_ino;
    }
}

bool DiaryConnection::isOpen() const
{
    return connection.isOpen();
}

QSqlError DiaryConnection::lastError() const
{
    return connection.lastError();
}

QSqlDatabase DiaryConnection::database() const
{
    return connection;
}

void DiaryConnection::close()
{
    connection.close();
}

// SQLite opens the file for writing and falls back to read-only when the
// system refuses, whatever the reason: mode bits, an immutable file, a
// read-only mount. Its own answer is the one that counts, also for root,
// whom mode bits do not stop. Asking it costs no statement, takes no lock
// and never waits on another program's, unlike a trial "BEGIN IMMEDIATE".
// A write also needs a journal file beside the diary; the kernel's own
// access check on the folder is right for root too (immutable folders and
// read-only mounts refuse even it).
bool DiaryConnection::isReadOnly() const
{
    if (!connection.isOpen())
        return false;
    sqlite3 *handle = sqliteHandle(connection);
    if (!handle)
        return false;
    if (sqlite3_db_readonly(handle, "main") == 1)
        return true;
    const char *file = sqlite3_db_filename(handle, "main");
    if (!file || !*file)
        return false;
    const QByteArray folder = QFileInfo(QString::fromUtf8(file)).absolutePath().toLocal8Bit();
    return ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0;
}

bool DiaryConnection::isStillTheOpenedFile() const
{
    if (!watch->identityKnown)
        return true;
    struct stat status { };
    if (::stat(watch->path.constData(), &status) != 0)
        return false;
    return status.st_dev == watch->device && status.st_ino == watch->inode;
}

qint64 DiaryConnection::longestStatementNs() const
{
    return watch->longestNs;
}
