#ifndef PLONAVIR_NOTETIMESTAMP_H
#define PLONAVIR_NOTETIMESTAMP_H

#include <QDateTime>
#include <QString>

#include <optional>

class QDate;

namespace NoteTimestamp {

// The stored form of a note's date-time: "HH:mm dd.MM.yyyy", local time.
QString write(const QDateTime &dateTime);

// Reads a stored timestamp leniently: one-digit hour, minute, day and month
// and any run of white space between time and date are accepted. Any other
// text, or a date that does not exist, gives no value.
std::optional<QDateTime> parse(const QString &text);

// Like parse, but throws StorageError on a text that is no timestamp.
QDateTime parseOrThrow(const QString &text);

// The stored wall-clock date and time as they are written, with no local
// time-zone rule applied (a time in a daylight-saving gap is kept as is).
// Cheaper than parse, for ordering and listing many notes. Throws
// StorageError on a text that is no timestamp.
QDateTime parseWallClock(const QString &text);

} // namespace NoteTimestamp

// 0 Monday ... 6 Sunday, from the calendar alone (never the locale).
int weekdayIndex(const QDate &date);

#endif
