#include "syncwindow/windowsync.h"

#include "sync/syncengine.h"
#include "syncwindow/syncdialog.h"
#include "syncwindow/syncindicator.h"
#include "syncwindow/syncschedule.h"

#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QUndoStack>

WindowSync::WindowSync(QMainWindow *window, QMenu *diaryMenu, const QString &diaryPath)
    : QObject(window)
    , window(window)
    , engine(new SyncEngine(diaryPath, this))
    , schedule(new SyncSchedule(*engine, this))
    , syncIndicator(new SyncIndicator(*engine, window))
{
    addMenuAction(diaryMenu);
    connect(engine, &SyncEngine::notesChanged, this, &WindowSync::notesChanged);
    connect(engine, &SyncEngine::passwordNeeded, this, &WindowSync::askForPassword);
    window->installEventFilter(this);
    schedule->start();
}

bool WindowSync::eventFilter(QObject *watched, QEvent *event)
{
    // The window always closes; it closes its diary connection after this.
    if (watched == window && event->type() == QEvent::Close)
        endWithTheWindow();
    return false;
}

// Sync ends with the window, its own diary connection too: a sync cut off
// here is finished by the next one. The dialog and the schedule go first,
// as they call the engine.
void WindowSync::endWithTheWindow()
{
    if (!engine)
        return;
    syncAction->setEnabled(false);
    delete syncDialog;
    syncDialog = nullptr;
    delete schedule;
    schedule = nullptr;
    delete engine;
    engine = nullptr;
}

QWidget *WindowSync::indicator() const
{
    return syncIndicator;
}

void WindowSync::followChanges(const QUndoStack *steps)
{
    if (schedule)
        connect(steps, &QUndoStack::indexChanged, schedule, &SyncSchedule::diaryChanged);
}

void WindowSync::addMenuAction(QMenu *diaryMenu)
{
    auto *action = new QAction(QStringLiteral("Си&нхронизация…"), diaryMenu);
    action->setObjectName(QStringLiteral("actionSync"));
    connect(action, &QAction::triggered, this, &WindowSync::openDialog);
    syncAction = action;

    QAction *quit = nullptr;
    for (QAction *each : diaryMenu->actions()) {
        if (each->objectName() == QLatin1String("actionQuit"))
            quit = each;
    }
    diaryMenu->insertAction(quit, action);
    if (quit)
        diaryMenu->insertSeparator(quit);
}

SyncDialog *WindowSync::dialog()
{
    // Made when first needed: most windows never show it.
    if (!syncDialog) {
        syncDialog = new SyncDialog(*engine, window);
        connect(syncDialog, &SyncDialog::passwordGiven, this, [this] { passwordAsked = false; });
    }
    return syncDialog;
}

void WindowSync::openDialog()
{
    if (!engine)
        return;
    SyncDialog *shown = dialog();
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void WindowSync::askForPassword()
{
    if (passwordAsked || !engine)
        return;
    passwordAsked = true;
    dialog()->askForPassword();
}
