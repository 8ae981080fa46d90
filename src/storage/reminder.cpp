/*
 * Converts reminders to and from their stored texts through one table of four pairs, scanned in
 * order both ways; reading needs the exact text, so any other spelling or case gives none.
 */
#include "reminder.h"

#include <array>
#include <utility>

namespace {

const std::array<std::pair<Reminder, const char *>, 4> StoredNames { {
    { Reminder::AtStart, "at-start" },
    { Reminder::Minutes15, "15-minutes" },
    { Reminder::Hour, "hour" },
    { Reminder::EveningBefore, "evening-before" },
} };

} // namespace

QString storedReminder(Reminder reminder)
{
    for (const auto &[each, name] : StoredNames) {
        if (each == reminder)
            return QString::fromLatin1(name);
    }
    return QString();
}

std::optional<Reminder> readStoredReminder(const QString &stored)
{
    for (const auto &[each, name] : StoredNames) {
        if (stored == QLatin1String(name))
            return each;
    }
    return std::nullopt;
}
