#include "mywidget.h"

#include "menus/mainmenus.h"

// The one place where the added capabilities meet the window: each gets
// its menu and what it needs of the window.
void MyWidget::installMenus()
{
    const MainMenus menus = addMainMenus(*this);
    Q_UNUSED(menus)
}
