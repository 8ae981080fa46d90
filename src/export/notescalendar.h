#ifndef PLONAVIR_NOTESCALENDAR_H
#define PLONAVIR_NOTESCALENDAR_H

#include <QDateTime>

class DiaryStore;
class QString;

namespace NotesCalendar {

// Writes every note as an iCalendar event at its stored wall-clock time in
// this computer's time zone, 15 minutes long; summary the first line, the
// description the whole text. Notes after now get a display alarm at their
// start. Each event's UID is built from the diary file and the note's id,
// so a later export updates the same events. Writes through a temporary
// file renamed over path. Throws ExportError naming path.
void write(DiaryStore &diary, const QString &path, const QDateTime &now = QDateTime::currentDateTime());

} // namespace NotesCalendar

#endif
