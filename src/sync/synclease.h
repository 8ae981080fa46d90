#ifndef PLONAVIR_SYNCLEASE_H
#define PLONAVIR_SYNCLEASE_H

#include "storage/syncstate.h"

#include <QString>

#include <optional>

// One sync per diary file at a time: the run that syncs holds a claim in
// the diary itself, renewed while it runs; any other run, in this program
// or another, waits for it.
class SyncLeaseClaim {
public:
    // Seconds a claim lasts without being renewed.
    static constexpr int Seconds = 90;

    SyncLeaseClaim();

    // True once this run holds the claim.
    bool take(SyncState &state);
    void renew(SyncState &state);
    void release(SyncState &state);
    bool held() const { return isHeld; }

    // A claim another run may take over: it ran out, or its process on this
    // computer is gone.
    static bool abandoned(const SyncLease &lease, qint64 now, const QString &host, bool processAlive);

private:
    SyncLease fresh() const;

    QString holder;
    bool isHeld = false;
    std::optional<SyncLease> last;
};

#endif
