/*
 * Gives the window diary files it cannot use at all, or whose tables and values are damaged, and
 * checks that it shows only known messages and leaves the file as the test requires. Each row
 * builds a diary through DiaryFixture, damages it, opens the window while a MessageCatcher
 * collects message boxes, clicks all twelve buttons through FaultKit, then destroys the window and
 * reads the file back. FileProbe reads the file on its own read-only connection, before the window
 * opens and after it is gone, so the two states can be compared.
 */
#include "faultkit.h"
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QTest>

using namespace FaultKit;

namespace {

// How the diary file is made unusable before the window opens.
enum class FileKind { Missing, Empty, RandomBytes, Folder, Uncreatable };

QByteArray randomBytes(int size)
{
    // Fixed seed: every call gives the same bytes, so the bytes written and the bytes read back in
    // unusableFile match, and damaged pages get the same content on every run.
    QRandomGenerator generator(20240901);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

bool windowConnectionLeft()
{
    // Any connection whose name starts with "plonavir-" still registered after a failed open
    // counts as left behind.
    for (const QString &name : QSqlDatabase::connectionNames()) {
        if (name.startsWith(QLatin1String("plonavir-")))
            return true;
    }
    return false;
}

QSet<qint64> ids(FileProbe &probe, const QString &table)
{
    QSet<qint64> result;
    // value_or turns a missing table or an unreadable file into an empty set instead of a failure.
    for (const QVariantList &row :
        probe.rows(QStringLiteral("SELECT id FROM ") + table).value_or(QVector<QVariantList>()))
        result.insert(row.value(0).toLongLong());
    return result;
}

} // namespace

// Needed so that FileKind can be a test data column.
Q_DECLARE_METATYPE(FileKind)

// Files the program cannot use at all, and diaries whose tables or values are
// not what it expects: it must report, keep running, and change only what
// the pressed buttons change.
class FaultFilesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { quietOffscreenNoise(); }
    void unusableFile_reportsAndKeepsTheFile_data();
    void unusableFile_reportsAndKeepsTheFile();
    void brokenContent_everyButtonKeepsWhatWasCommitted_data();
    void brokenContent_everyButtonKeepsWhatWasCommitted();
    void damagedPages_reportedWithoutCrash_data();
    void damagedPages_reportedWithoutCrash();
};

void FaultFilesTest::unusableFile_reportsAndKeepsTheFile_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::newRow("missing table.db") << FileKind::Missing;
    QTest::newRow("empty table.db") << FileKind::Empty;
    QTest::newRow("table.db of random bytes") << FileKind::RandomBytes;
    QTest::newRow("table.db is a folder") << FileKind::Folder;
    QTest::newRow("table.db cannot be created") << FileKind::Uncreatable;
}

void FaultFilesTest::unusableFile_reportsAndKeepsTheFile()
{
    QFETCH(FileKind, kind);
    DiaryFixture diary;
    const QByteArray garbage = randomBytes(8192);
    QFile file(diary.databasePath());
    switch (kind) {
    // No file is written: the window starts with nothing at the path.
    case FileKind::Missing:
        break;
    case FileKind::Empty:
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        break;
    case FileKind::RandomBytes:
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(garbage), qint64(garbage.size()));
        file.close();
        break;
    case FileKind::Folder:
        // A folder stands at the file's path.
        QVERIFY(QDir(diary.folder()).mkdir(QStringLiteral("table.db")));
        break;
    case FileKind::Uncreatable:
        // The working directory is gone, so nothing can be created in it.
        QVERIFY(QDir(diary.folder()).removeRecursively());
        break;
    }

    MessageCatcher catcher;
    // These two kinds must make openWindow throw DatabaseOpenError, leave no connection registered
    // and show no message.
    if (kind == FileKind::Folder || kind == FileKind::Uncreatable) {
        QVERIFY_EXCEPTION_THROWN(diary.openWindow(), DatabaseOpenError);
        QVERIFY(!windowConnectionLeft());
        QCOMPARE(catcher.lines(), QStringList());
        return;
    }

    auto window = diary.openWindow();
    // Exactly two TableNotFound messages at startup, and no other.
    QCOMPARE(catcher.lines(), (QStringList { TableNotFound, TableNotFound }));
    catcher.clear();
    pressEveryButton(*window);
    QCOMPARE(unknownMessages(catcher.lines()), QStringList());
    // At least one of the presses must run into the unusable file.
    QVERIFY2(catcher.lines().contains(DatabaseFailed) || catcher.lines().contains(TableNotFound),
        qPrintable(catcher.lines().join(QStringLiteral("; "))));
    window->close();
    // The window is destroyed before the file is read back.
    window.reset();

    // The program creates no tables and never writes over a file it cannot read.
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A missing or empty file must end as an empty file that exists; random bytes must be left as
    // they were.
    QCOMPARE(file.readAll(), kind == FileKind::RandomBytes ? garbage : QByteArray());
}

