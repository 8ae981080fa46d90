/*
 * Gives actions portable shortcuts plus the desktop's own, and makes F10 open a chosen menu.
 */
#include "keyboard/menukeys.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace MenuKeys {

void setKeys(QAction *action, const char *key, QKeySequence::StandardKey standard)
{
    // The portable key goes first, so it is the action's primary shortcut; a standard binding
    // equal to it is skipped rather than listed twice.
    QList<QKeySequence> sequences { QKeySequence(QString::fromLatin1(key), QKeySequence::PortableText) };
    for (const QKeySequence &each : QKeySequence::keyBindings(standard)) {
        if (!sequences.contains(each))
            sequences.append(each);
    }
    action->setShortcuts(sequences);
}

void openWithF10(QMainWindow &window, QMenu *menu)
{
    auto *openMenus = new QAction(&window);
    openMenus->setObjectName(QStringLiteral("actionOpenMenus"));
    openMenus->setShortcut(QKeySequence(Qt::Key_F10));
    openMenus->setShortcutContext(Qt::WindowShortcut);
    QMenuBar *bar = window.menuBar();
    // Making the menu's action active on the bar opens that menu as a click on its title would.
    QObject::connect(openMenus, &QAction::triggered, bar, [bar, menu] { bar->setActiveAction(menu->menuAction()); });
    window.addAction(openMenus);
}

} // namespace MenuKeys
