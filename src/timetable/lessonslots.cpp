/*
 * Reads one day's slots; only a null slot is empty, and a full day has none.
 */
#include "timetable/lessonslots.h"

#include <algorithm>

namespace LessonSlots {

bool isEmpty(const QVariant &slot)
{
    return slot.isNull();
}

bool holds(const QVariant &slot, qint64 subjectId)
{
    return DiaryStore::slotHolds(slot, subjectId);
}

bool isFull(const DaySlots &day)
{
    return std::none_of(day.cbegin(), day.cend(), isEmpty);
}

int afterLastLesson(const DaySlots &day)
{
    // Scanning from the end finds the last taken slot even past gaps: with slots 2 and 5 taken the
    // result is 6.
    for (int slot = day.size(); slot >= 1; --slot) {
        if (!isEmpty(day.at(slot - 1)))
            return slot + 1;
    }
    return 1;
}

} // namespace LessonSlots
