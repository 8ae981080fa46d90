#include "history/diaryhistory.h"

#include "keyboard/menukeys.h"
#include "messages/messages.h"
#include "storage/diarystore.h"

#include <QAction>
#include <QMenu>

#include <utility>

DiaryHistory::DiaryHistory(QWidget *window, std::function<DiaryStore()> store)
    : QObject(window)
    , window(window)
    , store(std::move(store))
{
    stack.setUndoLimit(StepLimit);
}

void DiaryHistory::addActions(QMenu *menu)
{
    QAction *undo = stack.createUndoAction(menu, QStringLiteral("&Отменить"));
    undo->setObjectName(QStringLiteral("actionUndo"));
    MenuKeys::setKeys(undo, "Ctrl+Z", QKeySequence::Undo);
    QAction *redo = stack.createRedoAction(menu, QStringLiteral("По&вторить"));
    redo->setObjectName(QStringLiteral("actionRedo"));
    MenuKeys::setKeys(redo, "Ctrl+Shift+Z", QKeySequence::Redo);
    // Connected after the stack's own undo() and redo(), so called after them.
    connect(undo, &QAction::triggered, this, &DiaryHistory::settle);
    connect(redo, &QAction::triggered, this, &DiaryHistory::settle);

    menu->addAction(undo);
    menu->addAction(redo);
}

RowsStep::Outcome DiaryHistory::putBack(const RowChanges &changes, Side side)
{
    Move move { side, RowsStep::Outcome::Refused, nullptr };
    // While an operation runs (a message box of it is open), its rows are
    // not a step yet: the press is taken back without a word.
    if (!recording) {
        try {
            DiaryStore diary = store();
            move.outcome = diary.putBackRows(changes, side) ? RowsStep::Outcome::Written : RowsStep::Outcome::Stale;
        } catch (const std::exception &) {
            // StorageError above all; nothing may escape into the stack.
            move.failure = std::current_exception();
        }
    }
    lastMove = move;
    return move.outcome;
}

void DiaryHistory::settle()
{
    const std::optional<Move> move = std::exchange(lastMove, std::nullopt);
    if (!move)
        return; // nothing to undo or redo
    switch (move->outcome) {
    case RowsStep::Outcome::Refused:
        // The step goes back where it was, writing nothing.
        if (move->side == Side::Before)
            stack.redo();
        else
            stack.undo();
        if (move->failure)
            Messages::operationFailed(window, move->failure);
        return;
    case RowsStep::Outcome::Stale:
        // A step whose rows another program changed is dropped. The steps
        // around it stay: each checks its own rows.
        if (move->side == Side::After)
            stack.undo();
        Messages::changedElsewhere(window);
        break;
    case RowsStep::Outcome::Written:
        break;
    }
    emit rowsChanged();
}

DiaryHistory::Recording::Recording(DiaryHistory &history, const QString &stepText)
    : history(history)
    , owner(!history.recording)
{
    if (!owner)
        return;
    history.recording = true;
    history.log.clear();
    history.stepText = stepText;
}

DiaryHistory::Recording::~Recording()
{
    if (!owner)
        return;
    history.recording = false;
    if (RowsStep *step = RowsStep::fromLog(history, history.stepText, history.log))
        history.stack.push(step); // its first redo() writes nothing: the rows are in the file already
    history.log.clear();
}
