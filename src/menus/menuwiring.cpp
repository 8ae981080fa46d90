#include "mywidget.h"

#include "help/helpmenu.h"
#include "menus/mainmenus.h"
#include "storage/diaryconnection.h"

#include <QFileInfo>

// The one place where the added capabilities meet the window: each gets
// its menu and what it needs of the window.
void MyWidget::installMenus()
{
    const MainMenus menus = addMainMenus(*this);
    Help::fillMenu(menus.help, this, QFileInfo(connection->database().databaseName()).absoluteFilePath());
}
