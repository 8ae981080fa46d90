#ifndef PLONAVIR_ROWSSTEP_H
#define PLONAVIR_ROWSSTEP_H

#include "storage/diarystore.h"

#include <QUndoCommand>

// One step of the history: the rows one operation changed, each once, as
// they were before it and as it left them.
//
// The history writes the rows back before it moves the stack, so that a
// write the database refuses leaves the step where it was; the stack's own
// undo() and redo() of a step therefore have nothing left to do.
class RowsStep : public QUndoCommand {
public:
    // None when the changes, taken together, changed nothing.
    static RowsStep *fromLog(const QString &text, const RowChanges &log);

    // Writes the rows as they were before the step (Side::Before) or as it
    // left them; false, with nothing written, when another program changed them.
    bool putBack(DiaryStore &diary, DiaryStore::Side side) const;

private:
    RowsStep(const QString &text, RowChanges changes);

    RowChanges changes;
};

#endif
