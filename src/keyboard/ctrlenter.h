#ifndef PLONAVIR_CTRLENTER_H
#define PLONAVIR_CTRLENTER_H

class QAbstractButton;
class QPlainTextEdit;

namespace Keyboard {

// Ctrl+Enter (either Enter key) in editor clicks button, before any
// shortcut of the window; plain Enter still starts a new line, and a held
// key clicks once.
void clickOnCtrlEnter(QPlainTextEdit *editor, QAbstractButton *button);

} // namespace Keyboard

#endif
