#ifndef PLONAVIR_TESTS_SCHOOLCLOCK_H
#define PLONAVIR_TESTS_SCHOOLCLOCK_H

// The school day the rules of the next lesson and of the lesson now are
// tested at: four lessons, and a pinned week of December 2025.
#include "storage/bellstore.h"

#include <QDateTime>

namespace SchoolClock {

// 8:30–9:15, 9:25–10:10, 10:30–11:15, 11:35–12:20, as the dialog's «Обычное расписание».
inline BellTimes fourBells()
{
    return { { QTime(8, 30), QTime(9, 15) }, { QTime(9, 25), QTime(10, 10) }, { QTime(10, 30), QTime(11, 15) },
        { QTime(11, 35), QTime(12, 20) } };
}

// A moment of December 2025: the 19th is a Friday, the 21st a Sunday.
inline QDateTime at(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2025, 12, day), QTime(hour, minute, second));
}

} // namespace SchoolClock

#endif
