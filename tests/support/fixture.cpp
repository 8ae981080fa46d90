/*
 * Gives each test a diary database file, table.db, inside the fixture's directory. While the
 * fixture lives, that directory is also the process's current directory; the destructor restores
 * the previous one. Each fixture registers its own named QSQLITE connection, which database()
 * opens on demand and the destructor closes and removes. createDiary runs the schema file's
 * statements. exec, rows and scalar run prepared statements with positional values and report
 * failures through qWarning instead of failing the test. addSubject and addNote insert rows and
 * return the new ids, while queryRows reads every column of every result row.
 */
#include "fixture.h"

#include "storage/diaryschema.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

DiaryFixture::DiaryFixture()
    : previousDir(QDir::currentPath())
{
    // The static counter gives each fixture its own connection name (fixture-1, fixture-2, …), so
    // fixtures in one process never share a registered connection.
    static int counter = 0;
    connectionName = QStringLiteral("fixture-%1").arg(++counter);
    QDir::setCurrent(dir.path());
}

DiaryFixture::~DiaryFixture()
{
    QDir::setCurrent(previousDir);
    if (QSqlDatabase::contains(connectionName)) {
        // Passing false fetches the connection without opening it. It is closed before
        // removeDatabase drops the registration.
        QSqlDatabase::database(connectionName, false).close();
        QSqlDatabase::removeDatabase(connectionName);
    }
}

QString DiaryFixture::databasePath() const
{
    return QDir(dir.path()).absoluteFilePath(QStringLiteral("table.db"));
}

QSqlDatabase DiaryFixture::database()
{
    // The connection is registered only on the first call; later calls reuse it, and
    // QSqlDatabase::database opens it again if it was closed.
    if (!QSqlDatabase::contains(connectionName)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(databasePath());
        // Waits up to 5000 ms on a lock held by another connection to the same file, such as a
        // DiaryConnection under test, instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    }
    QSqlDatabase db = QSqlDatabase::database(connectionName);
    // Returns the handle even if it did not open; queries on it then fail and print their own
    // warnings.
    if (!db.isOpen())
        qWarning("fixture: cannot open %s: %s", qPrintable(databasePath()), qPrintable(db.lastError().text()));
    return db;
}

void DiaryFixture::createDiary()
{
    QFile schema(QStringLiteral(PLONAVIR_SCHEMA_FILE));
    // QFAIL marks the current test failed and returns from this function.
    if (!schema.open(QIODevice::ReadOnly))
        QFAIL("schema file missing");
    // schemaStatements splits the schema text into statements, which are run one at a time in
    // order.
    for (const QString &statement : schemaStatements(QString::fromUtf8(schema.readAll())))
        exec(statement);
}

bool DiaryFixture::exec(const QString &statement, const QVariantList &values)
{
    QSqlQuery query(database());
    bool ok = query.prepare(statement);
    // Values bind by position 0, 1, … to the '?' placeholders in order; binding is skipped once
    // prepare has failed.
    for (int i = 0; ok && i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    ok = ok && query.exec();
    if (!ok)
        qWarning("fixture: %s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
    return ok;
}

std::optional<QVector<QVariantList>> queryRows(
    const QSqlDatabase &db, const QString &statement, const QVariantList &values, QString *error)
{
    QSqlQuery query(db);
    // Rows are read once, front to back, so the query need not keep earlier rows available.
    query.setForwardOnly(true);
    bool ok = query.prepare(statement);
    for (int i = 0; ok && i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!ok || !query.exec()) {
        if (error)
            *error = query.lastError().text();
        // An empty optional marks a failed query, as distinct from one that returned no rows; the
        // error text is filled in only if the caller asked for it.
        return std::nullopt;
    }
    QVector<QVariantList> result;
    while (query.next()) {
        QVariantList row;
        // Each row holds every column in select order.
        for (int column = 0; column < query.record().count(); ++column)
            row.append(query.value(column));
        result.append(row);
    }
    return result;
}

QVector<QVariantList> DiaryFixture::rows(const QString &statement, const QVariantList &values)
{
    QString error;
    const auto result = queryRows(database(), statement, values, &error);
    // After the warning, a failed query looks the same to the caller as an empty result.
    if (!result) {
        qWarning("fixture: %s: %s", qPrintable(statement), qPrintable(error));
        return {};
    }
    return *result;
}

QVariant DiaryFixture::scalar(const QString &statement, const QVariantList &values)
{
    const auto result = rows(statement, values);
    // First column of the first row, or an invalid QVariant when there are no rows. For example,
    // "SELECT count(*)" gives a value that toInt() turns into the count.
    return result.isEmpty() || result.first().isEmpty() ? QVariant() : result.first().first();
}

qint64 DiaryFixture::addSubject(const QString &name)
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral("INSERT INTO lessons (name) VALUES (?)"));
    query.addBindValue(name);
    if (!query.exec())
        qWarning("fixture: addSubject: %s", qPrintable(query.lastError().text()));
    // If the insert failed, lastInsertId() is invalid and toLongLong() gives 0.
    return query.lastInsertId().toLongLong();
}

void DiaryFixture::setSlot(int dayId, int slot, const QVariant &value)
{
    // The slot number becomes part of the column name: slot 3 updates less_3 in the timetable row
    // whose id is dayId.
    exec(QStringLiteral("UPDATE timetable SET less_%1 = ? WHERE id = ?").arg(slot), { value, dayId });
}

qint64 DiaryFixture::addNote(const QString &date, int day, const QString &text)
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral("INSERT INTO notes (date, day, note) VALUES (?, ?, ?)"));
    query.addBindValue(date);
    query.addBindValue(day);
    query.addBindValue(text);
    if (!query.exec())
        qWarning("fixture: addNote: %s", qPrintable(query.lastError().text()));
    return query.lastInsertId().toLongLong();
}

QString DiaryFixture::integrityCheck()
{
    // SQLite's integrity_check yields "ok" for a sound database; only the first row of its report
    // is returned.
    return scalar(QStringLiteral("PRAGMA integrity_check")).toString();
}
