#include "syncwindow/windowsync.h"

#include "sync/syncengine.h"
#include "syncwindow/menucorner.h"
#include "syncwindow/syncdialog.h"
#include "syncwindow/syncindicator.h"
#include "syncwindow/syncschedule.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUndoStack>

WindowSync::WindowSync(QMainWindow *window, QMenu *diaryMenu, const QString &diaryPath)
    : QObject(window)
    , window(window)
    , engine(new SyncEngine(diaryPath, this))
    , schedule(new SyncSchedule(*engine, this))
{
    addMenuAction(diaryMenu);
    // The corner label is only as tall as the menu's own texts.
    addToMenuCorner(window->menuBar(), new SyncIndicator(*engine, window->menuBar()));
    connect(engine, &SyncEngine::notesChanged, this, &WindowSync::notesChanged);
    connect(engine, &SyncEngine::passwordNeeded, this, &WindowSync::askForPassword);
    schedule->start();
}

void WindowSync::followChanges(const QUndoStack *steps)
{
    connect(steps, &QUndoStack::indexChanged, schedule, &SyncSchedule::diaryChanged);
}

void WindowSync::addMenuAction(QMenu *diaryMenu)
{
    auto *action = new QAction(QStringLiteral("Синхронизация…"), diaryMenu);
    action->setObjectName(QStringLiteral("actionSync"));
    connect(action, &QAction::triggered, this, &WindowSync::openDialog);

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
    SyncDialog *shown = dialog();
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void WindowSync::askForPassword()
{
    if (passwordAsked)
        return;
    passwordAsked = true;
    dialog()->askForPassword();
}
