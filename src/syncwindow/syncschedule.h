#ifndef PLONAVIR_SYNCSCHEDULE_H
#define PLONAVIR_SYNCSCHEDULE_H

#include <QObject>

class QTimer;
class SyncEngine;

// When the window syncs: once at start, shortly after the last of a run of
// changes, and every few minutes while it is open. Each does nothing while
// sync is off.
class SyncSchedule : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(SyncSchedule)

public:
    static constexpr int AfterChangeMs = 10 * 1000;
    static constexpr int PeriodMs = 5 * 60 * 1000;

    SyncSchedule(SyncEngine &engine, QObject *parent);

    // The first sync as soon as the event loop runs, then the periodic ones.
    void start();
    // The diary changed: a sync follows once changes pause for AfterChangeMs.
    void diaryChanged();

private:
    void syncIfOn();

    SyncEngine &engine;
    QTimer *afterChange;
    QTimer *periodic;
};

#endif
