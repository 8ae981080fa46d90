#ifndef PLONAVIR_DIARYHISTORY_H
#define PLONAVIR_DIARYHISTORY_H

#include "history/rowsstep.h"
#include "storage/rowchanges.h"

#include <QObject>
#include <QUndoStack>

#include <exception>
#include <functional>
#include <optional>

class DiaryStore;
class QMenu;
class QWidget;

// The window's undo history: one step for each operation that changed the
// diary, the last StepLimit of them, kept in memory for the window's life.
class DiaryHistory : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(DiaryHistory)

public:
    static constexpr int StepLimit = 100;

    // A child of window, the parent of its messages; store gives the window's diary.
    DiaryHistory(QWidget *window, std::function<DiaryStore()> store);

    // «Отменить» (actionUndo) and «Повторить» (actionRedo), into the menu.
    void addActions(QMenu *menu);

    // The log the running operation's write groups go to; none between operations.
    RowChanges *changeLog() { return recording ? &log : nullptr; }

    // While it lives, what the operation's groups commit is logged; at its
    // end that becomes one step, whether the operation finished or failed
    // part-way. An operation that wrote nothing pushes nothing.
    class Recording {
    public:
        Recording(DiaryHistory &history, const QString &stepText);
        ~Recording();
        Q_DISABLE_COPY(Recording)

    private:
        DiaryHistory &history;
        bool owner;
    };

    // Names the running operation's step anew, when it did less than its name says.
    void renameStep(const QString &stepText) { this->stepText = stepText; }
    const QUndoStack *steps() const { return &stack; } // each step a change, for those that follow them

signals:
    // Undo or redo wrote rows, or found them changed by another program.
    void rowsChanged();

private:
    friend class RowsStep;

    // A step's undo() or redo(): writes its rows back as `side` holds them.
    RowsStep::Outcome putBack(const RowChanges &changes, Side side);
    // After the stack's own move: a refused one is taken back, a stale step
    // dropped, and what happened is told.
    void settle();

    struct Move {
        Side side;
        RowsStep::Outcome outcome;
        std::exception_ptr failure; // a refused write's, reported once the stack is back
    };

    QWidget *window;
    std::function<DiaryStore()> store;
    QUndoStack stack;
    std::optional<Move> lastMove;
    RowChanges log;
    QString stepText;
    bool recording = false;
};

#endif
