// DiaryStore's statements on the diary file as a whole: its name, a copy
// of it, and what a copy is checked against.
#include "diarystore.h"

#include "diarystore_p.h"
#include "sqlitehandle.h"
#include "storageerror.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

namespace {

// One value with its storage class, so that 1, 1.0, '1' and x'31' differ.
void addValue(QCryptographicHash &hash, const QVariant &value)
{
    QByteArray bytes;
    char kind = 'N';
    if (value.isNull()) {
        kind = 'N';
    } else if (value.type() == QVariant::ByteArray) {
        kind = 'B';
        bytes = value.toByteArray();
    } else if (value.type() == QVariant::Double) {
        kind = 'R';
        bytes = QByteArray::number(value.toDouble(), 'g', 17);
    } else if (value.type() == QVariant::LongLong || value.type() == QVariant::Int
        || value.type() == QVariant::ULongLong || value.type() == QVariant::UInt) {
        kind = 'I';
        bytes = QByteArray::number(value.toLongLong());
    } else {
        kind = 'T';
        bytes = value.toString().toUtf8();
    }
    hash.addData(&kind, 1);
    hash.addData(QByteArray::number(bytes.size()) + ':');
    hash.addData(bytes);
}

QString quotedIdentifier(QString name)
{
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// A connection of SQLite's own to the copy: it is no diary the program
// works on, only pages being written.
class CopyTarget {
public:
    explicit CopyTarget(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail("cannot open the copy");
        // A copy cut short is thrown away whole: no journal is needed.
        if (sqlite3_exec(handle, "PRAGMA journal_mode = OFF", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail("cannot set up the copy");
    }
    ~CopyTarget() { sqlite3_close_v2(handle); }

    sqlite3 *get() const { return handle; }

    [[noreturn]] void fail(const char *what) const
    {
        throw StorageError(std::string(what) + ": " + (handle ? sqlite3_errmsg(handle) : "out of memory"));
    }

private:
    Q_DISABLE_COPY(CopyTarget)
    sqlite3 *handle = nullptr;
};

} // namespace

QStringList DiaryStore::readColumn(const QString &statement)
{
    exec(statement);
    QStringList values;
    while (cursor.next())
        values.append(cursor.value(0).toString());
    cursor.finish();
    return values;
}

QString DiaryStore::fileName()
{
    const QStringList files
        = readColumn(QStringLiteral("SELECT `file` FROM pragma_database_list WHERE `name` = 'main'"));
    if (files.isEmpty() || files.first().isEmpty())
        throw StorageError("the diary has no file");
    return files.first();
}

// The digest and the pages are read in one read group, so they are of one
// moment however often other programs write: in WAL mode the group keeps
// its snapshot, in rollback mode its lock holds their commits back.
QByteArray DiaryStore::copyInto(const QString &path)
{
    sqlite3 *source = sqliteHandle(cursor.driver());
    if (!source)
        throw StorageError("the diary has no SQLite connection");
    CopyTarget target(path);
    Transaction transaction(*this, Transaction::Read);
    const QByteArray digest = digestOfContent();
    sqlite3_backup *backup = sqlite3_backup_init(target.get(), "main", source, "main");
    if (!backup)
        target.fail("cannot start the copy");
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        target.fail("the copy failed");
    transaction.commit();
    // The pages carry the diary's journal mode; the copy is one plain file.
    if (sqlite3_exec(target.get(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        target.fail("cannot finish the copy");
    return digest;
}

QString DiaryStore::integrityCheck()
{
    return readColumn(QStringLiteral("PRAGMA integrity_check")).join(QLatin1Char('\n'));
}

QByteArray DiaryStore::contentDigest()
{
    // One read group, so the schema and the rows are of the same moment.
    Transaction transaction(*this, Transaction::Read);
    const QByteArray digest = digestOfContent();
    transaction.commit();
    return digest;
}

QByteArray DiaryStore::digestOfContent()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    exec(QStringLiteral("SELECT `type`, `name`, `tbl_name`, `sql` FROM sqlite_master ORDER BY `type`, `name`"));
    while (cursor.next()) {
        for (int column = 0; column < 4; ++column)
            addValue(hash, cursor.value(column));
    }
    const QStringList tables = readColumn(QStringLiteral(
        "SELECT `name` FROM sqlite_master WHERE `type` = 'table' AND `name` NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "ORDER BY `name`"));
    for (const QString &table : tables) {
        // A table name cannot be bound; it comes from the schema and is quoted.
        exec(QStringLiteral("SELECT * FROM ") + quotedIdentifier(table));
        const int columns = cursor.record().count();
        qint64 rows = 0;
        addValue(hash, table);
        while (cursor.next()) {
            ++rows;
            for (int column = 0; column < columns; ++column)
                addValue(hash, cursor.value(column));
        }
        addValue(hash, rows);
    }
    cursor.finish();
    return hash.result();
}
