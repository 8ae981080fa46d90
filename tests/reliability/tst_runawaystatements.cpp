#include "faultkit.h"
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "widgettexts.h"

#include "export/exporterror.h"
#include "export/weekprint.h"
#include "storage/readonlydiary.h"
#include "storage/storageerror.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace FaultKit;

namespace {

// Counts up for ever; the rows a statement needs from it never all come.
const QString Endless = QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r)");

// One call of instr() that runs for minutes: a single step of SQLite's
// machine, between two checks of the progress handler.
const QString SlowInstr = QStringLiteral("instr(printf('%.*c', 4000000, 'a'), printf('%.*c', 2000000, 'a') || 'b')");

// Far above what the refused reads take, far below the minutes they took.
constexpr qint64 GenerousMs = 60000;

} // namespace

// A diary whose views or triggers run a query without end: the statement
// is stopped by the time limit and fails like a refused one, the usual
// message shows, the lock is released and the program goes on. None of
// these cases measures time: each is answered well within the test's
// time-out, or it hangs.
class RunawayStatementsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { quietOffscreenNoise(); }
    void endlessTimetableView_windowStillShows_data();
    void endlessTimetableView_windowStillShows();
    void endlessTriggerOnNotes_addFailsAndReleasesTheLock();
    void timetableStandIn_brokenContent_data();
    void timetableStandIn_brokenContent();
    void slowFunctionInATrigger_addFailsAtOnce_data();
    void slowFunctionInATrigger_addFailsAtOnce();
};

void RunawayStatementsTest::endlessTimetableView_windowStillShows_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("startupMessages");
    QTest::addColumn<QString>("mondayFirstSlot");

    // No row ever comes out: the read of the week is stopped and reported.
    QTest::newRow("no row ever") << "WHERE n < 0" << QStringList { TableNotFound } << "<none>";
    // Rows without end: a view in the timetable's place is broken content.
    QTest::newRow("rows without end") << "" << QStringList { TableNotFound } << "<none>";
}

void RunawayStatementsTest::endlessTimetableView_windowStillShows()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, startupMessages);
    QFETCH(QString, mondayFirstSlot);

    DiaryFixture diary;
    diary.createDiary();
    diary.addSubject(QStringLiteral("Математика"));
    diary.addNote(QStringLiteral("08:05 02.09.2024"), 0, QStringLiteral("первая"));
    QVERIFY(diary.exec(QStringLiteral("DROP TABLE timetable")));
    QVERIFY(diary.exec(QStringLiteral("CREATE VIEW timetable AS %1 SELECT n AS id, 'день' AS weekday, 1 AS less_1, "
                                      "NULL AS less_2, NULL AS less_3, NULL AS less_4, NULL AS less_5, "
                                      "NULL AS less_6, NULL AS less_7, NULL AS less_8 FROM r %2")
                           .arg(Endless, filter)));

    MessageCatcher catcher;
    auto window = diary.openWindow();
    window->show();

    QCOMPARE(catcher.lines(), startupMessages);
    QVERIFY(window->isVisible());
    // The refreshes after the stopped one ran: the note list is filled.
    QCOMPARE(window->maintable->rowCount(), 1);
    const QStringList monday = column(window->Mon_school);
    QCOMPARE(monday.value(0, QStringLiteral("<none>")), mondayFirstSlot);
}

void RunawayStatementsTest::endlessTriggerOnNotes_addFailsAndReleasesTheLock()
{
    DiaryFixture diary;
    diary.createDiary();
    QVERIFY(diary.exec(QStringLiteral("CREATE TRIGGER spin AFTER INSERT ON notes BEGIN "
                                      "SELECT count(*) FROM (%1 SELECT n FROM r); END")
                           .arg(Endless)));

    MessageCatcher catcher;
    auto window = diary.openWindow();
    QCOMPARE(catcher.lines(), QStringList());
    window->write->setPlainText(QStringLiteral("не записана"));

    window->added->click();

    QCOMPARE(catcher.lines(), QStringList { DatabaseFailed });
    QCOMPARE(diary.scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 0);
    // Another connection writes at once: the window holds no lock.
    QVERIFY(diary.exec(QStringLiteral("INSERT INTO lessons (name) VALUES ('после')")));
    QCOMPARE(diary.integrityCheck(), QStringLiteral("ok"));

    // The window goes on: without the trigger the same press stores the note.
    QVERIFY(diary.exec(QStringLiteral("DROP TRIGGER spin")));
    catcher.clear();
    window->write->setPlainText(QStringLiteral("записана"));
    window->added->click();
    QCOMPARE(catcher.lines(), QStringList());
    QCOMPARE(diary.scalar(QStringLiteral("SELECT note FROM notes")).toString(), QStringLiteral("записана"));
}

