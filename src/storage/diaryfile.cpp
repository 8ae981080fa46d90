// DiaryStore's statements on the diary file as a whole: its name, a copy
// of it, and what a copy is checked against.
#include "diarystore.h"

#include "diarystore_p.h"
#include "storageerror.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSqlRecord>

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

void DiaryStore::copyInto(const QString &path)
{
    exec(QStringLiteral("VACUUM INTO ?"), { path });
    cursor.finish();
}

QString DiaryStore::integrityCheck()
{
    return readColumn(QStringLiteral("PRAGMA integrity_check")).join(QLatin1Char('\n'));
}

QByteArray DiaryStore::contentDigest()
{
    // One read group, so the schema and the rows are of the same moment.
    Transaction transaction(*this, Transaction::Read);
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
    transaction.commit();
    return hash.result();
}
