#ifndef PLONAVIR_LESSONSCALENDAR_H
#define PLONAVIR_LESSONSCALENDAR_H

class DiaryStore;
class QDate;
class QString;

namespace LessonsCalendar {

// The last day of the school year that today belongs to: 31 May of this
// year, or of the next one after it.
QDate schoolYearEnd(const QDate &today);

// Writes every filled slot of the week as an iCalendar event at its bell
// times in this computer's time zone, repeated weekly from its day in
// today's week until the end of the school year; summary the subject. The
// UID is built from the diary file, the weekday and the lesson number, so
// a later export updates the same events. Slots past the last lesson with
// bell times are left out. Writes through a temporary file renamed over
// path. Throws ExportError naming path, also when the diary keeps no bell
// times.
void write(DiaryStore &diary, const QString &path, const QDate &today);

} // namespace LessonsCalendar

#endif
