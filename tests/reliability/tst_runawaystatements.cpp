#include "faultkit.h"
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "widgettexts.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace FaultKit;

namespace {

// Counts up for ever; the rows a statement needs from it never all come.
const QString Endless = QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r)");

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
};

void RunawayStatementsTest::endlessTimetableView_windowStillShows_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("startupMessages");
    QTest::addColumn<QString>("mondayFirstSlot");

    // No row ever comes out: the read of the week is stopped and reported.
    QTest::newRow("no row ever") << "WHERE n < 0" << QStringList { TableNotFound } << "<none>";
    // Rows without end: the week is the first six, and no more are read.
    QTest::newRow("rows without end") << "" << QStringList() << "Математика";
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

QTEST_MAIN(RunawayStatementsTest)
#include "tst_runawaystatements.moc"
