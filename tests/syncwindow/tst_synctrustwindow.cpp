// Sync you can trust, through the real window: connecting again as a pupil
// does on a desktop without a secret store, and the window syncing while
// plonavir-sync syncs the same diary. Nothing may come doubled.
#include "caldavserver.h"
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "syncdialogkit.h"
#include "synckit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// Calendar is the calendar's name in the server's paths, while CalendarName is what the dialog's
// pickers show and what the tests choose by.
const QString Calendar = QStringLiteral("diary");
const QString CalendarName = QStringLiteral("Дневник");
// ServerWaitMs bounds the wait for a server answer; SyncWaitMs is longer because it covers a whole
// sync, including one that overlaps the command-line process.
constexpr int ServerWaitMs = 60000;
constexpr int SyncWaitMs = 150000;

} // namespace

class SyncTrustWindowTest : public SyncDialogSuite {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void passwordAskedAtStart_connectAndChooseAgain_nothingDoubled();
    void windowAndCommandSyncAtOnce_nothingDoubled();

private:
    // Waits for the window's sync to end, then syncs once more on demand and
    // waits for that one: whatever the last steps started is settled.
    bool settle();
    QStringList noteTexts();
    QStringList summaries();

    std::unique_ptr<CalDavServer> server;
    std::unique_ptr<DiaryFixture> diary;
};

void SyncTrustWindowTest::init()
{
    // Each test function gets a fresh server and diary, so one test's events and notes never reach
    // the next.
    server = makeTestServer();
    QVERIFY2(server->start(), qPrintable(server->errorText()));
    QVERIFY2(server->makeCalendar(Calendar, CalendarName), qPrintable(server->errorText()));
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
}

void SyncTrustWindowTest::cleanup()
{
    // The window is released before the diary and the server it was opened on.
    window.reset();
    diary.reset();
    server.reset();
}

bool SyncTrustWindowTest::settle()
{
    auto *engine = window->findChild<SyncEngine *>();
    // If the window has no engine, or its sync is still running after SyncWaitMs, this fails at
    // once without pressing anything.
    if (!engine || !QTest::qWaitFor([&] { return !engine->isRunning(); }, SyncWaitMs))
        return false;
    // A second sync on demand takes up whatever the previous steps left. It must end with the
    // indicator showing a finished sync, not a failure word.
    QTest::mouseClick(inDialog<QPushButton>("syncNow"), Qt::LeftButton);
    return QTest::qWaitFor([&] { return !engine->isRunning(); }, SyncWaitMs)
        && indicator()->text().startsWith(QStringLiteral("Синхронизировано "));
}

QStringList SyncTrustWindowTest::noteTexts()
{
    QStringList texts;
    for (const QVariantList &row : diary->rows(QStringLiteral("SELECT note FROM notes")))
        texts.append(row.value(0).toString());
    // The list is sorted so that comparisons ignore row order; duplicates are kept, so a doubled
    // note shows up as an extra entry.
    texts.sort();
    return texts;
}

QStringList SyncTrustWindowTest::summaries()
{
    QStringList list;
    for (const QJsonValue &event : server->listEvents(Calendar))
        list.append(event.toObject().value(QStringLiteral("summary")).toString());
    list.sort();
    return list;
}

void SyncTrustWindowTest::passwordAskedAtStart_connectAndChooseAgain_nothingDoubled()
{
    // One note in the diary and two events on the server exist before the first connect, so the
    // first sync must move items both ways, ending with three of each.
    diary->addNote(QStringLiteral("08:30 14.12.2026"), 0, QStringLiteral("Алгебра\n№ 5"));
    for (int i = 0; i < 2; ++i)
        QVERIFY2(server->addEvent(Calendar, QStringLiteral("phone-%1").arg(i), QStringLiteral("С телефона %1").arg(i),
                     QStringLiteral("параграф %1").arg(i), QStringLiteral("2026-12-15T1%1:00:00+00:00").arg(i)),
            qPrintable(server->errorText()));
    openWindow(*diary);
    QVERIFY(openDialog());
    QTest::keyClicks(inDialog<QLineEdit>("syncServer"), server->rootUrl().toString());
    QTest::keyClicks(inDialog<QLineEdit>("syncUser"), QString::fromLatin1(CalDavServer::User));
    // There are three rounds: the first connects in the dialog already open, and the next two
    // reopen the window, which asks for the password on its own. Every round must end with the
    // very same three notes and three events, so connecting and choosing the calendar again copies
    // nothing.
    for (int start = 0; start < 3; ++start) {
        if (start > 0) {
            // No secret store here: the next window asks at its start.
            window.reset();
            openWindow(*diary);
            QDialog *dialog = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(
                (dialog = window->findChild<QDialog *>(QStringLiteral("syncDialog"))) && dialog->isVisible(),
                ServerWaitMs);
            QVERIFY(inDialog<QLabel>("syncStatus")->text().contains(QStringLiteral("пароль")));
        }
        auto *password = inDialog<QLineEdit>("syncPassword");
        // Typed characters beyond ASCII cannot be simulated key by key.
        password->setText(QString::fromUtf8(CalDavServer::Password));
        password->setFocus();
        QTest::keyClick(password, Qt::Key_Return); // presses «Подключить»
        auto *picker = inDialog<QComboBox>("syncCalendar");
        // The picker is filled only after the server answers the connect, so the test waits for
        // the calendar to be listed before choosing it.
        QTRY_VERIFY_WITH_TIMEOUT(picker->isEnabled() && picker->findText(CalendarName) >= 0, ServerWaitMs);
        QVERIFY(chooseCalendar(CalendarName, ServerWaitMs));
        QVERIFY(settle());
        // Each event becomes a note whose text is its summary and description joined by a newline,
        // e.g. «С телефона 0» and «параграф 0».
        QCOMPARE(noteTexts(),
            QStringList({ QStringLiteral("Алгебра\n№ 5"), QStringLiteral("С телефона 0\nпараграф 0"),
                QStringLiteral("С телефона 1\nпараграф 1") }));
        QCOMPARE(summaries(),
            QStringList({ QStringLiteral("Алгебра"), QStringLiteral("С телефона 0"), QStringLiteral("С телефона 1") }));
    }
}

