#ifndef PLONAVIR_ROWCHANGES_H
#define PLONAVIR_ROWCHANGES_H

#include <QVariant>
#include <QVector>

#include <optional>

// The rows a committed write group changed, as undo keeps and puts them back.

// The tables a write can change, each row found by its `id`.
enum class DiaryTable { Lessons, Timetable, Notes, Bells, Settings };

// A row's stored columns (lessons: name; timetable: less_1 .. less_8;
// notes: date, day, note; bells: start_time, end_time; settings: name,
// value), or none when no row has the key.
using StoredRow = std::optional<QVariantList>;

// One row a committed write group changed, as it was before and after.
struct RowChange {
    DiaryTable table = DiaryTable::Notes;
    qint64 key = 0;
    StoredRow before;
    StoredRow after;

    bool changesNothing() const;
};
using RowChanges = QVector<RowChange>;

// Which of a change's rows undo (Before) or redo (After) writes back.
enum class Side { Before, After };

// True when both rows are absent, or hold the same values of the same types.
bool sameStoredRow(const StoredRow &a, const StoredRow &b);

#endif
