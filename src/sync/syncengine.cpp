#include "sync/syncengine.h"

class SyncEngine::Private {
public:
    QString diaryPath;
    bool running = false;
    bool sessionOnly = false;
    std::optional<SyncReport> lastReport;
};

SyncEngine::SyncEngine(const QString &diaryPath, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->diaryPath = diaryPath;
}

SyncEngine::~SyncEngine() = default;

bool SyncEngine::isOn() const
{
    return false;
}

QUrl SyncEngine::serverUrl() const
{
    return {};
}

QString SyncEngine::userName() const
{
    return {};
}

QString SyncEngine::calendarName() const
{
    return {};
}

QUrl SyncEngine::calendarUrl() const
{
    return {};
}

bool SyncEngine::isRunning() const
{
    return d->running;
}

std::optional<SyncReport> SyncEngine::lastReport() const
{
    return d->lastReport;
}

bool SyncEngine::passwordKeptForSessionOnly() const
{
    return d->sessionOnly;
}

void SyncEngine::findCalendars(const QUrl &, const QString &, const QString &) { }

void SyncEngine::switchOn(const QUrl &, const QString &, const QString &, const SyncCalendar &) { }

void SyncEngine::setPassword(const QString &) { }

void SyncEngine::syncNow() { }

void SyncEngine::switchOff() { }
