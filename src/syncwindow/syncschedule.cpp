/*
 * Drives the engine from three sources: a zero-delay shot at start, a single-shot timer that
 * restarts on each change, and a periodic timer. All three end in syncIfOn, which asks the engine
 * each time, so turning sync off stops no timer.
 */
#include "syncwindow/syncschedule.h"

#include "sync/syncengine.h"

#include <QTimer>

SyncSchedule::SyncSchedule(SyncEngine &engine, QObject *parent)
    : QObject(parent)
    , engine(engine)
    , afterChange(new QTimer(this))
    , periodic(new QTimer(this))
{
    afterChange->setObjectName(QStringLiteral("syncAfterChangeTimer"));
    // Each diaryChanged restarts the wait, so a burst of changes yields one sync 10 s after the
    // last of them.
    afterChange->setSingleShot(true);
    afterChange->setInterval(AfterChangeMs);
    connect(afterChange, &QTimer::timeout, this, &SyncSchedule::syncIfOn);
    periodic->setObjectName(QStringLiteral("syncPeriodicTimer"));
    periodic->setInterval(PeriodMs);
    connect(periodic, &QTimer::timeout, this, &SyncSchedule::syncIfOn);
}

void SyncSchedule::start()
{
    // Runs once control returns to the event loop, after the caller of start has finished.
    QTimer::singleShot(0, this, &SyncSchedule::syncIfOn);
    periodic->start();
}

void SyncSchedule::diaryChanged()
{
    afterChange->start();
}

void SyncSchedule::syncIfOn()
{
    if (engine.isOn())
        engine.syncNow();
}
