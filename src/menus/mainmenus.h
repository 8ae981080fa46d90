#ifndef PLONAVIR_MAINMENUS_H
#define PLONAVIR_MAINMENUS_H

class QAction;
class QMainWindow;
class QMenu;
class QString;

// The window's menus, in the order the menu bar shows them. Each added
// capability puts its own actions into one of them.
struct MainMenus {
    QMenu *diary = nullptr; // «Дневник», menuDiary
    QMenu *edit = nullptr; // «Правка», menuEdit
    QMenu *help = nullptr; // «Справка», menuHelp
};

// Creates the window's menu bar with the three menus, still empty.
MainMenus addMainMenus(QMainWindow &window);

// Adds an action of that object name and text to the end of the menu.
QAction *addAction(QMenu *menu, const char *objectName, const QString &text);

#endif
