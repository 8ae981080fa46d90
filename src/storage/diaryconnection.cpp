#include "diaryconnection.h"

#include "diaryfilestate.h"
#include "sqlitehandle.h"

#include <QByteArray>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>

namespace {

// The clock is read once every this many virtual machine steps: a few
// microseconds of work, so a runaway statement is stopped on time while a
// normal one hardly pays for the check.
constexpr int StepsBetweenChecks = 10000;
constexpr qint64 LimitNs = qint64(DiaryConnection::StatementTimeLimitMs) * 1000 * 1000;
// SQLite's default: a checkpoint once the log holds this many pages.
constexpr int WalAutoCheckpointFrames = 1000;

// Processor time of the calling thread. Statements run on the thread that
// steps them, and a wait for a lock or the disk uses none of it.
qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 * 1000 * 1000 + now.tv_nsec;
}

// The longest text or blob any value may have: four times the largest note
// anyone has asked for (1 MB), and small enough that a function whose work
// grows with its arguments' length ends within a fraction of the time limit.
constexpr int MaxValueBytes = 4 * 1024 * 1024;

// Built-in functions whose one call (a single step of SQLite's machine,
// which the progress handler cannot stop) grows with the product of their
// arguments' lengths: two texts of a megabyte keep one call busy for
// minutes. The program itself never calls them; a diary's views, triggers,
// checks or generated columns that do are refused (trusted_schema is off
// and these stand in for the built-ins, marked for direct use only).
struct SlowBuiltin {
    const char *name;
    int arguments;
};
constexpr SlowBuiltin SlowBuiltins[] = {
    { "instr", 2 },
    { "replace", 3 },
    { "trim", 2 },
    { "ltrim", 2 },
    { "rtrim", 2 },
    { "json_patch", 2 },
};

void refuseSlowBuiltin(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_error(context, "this function is not available on a diary", -1);
}

// Settings that make no content of the file able to outrun the statement
// time limit, and no view or virtual table stand in for a table.
bool limitWhatTheFileCanRun(sqlite3 *handle)
{
    bool done = sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr) == SQLITE_OK
        && sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) == SQLITE_OK
        && sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) == SQLITE_OK;
    sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, MaxValueBytes);
    for (const SlowBuiltin &builtin : SlowBuiltins) {
        done = done
            && sqlite3_create_function_v2(handle, builtin.name, builtin.arguments, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                   nullptr, &refuseSlowBuiltin, nullptr, nullptr, nullptr)
                == SQLITE_OK;
    }
    return done;
}

// SQLite's count of changes to the main file, its own and other
// connections' commits alike, as of the connection's current or last
// transaction.
std::optional<unsigned> dataVersion(sqlite3 *handle)
{
    unsigned version = 0;
    if (!handle || sqlite3_file_control(handle, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return std::nullopt;
    return version;
}

} // namespace

struct DiaryConnection::Watch {
    qint64 statementStartNs = 0;
    qint64 longestNs = 0;
    bool identityKnown = false;
    QByteArray path;
    dev_t device = 0;
    ino_t inode = 0;
    sqlite3 *handle = nullptr;

    // The file as this connection's last group left it.
    struct FileState {
        FileTimes times;
        FileContent content;
        unsigned version = 0;
    };
    std::optional<FileState> left;
    // Since the file was last read: this connection checkpointed, or
    // another one committed (and may have checkpointed with it).
    bool fileMayHaveMoved = false;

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

    // SQLite's own automatic checkpoint (which this hook replaces), noted:
    // in WAL mode it is what writes the file.
    static int onWalCommit(void *context, sqlite3 *handle, const char *database, int frames)
    {
        if (frames >= WalAutoCheckpointFrames) {
            sqlite3_wal_checkpoint_v2(handle, database, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            static_cast<Watch *>(context)->fileMayHaveMoved = true;
        }
        return SQLITE_OK;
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
    sqlite3 *handle = sqliteHandle(connection.driver());
    if (!handle)
        return;
    // A connection without these limits is not used at all.
    if (!limitWhatTheFileCanRun(handle)) {
        connection.close();
        return;
    }
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, &Watch::onTrace, watch.get());
    sqlite3_progress_handler(handle, StepsBetweenChecks, &Watch::onProgress, watch.get());
    sqlite3_wal_hook(handle, &Watch::onWalCommit, watch.get());
    watch->handle = handle;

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
bool DiaryConnection::isReadOnly() const
{
    if (!connection.isOpen())
        return false;
    sqlite3 *db = sqliteHandle(connection.driver());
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
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    return code != SQLITE_OK && refusesWrites(code);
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

// Asked once this connection holds the write lock: no SQLite commit can
// then come between the reads below and the group's own writes.
bool DiaryConnection::isUnchangedOutsideSqlite() const
{
    if (!watch->identityKnown || !watch->left)
        return true;
    Watch::FileState &left = *watch->left;
    const std::optional<unsigned> version = dataVersion(watch->handle);
    const bool othersCommitted = version && *version != left.version;
    watch->fileMayHaveMoved = watch->fileMayHaveMoved || othersCommitted;
    // Nothing at all happened to the file: the one check on most presses.
    const std::optional<FileTimes> times = fileTimes(watch->path);
    if (times && *times == left.times)
        return true;
    const std::optional<FileContent> content = fileContent(watch->handle);
    if (!content)
        return true; // no verdict; a write SQLite cannot do fails on its own
    if (*content == left.content) {
        // Times, mode, links or attributes only, or the same bytes written
        // again: no change, and the next press need not read again.
        if (times)
            left.times = *times;
        return true;
    }
    // Changed: by commits of other connections, or by no SQLite at all.
    // No commit moves the change counter back, and in rollback-journal
    // mode every commit moves it on.
    const qint32 counterStep = qint32(content->changeCounter() - left.content.changeCounter());
    if (!othersCommitted || counterStep < 0)
        return false;
    return content->isWal() || counterStep > 0;
}

void DiaryConnection::rememberFileState() const
{
    if (!watch->identityKnown)
        return;
    // The version as of this group; the file is read after it, so that a
    // commit of another connection landing in between is taken as seen.
    const std::optional<unsigned> version = dataVersion(watch->handle);
    const std::optional<FileTimes> times = fileTimes(watch->path);
    if (!version || !times)
        return;
    // A WAL diary's file stays as it was through this connection's commits
    // until a checkpoint; reading it whole on every press would cost a
    // read of the diary.
    const bool unmoved
        = watch->left && watch->left->content.isWal() && *times == watch->left->times && !watch->fileMayHaveMoved;
    watch->fileMayHaveMoved = false;
    if (unmoved) {
        watch->left->version = *version;
        return;
    }
    const std::optional<FileContent> content = fileContent(watch->handle);
    if (!content) {
        watch->left.reset();
        return;
    }
    watch->left = Watch::FileState { *times, *content, *version };
}

bool DiaryConnection::knowsFileState() const
{
    return watch->left.has_value();
}

qint64 DiaryConnection::longestStatementNs() const
{
    return watch->longestNs;
}