void FaultFilesTest::brokenContent_everyButtonKeepsWhatWasCommitted_data()
{
    QTest::addColumn<QStringList>("damage");
    QTest::addColumn<QStringList>("startupMessages");
    // startupMessages: how many TableNotFound messages the window gives when it opens with that
    // damage.
    const QStringList none;
    const QStringList once { TableNotFound };
    const QStringList twice { TableNotFound, TableNotFound };
    // recreate gives four statements: a table t2 with the given columns, filled from the old
    // table's chosen columns, then the old table dropped and t2 renamed to it. For "lessons
    // without name column" id and name are copied into id and title, so the values stay but no
    // column is called name.
    const auto recreate = [](const QString &table, const QString &columns, const QString &copied) {
        return QStringList { QStringLiteral("CREATE TABLE t2 (%1)").arg(columns),
            QStringLiteral("INSERT INTO t2 SELECT %1 FROM %2").arg(copied, table),
            QStringLiteral("DROP TABLE %1").arg(table), QStringLiteral("ALTER TABLE t2 RENAME TO %1").arg(table) };
    };

    QTest::newRow("no timetable table") << QStringList { "DROP TABLE timetable" } << once;
    QTest::newRow("no lessons table") << QStringList { "DROP TABLE lessons" } << once;
    QTest::newRow("no notes table") << QStringList { "DROP TABLE notes" } << twice;
    QTest::newRow("notes without day column")
        << recreate("notes", "id INTEGER PRIMARY KEY, date TEXT, note TEXT", "id, date, note") << once;
    QTest::newRow("lessons without name column")
        << recreate("lessons", "id INTEGER PRIMARY KEY, title TEXT", "id, name") << once;
    // Removes the row with id 6, leaving five.
    QTest::newRow("timetable with five rows") << QStringList { "DELETE FROM timetable WHERE id = 6" } << once;
    QTest::newRow("timetable without rows") << QStringList { "DELETE FROM timetable" } << once;
    QTest::newRow("timetable with nine columns") << recreate("timetable",
        "id INTEGER PRIMARY KEY, weekday TEXT, less_1, less_2, less_3, less_4, less_5, less_6, less_7",
        "id, weekday, less_1, less_2, less_3, less_4, less_5, less_6, less_7")
                                                 << once;
    // Slots are read by name: without less_8 the table is as broken as a narrow one.
    QTest::newRow("timetable with less_8 renamed") << recreate("timetable",
        "id INTEGER PRIMARY KEY, weekday TEXT, less_1, less_2, less_3, less_4, less_5, less_6, less_7, x", "*")
                                                   << once;
    // The ids are shifted; no message is expected at startup.
    QTest::newRow("timetable ids 11 to 16") << QStringList { "UPDATE timetable SET id = id + 10" } << none;
    QTest::newRow("text in a slot") << QStringList { "UPDATE timetable SET less_2 = 'Математика' WHERE id = 2" }
                                    << once;
    QTest::newRow("real in a slot") << QStringList { "UPDATE timetable SET less_2 = 2.5 WHERE id = 2" } << once;
    QTest::newRow("blob in a slot") << QStringList { "UPDATE timetable SET less_2 = x'00ff' WHERE id = 2" } << once;
    // The largest 64-bit integer.
    QTest::newRow("huge integer in a slot")
        << QStringList { "UPDATE timetable SET less_2 = 9223372036854775807 WHERE id = 2" } << once;
    QTest::newRow("negative id in a slot") << QStringList { "UPDATE timetable SET less_2 = -1 WHERE id = 2" } << once;
    QTest::newRow("dangling subject id") << QStringList { "UPDATE timetable SET less_8 = 999 WHERE id = 6" } << once;
    QTest::newRow("NULL subject name") << QStringList { "UPDATE lessons SET name = NULL" } << none;
    QTest::newRow("huge subject id") << QStringList { "INSERT INTO lessons VALUES (9223372036854775807, 'Химия')" }
                                     << none;
    QTest::newRow("NULL note date") << QStringList { "UPDATE notes SET date = NULL WHERE note = 'первая'" } << twice;
    QTest::newRow("note date that does not parse")
        << QStringList { "UPDATE notes SET date = '25:00 01.01.2024' WHERE note = 'первая'" } << twice;
    QTest::newRow("note date of another form")
        << QStringList { "UPDATE notes SET date = '2024-09-01 08:05' WHERE note = 'первая'" } << twice;
    // Sets the date of all notes, not only the first.
    QTest::newRow("note date as integer") << QStringList { "UPDATE notes SET date = 1725177900" } << twice;
    QTest::newRow("weekday index 7") << QStringList { "UPDATE notes SET day = 7 WHERE note = 'первая'" } << once;
    QTest::newRow("weekday index -1") << QStringList { "UPDATE notes SET day = -1 WHERE note = 'первая'" } << once;
    QTest::newRow("weekday index NULL") << QStringList { "UPDATE notes SET day = NULL WHERE note = 'первая'" } << once;
    QTest::newRow("weekday index as text")
        << QStringList { "UPDATE notes SET day = 'пн' WHERE note = 'первая'" } << once;
    QTest::newRow("huge weekday index") << QStringList {
        "UPDATE notes SET day = 9223372036854775807 WHERE note = 'первая'"
    } << once;
    // Would wrap to 0 and 1, a Monday and a Tuesday, if cut to an int.
    QTest::newRow("weekday index 2^32") << QStringList { "UPDATE notes SET day = 4294967296 WHERE note = 'первая'" }
                                        << once;
    QTest::newRow("weekday index 2^32 + 1")
        << QStringList { "UPDATE notes SET day = 4294967297 WHERE note = 'первая'" } << once;
    QTest::newRow("weekday index 0.5") << QStringList { "UPDATE notes SET day = 0.5 WHERE note = 'первая'" } << once;
    QTest::newRow("NULL note text") << QStringList { "UPDATE notes SET note = NULL" } << none;
}

