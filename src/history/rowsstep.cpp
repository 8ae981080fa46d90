#include "history/rowsstep.h"

#include "history/diaryhistory.h"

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

RowsStep *RowsStep::fromLog(DiaryHistory &history, const QString &text, const RowChanges &log)
{
    RowChanges rows = merged(log);
    if (rows.isEmpty())
        return nullptr;
    return new RowsStep(history, text, std::move(rows));
}

RowsStep::RowsStep(DiaryHistory &history, const QString &text, RowChanges changes)
    : QUndoCommand(text)
    , history(history)
    , changes(std::move(changes))
{
}

void RowsStep::undo()
{
    move(Side::Before);
}

void RowsStep::redo()
{
    move(Side::After);
}

void RowsStep::move(Side side)
{
    switch (next) {
    case Next::Skip:
        next = Next::Write;
        return;
    case Next::Drop:
        setObsolete(true);
        return;
    case Next::Write:
        break;
    }
    switch (history.putBack(changes, side)) {
    case Outcome::Written:
        break;
    case Outcome::Refused:
        next = Next::Skip; // the history takes the stack back to where the file still is
        break;
    case Outcome::Stale:
        // The stack drops an obsolete step at once on undo, and tells its
        // actions; on redo it would not tell them, so the history follows
        // the redo with an undo that drops the step.
        if (side == Side::Before)
            setObsolete(true);
        else
            next = Next::Drop;
        break;
    }
}
