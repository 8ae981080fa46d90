#ifndef PLONAVIR_REMINDER_H
#define PLONAVIR_REMINDER_H

#include <QString>

#include <optional>

// When the alarm of a note's event rings.
enum class Reminder { AtStart, Minutes15, Hour, EveningBefore };

// Homework is done the evening before: a diary that never chose gets this.
constexpr Reminder DefaultReminder = Reminder::EveningBefore;

// As the diary file keeps it, whatever the program's language.
QString storedReminder(Reminder reminder);
// None for a text no version of the program writes.
std::optional<Reminder> readStoredReminder(const QString &stored);

#endif
