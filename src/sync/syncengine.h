#ifndef PLONAVIR_SYNCENGINE_H
#define PLONAVIR_SYNCENGINE_H

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <memory>
#include <optional>

// A calendar on the server that takes events.
struct SyncCalendar {
    QUrl url;
    QString name;
    bool typed = false; // the address typed was this calendar's own
};

// How one sync went.
struct SyncReport {
    QDateTime time; // when it ended, local time
    bool success = false;
    QString failure; // one Russian sentence when it failed, empty otherwise
    int sent = 0; // notes whose event was created, changed or removed on the server
    int received = 0; // notes added, changed or removed here from the server
    int bothChanged = 0; // pairs kept as two notes and two events
    QStringList skipped; // what the diary and the calendar cannot share, each named with its reason
    // A sync that would delete this many notes stopped and asks first.
    int heldDeletes = 0;
    bool passwordMissing = false; // none is known: the window asks for it
    bool passwordRefused = false; // the server did not take it
};

// Keeps the notes of one diary file in step with one CalDAV calendar.
// Every call returns at once; the network work runs on the event loop and
// reports by signals. The engine has a diary connection of its own and
// writes in short transactions, each note with its sync state.
class SyncEngine : public QObject {
    Q_OBJECT

public:
    explicit SyncEngine(const QString &diaryPath, QObject *parent = nullptr);
    ~SyncEngine() override;

    // The account as the diary keeps it; empty while sync is off.
    bool isOn() const;
    QUrl serverUrl() const;
    QString userName() const;
    QString calendarName() const;
    QUrl calendarUrl() const;

    bool isRunning() const;
    std::optional<SyncReport> lastReport() const;
    // True once the desktop turned out to have no secret store: the password
    // is then kept in memory for this session only.
    bool passwordKeptForSessionOnly() const;

    // Logs in at server (a server root, /.well-known/caldav or a calendar's
    // own address) and lists the calendars that take events.
    void findCalendars(const QUrl &server, const QString &user, const QString &password);
    // Stops a search under way; neither of its signals follows.
    void cancelSearch();
    // Keeps the account in the diary and the password in the secret store,
    // then syncs.
    void switchOn(const QUrl &server, const QString &user, const QString &password, const SyncCalendar &calendar);
    // The password for this session, not stored.
    void setPassword(const QString &password);
    // The password typed anew: kept in the secret store where there is one.
    void storePassword(const QString &password);
    // Syncs now; called while a sync runs, one more follows it.
    void syncNow();
    // Syncs now and lets this one sync delete the notes a stopped one held back.
    void syncAllowingDeletes();
    // How long a sync waits for another sync of the same diary to end
    // before it gives up; below zero (the default), as long as that runs.
    void setWaitForOtherSync(int milliseconds);
    // Stops syncing and forgets the account, its password and its state;
    // every note stays.
    void switchOff();

Q_SIGNALS:
    void calendarsFound(const QVector<SyncCalendar> &calendars);
    void calendarSearchFailed(const QString &reason);
    void started();
    void finished(const SyncReport &report);
    // A sync wrote notes into the diary: the lists need a refresh.
    void notesChanged();
    // No password is known for the account: ask for one, then setPassword().
    void passwordNeeded();
    // The secret store is missing: the password lives for this session only.
    void passwordKeptForSessionOnlyChanged(bool sessionOnly);
    // The secret store's answer to the password switchOn or storePassword
    // keeps, and to switchOff's forgetting it: false when it failed.
    void passwordStored(bool ok);
    void passwordForgotten(bool ok);
    void switchedOn();
    void switchedOff();
    // switchOn or switchOff could not write the diary; nothing changed.
    void accountChangeFailed(const QString &reason);

private:
    Q_DISABLE_COPY(SyncEngine)
    class Private;
    std::unique_ptr<Private> d;
};

Q_DECLARE_METATYPE(SyncCalendar)
Q_DECLARE_METATYPE(SyncReport)

#endif
