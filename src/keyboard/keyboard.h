#ifndef PLONAVIR_KEYBOARD_H
#define PLONAVIR_KEYBOARD_H

class Ui_MainWindow;

namespace Keyboard {

// Enter in a panel's line edit and Ctrl+Enter in a note editor press the
// panel's button. Tab is not handled here: the window's one Tab order,
// and Tab leaving the note editors, are TabWalk's.
void install(Ui_MainWindow &window);

} // namespace Keyboard

#endif
