/*
 * Runs the separate diary-creating program against a fixture folder and checks the file it leaves,
 * both with SQL queries and by opening the real window on it. newdb starts the program, waits up
 * to 20 seconds and returns its exit code and standard error. A run that does not finish keeps
 * exit code -1, so every comparison against 0 or 1 fails. The cases cover a plain empty diary, the
 * --demo content with its bell schedule, and refusal to touch a file already in place.
 */
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QTimeEdit>
#include <QFile>
#include <QProcess>
#include <QTableWidget>
#include <QTest>

namespace {

struct Run {
    int exitCode = -1;
    QString errors;
};

Run newdb(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(PLONAVIR_NEWDB_BINARY), arguments);
    Run run;
    if (!process.waitForFinished(20000))
        return run;
    run.exitCode = process.exitCode();
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class NewDbTest : public QObject {
    Q_OBJECT

private slots:
    void makesTheThreeTablesAndSixDays();
    void demo_opensWithoutMessages();
    void demo_ringsTheCommonSchedule();
    void existingFile_isLeftUntouched();
};

void NewDbTest::makesTheThreeTablesAndSixDays()
{
    DiaryFixture diary;
    QCOMPARE(newdb({ diary.folder() }).exitCode, 0);
    // Names sorted in a subquery and joined into one string make the comparison fail on an extra
    // or missing table as well as on a wrong name. A plain diary has exactly these three tables.
    QCOMPARE(diary
                 .scalar("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'table' "
                         "ORDER BY name)")
                 .toString(),
        QStringLiteral("lessons,notes,timetable"));
    // Exactly six timetable rows, with ids 1 through 6 and no gaps.
    QCOMPARE(diary.scalar("SELECT group_concat(id, ',') FROM timetable").toString(), QStringLiteral("1,2,3,4,5,6"));
    QCOMPARE(diary.scalar("SELECT count(*) FROM lessons").toInt(), 0);
    QCOMPARE(diary.scalar("SELECT count(*) FROM notes").toInt(), 0);
    QCOMPARE(diary.integrityCheck(), QStringLiteral("ok"));
    // A successful run leaves no ".part" file next to the database.
    QVERIFY(!QFile::exists(diary.databasePath() + ".part"));

    MessageCatcher catcher;
    auto window = diary.openWindow();
    QCOMPARE(catcher.lines(), QStringList());
    // With no lessons, the picker holds only its first fixed entry, which the startup test reads
    // as «Новый предмет».
    QCOMPARE(window->choose_obj1->count(), 1);
}

void NewDbTest::demo_opensWithoutMessages()
{
    DiaryFixture diary;
    QCOMPARE(newdb({ QStringLiteral("--demo"), diary.folder() }).exitCode, 0);
    QVERIFY(diary.scalar("SELECT count(*) FROM lessons").toInt() > 0);
    QVERIFY(diary.scalar("SELECT count(*) FROM notes").toInt() > 0);

    MessageCatcher catcher;
    auto window = diary.openWindow();
    QCOMPARE(catcher.lines(), QStringList());
    QVERIFY(!window->Mon_school->item(0, 0)->text().isEmpty());
    // The notes table shows one row per stored note, so its row count must equal the SQL count.
    QCOMPARE(window->maintable->rowCount(), diary.scalar("SELECT count(*) FROM notes").toInt());
}

void NewDbTest::demo_ringsTheCommonSchedule()
{
    DiaryFixture diary;
    QCOMPARE(newdb({ QStringLiteral("--demo"), diary.folder() }).exitCode, 0);
    // Eight bells in id order, each written as "id start-end". The string comparison also pins the
    // zero-padded time format.
    QCOMPARE(diary
                 .scalar("SELECT group_concat(id || ' ' || start_time || '-' || end_time, ', ') "
                         "FROM (SELECT * FROM bell_times ORDER BY id)")
                 .toString(),
        QStringLiteral("1 08:30-09:15, 2 09:25-10:10, 3 10:30-11:15, 4 11:35-12:20, 5 12:30-13:15, "
                       "6 13:25-14:10, 7 14:20-15:05, 8 15:15-16:00"));
    QCOMPARE(diary.integrityCheck(), QStringLiteral("ok"));

    // The window shows the same times in «Звонки…».
    MessageCatcher catcher;
    auto window = diary.openWindow();
    window->findChild<QAction *>(QStringLiteral("actionBells"))->trigger();
    auto *dialog = window->findChild<QDialog *>(QStringLiteral("bellsDialog"));
    QVERIFY(dialog);
    // The eighth period's end in the dialog matches row 8 above, 16:00, and that period is ticked
    // as a lesson.
    QCOMPARE(dialog->findChild<QTimeEdit *>(QStringLiteral("bellsEnd8"))->time(), QTime(16, 0));
    QVERIFY(dialog->findChild<QCheckBox *>(QStringLiteral("bellsLesson8"))->isChecked());
    QCOMPARE(catcher.lines(), QStringList());
}

void NewDbTest::existingFile_isLeftUntouched()
{
    DiaryFixture diary;
    QFile file(diary.databasePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Any non-diary content will do; after the run the file is compared byte for byte.
    file.write("not a diary");
    file.close();

    const Run run = newdb({ QStringLiteral("--demo"), diary.folder() });
    // Refusal is exit code 1 together with an "already exists" message on standard error.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(QLatin1String("already exists")), qPrintable(run.errors));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("not a diary"));
}

PLONAVIR_GUI_TEST_MAIN(NewDbTest)
#include "tst_newdb.moc"
