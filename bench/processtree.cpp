/*
 * Sums processor time over this process's tree from a single /proc snapshot. allProcesses reads
 * the parent and time of every numeric /proc entry. cpuSeconds builds a parent-to-children map
 * from that snapshot and walks down from this process, leaving out subtrees whose command line
 * matches an excluded word. It then climbs to a dbus-run-session ancestor and adds the branches
 * beside its own. A process that exits between reads simply drops out of the snapshot.
 */
#include "processtree.h"

#include <QDir>
#include <QFile>

#include <sys/prctl.h>
#include <unistd.h>

#include <map>
#include <vector>

namespace {

struct Stat {
    int parent = 0;
    double seconds = 0; // utime + stime + cutime + cstime
};

// /proc/PID/stat: the command may hold spaces and parentheses, so the fields
// are read after its last ')'.
bool readStat(int pid, Stat &stat)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return false;
    // Skipping ") " makes index 0 the state field, stat field 3, so field N sits at index N-3:
    // ppid at 1, and utime, stime, cutime and cstime at 11 to 14.
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // After the command: state(3) ppid(4) ... utime(14) stime(15) cutime(16) cstime(17).
    if (fields.size() < 15)
        return false;
    // The times in stat are in clock ticks, so the sum is divided by ticks per second.
    static const double tick = double(sysconf(_SC_CLK_TCK));
    stat.parent = fields.at(1).toInt();
    stat.seconds = (fields.at(11).toLongLong() + fields.at(12).toLongLong() + fields.at(13).toLongLong()
                       + fields.at(14).toLongLong())
        / tick;
    return true;
}

QString commandLine(int pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The arguments in cmdline are separated by NUL bytes. They are joined with spaces so that
    // isExcluded can match words by substring.
    return QString::fromLocal8Bit(file.readAll().replace('\0', ' '));
}

QString name(int pid)
{
    QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll().trimmed());
}

std::map<int, Stat> allProcesses()
{
    std::map<int, Stat> processes;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        Stat stat;
        // Entries that are not numbers, or whose stat can no longer be read, are skipped.
        if (number && readStat(pid, stat))
            processes[pid] = stat;
    }
    return processes;
}

bool isExcluded(int pid, const QStringList &excluded)
{
    const QString command = commandLine(pid);
    for (const QString &word : excluded) {
        if (command.contains(word))
            return true;
    }
    return false;
}

double subtreeSeconds(int root, const std::multimap<int, int> &children, const std::map<int, Stat> &processes,
    const QStringList &excluded, bool countRoot)
{
    // The root is never tested against the excluded words. A countRoot of false leaves out the
    // root's own time but still adds its children's.
    double seconds = countRoot ? processes.at(root).seconds : 0;
    const auto [first, last] = children.equal_range(root);
    for (auto child = first; child != last; ++child) {
        if (!isExcluded(child->second, excluded))
            seconds += subtreeSeconds(child->second, children, processes, excluded, true);
    }
    return seconds;
}

} // namespace

void ProcessTree::adoptDetachedDescendants()
{
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

double ProcessTree::cpuSeconds(const QStringList &excluded)
{
    const std::map<int, Stat> processes = allProcesses();
    std::multimap<int, int> children;
    for (const auto &[pid, stat] : processes)
        children.emplace(stat.parent, pid);
    const int self = getpid();
    // If this process's own stat could not be read, the result is 0.
    if (!processes.count(self))
        return 0;
    double seconds = subtreeSeconds(self, children, processes, excluded, true);
    // Under dbus-run-session the bus daemon runs beside the branch of this
    // process; the services it starts (kiod5, the secret store) are below
    // it, or beside it once they detach. The daemon's own time is the bus's,
    // not the sync's.
    int branch = self;
    int session = processes.at(self).parent;
    // comm holds at most 15 characters, hence the shortened name. The climb stops at pid 1, at a
    // parent missing from the snapshot, or at the session. branch ends as the session's child on
    // the path to this process, so it is not counted twice.
    while (session > 1 && processes.count(session) && !name(session).startsWith(QLatin1String("dbus-run-sessio"))) {
        branch = session;
        session = processes.at(session).parent;
    }
    // If no dbus-run-session ancestor was found, nothing beyond this process's own subtree is
    // added.
    if (session > 1 && processes.count(session)) {
        const auto [first, last] = children.equal_range(session);
        for (auto other = first; other != last; ++other) {
            if (other->second != branch && !isExcluded(other->second, excluded))
                seconds += subtreeSeconds(
                    other->second, children, processes, excluded, name(other->second) != QLatin1String("dbus-daemon"));
        }
    }
    return seconds;
}

double ProcessTree::ownCpuSeconds()
{
    Stat stat;
    // Includes cutime and cstime, the time of children this process has reaped. Gives 0 if stat
    // cannot be read.
    return readStat(getpid(), stat) ? stat.seconds : 0;
}
