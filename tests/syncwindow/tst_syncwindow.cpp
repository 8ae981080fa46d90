// Sync through the real window against a real Radicale: the dialog driven
// as a pupil would, the menu bar's indicator, the schedule, and the phone
// (python3-caldav) as the second device.
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "syncdialogkit.h"
#include "synckit.h"
#include "widgettexts.h"

#include "storage/bellstore.h"
#include "storage/diaryconnection.h"
#include "storage/diarystore.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

namespace {

const QString Calendar = QStringLiteral("diary");
const QString CalendarName = QStringLiteral("Дневник");
constexpr int ServerWaitMs = 60000;

// Uses the C locale so the text is always in the HH:mm dd.MM.yyyy form that addNote takes,
// whatever the machine's locale.
QString noteDate(const QDateTime &when)
{
    return QLocale::c().toString(when, QStringLiteral("HH:mm dd.MM.yyyy"));
}

} // namespace

class SyncWindowTest : public SyncDialogSuite {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connect_listsTheEventCalendars_andChoosingOneSyncsBothWays();
    void indicator_runningThenFailed_menuBarKeepsItsHeight();
    void connect_failure_saidInTheStatus_data();
    void connect_failure_saidInTheStatus();
    void connect_untrustedCertificate_refusedInTheStatus();
    void switchOff_keepsEveryNote();
    void missingPassword_askedOnceInTheDialog();
    void lessonsCalendar_chosenInTheDialog_theWeekGoesThere();
    void passwordChangedOnTheServer_typedOnce_keptForTheNextWindow();

private:
    // Fills the dialog's login and presses «Подключить»; true once the
    // calendars are listed or the search failed, within a bounded wait.
    bool connectAccount(const QString &password);
    bool switchOnThroughTheDialog();
    // Goes through the window's own date field, text box and add button, so the note is stored as
    // a pupil's would be and the window's change handling runs.
    void addNoteInTheWindow(const QDateTime &when, const QString &text);
    int noteCount();

    std::unique_ptr<RadicaleServer> server;
    std::unique_ptr<DiaryFixture> diary;
};

void SyncWindowTest::init()
{
    server = std::make_unique<RadicaleServer>();
    QVERIFY2(server->start(), qPrintable(server->errorText()));
    QVERIFY2(server->makeCalendar(Calendar, CalendarName), qPrintable(server->errorText()));
    // A calendar of tasks only: not one the notes can go to.
    QVERIFY2(server->makeCalendar(QStringLiteral("tasks"), QStringLiteral("Задачи"), QStringLiteral("VTODO")),
        qPrintable(server->errorText()));
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
}

void SyncWindowTest::cleanup()
{
    window.reset();
    diary.reset();
    server.reset();
}

bool SyncWindowTest::connectAccount(const QString &password)
{
    if (!openDialog())
        return false;
    auto *serverField = inDialog<QLineEdit>("syncServer");
    auto *userField = inDialog<QLineEdit>("syncUser");
    // The fields are cleared before typing, since a reopened dialog may still hold earlier text.
    serverField->clear();
    QTest::keyClicks(serverField, server->rootUrl().toString());
    userField->clear();
    QTest::keyClicks(userField, QString::fromLatin1(RadicaleServer::User));
    // Typed characters beyond ASCII cannot be simulated key by key.
    inDialog<QLineEdit>("syncPassword")->setText(password);
    auto *connectButton = inDialog<QPushButton>("syncConnect");
    QTest::mouseClick(connectButton, Qt::LeftButton);
    // The button waits for the server's answer.
    return QTest::qWaitFor([&] { return connectButton->isEnabled(); }, ServerWaitMs);
}

bool SyncWindowTest::switchOnThroughTheDialog()
{
    // The steps run in order, and the first one that fails or times out ends this with false.
    if (!connectAccount(QString::fromUtf8(RadicaleServer::Password)) || !chooseCalendar(CalendarName, ServerWaitMs))
        return false;
    return QTest::qWaitFor(
        [&] { return indicator()->text().startsWith(QStringLiteral("Синхронизировано ")); }, ServerWaitMs);
}

void SyncWindowTest::addNoteInTheWindow(const QDateTime &when, const QString &text)
{
    window->date_1->setDateTime(when);
    window->write->setPlainText(text);
    window->added->click();
}

int SyncWindowTest::noteCount()
{
    return diary->scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt();
}

