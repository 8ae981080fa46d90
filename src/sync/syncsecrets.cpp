#include "sync/syncsecrets.h"

#include <qt5keychain/keychain.h>

namespace {

const QString Service = QStringLiteral("Плонавир: синхронизация");

bool isStoreFailure(QKeychain::Error error)
{
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound;
}

} // namespace

SyncSecrets::SyncSecrets(QObject *parent)
    : QObject(parent)
{
}

QString SyncSecrets::accountKey(const QString &server, const QString &user)
{
    return user + QLatin1Char('@') + server;
}

void SyncSecrets::noteMissing()
{
    if (!missing) {
        missing = true;
        Q_EMIT storeUnavailable();
    }
}

void SyncSecrets::read(const QString &account)
{
    if (account == sessionAccount && !sessionPassword.isEmpty()) {
        Q_EMIT passwordRead(account, sessionPassword);
        return;
    }
    auto *job = new QKeychain::ReadPasswordJob(Service, this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    connect(job, &QKeychain::Job::finished, this, [this, job, account](QKeychain::Job *) {
        if (isStoreFailure(job->error()))
            noteMissing();
        Q_EMIT passwordRead(account, job->error() == QKeychain::NoError ? job->textData() : QString());
    });
    job->start();
}

void SyncSecrets::write(const QString &account, const QString &password)
{
    // Kept here as well, so that this session goes on whatever the store says.
    sessionAccount = account;
    sessionPassword = password;
    auto *job = new QKeychain::WritePasswordJob(Service, this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    job->setTextData(password);
    connect(job, &QKeychain::Job::finished, this, [this, job, account](QKeychain::Job *) {
        if (job->error() != QKeychain::NoError)
            noteMissing();
        Q_EMIT written(account);
    });
    job->start();
}

void SyncSecrets::forget(const QString &account)
{
    if (account == sessionAccount) {
        sessionAccount.clear();
        sessionPassword.clear();
    }
    auto *job = new QKeychain::DeletePasswordJob(Service, this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    job->start();
}
