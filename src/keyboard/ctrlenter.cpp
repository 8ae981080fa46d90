/*
 * Turns Ctrl+Enter in a plain-text editor into a click on a button, through an event filter owned
 * by the editor. Accepting the ShortcutOverride keeps window shortcuts from taking the key. The
 * KeyPress that follows is then consumed here, so the editor never inserts a line.
 */
#include "keyboard/ctrlenter.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPlainTextEdit>

namespace {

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
        // The keypad modifier is masked off so the keypad Enter counts too; Shift or Alt added to
        // Ctrl lets the key through untouched.
        if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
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

} // namespace

namespace Keyboard {

void clickOnCtrlEnter(QPlainTextEdit *editor, QAbstractButton *button)
{
    new CtrlEnterPresses(editor, button);
}

} // namespace Keyboard
