#ifndef PLONAVIR_NOTESCALENDAR_H
#define PLONAVIR_NOTESCALENDAR_H

#include "storage/noteorder.h"

#include <QDateTime>
#include <QVector>

class DiaryStore;
class QString;

namespace NotesCalendar {

// Writes every note as an iCalendar event at its stored wall-clock time in
// this computer's time zone, 15 minutes long; summary the first line, the
// description the whole text unless the summary is all of it. Notes after
// now get a display alarm when the diary's reminder says (NoteToEvent::build).
// Each event's UID is built from the diary file and the note's id,
// so a later export updates the same events. A note whose event would end
// after the year 3000, which the calendar library cannot write, is left out
// and returned. Writes through a temporary file renamed over path. Throws
// ExportError naming path.
QVector<Note> write(DiaryStore &diary, const QString &path, const QDateTime &now = QDateTime::currentDateTime());

// The notes as one line: date, time and first line of each.
QString describe(const QVector<Note> &notes);

} // namespace NotesCalendar

#endif
