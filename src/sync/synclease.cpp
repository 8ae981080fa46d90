/*
 * Holds the one-sync-per-diary claim through SyncState. Each claim object has a random holder id,
 * and each lease it writes carries that id, the pid, the host and an expiry Seconds from now. take
 * and renew hand takeLease the new lease with the one last seen and go by its answer.
 */
#include "sync/synclease.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSysInfo>
#include <QUuid>

#include <cerrno>
#include <signal.h>

namespace {

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Signal 0 only tests the pid. Any error but ESRCH, such as a process owned by another user,
// counts as alive; a pid of zero or below never does.
bool processAlive(qint64 pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH);
}

} // namespace

SyncLeaseClaim::SyncLeaseClaim()
    : holder(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

SyncLease SyncLeaseClaim::fresh() const
{
    return SyncLease { holder, QCoreApplication::applicationPid(), QSysInfo::machineHostName(),
        nowSeconds() + Seconds };
}

bool SyncLeaseClaim::abandoned(const SyncLease &lease, qint64 now, const QString &host, bool alive)
{
    // A lease from another host is given up only when its time runs out, since its pid means
    // nothing here.
    return lease.until < now || (lease.host == host && !alive);
}

bool SyncLeaseClaim::take(SyncState &state)
{
    const std::optional<SyncLease> current = state.lease();
    // A lease holding this object's own id is retaken without the abandonment test.
    if (current && current->holder != holder
        && !abandoned(*current, nowSeconds(), QSysInfo::machineHostName(), processAlive(current->pid)))
        return false;
    const SyncLease mine = fresh();
    isHeld = state.takeLease(mine, current);
    if (isHeld)
        last = mine;
    return isHeld;
}

void SyncLeaseClaim::renew(SyncState &state)
{
    if (!isHeld)
        return;
    const SyncLease mine = fresh();
    // A refused write clears isHeld, so later renews do nothing until take succeeds again.
    isHeld = state.takeLease(mine, last);
    if (isHeld)
        last = mine;
}

void SyncLeaseClaim::release(SyncState &state)
{
    if (isHeld)
        state.releaseLease(holder);
    isHeld = false;
    last.reset();
}
