// plonavir-newdb: makes the first diary file, table.db, in a folder.

#include "storage/bellstore.h"
#include "storage/diaryschema.h"
#include "storage/diarystore.h"
#include "storage/storageerror.h"
#include "storage/notetimestamp.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>

namespace {

void fail(const QString &message)
{
    std::fprintf(stderr, "plonavir-newdb: %s\n", qPrintable(message));
    std::exit(1);
}

QStringList schemaStatements()
{
    QFile file(QStringLiteral(":/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("the built-in schema is missing"));
    return schemaStatements(QString::fromUtf8(file.readAll()));
}

void run(QSqlQuery &query, const QString &statement, const QVariantList &values = {})
{
    if (!query.prepare(statement))
        fail(statement + QStringLiteral(": ") + query.lastError().text());
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!query.exec())
        fail(statement + QStringLiteral(": ") + query.lastError().text());
}

// A small week and a few notes around today, so the window has something to show.
void addDemoWeek(QSqlQuery &query)
{
    const QStringList subjects = { QStringLiteral("Математика"), QStringLiteral("Русский язык"),
        QStringLiteral("Литература"), QStringLiteral("Физика"), QStringLiteral("История"),
        QStringLiteral("Английский язык"), QStringLiteral("Биология"), QStringLiteral("Физкультура") };
    for (const QString &name : subjects)
        run(query, QStringLiteral("INSERT INTO lessons (name) VALUES (?)"), { name });

    // Subject ids per day and slot; 0 leaves the slot empty.
    const int week[6][8] = { { 1, 2, 3, 6, 8, 0, 0, 0 }, { 4, 1, 2, 7, 5, 0, 0, 0 }, { 6, 3, 1, 1, 8, 4, 0, 0 },
        { 2, 5, 7, 1, 6, 0, 0, 0 }, { 4, 4, 2, 3, 8, 0, 0, 0 }, { 5, 1, 6, 0, 0, 0, 0, 0 } };
    for (int day = 0; day < 6; ++day) {
        for (int slot = 0; slot < 8; ++slot) {
            if (week[day][slot] == 0)
                continue;
            run(query, QStringLiteral("UPDATE timetable SET less_%1 = ? WHERE id = ?").arg(slot + 1),
                { week[day][slot], day + 1 });
        }
    }

    const QDate today = QDate::currentDate();
    const struct {
        int inDays;
        QTime time;
        const char *text;
    } notes[] = {
        { 0, QTime(18, 0), "Математика: № 214, 215" },
        { 1, QTime(8, 30), "Взять форму на физкультуру" },
        { 2, QTime(19, 0), "Литература: выучить стихотворение" },
        { 5, QTime(16, 45), "Физика: подготовиться к контрольной" },
        { 12, QTime(10, 0), "Английский язык: сочинение \"My summer\"" },
    };
    for (const auto &note : notes) {
        const QDateTime when(today.addDays(note.inDays), note.time);
        run(query, QStringLiteral("INSERT INTO notes (date, day, note) VALUES (?, ?, ?)"),
            { NoteTimestamp::write(when), weekdayIndex(when.date()), QString::fromUtf8(note.text) });
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("plonavir-newdb"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Creates an empty diary file table.db in FOLDER."));
    parser.addHelpOption();
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Add a small demo week and a few notes."));
    parser.addOption(demo);
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("The diary folder (created when missing)."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    const QString folder = parser.positionalArguments().constFirst();
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("cannot create the folder %1").arg(folder));
    const QString path = QDir(folder).absoluteFilePath(diaryFileName());
    if (QFileInfo::exists(path))
        fail(QStringLiteral("%1 already exists; it is left untouched").arg(path));

    // Built beside the target and renamed at the end, so that a failure never
    // leaves a half-made diary behind and an existing one is never replaced.
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(partial);
        if (!db.open())
            fail(QStringLiteral("cannot create %1: %2").arg(path, db.lastError().text()));
        QSqlQuery query(db);
        run(query, QStringLiteral("BEGIN"));
        for (const QString &statement : schemaStatements())
            run(query, statement);
        if (parser.isSet(demo))
            addDemoWeek(query);
        run(query, QStringLiteral("COMMIT"));
        if (parser.isSet(demo)) {
            try {
                DiaryStore(query).saveBellTimes(commonBellTimes());
            } catch (const StorageError &error) {
                fail(QString::fromStdString(error.what()));
            }
        }
    }
    QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        fail(QStringLiteral("%1 already exists; it is left untouched").arg(path));
    }
    std::printf("%s\n", qPrintable(path));
    return 0;
}
