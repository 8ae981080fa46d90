#include "keyboard/keyboard.h"

#include "keyboard/ctrlenter.h"

#include "ui_mainwindow.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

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
    clickOnCtrlEnter(w.write, w.added);
    clickOnCtrlEnter(w.write_2, w.updat);
}

} // namespace Keyboard
