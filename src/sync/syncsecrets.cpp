#include "sync/syncsecrets.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <qt5keychain/keychain.h>

namespace {

const QString Service = QStringLiteral("Плонавир: синхронизация");

bool isStoreFailure(QKeychain::Error error)
{
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound;
}

// QtKeychain reaches the secret stores of a Linux desktop over the session
// bus: without one there is no store, only the session.
bool noStoreHere(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || !QDBusConnection::sessionBus().isConnected();
}

// Each job belongs to the application, never to this object: QtKeychain's
// libsecret answer calls back into its job, and a job deleted before the
// store answered crashes the program when the answer comes. The job deletes
// itself once answered; its handler dies with this object.
template <typename Job>
Job *newJob(const QString &account)
{
    auto *job = new Job(Service, QCoreApplication::instance());
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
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
    auto *job = newJob<QKeychain::ReadPasswordJob>(account);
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
    auto *job = newJob<QKeychain::WritePasswordJob>(account);
    job->setTextData(password);
    connect(job, &QKeychain::Job::finished, this, [this, job, account](QKeychain::Job *) {
        const QKeychain::Error error = job->error();
        if (error != QKeychain::NoError)
            noteMissing();
        Q_EMIT written(account, error == QKeychain::NoError || noStoreHere(error));
    });
    job->start();
}

void SyncSecrets::forget(const QString &account)
{
    if (account == sessionAccount) {
        sessionAccount.clear();
        sessionPassword.clear();
    }
    auto *job = newJob<QKeychain::DeletePasswordJob>(account);
    connect(job, &QKeychain::Job::finished, this, [this, job, account](QKeychain::Job *) {
        const QKeychain::Error error = job->error();
        Q_EMIT forgotten(account, !isStoreFailure(error) || noStoreHere(error));
    });
    job->start();
}