void SyncTrustWindowTest::windowAndCommandSyncAtOnce_nothingDoubled()
{
    diary->addNote(QStringLiteral("07:00 14.12.2026"), 0, QStringLiteral("первая"));
    openWindow(*diary);
    QVERIFY(openDialog());
    QTest::keyClicks(inDialog<QLineEdit>("syncServer"), server->rootUrl().toString());
    QTest::keyClicks(inDialog<QLineEdit>("syncUser"), QString::fromLatin1(CalDavServer::User));
    inDialog<QLineEdit>("syncPassword")->setText(QString::fromUtf8(CalDavServer::Password));
    QTest::mouseClick(inDialog<QPushButton>("syncConnect"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(inDialog<QComboBox>("syncCalendar")->isEnabled(), ServerWaitMs);
    QVERIFY(chooseCalendar(CalendarName, ServerWaitMs));
    QVERIFY(settle());

    // After the first sync both sides change, so both the window and the command have work: three
    // new events on the server and twenty new notes in the diary.
    for (int i = 0; i < 3; ++i)
        QVERIFY2(server->addEvent(Calendar, QStringLiteral("phone-%1").arg(i), QStringLiteral("С телефона %1").arg(i),
                     QString(), QStringLiteral("2026-12-16T0%1:00:00+00:00").arg(5 + i)),
            qPrintable(server->errorText()));
    // Minutes are zero-padded to two digits, so i = 5 gives 09:05 and the twenty notes get twenty
    // distinct times.
    for (int i = 0; i < 20; ++i)
        diary->addNote(
            QStringLiteral("09:%1 15.12.2026").arg(i, 2, 10, QLatin1Char('0')), 1, QStringLiteral("заметка %1").arg(i));

    QProcess command;
    // The command syncs the same diary file and takes the password from standard input.
    command.start(QStringLiteral(PLONAVIR_SYNC_BINARY),
        { QStringLiteral("now"), QStringLiteral("--password-stdin"), QStringLiteral("--diary"),
            diary->databasePath() });
    QVERIFY(command.waitForStarted(10000));
    command.write(QByteArray(CalDavServer::Password) + '\n');
    command.waitForBytesWritten(5000);
    // Closing the write channel ends the command's input after the one password line.
    command.closeWriteChannel();
    // The button is pressed right after the command has started, so the window's sync and the
    // command's overlap.
    QTest::mouseClick(inDialog<QPushButton>("syncNow"), Qt::LeftButton);
    auto *engine = window->findChild<SyncEngine *>();
    // The wait lasts until both have finished, whichever ends last.
    QTRY_VERIFY_WITH_TIMEOUT(!engine->isRunning() && command.state() == QProcess::NotRunning, SyncWaitMs);
    // Its own line only, not the Qt warnings a loaded machine may add.
    const QStringList said = QString::fromLocal8Bit(command.readAllStandardError())
                                 .split(QLatin1Char('\n'))
                                 .filter(QRegularExpression(QStringLiteral("^plonavir-sync: ")));
    // Two outcomes pass: the command synced (exit 0), or it exited with 1 and exactly one line of
    // its own saying a sync of this diary is already running. Anything else prints the exit code
    // and those lines.
    QVERIFY2(command.exitStatus() == QProcess::NormalExit
            && (command.exitCode() == 0
                || (command.exitCode() == 1 && said.size() == 1
                    && said.first().endsWith(QStringLiteral("синхронизация этого дневника уже идёт")))),
        qPrintable(QStringLiteral("exit %1: %2").arg(command.exitCode()).arg(said.join(QLatin1Char('\n')))));
    // Settling after the overlap lets the window take up whatever the command wrote or left
    // undone.
    QVERIFY(settle());

    // 1 first note + 3 phone events + 20 new notes = 24 items on each side.
    const int total = 1 + 3 + 20;
    const QStringList notes = noteTexts();
    QCOMPARE(notes.size(), total);
    // The set has the same size as the list only if none of the 24 entries is a duplicate; the
    // same check runs for the events below.
    QCOMPARE(QSet<QString>(notes.begin(), notes.end()).size(), total);
    const QStringList events = summaries();
    QCOMPARE(events.size(), total);
    QCOMPARE(QSet<QString>(events.begin(), events.end()).size(), total);
}

PLONAVIR_GUI_TEST_MAIN(SyncTrustWindowTest)
#include "tst_synctrustwindow.moc"
