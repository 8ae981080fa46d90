#ifndef PLONAVIR_SYNCSECRETS_H
#define PLONAVIR_SYNCSECRETS_H

#include <QObject>
#include <QString>

// The sync password in the desktop's secret store (QtKeychain), never in a
// file of ours. Without a secret store the password lives in this object
// for the session only. Every call answers by signal.
class SyncSecrets : public QObject {
    Q_OBJECT

public:
    explicit SyncSecrets(QObject *parent = nullptr);

    // One entry for each account.
    static QString accountKey(const QString &server, const QString &user);

    void read(const QString &account);
    void write(const QString &account, const QString &password);
    void forget(const QString &account);

    bool storeMissing() const { return missing; }

Q_SIGNALS:
    // The password, or an empty one when none is known.
    void passwordRead(const QString &account, const QString &password);
    // The store's answer to write() and forget(): false when the desktop's
    // secret store failed or refused. Without any store on this computer,
    // true: the password is kept for the session, as storeUnavailable says.
    void written(const QString &account, bool ok);
    void forgotten(const QString &account, bool ok);
    // No secret store, or it refused: the password is kept for the session.
    void storeUnavailable();

private:
    Q_DISABLE_COPY(SyncSecrets)
    void noteMissing();

    bool missing = false;
    QString sessionAccount;
    QString sessionPassword;
};

#endif
