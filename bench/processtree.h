#ifndef PLONAVIR_BENCH_PROCESSTREE_H
#define PLONAVIR_BENCH_PROCESSTREE_H

#include <QStringList>

// Processor time of this process and of every process below it, read from
// /proc: what a sync costs with the helper processes it starts (KIO's
// workers and the services a session bus starts for it).
namespace ProcessTree {
// Makes this process the parent of descendants that detach (KIO starts its
// workers detached), so that they stay in the tree.
void adoptDetachedDescendants();
// Seconds of user and system time of this process, its descendants, and
// what they have reaped; with a session bus run by dbus-run-session, also
// of the services below the bus daemon. Subtrees whose command line holds
// one of the excluded words (the servers, the proxy) are left out.
double cpuSeconds(const QStringList &excluded);
// The same for this process alone (its threads and reaped children).
double ownCpuSeconds();
} // namespace ProcessTree

#endif
