// Sync's place in the window, without a server: the menu entry, the
// dialog it opens and what it says about input it cannot use, the
// indicator while sync is off.
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "syncdialogkit.h"
#include "widgettexts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// Each slot starts from init(): a fresh diary with one note and its window shown. cleanup()
// destroys both, so no dialog or state carries over between slots or data rows.
class SyncDialogTest : public SyncDialogSuite {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menu_syncInItsOwnGroupBeforeQuit();
    void dialog_opensBesideTheWindow();
    void connect_incompleteInput_saidInTheStatus_data();
    void connect_incompleteInput_saidInTheStatus();
    void indicator_hiddenWhileSyncIsOff();
    void close_stopsASearchUnderWay();

private:
    std::unique_ptr<DiaryFixture> fixture;
};

// A server that takes the connection and never answers: «Закрыть» ends
// the search, the connection goes, and the dialog opens ready again.
void SyncDialogTest::close_stopsASearchUnderWay()
{
    // listen() with no port takes any free one. The server never reads or writes, so the dialog's
    // request stays pending.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QDialog *dialog = openDialog();
    QVERIFY(dialog);
    inDialog<QLineEdit>("syncServer")->setText(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
    inDialog<QLineEdit>("syncUser")->setText(QStringLiteral("pupil"));
    inDialog<QLineEdit>("syncPassword")->setText(QStringLiteral("s3cret"));
    QTest::mouseClick(inDialog<QPushButton>("syncConnect"), Qt::LeftButton);
    // The connection shows up in the server's queue once the dialog has connected. 10 s leaves
    // room for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 10000);
    QTcpSocket *connection = silent.nextPendingConnection();
    QVERIFY(connection);
    // While the search is pending, Connect stays disabled and the status names the host being
    // tried.
    QVERIFY(!inDialog<QPushButton>("syncConnect")->isEnabled());
    QVERIFY(inDialog<QLabel>("syncStatus")->text().startsWith(QStringLiteral("Подключение к 127.0.0.1")));

    // reject() closes the dialog as «Закрыть» does. The server-side socket turning unconnected
    // shows that the application dropped its end.
    dialog->reject();
    QTRY_VERIFY_WITH_TIMEOUT(connection->state() == QAbstractSocket::UnconnectedState, 10000);
    // The same dialog object comes back, as dialog_opensBesideTheWindow checks, so these checks
    // show whether the closed search left it busy.
    dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(inDialog<QPushButton>("syncConnect")->isEnabled());
    QVERIFY(!inDialog<QLabel>("syncStatus")->text().startsWith(QStringLiteral("Подключение")));
}

void SyncDialogTest::init()
{
    fixture = std::make_unique<DiaryFixture>();
    fixture->createDiary();
    fixture->addNote(QStringLiteral("10:00 16.12.2026"), 2, QStringLiteral("Выучить стих"));
    window = fixture->openWindow();
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void SyncDialogTest::cleanup()
{
    // The window goes first, before the diary fixture it was opened from.
    window.reset();
    fixture.reset();
}

void SyncDialogTest::menu_syncInItsOwnGroupBeforeQuit()
{
    auto *menu = window->menuBar()->findChild<QMenu *>(QStringLiteral("menuDiary"));
    QVERIFY(menu);
    // Each entry becomes "objectName | text" with mnemonics stripped, and each separator becomes
    // "-".
    QStringList tail;
    for (QAction *item : menu->actions())
        tail.append(item->isSeparator() ? QStringLiteral("-")
                                        : item->objectName() + QStringLiteral(" | ") + withoutMnemonic(item->text()));
    // Keeps only the entries from «Сохранить копию» on. If that entry is absent, indexOf gives -1,
    // mid keeps the whole list, and the compare fails.
    tail = tail.mid(tail.indexOf(QStringLiteral("actionSaveCopy | Сохранить копию дневника…")));
    const QStringList expected { QStringLiteral("actionSaveCopy | Сохранить копию дневника…"), QStringLiteral("-"),
        QStringLiteral("actionSync | Синхронизация…"), QStringLiteral("-"), QStringLiteral("actionQuit | Выход") };
    QCOMPARE(tail, expected);
}

void SyncDialogTest::dialog_opensBesideTheWindow()
{
    QDialog *dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // The window stays usable while the dialog is open.
    QVERIFY(!dialog->isModal());
    // No modal widget exists anywhere in the application, not only on this dialog.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Синхронизация"));

    auto *password = inDialog<QLineEdit>("syncPassword");
    QVERIFY(password);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QVERIFY(inDialog<QLineEdit>("syncServer"));
    QVERIFY(inDialog<QLineEdit>("syncUser"));
    QVERIFY(inDialog<QComboBox>("syncCalendar"));
    QVERIFY(inDialog<QLabel>("syncStatus"));
    QCOMPARE(inDialog<QPushButton>("syncConnect")->text(), QStringLiteral("Подключить"));
    // Nothing to sync or switch off before a calendar is chosen.
    QCOMPARE(inDialog<QPushButton>("syncNow")->text(), QStringLiteral("Синхронизировать сейчас"));
    QVERIFY(!inDialog<QPushButton>("syncNow")->isEnabled());
    QCOMPARE(inDialog<QPushButton>("syncOff")->text(), QStringLiteral("Отключить"));
    QVERIFY(!inDialog<QPushButton>("syncOff")->isEnabled());
    QVERIFY(!inDialog<QComboBox>("syncCalendar")->isEnabled());

    // A second trigger shows the same dialog, not another.
    openDialog();
    // Every dialog named syncDialog under the window is counted, so a second instance would show
    // up as 2.
    QCOMPARE(window->findChildren<QDialog *>(QStringLiteral("syncDialog")).size(), 1);
}

void SyncDialogTest::connect_incompleteInput_saidInTheStatus_data()
{
    // Each row leaves one field empty or unusable and names a fragment the status must contain.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("said");
    // Only spaces: expected to be reported the same way as no address at all.
    QTest::newRow("no address") << QString("  ") << "pupil"
                                << "s3cret"
                                << "адрес сервера";
    QTest::newRow("not a web address") << "ftp://files.example.org"
                                       << "pupil"
                                       << "s3cret"
                                       << "не похож на адрес";
    // Has a scheme but no host.
    QTest::newRow("no host") << "https://"
                             << "pupil"
                             << "s3cret"
                             << "не похож на адрес";
    // A bare host without a scheme is expected to pass the address check, so only the missing user
    // is reported.
    QTest::newRow("no user") << "cloud.example.org"
                             << ""
                             << "s3cret"
                             << "имя пользователя";
    QTest::newRow("no password") << "cloud.example.org"
                                 << "pupil"
                                 << ""
                                 << "пароль";
}

void SyncDialogTest::connect_incompleteInput_saidInTheStatus()
{
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, said);
    QVERIFY(openDialog());
    // The fields start empty because init() opened a fresh window, so the typed text is all they
    // hold.
    QTest::keyClicks(inDialog<QLineEdit>("syncServer"), server);
    QTest::keyClicks(inDialog<QLineEdit>("syncUser"), user);
    QTest::keyClicks(inDialog<QLineEdit>("syncPassword"), password);
    QTest::mouseClick(inDialog<QPushButton>("syncConnect"), Qt::LeftButton);

    // Said in the dialog, no message box (the suite fails on any box), and
    // the button is ready for the corrected input.
    QVERIFY2(inDialog<QLabel>("syncStatus")->text().contains(said), qPrintable(inDialog<QLabel>("syncStatus")->text()));
    QVERIFY(inDialog<QPushButton>("syncConnect")->isEnabled());
    // With no calendars listed, the picker stays disabled.
    QVERIFY(!inDialog<QComboBox>("syncCalendar")->isEnabled());
    // The typed password is never shown in what the dialog says.
    if (!password.isEmpty())
        QVERIFY(!inDialog<QLabel>("syncStatus")->text().contains(password));
}

void SyncDialogTest::indicator_hiddenWhileSyncIsOff()
{
    auto *indicator = window->menuBar()->findChild<QLabel *>(QStringLiteral("syncIndicator"));
    QVERIFY(indicator);
    QVERIFY(indicator->text().isEmpty());
    QVERIFY(!indicator->isVisible());
    // It sits in the menu bar's corner container.
    QWidget *corner = window->menuBar()->cornerWidget(Qt::TopRightCorner);
    QVERIFY(corner);
    QCOMPARE(corner->objectName(), QStringLiteral("menuCorner"));
    // isAncestorOf allows the label to sit at any depth below the corner container.
    QVERIFY(corner->isAncestorOf(indicator));
}

PLONAVIR_GUI_TEST_MAIN(SyncDialogTest)
#include "tst_syncdialog.moc"
