#ifndef PLONAVIR_LESSONSLOTS_H
#define PLONAVIR_LESSONSLOTS_H

#include "storage/diarystore.h"

#include <QVariant>

// How the timetable operations read one day's eight lesson slots.
namespace LessonSlots {

// Only NULL is an empty slot for editing; any other value is a lesson.
bool isEmpty(const QVariant &slot);
bool holds(const QVariant &slot, qint64 subjectId);
bool isFull(const DaySlots &day);

// The slot after the day's last lesson: 1 on an empty day, and one past
// the last slot when slot 8 is taken, which the caller has to refuse.
int afterLastLesson(const DaySlots &day);

} // namespace LessonSlots

#endif
