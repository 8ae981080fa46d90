#include "history/rowsstep.h"

#include <algorithm>

namespace {

// A row written by several groups (clear writes a day slot by slot) is one
// change: as the first group found it, as the last one left it.
RowChanges merged(const RowChanges &log)
{
    RowChanges rows;
    for (const RowChange &change : log) {
        const auto same = std::find_if(rows.begin(), rows.end(),
            [&](const RowChange &row) { return row.table == change.table && row.key == change.key; });
        if (same == rows.end())
            rows.append(change);
        else
            same->after = change.after;
    }
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const RowChange &row) { return row.changesNothing(); }),
        rows.end());
    return rows;
}

} // namespace

RowsStep *RowsStep::fromLog(const QString &text, const RowChanges &log)
{
    RowChanges rows = merged(log);
    if (rows.isEmpty())
        return nullptr;
    return new RowsStep(text, std::move(rows));
}

RowsStep::RowsStep(const QString &text, RowChanges changes)
    : QUndoCommand(text)
    , changes(std::move(changes))
{
}

bool RowsStep::putBack(DiaryStore &diary, DiaryStore::Side side) const
{
    return diary.putBackRows(changes, side);
}
