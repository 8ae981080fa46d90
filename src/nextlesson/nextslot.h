#ifndef PLONAVIR_NEXTSLOT_H
#define PLONAVIR_NEXTSLOT_H

#include "storage/bellstore.h"

#include <QDateTime>
#include <QStringList>
#include <QVector>

#include <optional>

// Which lesson of a subject comes next. The week is as the timetable shows
// it: Monday to Saturday, each day the subject names of lessons 1 to 8, an
// empty text where there is no lesson.
namespace NextSlot {

struct Slot {
    QDate date;
    int lesson = 0; // 1 to 8
    QDateTime start; // the lesson's bell, or 08:00 of its day without one
    bool rung = false; // start is the lesson's own bell
};

// The subjects of the week, each once, in the order of their first lesson.
QStringList subjectsOfWeek(const QVector<QStringList> &week);

// The first slot holding the subject strictly after now. A lesson of today
// counts only when its bell says it has not begun; Sunday has no lessons;
// the week repeats. None when the week does not hold the subject.
std::optional<Slot> next(
    const QVector<QStringList> &week, const BellTimes &bells, const QString &subject, const QDateTime &now);

// «пятница, 19.12, 2-й урок, 09:25», without the time when the lesson has no bell.
QString inWords(const Slot &slot);

} // namespace NextSlot

#endif
