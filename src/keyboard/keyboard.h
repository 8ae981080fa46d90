#ifndef PLONAVIR_KEYBOARD_H
#define PLONAVIR_KEYBOARD_H

class Ui_MainWindow;

namespace Keyboard {

// Enter in a panel's line edit and Ctrl+Enter in a note editor press the
// panel's button; Tab walks each panel in its reading order.
void install(Ui_MainWindow &window);

} // namespace Keyboard

#endif
