#ifndef PLONAVIR_MENUKEYS_H
#define PLONAVIR_MENUKEYS_H

#include <QKeySequence>

class QAction;
class QMainWindow;
class QMenu;

// The menus by keyboard, whatever the desktop's key scheme. The underlined
// letters are the '&' in each text, given where the menu or item is made.
namespace MenuKeys {

// Gives action key (portable text, "Ctrl+P"), which works on every desktop,
// and after it the scheme's own keys for standard where they differ.
void setKeys(QAction *action, const char *key, QKeySequence::StandardKey standard);

// F10, the usual key for the menu bar, opens menu from anywhere in window.
void openWithF10(QMainWindow &window, QMenu *menu);

} // namespace MenuKeys

#endif
