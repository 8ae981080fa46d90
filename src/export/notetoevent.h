#ifndef PLONAVIR_NOTETOEVENT_H
#define PLONAVIR_NOTETOEVENT_H

#include "storage/reminder.h"

#include <KCalendarCore/Event>

#include <QDateTime>
#include <QString>
#include <QTimeZone>

struct Note;

// A note as a calendar holds it: the one rule for the calendar export and
// for sync, so that an imported export and a synced calendar share events.
namespace NoteToEvent {

// The same for one diary file while the file stays where it is: the start
// of the UIDs of every event exported from it.
QString diaryKey(const QString &diaryFile);
// The same for every note of one diary file while the file stays where it is.
QString uidPrefix(const QString &diaryFile);
inline QString uid(const QString &prefix, qint64 noteId)
{
    return prefix + QString::number(noteId);
}

// This computer's zone; a clock on plain UTC gives UTC times, for which no
// time-zone definition is needed.
QTimeZone computerZone();

// The note's event: at its stored wall-clock time in zone, 15 minutes long,
// summary its first line, description the whole text where the summary is
// not all of it, a display alarm when the start lies after now: as early as
// reminder says, or at the start when that moment is already past.
// note.when must be parsed.
KCalendarCore::Event::Ptr build(const Note &note, const QString &uid, const QTimeZone &zone, const QDateTime &now,
    Reminder reminder = DefaultReminder);

// When reminder rings for an event at start in zone, before any "already past".
QDateTime reminderMoment(const QDateTime &start, Reminder reminder, const QTimeZone &zone);

// The first line that holds anything; a calendar shows it as the title.
QString firstLine(const QString &text);

} // namespace NoteToEvent

#endif