void FaultFilesTest::brokenContent_everyButtonKeepsWhatWasCommitted()
{
    QFETCH(QStringList, damage);
    QFETCH(QStringList, startupMessages);

    DiaryFixture diary;
    diary.createDiary();
    // A small diary: two subjects, Математика in day 1 slot 1, two notes on weekdays 0 and 1.
    const qint64 math = diary.addSubject(QStringLiteral("Математика"));
    diary.addSubject(QStringLiteral("Физика"));
    diary.setSlot(1, 1, math);
    diary.addNote(QStringLiteral("08:05 02.09.2024"), 0, QStringLiteral("первая"));
    diary.addNote(QStringLiteral("10:00 03.09.2024"), 1, QStringLiteral("вторая"));
    for (const QString &statement : damage)
        QVERIFY(diary.exec(statement));

    QSet<qint64> lessonsBefore, notesBefore;
    std::optional<qint64> daysBefore;
    {
        // The probe lives in its own block so that its connection is gone before the window opens.
        FileProbe probe(diary.databasePath());
        lessonsBefore = ids(probe, QStringLiteral("lessons"));
        notesBefore = ids(probe, QStringLiteral("notes"));
        // nullopt when the timetable is missing.
        daysBefore = probe.count(QStringLiteral("timetable"));
    }

    MessageCatcher catcher;
    auto window = diary.openWindow();
    // The exact list, so a missing or an extra startup message fails the row.
    QCOMPARE(catcher.lines(), startupMessages);
    catcher.clear();
    pressEveryButton(*window);
    // Startup lines were cleared, so this checks only what the presses showed.
    QCOMPARE(unknownMessages(catcher.lines()), QStringList());
    window->close();
    window.reset();

    FileProbe probe(diary.databasePath());
    QCOMPARE(probe.integrityCheck(), QStringLiteral("ok"));
    // The timetable keeps its row count, and a missing table stays missing, nullopt against
    // nullopt.
    QCOMPARE(probe.count(QStringLiteral("timetable")), daysBefore);
    // One press of "Удалить" and one of "Выполнить" may each take one row.
    const QSet<qint64> lessonsLost = lessonsBefore - ids(probe, QStringLiteral("lessons"));
    const QSet<qint64> notesLost = notesBefore - ids(probe, QStringLiteral("notes"));
    QVERIFY2(lessonsLost.size() <= 1, qPrintable(QString::number(lessonsLost.size())));
    QVERIFY2(notesLost.size() <= 1, qPrintable(QString::number(notesLost.size())));
}

void FaultFilesTest::damagedPages_reportedWithoutCrash_data()
{
    QTest::addColumn<int>("page");
    // Page 1 is the schema; 2 to 4 are the roots of the three tables.
    QTest::newRow("schema page") << 1;
    QTest::newRow("timetable page") << 2;
    QTest::newRow("lessons page") << 3;
    QTest::newRow("notes page") << 4;
}

void FaultFilesTest::damagedPages_reportedWithoutCrash()
{
    QFETCH(int, page);
    QByteArray garbage = randomBytes(4096);
    DiaryFixture diary;
    diary.createDiary();
    const qint64 math = diary.addSubject(QStringLiteral("Математика"));
    diary.setSlot(1, 1, math);
    diary.addNote(QStringLiteral("08:05 02.09.2024"), 0, QStringLiteral("первая"));
    // The page size is read from the file, not assumed.
    const int pageSize = diary.scalar(QStringLiteral("PRAGMA page_size")).toInt();
    // The page to damage must exist in the file.
    QVERIFY(diary.scalar(QStringLiteral("PRAGMA page_count")).toInt() >= page);
    QFile file(diary.databasePath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Past the 100-byte file header on page 1, so that the file stays SQLite.
    const int offset = page == 1 ? 100 : 0;
    QVERIFY(file.seek(qint64(page - 1) * pageSize + offset));
    garbage.truncate(pageSize - offset);
    QCOMPARE(file.write(garbage), qint64(garbage.size()));
    file.close();

    MessageCatcher catcher;
    auto window = diary.openWindow();
    // Only requires TableNotFound to be among the startup lines; others may come too.
    QVERIFY2(catcher.lines().contains(TableNotFound), qPrintable(catcher.lines().join(QStringLiteral("; "))));
    pressEveryButton(*window);
    // The catcher is not cleared, so the startup lines must be known messages as well.
    QCOMPARE(unknownMessages(catcher.lines()), QStringList());
}

QTEST_MAIN(FaultFilesTest)
#include "tst_faultfiles.moc"
