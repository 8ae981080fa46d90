#ifndef PLONAVIR_SYNCDIALOGKIT_H
#define PLONAVIR_SYNCDIALOGKIT_H

#include "mywidget.h"

#include <QAction>
#include <QDialog>
#include <QObject>
#include <QTest>

#include <memory>

// What the sync window suites share: the window under test and its sync
// dialog, reached as a pupil reaches it.
class SyncDialogSuite : public QObject {
protected:
    // Opens the dialog through its menu entry; null when there is no entry
    // or the dialog does not show.
    QDialog *openDialog()
    {
        auto *action = window->findChild<QAction *>(QStringLiteral("actionSync"));
        if (!action)
            return nullptr;
        action->trigger();
        auto *dialog = window->findChild<QDialog *>(QStringLiteral("syncDialog"));
        return dialog && QTest::qWaitForWindowExposed(dialog) ? dialog : nullptr;
    }

    // A widget of the dialog by its object name; null while there is no dialog.
    template <typename T>
    T *inDialog(const char *name)
    {
        auto *dialog = window->findChild<QDialog *>(QStringLiteral("syncDialog"));
        return dialog ? dialog->template findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }

    std::unique_ptr<MyWidget> window;
};

#endif
