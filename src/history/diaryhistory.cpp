#include "history/diaryhistory.h"

#include "history/rowsstep.h"
#include "messages.h"

#include <QAction>
#include <QMenu>

DiaryHistory::DiaryHistory(Window window, QObject *parent)
    : QObject(parent)
    , window(std::move(window))
{
    stack.setUndoLimit(StepLimit);
}

void DiaryHistory::addActions(QMenu *menu)
{
    QAction *undo = stack.createUndoAction(menu, QStringLiteral("&Отменить"));
    undo->setObjectName(QStringLiteral("actionUndo"));
    undo->setShortcuts(QKeySequence::Undo);
    QAction *redo = stack.createRedoAction(menu, QStringLiteral("По&вторить"));
    redo->setObjectName(QStringLiteral("actionRedo"));
    redo->setShortcuts(QKeySequence::Redo);

    // The actions keep the stack's texts and states, but a press first
    // writes the rows and moves the stack only when that worked.
    disconnect(undo, nullptr, &stack, nullptr);
    disconnect(redo, nullptr, &stack, nullptr);
    connect(undo, &QAction::triggered, this, [this] { move(DiaryStore::Side::Before); });
    connect(redo, &QAction::triggered, this, [this] { move(DiaryStore::Side::After); });

    menu->addAction(undo);
    menu->addAction(redo);
}

void DiaryHistory::move(DiaryStore::Side side)
{
    const bool back = side == DiaryStore::Side::Before;
    const int at = back ? stack.index() - 1 : stack.index();
    if (recording || at < 0 || at >= stack.count())
        return;
    // The stack hands its steps out as const; this history made every one of them.
    auto *step = static_cast<RowsStep *>(const_cast<QUndoCommand *>(stack.command(at)));

    enum class Outcome { Refused, Done, Stale };
    Outcome outcome = Outcome::Refused;
    window.runOperation([&] {
        DiaryStore diary = window.store();
        outcome = step->putBack(diary, side) ? Outcome::Done : Outcome::Stale;
    });
    if (outcome == Outcome::Refused)
        return; // reported; the step stays where it was

    // A step whose rows another program changed is dropped as the stack
    // moves past it. The steps around it stay: each checks its own rows.
    if (outcome == Outcome::Stale)
        step->setObsolete(true);
    if (back)
        stack.undo();
    else
        stack.redo();
    if (outcome == Outcome::Stale) {
        // Dropping the next step to redo leaves the index where it was, and
        // then the stack does not tell its actions.
        emit stack.canRedoChanged(stack.canRedo());
        emit stack.redoTextChanged(stack.redoText());
        showMessage(window.widget, QStringLiteral("Ошибка!"),
            QStringLiteral("Дневник изменён другой программой: это действие уже нельзя отменить."));
    }
    window.refresh();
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
    if (RowsStep *step = RowsStep::fromLog(history.stepText, history.log))
        history.stack.push(step); // its redo() writes nothing: the rows are in the file already
    history.log.clear();
}
