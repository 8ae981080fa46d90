#include "keyboard/keyboard.h"

#include "ui_mainwindow.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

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
}

} // namespace Keyboard
