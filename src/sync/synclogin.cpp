/*
 * Keeps the current account and its password for the sync engine on top of SyncSecrets. The
 * password comes from memory when known, otherwise from an asynchronous read of the secret store.
 * The store's results and its absence are passed on as this object's own signals.
 */
#include "sync/synclogin.h"

#include "sync/syncsecrets.h"

#include <memory>

SyncLogin::SyncLogin(QObject *parent)
    : QObject(parent)
    , secrets(new SyncSecrets(this))
{
    connect(secrets, &SyncSecrets::storeUnavailable, this, [this] { Q_EMIT keptForSessionOnlyChanged(true); });
    connect(secrets, &SyncSecrets::written, this, [this](const QString &, bool ok) { Q_EMIT passwordStored(ok); });
    connect(secrets, &SyncSecrets::forgotten, this, [this](const QString &, bool ok) { Q_EMIT passwordForgotten(ok); });
}

void SyncLogin::setAccount(const std::optional<SyncAccount> &account)
{
    // The remembered password is cleared when the account goes away or its server or user changes.
    // A new ctag or token for the same account keeps it.
    if (!account || !current || account->server != current->server || account->user != current->user)
        known.clear();
    current = account;
}

void SyncLogin::setTags(const QString &ctag, const QString &syncToken)
{
    if (current) {
        current->ctag = ctag;
        current->syncToken = syncToken;
    }
}

QString SyncLogin::key() const
{
    return current ? SyncSecrets::accountKey(current->server, current->user) : QString();
}

void SyncLogin::setPassword(const QString &password)
{
    known = password;
}

void SyncLogin::storePassword(const QString &password)
{
    known = password;
    if (current)
        secrets->write(key(), password);
}

void SyncLogin::forgetPassword()
{
    known.clear();
    if (current)
        secrets->forget(key());
    else
        Q_EMIT passwordForgotten(true); // nothing was kept
}

void SyncLogin::withPassword(std::function<void(const QString &)> answer)
{
    // Answers at once with the password in memory, or with an empty one when there is no account.
    if (!known.isEmpty() || !current) {
        answer(known);
        return;
    }
    const QString wanted = key();
    // The shared connection lets the lambda disconnect itself after the first answer for its own
    // account; answers for other accounts are skipped.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(secrets, &SyncSecrets::passwordRead, this,
        [this, wanted, connection, answer](const QString &account, const QString &found) {
            if (account != wanted)
                return;
            disconnect(*connection);
            // A read that ends after the account changed still answers, but does not set the new
            // account's password.
            if (key() == wanted && !found.isEmpty())
                known = found;
            answer(found);
        });
    secrets->read(wanted);
}

bool SyncLogin::keptForSessionOnly() const
{
    return secrets->storeMissing();
}
