#ifndef PLONAVIR_ROWSSTEP_H
#define PLONAVIR_ROWSSTEP_H

#include "storage/rowchanges.h"

#include <QUndoCommand>

class DiaryHistory;

// One step of the history: the rows one operation changed, each once, as
// they were before it and as it left them. Its undo() and redo() write them
// back through the history, and the step records how that went, so that the
// stack's own moves keep it where the file says it is.
class RowsStep : public QUndoCommand {
public:
    // How a write-back went: done; refused by the database (reported, the
    // rows as they were); or not attempted because another program changed
    // the rows since.
    enum class Outcome { Written, Refused, Stale };

    // None when the changes, taken together, changed nothing.
    static RowsStep *fromLog(DiaryHistory &history, const QString &text, const RowChanges &log);

    void undo() override;
    void redo() override;

private:
    // What the step's next undo() or redo() does.
    enum class Next {
        Write, // writes the rows back
        Skip, // nothing: the file already is as the move leaves it (the push; taking back a refused move)
        Drop, // nothing, and the step leaves the stack (the undo that follows a stale redo)
    };

    RowsStep(DiaryHistory &history, const QString &text, RowChanges changes);
    void move(Side side);

    DiaryHistory &history;
    RowChanges changes;
    Next next = Next::Skip; // pushed after its rows were written
};

#endif
