/*
 * Covers the window's start and end. It checks what a missing database file leads to, which tabs
 * and tables the first view shows, and that closing the window closes its connection and lets the
 * event loop return 0. It also checks how a database that cannot be opened is reported: as a
 * DatabaseOpenError from the constructor, and as a single "plonavir:" line on stderr with exit
 * code 1 from the real program. windowConnectionIsOpen looks for any open connection whose name
 * starts with "plonavir-", so it works without knowing the full name.
 */
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTableWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QTest>
#include <QTimer>

namespace {

// Title and text of the box a missing table raises. The missing-database case expects it twice, in
// this order.
const CaughtMessage TableNotFound { QStringLiteral("Ошибка!"), QStringLiteral("Таблица данных не найдена!") };

bool windowConnectionIsOpen()
{
    for (const QString &name : QSqlDatabase::connectionNames()) {
        // Passing false to database() leaves a closed connection closed, so the check itself opens
        // nothing.
        if (name.startsWith(QLatin1String("plonavir-")) && QSqlDatabase::database(name, false).isOpen())
            return true;
    }
    return false;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void missingDatabase_createsAnEmptyFileAndReportsTwice();
    void firstView_showsTheTimetableAndFirstPages();
    void closing_closesTheDatabaseAndExitsWithZero();
    void unopenableDatabase_throwsBeforeAnyWindow_data();
    void unopenableDatabase_throwsBeforeAnyWindow();
    void unopenableDatabase_programPrintsOneLineAndExitsWithOne();
};

void StartupTest::missingDatabase_createsAnEmptyFileAndReportsTwice()
{
    DiaryFixture diary;
    MessageCatcher catcher;
    auto window = diary.openWindow();

    // Exactly two boxes, both the missing-table one. Any other box or a third one fails the
    // comparison.
    QCOMPARE(catcher.messages, (QVector<CaughtMessage> { TableNotFound, TableNotFound }));
    QVERIFY(!window->isVisible()); // both came before the window was shown
    const QFileInfo file(diary.databasePath());
    QVERIFY(file.exists());
    // Opening the missing database creates an empty file but no tables.
    QCOMPARE(file.size(), 0);

    QCOMPARE(window->Mon_school->rowCount(), 0);
    QCOMPARE(window->maintable->rowCount(), 0);
    QCOMPARE(window->choose_obj1->count(), 0);
    QCOMPARE(window->choose->count(), 0);
    // The date editors need no database.
    QVERIFY(qAbs(window->date_1->dateTime().secsTo(QDateTime::currentDateTime())) < 120);

    window->close();
    QCOMPARE(QFileInfo(diary.databasePath()).size(), 0); // nothing creates tables
}

void StartupTest::firstView_showsTheTimetableAndFirstPages()
{
    DiaryFixture diary;
    diary.createDiary();
    MessageCatcher catcher;
    auto window = diary.openWindow();

    QCOMPARE(catcher.lines(), QStringList());
    QCOMPARE(window->windowTitle(), QStringLiteral("Плонавир"));
    QCOMPARE(window->tabWidget->currentWidget(), window->rasp);
    QCOMPARE(window->Toolbar1->tabText(window->Toolbar1->currentIndex()), QStringLiteral("Добавить"));
    QCOMPARE(window->Toolbar2->tabText(window->Toolbar2->currentIndex()), QStringLiteral("Изменить"));
    QCOMPARE(window->tabWidget_2->tabText(window->tabWidget_2->currentIndex()), QStringLiteral("Показать"));
    // The pattern matches the six lesson tables. Each has 8 rows, one per lesson, even in an empty
    // diary.
    for (QTableWidget *table : window->findChildren<QTableWidget *>(QRegularExpression("_school$")))
        QCOMPARE(table->rowCount(), 8);
    QCOMPARE(window->choose_obj1->itemText(0), QStringLiteral("Новый предмет"));
}

void StartupTest::closing_closesTheDatabaseAndExitsWithZero()
{
    DiaryFixture diary;
    diary.createDiary();
    auto window = diary.openWindow();
    window->show();
    QVERIFY(windowConnectionIsOpen());

    // The close is queued with a zero delay, so it runs only once exec has started the loop.
    // Closing the last window ends exec with 0.
    QTimer::singleShot(0, window.get(), &QWidget::close);
    QTimer watchdog; // never wait forever on the event loop
    watchdog.setSingleShot(true);
    // If the close never ends the loop, the watchdog exits with 99. The hang then shows as a
    // failed comparison instead of blocking the suite.
    connect(&watchdog, &QTimer::timeout, qApp, [] { QApplication::exit(99); });
    watchdog.start(10000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!windowConnectionIsOpen());
}

void StartupTest::unopenableDatabase_throwsBeforeAnyWindow_data()
{
    QTest::addColumn<bool>("asFolder");
    // The file name is taken by a folder, so it cannot be opened as a database.
    QTest::newRow("table.db is a folder") << true;
    QTest::newRow("working directory removed") << false;
}

void StartupTest::unopenableDatabase_throwsBeforeAnyWindow()
{
    QFETCH(bool, asFolder);
    DiaryFixture diary;
    if (asFolder)
        QVERIFY(QDir(diary.folder()).mkdir(QStringLiteral("table.db")));
    else
        QVERIFY(QDir(diary.folder()).removeRecursively());

    MessageCatcher catcher;
    // The constructor must throw before it shows any box or leaves a connection open.
    QVERIFY_EXCEPTION_THROWN(MyWidget(), DatabaseOpenError);
    QCOMPARE(catcher.lines(), QStringList());
    QVERIFY(!windowConnectionIsOpen());
}

void StartupTest::unopenableDatabase_programPrintsOneLineAndExitsWithOne()
{
    DiaryFixture diary;
    QVERIFY(QDir(diary.folder()).mkdir(QStringLiteral("table.db")));
    QProcess program;
    program.setWorkingDirectory(diary.folder());
    // The offscreen platform lets the program run with no display.
    program.start(QStringLiteral(PLONAVIR_BINARY), { QStringLiteral("-platform"), QStringLiteral("offscreen") });
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    // The toolkit may add its own warnings; the program's own line is one.
    const QStringList lines = QString::fromUtf8(program.readAllStandardError())
                                  .split('\n', Qt::SkipEmptyParts)
                                  .filter(QRegularExpression(QStringLiteral("^plonavir:")));
    QCOMPARE(lines.size(), 1);
    // The line names the database path and the word "directory", since table.db is a folder here.
    QVERIFY2(lines.first().contains(diary.databasePath()), qPrintable(lines.first()));
    QVERIFY2(lines.first().contains(QLatin1String("directory")), qPrintable(lines.first()));
}

PLONAVIR_GUI_TEST_MAIN(StartupTest)
#include "tst_startup.moc"
