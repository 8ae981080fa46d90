// plonavir-newdb: makes the first diary file, table.db, in a folder.

#include "storage/bellstore.h"
#include "storage/diaryconnection.h"
#include "storage/diaryschema.h"
#include "storage/diarystore.h"
#include "storage/newdiary.h"
#include "storage/notetimestamp.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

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

// The demo school rings the common schedule; its table is made as the
// window's first save of bell times makes it.
void ringCommonBells(const QString &path)
{
    DiaryConnection connection(QStringLiteral("plonavir-newdb-bells"), path);
    if (!connection.isOpen())
        throw DiaryNotCreated(connection.lastError().text().toStdString());
    QSqlQuery cursor(connection.database());
    DiaryStore(cursor).saveBellTimes(commonBellTimes());
}

// A small week and a few notes around today, so the window has something to show.
FirstRows demoWeek()
{
    FirstRows rows;
    rows.subjects = QStringList { QStringLiteral("Математика"), QStringLiteral("Русский язык"),
        QStringLiteral("Литература"), QStringLiteral("Физика"), QStringLiteral("История"),
        QStringLiteral("Английский язык"), QStringLiteral("Биология"), QStringLiteral("Физкультура") };
    // Subject ids per day and slot; 0 leaves the slot empty.
    rows.week = { { 1, 2, 3, 6, 8, 0, 0, 0 }, { 4, 1, 2, 7, 5, 0, 0, 0 }, { 6, 3, 1, 1, 8, 4, 0, 0 },
        { 2, 5, 7, 1, 6, 0, 0, 0 }, { 4, 4, 2, 3, 8, 0, 0, 0 }, { 5, 1, 6, 0, 0, 0, 0, 0 } };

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
        rows.notes.append({ NoteTimestamp::write(when), weekdayIndex(when.date()), QString::fromUtf8(note.text) });
    }
    return rows;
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
    try {
        writeNewDiary(partial, schemaStatements(), parser.isSet(demo) ? demoWeek() : FirstRows());
        if (parser.isSet(demo))
            ringCommonBells(partial);
    } catch (const DiaryNotCreated &error) {
        fail(QStringLiteral("cannot create %1: %2").arg(path, QString::fromUtf8(error.what())));
    } catch (const StorageError &error) {
        fail(QString::fromUtf8(error.what()));
    }
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        fail(QStringLiteral("%1 already exists; it is left untouched").arg(path));
    }
    std::printf("%s\n", qPrintable(path));
    return 0;
}
