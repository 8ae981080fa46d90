#ifndef PLONAVIR_SYNCDIALOGKIT_H
#define PLONAVIR_SYNCDIALOGKIT_H

#include "fixture.h"
#include "mywidget.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QObject>
#include <QTest>

#include <memory>

// What the sync window suites share: the window under test and its sync
// dialog, reached as a pupil reaches it.
class SyncDialogSuite : public QObject {
protected:
    // The diary's window, shown and on screen.
    void openWindow(DiaryFixture &diary)
    {
        window = diary.openWindow();
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    QLabel *indicator() { return window->menuBar()->findChild<QLabel *>(QStringLiteral("syncIndicator")); }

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

    // Picks a listed calendar from the picker's pop-up, as a keyboard does:
    // a click on the list can land before a loaded machine has laid it out.
    bool chooseCalendar(const QString &name, int waitMs, const char *pickerName = "syncCalendar")
    {
        auto *picker = inDialog<QComboBox>(pickerName);
        const int index = picker->findText(name);
        if (!picker->isEnabled() || index < 0)
            return false;
        picker->showPopup();
        QAbstractItemView *view = picker->view();
        if (!QTest::qWaitForWindowExposed(view->window()))
            return false;
        view->setCurrentIndex(view->model()->index(index, 0));
        QTest::keyClick(view, Qt::Key_Return);
        return QTest::qWaitFor([&] { return !view->window()->isVisible(); }, waitMs) && picker->currentText() == name;
    }

    std::unique_ptr<MyWidget> window;
};

#endif