void SyncWindowTest::connect_listsTheEventCalendars_andChoosingOneSyncsBothWays()
{
    // One note in the diary and one event from the phone exist before connecting, so the first
    // sync must report one sent and one received.
    const QDateTime tomorrow(QDate::currentDate().addDays(1), QTime(8, 30));
    diary->addNote(noteDate(tomorrow), 0, QStringLiteral("Алгебра: №1, №2"));
    const QDateTime phoneTime(QDate::currentDate().addDays(2), QTime(10, 0));
    // The phone's start time goes to the server as ISO text with an explicit offset.
    QVERIFY2(server->addEvent(Calendar, QStringLiteral("phone-1"), QStringLiteral("Физика"),
                 QStringLiteral("параграф 12"), phoneTime.toTimeSpec(Qt::OffsetFromUTC).toString(Qt::ISODate)),
        qPrintable(server->errorText()));
    openWindow(*diary);

    QVERIFY(connectAccount(QString::fromUtf8(RadicaleServer::Password)));
    auto *picker = inDialog<QComboBox>("syncCalendar");
    // Only the event calendar is listed; the tasks-only calendar made in init is left out.
    QCOMPARE(entries(picker), QStringList { CalendarName });
    // Listing switches nothing on: the pupil chooses.
    QVERIFY(indicator()->text().isEmpty());
    QVERIFY(chooseCalendar(CalendarName, ServerWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(indicator()->text().startsWith(QStringLiteral("Синхронизировано ")), ServerWaitMs);
    // «Синхронизировано ЧЧ:ММ», the time of the sync just ended.
    const QString shownTime = indicator()->text().mid(QStringLiteral("Синхронизировано ").size());
    // After the prefix, the rest must read as a valid HH:mm of exactly five characters, within 180
    // seconds of the current time.
    const QTime shown = QTime::fromString(shownTime, QStringLiteral("HH:mm"));
    QVERIFY2(shown.isValid() && shownTime.size() == 5, qPrintable(indicator()->text()));
    QVERIFY(qAbs(shown.secsTo(QTime::currentTime())) < 180);
    QVERIFY(inDialog<QPushButton>("syncNow")->isEnabled());
    // After a successful connect and sync, the dialog's password field is empty.
    QVERIFY(inDialog<QLineEdit>("syncPassword")->text().isEmpty());
    const QString status = inDialog<QLabel>("syncStatus")->text();
    QVERIFY2(status.contains(QStringLiteral("Отправлено: 1")) && status.contains(QStringLiteral("Получено: 1")),
        qPrintable(status));

    // The phone's event is in both tabs, refreshed without a press.
    QVERIFY2(column(window->maintable, 1).contains(QStringLiteral("Физика\nпараграф 12")),
        qPrintable(column(window->maintable, 1).join(" | ")));
    // There are two notes now: the diary's own and the phone's event stored as a note.
    QCOMPARE(noteCount(), 2);

    // A note added in the window goes up by itself, after the pause that
    // follows a change (shortened here).
    auto *afterChange = window->findChild<QTimer *>(QStringLiteral("syncAfterChangeTimer"));
    QVERIFY(afterChange);
    // The real pause lies between 5 and 15 seconds; 200 ms keeps the test short while still going
    // through the timer.
    QVERIFY(afterChange->interval() >= 5000 && afterChange->interval() <= 15000);
    afterChange->setInterval(200);
    const QString text = QStringLiteral("Литература: выучить стих\nдо пятницы");
    addNoteInTheWindow(tomorrow.addSecs(3600), text);
    QCOMPARE(noteCount(), 3);
    // Adding the note started the timer, so the upload is left to it rather than done at once.
    QVERIFY(afterChange->isActive());
    QJsonObject event;
    // The server is polled until an event whose summary is the note's first line appears; its
    // description must then hold the whole two-line text.
    QTRY_VERIFY_WITH_TIMEOUT(
        !(event = SyncKit::eventBySummary(server->listEvents(Calendar), QStringLiteral("Литература: выучить стих")))
             .isEmpty(),
        ServerWaitMs);
    QCOMPARE(event.value(QStringLiteral("description")).toString(), text);

    // An event the phone adds later comes down with «Синхронизировать сейчас».
    QVERIFY2(server->addEvent(Calendar, QStringLiteral("phone-2"), QStringLiteral("Химия"), QString(),
                 phoneTime.addSecs(1800).toTimeSpec(Qt::OffsetFromUTC).toString(Qt::ISODate)),
        qPrintable(server->errorText()));
    // The test waits until the server lists the new event and any sync still running has ended, so
    // the press starts a fresh sync that must bring it down.
    QTRY_VERIFY_WITH_TIMEOUT(
        !SyncKit::eventBySummary(server->listEvents(Calendar), QStringLiteral("Химия")).isEmpty(), ServerWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<SyncEngine *>()->isRunning(), ServerWaitMs);
    QTest::mouseClick(inDialog<QPushButton>("syncNow"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(column(window->maintable, 1).contains(QStringLiteral("Химия")), ServerWaitMs);
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday event (3) is looked up in
    // days.at(2), Wed_note.
    const int weekday = phoneTime.date().dayOfWeek();
    if (weekday <= 6) { // Sunday has no day table
        const QStringList days { "Mon_note", "Tue_note", "Wed_note", "Thu_note", "Fri_note", "Sat_note" };
        auto *dayTable = window->findChild<QTableWidget *>(days.at(weekday - 1));
        QVERIFY(dayTable);
        QVERIFY(column(dayTable, 1).contains(QStringLiteral("Химия")));
    }
}

void SyncWindowTest::indicator_runningThenFailed_menuBarKeepsItsHeight()
{
    // Forty notes spread over the next twenty days, at 0 to 39 minutes past nine, give the syncs
    // below work to do.
    for (int i = 0; i < 40; ++i)
        diary->addNote(noteDate(QDateTime(QDate::currentDate().addDays(1 + i % 20), QTime(9, i))), 0,
            QStringLiteral("Заметка %1").arg(i));
    openWindow(*diary);
    // Bar height and central geometry are taken before sync is switched on; no state of the
    // indicator may change them.
    const int barHeight = window->menuBar()->height();
    const QRect central = window->centralWidget()->geometry();
    QVERIFY(switchOnThroughTheDialog());
    QCOMPARE(window->menuBar()->height(), barHeight);
    QCOMPARE(window->centralWidget()->geometry(), central);

    // A sync on demand says so at once, and the window answers a press
    // while it runs: the note is added before the sync ends.
    auto *engine = window->findChild<SyncEngine *>();
    QVERIFY(engine);
    QTest::mouseClick(inDialog<QPushButton>("syncNow"), Qt::LeftButton);
    // The word must show as soon as the button is pressed, before the event loop runs again.
    QCOMPARE(indicator()->text(), QStringLiteral("Синхронизация…"));
    QCOMPARE(window->menuBar()->height(), barHeight);
    bool addedWhileRunning = false;
    // The call is queued for the event loop, so the note is added while the sync is under way;
    // addedWhileRunning records whether the engine was still running then.
    QTimer::singleShot(0, window.get(), [&] {
        addNoteInTheWindow(QDateTime(QDate::currentDate().addDays(1), QTime(18, 0)), QStringLiteral("Во время"));
        addedWhileRunning = engine->isRunning();
    });
    QTRY_VERIFY_WITH_TIMEOUT(!engine->isRunning(), ServerWaitMs);
    QVERIFY(addedWhileRunning);
    // 40 seeded notes + 1 added during the sync = 41.
    QCOMPARE(noteCount(), 41);

    // The server gone: the short word, the sentence in the tooltip and the
    // dialog, no message box (the suite fails on any), and the diary goes on.
    server->stop();
    QTest::mouseClick(inDialog<QPushButton>("syncNow"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(indicator()->text(), QStringLiteral("Нет связи с сервером"), ServerWaitMs);
    // The tooltip's first line is the full sentence. It must end with a period and run past 20
    // characters, and the dialog's status must repeat it.
    const QString reason = indicator()->toolTip().section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(reason.endsWith(QLatin1Char('.')) && reason.size() > 20, qPrintable(reason));
    QVERIFY(inDialog<QLabel>("syncStatus")->text().contains(reason));
    QCOMPARE(window->menuBar()->height(), barHeight);
    addNoteInTheWindow(QDateTime(QDate::currentDate().addDays(1), QTime(19, 0)), QStringLiteral("Без связи"));
    // 41 + 1 added with no server = 42, so the diary keeps working without a connection.
    QCOMPARE(noteCount(), 42);
}

void SyncWindowTest::connect_failure_saidInTheStatus_data()
{
    QTest::addColumn<bool>("serverRunning");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("said");
    // Each row gives the word the status must contain: a wrong password is reported as a password
    // problem, and a stopped server as no connection.
    QTest::newRow("wrong password") << true << "not the password"
                                    << "пароль";
    QTest::newRow("nobody listening") << false << QString::fromUtf8(RadicaleServer::Password) << "Нет связи";
}

void SyncWindowTest::connect_failure_saidInTheStatus()
{
    QFETCH(bool, serverRunning);
    QFETCH(QString, password);
    QFETCH(QString, said);
    openWindow(*diary);
    // Stopping the server before connecting leaves nothing listening at its address.
    if (!serverRunning)
        server->stop();

    QVERIFY(connectAccount(password));
    const QString status = inDialog<QLabel>("syncStatus")->text();
    QVERIFY2(status.contains(said), qPrintable(status));
    // The status never echoes the password that was typed.
    QVERIFY(!status.contains(password));
    // A failed connect enables neither the calendar picker nor the sync button, and the indicator
    // stays empty.
    QVERIFY(!inDialog<QComboBox>("syncCalendar")->isEnabled());
    QVERIFY(!inDialog<QPushButton>("syncNow")->isEnabled());
    QVERIFY(indicator()->text().isEmpty());
}

void SyncWindowTest::connect_untrustedCertificate_refusedInTheStatus()
{
    // https with a throwaway self-signed certificate: no question, no box,
    // the window answers and says why.
    server = std::make_unique<RadicaleServer>(RadicaleServer::Transport::Tls);
    QVERIFY2(server->start(), qPrintable(server->errorText()));
    QVERIFY2(server->makeCalendar(Calendar, CalendarName), qPrintable(server->errorText()));
    openWindow(*diary);

    QVERIFY(connectAccount(QString::fromUtf8(RadicaleServer::Password)));
    QCOMPARE(inDialog<QLabel>("syncStatus")->text(),
        QStringLiteral("Сертификату сервера эта система не доверяет, поэтому соединение отклонено."));
    QVERIFY(!inDialog<QComboBox>("syncCalendar")->isEnabled());
    QVERIFY(indicator()->text().isEmpty());
    // Nothing reached the calendar, because the connection was refused before any sync.
    QCOMPARE(server->listEvents(Calendar).size(), 0);
}

void SyncWindowTest::switchOff_keepsEveryNote()
{
    diary->addNote(noteDate(QDateTime(QDate::currentDate().addDays(1), QTime(8, 0))), 0, QStringLiteral("Здесь"));
    QVERIFY2(server->addEvent(Calendar, QStringLiteral("phone-1"), QStringLiteral("Оттуда"), QString(),
                 QDateTime(QDate::currentDate().addDays(2), QTime(9, 0))
                     .toTimeSpec(Qt::OffsetFromUTC)
                     .toString(Qt::ISODate)),
        qPrintable(server->errorText()));
    openWindow(*diary);
    QVERIFY(switchOnThroughTheDialog());
    QCOMPARE(noteCount(), 2);

    // Switching off must hide the indicator and disable both buttons, while the two notes stay in
    // the database and in the table.
    QTest::mouseClick(inDialog<QPushButton>("syncOff"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!indicator()->isVisible(), ServerWaitMs);
    QVERIFY(indicator()->text().isEmpty());
    QVERIFY(!inDialog<QPushButton>("syncNow")->isEnabled());
    QVERIFY(!inDialog<QPushButton>("syncOff")->isEnabled());
    QVERIFY(inDialog<QLabel>("syncStatus")->text().contains(QStringLiteral("отключена")));
    QCOMPARE(noteCount(), 2);
    QCOMPARE(window->maintable->rowCount(), 2);

    // A window opened later has nothing to sync and says nothing.
    window.reset();
    openWindow(*diary);
    // The pause gives anything the new window might start on opening time to reach the indicator
    // before it is checked.
    QTest::qWait(200);
    QVERIFY(indicator()->text().isEmpty());
    QCOMPARE(noteCount(), 2);
    QCOMPARE(window->maintable->rowCount(), 2);
}

void SyncWindowTest::missingPassword_askedOnceInTheDialog()
{
    openWindow(*diary);
    QVERIFY(switchOnThroughTheDialog());
    // These tests have no secret store: the password lived in the window.
    QVERIFY(inDialog<QLabel>("syncSessionOnly")->isVisible());
    window.reset();

    // The next window's first sync needs it: the dialog asks, once.
    openWindow(*diary);
    // The dialog opens by itself, with a status that asks for the password.
    QDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (dialog = window->findChild<QDialog *>(QStringLiteral("syncDialog"))) && dialog->isVisible(), ServerWaitMs);
    QVERIFY(inDialog<QLabel>("syncStatus")->text().contains(QStringLiteral("пароль")));
    QVERIFY(inDialog<QLabel>("syncSessionOnly")->isVisible());
    // The dialog is closed unanswered. The periodic timer is then cut to 100 ms for one second,
    // and the checks after it prove those runs reopen no dialog, make no second one and leave the
    // indicator at «Нужен пароль».
    dialog->reject();
    auto *periodic = window->findChild<QTimer *>(QStringLiteral("syncPeriodicTimer"));
    QVERIFY(periodic);
    periodic->setInterval(100);
    QTest::qWait(1000);
    periodic->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<SyncEngine *>()->isRunning(), ServerWaitMs);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(window->findChildren<QDialog *>(QStringLiteral("syncDialog")).size(), 1);
    QCOMPARE(indicator()->text(), QStringLiteral("Нужен пароль"));

    // Given in the dialog, the password makes the next sync work.
    QVERIFY(openDialog());
    inDialog<QLineEdit>("syncPassword")->setText(QString::fromUtf8(RadicaleServer::Password));
    // With the password given, the sync on demand goes through.
    QTest::mouseClick(inDialog<QPushButton>("syncNow"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(indicator()->text().startsWith(QStringLiteral("Синхронизировано ")), ServerWaitMs);
}

void SyncWindowTest::lessonsCalendar_chosenInTheDialog_theWeekGoesThere()
{
    // A second event calendar is made for the lessons to go to.
    QVERIFY2(server->makeCalendar(QStringLiteral("lessons"), QStringLiteral("Уроки")), qPrintable(server->errorText()));
    // There are two lessons, at day 1 slot 1 and day 4 slot 3; with the bell times saved below
    // they must reach the server as Monday 08:30 and Thursday 10:30.
    diary->setSlot(1, 1, diary->addSubject(QStringLiteral("Алгебра")));
    diary->setSlot(4, 3, diary->addSubject(QStringLiteral("Физика")));
    {
        // The block ends this connection before the window opens the same diary.
        DiaryConnection connection(QStringLiteral("bells"), diary->databasePath());
        QSqlQuery cursor(connection.database());
        DiaryStore(cursor, connection).saveBellTimes(commonBellTimes());
    }
    openWindow(*diary);
    QVERIFY(openDialog());
    // Before sync is switched on, the lessons picker is hidden.
    QVERIFY(!inDialog<QComboBox>("syncLessonsCalendar")->isVisible());

    QVERIFY(switchOnThroughTheDialog());
    auto *lessons = inDialog<QComboBox>("syncLessonsCalendar");
    QVERIFY(lessons->isVisible());
    QStringList labels;
    // The labels whose buddy is the lessons picker are collected: there must be exactly one,
    // «Уроки в календарь:».
    for (const QLabel *label : window->findChild<QDialog *>(QStringLiteral("syncDialog"))->findChildren<QLabel *>()) {
        if (label->buddy() == lessons)
            labels.append(label->text());
    }
    QCOMPARE(labels, QStringList { QStringLiteral("Уроки в календарь:") });
    // «не отправлять», then the calendars in the server's order.
    QStringList listed = entries(lessons);
    QVERIFY(!listed.isEmpty());
    // «не отправлять» comes first and is chosen at first, so the lessons calendar stays empty
    // until one is picked. The rest are sorted before comparing.
    QCOMPARE(listed.takeFirst(), QStringLiteral("не отправлять"));
    listed.sort();
    QCOMPARE(listed, QStringList({ "Дневник", "Уроки" }));
    QCOMPARE(lessons->currentIndex(), 0);
    QCOMPARE(server->itemCount(QStringLiteral("lessons")), 0);

    QVERIFY(chooseCalendar(QStringLiteral("Уроки"), ServerWaitMs, "syncLessonsCalendar"));
    QStringList week;
    // Two timetable lessons give two events.
    QTRY_VERIFY_WITH_TIMEOUT(server->itemCount(QStringLiteral("lessons")) == 2, ServerWaitMs);
    for (const QJsonValue &value : server->listEvents(QStringLiteral("lessons"))) {
        // Each event becomes "weekday HH:mm summary", with the weekday from the stored start and
        // the hour in local time; Thursday's lesson gives "4 10:30 Физика".
        const QDateTime start = QDateTime::fromString(value.toObject().value("start").toString(), Qt::ISODate);
        week.append(QStringLiteral("%1 %2 %3")
                        .arg(start.date().dayOfWeek())
                        .arg(start.toLocalTime().toString(QStringLiteral("HH:mm")),
                            value.toObject().value("summary").toString()));
    }
    week.sort();
    QCOMPARE(week, QStringList({ "1 08:30 Алгебра", "4 10:30 Физика" }));
    QCOMPARE(window->findChild<SyncEngine *>()->lessonsCalendarName(), QStringLiteral("Уроки"));
    // Sending the week adds no notes to the diary.
    QCOMPARE(noteCount(), 0);
}

// The password changed on the server: the sync on demand says it was not
// taken, the dialog asks, the new one typed once is kept in the secret
// store, and the next window syncs without asking.
void SyncWindowTest::passwordChangedOnTheServer_typedOnce_keptForTheNextWindow()
{
    if (!SyncKit::storeExpected())
        QSKIP("needs the secret store of the run inside a private D-Bus session");
    const QString user = QString::fromLatin1(RadicaleServer::User);
    openWindow(*diary);
    QVERIFY(switchOnThroughTheDialog());
    // With a secret store present, the note about a session-only password stays hidden.
    QVERIFY(!inDialog<QLabel>("syncSessionOnly")->isVisible());
    auto *engine = window->findChild<SyncEngine *>();
    // The store is keyed by server URL and user. The test waits until it holds the password given
    // in the dialog.
    QTRY_COMPARE_WITH_TIMEOUT(SyncKit::storedPassword(engine->serverUrl().toString(), user),
        QString::fromUtf8(RadicaleServer::Password), ServerWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!engine->isRunning(), ServerWaitMs);

    // The new password has non-ASCII letters and a space.
    const QString changed = QStringLiteral("новый-Пароль 2");
    QVERIFY2(server->changePassword(changed), qPrintable(server->errorText()));
    QTest::mouseClick(inDialog<QPushButton>("syncNow"), Qt::LeftButton);
    // A refused password gets its own word in the indicator, and the dialog shows up to ask again.
    QTRY_COMPARE_WITH_TIMEOUT(indicator()->text(), QStringLiteral("Пароль не принят"), ServerWaitMs);
    auto *dialog = window->findChild<QDialog *>(QStringLiteral("syncDialog"));
    QVERIFY(dialog->isVisible());

    inDialog<QLineEdit>("syncPassword")->setText(changed);
    QTest::mouseClick(inDialog<QPushButton>("syncNow"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(indicator()->text().startsWith(QStringLiteral("Синхронизировано ")), ServerWaitMs);
    // The new password replaces the old one in the store.
    QTRY_COMPARE_WITH_TIMEOUT(SyncKit::storedPassword(engine->serverUrl().toString(), user), changed, ServerWaitMs);
    dialog->reject();
    QTRY_VERIFY_WITH_TIMEOUT(!engine->isRunning(), ServerWaitMs);
    // The request count is taken after the last sync has ended, so a larger count later proves the
    // next window talked to the server.
    const int requestsBefore = server->requestLog().size();
    window.reset();

    // The next window's first sync takes the new password from the store.
    diary->addNote(noteDate(QDateTime(QDate::currentDate().addDays(1), QTime(12, 0))), 0, QStringLiteral("Потом"));
    openWindow(*diary);
    QTRY_VERIFY_WITH_TIMEOUT(indicator()->text().startsWith(QStringLiteral("Синхронизировано ")), ServerWaitMs);
    // Either the window never made a dialog or the dialog stays hidden: nothing asked for a
    // password.
    QVERIFY(!window->findChild<QDialog *>(QStringLiteral("syncDialog"))
        || !window->findChild<QDialog *>(QStringLiteral("syncDialog"))->isVisible());
    // The note «Потом» was added while no window was open, so its arrival on the server proves the
    // new window's sync used the stored password.
    QVERIFY(server->requestLog().size() > requestsBefore);
    QVERIFY(!SyncKit::eventBySummary(server->listEvents(Calendar), QStringLiteral("Потом")).isEmpty());
}

PLONAVIR_GUI_TEST_MAIN(SyncWindowTest)
#include "tst_syncwindow.moc"
