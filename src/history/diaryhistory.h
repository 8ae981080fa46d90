#ifndef PLONAVIR_DIARYHISTORY_H
#define PLONAVIR_DIARYHISTORY_H

#include "storage/diarystore.h"

#include <QObject>
#include <QUndoStack>

#include <functional>

class QMenu;
class QWidget;

// The window's undo history: one step for each operation that changed the
// diary, the last StepLimit of them, kept in memory for the window's life.
class DiaryHistory : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(DiaryHistory)

public:
    static constexpr int StepLimit = 100;

    // What the history needs of the window.
    struct Window {
        QWidget *widget = nullptr; // parent of its messages
        std::function<DiaryStore()> store;
        // The operations' one failure path.
        std::function<void(const std::function<void()> &)> runOperation;
        // Every view afresh, after rows were put back.
        std::function<void()> refresh;
    };

    DiaryHistory(Window window, QObject *parent);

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

private:
    void move(DiaryStore::Side side);

    Window window;
    QUndoStack stack;
    RowChanges log;
    QString stepText;
    bool recording = false;
};

#endif
