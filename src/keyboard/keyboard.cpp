#include "keyboard/keyboard.h"

#include "mywidget.h" // ui_mainwindow.h, found by uic beside mainwindow.ui

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <initializer_list>

namespace {

// Ctrl+Enter (either Enter key) in a text editor clicks a button; plain
// Enter still starts a new line.
class CtrlEnterPresses : public QObject {
public:
    CtrlEnterPresses(QPlainTextEdit *editor, QAbstractButton *button)
        : QObject(editor)
        , button(button)
    {
        editor->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Ours before any shortcut of the window.
            event->accept();
            return true;
        }
        // A held key would add the same note again and again.
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }

private:
    QAbstractButton *button;
};

void pressOnEnter(QLineEdit *line, QAbstractButton *button)
{
    QObject::connect(line, &QLineEdit::returnPressed, button, &QAbstractButton::click);
}

void chainTabs(std::initializer_list<QWidget *> panel)
{
    QWidget *previous = nullptr;
    for (QWidget *widget : panel) {
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

} // namespace

namespace Keyboard {

void install(Ui_MainWindow &w)
{
    // click() sends clicked() from the button itself, so an operation that
    // tells its buttons apart by the sender's label sees the right one.
    pressOnEnter(w.add_line, w.add_but);
    pressOnEnter(w.upd_line, w.upd_but);
    new CtrlEnterPresses(w.write, w.added);
    new CtrlEnterPresses(w.write_2, w.updat);

    // Tab leaves the note editors, so that it can go on through their panels;
    // Ctrl+Enter is how one finishes typing there.
    w.write->setTabChangesFocus(true);
    w.write_2->setTabChangesFocus(true);

    // Left column top to bottom, then the next column.
    chainTabs({ w.weekday1, w.object1, w.add_line, w.choose_obj1, w.add_but });
    chainTabs({ w.choose_obj3, w.del_but });
    chainTabs({ w.choose_obj2, w.upd_line, w.upd_but });
    chainTabs({ w.weekday3, w.object3, w.clear_but });
    chainTabs({ w.choose_obj4, w.check_but1, w.check_but2, w.check_but3 });
    chainTabs({ w.showing, w.choosedate });
    chainTabs({ w.complete, w.choose });
    chainTabs({ w.added, w.date_1, w.write });
    chainTabs({ w.demonstr, w.choose_2, w.date_2, w.write_2, w.updat });
}

} // namespace Keyboard
