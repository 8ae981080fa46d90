#ifndef PLONAVIR_MENUKEYS_H
#define PLONAVIR_MENUKEYS_H

class QMainWindow;
struct MainMenus;

namespace MenuKeys {

// The menus by keyboard: F10 opens the first menu, Alt and a title's
// underlined letter its menu, an item's underlined letter the item; the
// keys the README promises work whatever the desktop's key scheme.
// Call once every menu is filled.
void install(QMainWindow &window, const MainMenus &menus);

} // namespace MenuKeys

#endif
