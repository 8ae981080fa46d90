#ifndef PLONAVIR_LESSONNOWTEXT_H
#define PLONAVIR_LESSONNOWTEXT_H

#include "storage/bellstore.h"
#include "storage/noteorder.h"

#include <QDateTime>
#include <QStringList>
#include <QVector>

// Today at a glance, for the menu bar. The week is as the timetable shows
// it: Monday to Saturday, each day the subject names of lessons 1 to 8, an
// empty text where there is no lesson.
namespace LessonNowText {

// On a school day with bell times: the lesson under way, «Сейчас: Физика
// (2-й урок, до 10:10)», or in a break and before school the next one,
// «Далее: Химия в 10:30»; empty after the last lesson, on Sunday and
// without bell times.
QString line(const QVector<QStringList> &week, const BellTimes &bells, const QDateTime &now);

// Today's lessons not yet over, then the notes (in their order) of today
// and tomorrow, one a line.
QStringList tip(
    const QVector<QStringList> &week, const BellTimes &bells, const QVector<Note> &notes, const QDateTime &now);

} // namespace LessonNowText

#endif
