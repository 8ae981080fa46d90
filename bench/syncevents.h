#ifndef PLONAVIR_BENCH_SYNCEVENTS_H
#define PLONAVIR_BENCH_SYNCEVENTS_H

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace SyncEvents {
// The events the engine sends for a diary's notes, built its way (file name
// and iCalendar text), for the peers that send the same events.
std::vector<std::pair<QString, QByteArray>> eventsOf(const QString &diary);
} // namespace SyncEvents

#endif
