#ifndef PLONAVIR_SYNCLOGIN_H
#define PLONAVIR_SYNCLOGIN_H

#include "storage/syncstate.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class SyncSecrets;

// The account a diary syncs with and its password: the account as the
// diary keeps it, the password in the desktop's secret store, or for this
// session only where there is none.
class SyncLogin : public QObject {
    Q_OBJECT

public:
    explicit SyncLogin(QObject *parent = nullptr);

    const std::optional<SyncAccount> &account() const { return current; }
    void setAccount(const std::optional<SyncAccount> &account);
    void setTags(const QString &ctag, const QString &syncToken);

    QString password() const { return known; }
    // For this session, not stored.
    void setPassword(const QString &password);
    // Kept in the secret store (or for the session where there is none).
    void storePassword(const QString &password);
    void forgetPassword();
    // The password known or stored; empty in answer when there is none.
    void withPassword(std::function<void(const QString &password)> answer);

    bool keptForSessionOnly() const;

Q_SIGNALS:
    void keptForSessionOnlyChanged(bool sessionOnly);
    // The secret store's answer to storePassword() and forgetPassword():
    // false when it failed to keep or to drop the password.
    void passwordStored(bool ok);
    void passwordForgotten(bool ok);

private:
    Q_DISABLE_COPY(SyncLogin)
    QString key() const;

    SyncSecrets *secrets;
    std::optional<SyncAccount> current;
    QString known;
};

#endif
