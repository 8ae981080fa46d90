#include "menus/mainmenus.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

QMenu *addMenu(QMenuBar *bar, const char *objectName, const QString &title)
{
    QMenu *menu = bar->addMenu(title);
    menu->setObjectName(QString::fromLatin1(objectName));
    return menu;
}

} // namespace

QAction *addAction(QMenu *menu, const char *objectName, const QString &text)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(objectName));
    return action;
}

MainMenus addMainMenus(QMainWindow &window)
{
    // The bar takes its height from the central area; the window keeps its size.
    const QSize size = window.size();
    QMenuBar *bar = window.menuBar();
    bar->setObjectName(QStringLiteral("menubar"));
    MainMenus menus;
    // Alt and the underlined letter open each.
    menus.diary = addMenu(bar, "menuDiary", QStringLiteral("&Дневник"));
    menus.edit = addMenu(bar, "menuEdit", QStringLiteral("&Правка"));
    menus.help = addMenu(bar, "menuHelp", QStringLiteral("&Справка"));
    window.resize(size);
    return menus;
}
