#ifndef PLONAVIR_BELLSTORE_H
#define PLONAVIR_BELLSTORE_H

#include <QTime>
#include <QVector>

// When one lesson begins and ends.
struct BellTime {
    QTime start;
    QTime end;

    bool operator==(const BellTime &other) const { return start == other.start && end == other.end; }
};

// The bell times of lessons 1, 2, … in order; the lessons after the last
// one listed have none. Empty when the diary keeps no bell times.
using BellTimes = QVector<BellTime>;

// The schedule many schools ring: eight lessons from 8:30 to 16:00.
BellTimes commonBellTimes();

#endif