void RunawayStatementsTest::timetableStandIn_brokenContent_data()
{
    QTest::addColumn<QStringList>("statements");

    const QString slowView = QStringLiteral("CREATE VIEW timetable AS SELECT * FROM tt WHERE %1 = 0").arg(SlowInstr);
    QTest::newRow("view with one slow call")
        << QStringList { QStringLiteral("ALTER TABLE timetable RENAME TO tt"), slowView };
    QTest::newRow("plain view") << QStringList { QStringLiteral("ALTER TABLE timetable RENAME TO tt"),
        QStringLiteral("CREATE VIEW timetable AS SELECT * FROM tt") };
    // Added to the filled table: a row's insert would compute it.
    QTest::newRow("generated column with one slow call")
        << QStringList { QStringLiteral("ALTER TABLE timetable ADD COLUMN slow INTEGER AS (%1)").arg(SlowInstr) };
    QTest::newRow("slow trim in a generated column")
        << QStringList { QStringLiteral("ALTER TABLE timetable ADD COLUMN slow TEXT AS "
                                        "(ltrim(printf('%.*c', 100000, 'a'), printf('%.*c', 100000, 'b') || 'a'))") };
}

// In the window and in the exports' read-only connection alike, the read of
// the week fails at once with the broken-file message.
void RunawayStatementsTest::timetableStandIn_brokenContent()
{
    QFETCH(QStringList, statements);

    DiaryFixture diary;
    diary.createDiary();
    diary.addNote(QStringLiteral("08:05 02.09.2024"), 0, QStringLiteral("первая"));
    for (const QString &statement : statements)
        QVERIFY2(diary.exec(statement), qPrintable(statement));

    QElapsedTimer timer;
    timer.start();
    MessageCatcher catcher;
    {
        auto window = diary.openWindow();
        window->show();
        QVERIFY2(!catcher.lines().isEmpty(), "no message");
        QCOMPARE(catcher.lines().toSet(), QSet<QString> { TableNotFound });
    }
    QVERIFY(timer.elapsed() < GenerousMs);

    timer.restart();
    ReadOnlyDiary readOnly(diary.databasePath());
    DiaryStore store = readOnly.store();
    const QString pdf = diary.folder() + QStringLiteral("/week.pdf");
    QVERIFY_EXCEPTION_THROWN(WeekPrint::writePdf(store, pdf, QDate(2024, 9, 2)), StorageError);
    QVERIFY(timer.elapsed() < GenerousMs);
    QVERIFY(!QFileInfo::exists(pdf));
}

void RunawayStatementsTest::slowFunctionInATrigger_addFailsAtOnce_data()
{
    QTest::addColumn<QString>("call");

    QTest::newRow("instr") << SlowInstr;
    QTest::newRow("replace") << QStringLiteral(
        "replace(printf('%.*c', 4000000, 'a'), printf('%.*c', 2000000, 'a') || 'b', 'c')");
    QTest::newRow("rtrim") << QStringLiteral("rtrim(printf('%.*c', 100000, 'a'), printf('%.*c', 100000, 'b') || 'a')");
}

// A trigger calling one of the slow functions: the write is refused at
// once, nothing is stored, and no lock is left.
void RunawayStatementsTest::slowFunctionInATrigger_addFailsAtOnce()
{
    QFETCH(QString, call);

    DiaryFixture diary;
    diary.createDiary();
    QVERIFY(diary.exec(QStringLiteral("CREATE TRIGGER slow AFTER INSERT ON notes BEGIN SELECT %1; END").arg(call)));

    MessageCatcher catcher;
    auto window = diary.openWindow();
    QCOMPARE(catcher.lines(), QStringList());
    window->write->setPlainText(QStringLiteral("не записана"));
    QElapsedTimer timer;
    timer.start();
    window->added->click();
    QVERIFY(timer.elapsed() < GenerousMs);
    QCOMPARE(catcher.lines(), QStringList { DatabaseFailed });
    QCOMPARE(diary.scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 0);

    // Another connection writes at once: the window holds no lock.
    QVERIFY(diary.exec(QStringLiteral("INSERT INTO lessons (name) VALUES ('после')")));
}

QTEST_MAIN(RunawayStatementsTest)
#include "tst_runawaystatements.moc"
