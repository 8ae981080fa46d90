#ifndef PLONAVIR_SYNCDIALOG_H
#define PLONAVIR_SYNCDIALOG_H

#include "sync/syncengine.h"

#include <QDialog>
#include <QUrl>
#include <QVector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// syncDialog: the account, the calendar, and how the last sync went. It
// never waits for the server: every button starts the engine's work and
// the answers come back into the status line.
class SyncDialog : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(SyncDialog)

public:
    SyncDialog(SyncEngine &engine, QWidget *parent);

    // Shows the dialog with the question for the account's password.
    void askForPassword();
    // Closing stops a search for calendars under way.
    void done(int result) override;

Q_SIGNALS:
    // The user typed the password the engine asked for.
    void passwordGiven();

private:
    void buildForm();
    void connectEngine();
    // What keeps the typed login from being tried, or nothing.
    QString loginProblem(const QUrl &url) const;
    void connectAccount();
    void showCalendars(const QVector<SyncCalendar> &calendars);
    void showSearchFailure(const QString &reason);
    void chooseCalendar(int index);
    void syncNowPressed();
    void switchOffPressed();
    void showAccount();
    void showReport(const SyncReport &report);
    void showSessionOnly(bool sessionOnly);
    void setStatus(const QString &text);

    SyncEngine &engine;
    QLineEdit *server = nullptr;
    QLineEdit *user = nullptr;
    QLineEdit *password = nullptr;
    QPushButton *connectButton = nullptr;
    QComboBox *calendar = nullptr;
    QLabel *sessionOnlyNote = nullptr;
    QLabel *status = nullptr;
    QPushButton *nowButton = nullptr;
    QPushButton *offButton = nullptr;
    // Shown while a sync holds back a mass delete: confirms it once.
    QPushButton *allowDeletesButton = nullptr;

    // The login the listed calendars belong to, for switching on with one.
    QVector<SyncCalendar> found;
    QUrl foundServer;
    QString foundUser;
    QString foundPassword;
};

#endif
