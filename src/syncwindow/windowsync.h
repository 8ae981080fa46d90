#ifndef PLONAVIR_WINDOWSYNC_H
#define PLONAVIR_WINDOWSYNC_H

#include <QObject>

class QAction;
class QMainWindow;
class QMenu;
class QUndoStack;
class QWidget;
class SyncDialog;
class SyncEngine;
class SyncIndicator;
class SyncSchedule;

// Sync as the window shows it: «Синхронизация…» (actionSync) in the diary
// menu with its dialog, the indicator for the menu bar's corner, and the
// schedule. Sync errors go to the dialog and the indicator, never into a
// message box, and nothing here waits for the server.
class WindowSync : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(WindowSync)

public:
    // The action goes before «Выход» of diaryMenu, in a group of its own.
    WindowSync(QMainWindow *window, QMenu *diaryMenu, const QString &diaryPath);

    // The short label (syncIndicator) for whoever lays out the menu bar.
    QWidget *indicator() const;

    // Each step the window's undo history records, undoes or redoes is a
    // change for the server.
    void followChanges(const QUndoStack *steps);

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // A sync wrote notes into the diary: the window's lists need a refresh.
    void notesChanged();

private:
    void addMenuAction(QMenu *diaryMenu);
    void endWithTheWindow();
    SyncDialog *dialog();
    void openDialog();
    void askForPassword();

    QMainWindow *window;
    QAction *syncAction = nullptr;
    SyncEngine *engine;
    SyncSchedule *schedule;
    SyncIndicator *syncIndicator;
    SyncDialog *syncDialog = nullptr;
    // The password is asked for once until the pupil gives one.
    bool passwordAsked = false;
};

#endif
