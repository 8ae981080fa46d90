#ifndef PLONAVIR_LESSONSCALENDAR_H
#define PLONAVIR_LESSONSCALENDAR_H

#include <KCalendarCore/Event>

#include <QString>
#include <QVector>

class DiaryStore;
class QDate;
class QTimeZone;

namespace LessonsCalendar {

// One filled slot of the week as a weekly event. key holds what the slot
// means (subject, weekday, lesson, bell times, last day, zone) and not the
// week it was built in, so that a calendar kept in step is written again
// only when the lesson itself changed.
struct Lesson {
    QString uid;
    QString key;
    KCalendarCore::Event::Ptr event;
};

// The last day of the school year that today belongs to: 31 May of this
// year, or of the next one after it.
QDate schoolYearEnd(const QDate &today);

// Every filled slot of the diary's week, first in today's week, repeated
// until the end of the school year; none without bell times. Throws
// StorageError when the diary cannot be read.
QVector<Lesson> lessons(DiaryStore &diary, const QDate &today, const QTimeZone &zone);
// One lesson as an iCalendar object of its own, its zone's definition with it.
QByteArray lessonData(const Lesson &lesson, const QTimeZone &zone);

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
