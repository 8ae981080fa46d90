#include "mywidget.h"

#include "menus/diarymenu.h"
#include "help/helpmenu.h"
#include "history/diaryhistory.h"
#include "menus/mainmenus.h"
#include "storage/diaryconnection.h"
#include "storage/diarystore.h"
#include "syncwindow/windowsync.h"

#include <QFileInfo>

// The one place where the added capabilities meet the window: each gets
// its menu and what it needs of the window.
void MyWidget::installMenus()
{
    const MainMenus menus = addMainMenus(*this);
    new DiaryMenu(menus.diary, this, [this] { return store(); });

    history = new DiaryHistory(this, [this] { return store(); });
    connect(history, &DiaryHistory::rowsChanged, this, &MyWidget::table_rasp);
    connect(history, &DiaryHistory::rowsChanged, this, &MyWidget::table_note);
    history->addActions(menus.edit);

    const QString diaryPath = QFileInfo(connection->database().databaseName()).absoluteFilePath();
    auto *sync = new WindowSync(this, menus.diary, diaryPath);
    sync->followChanges(history->steps());
    connect(sync, &WindowSync::notesChanged, this, [this] {
        table_rasp();
        table_note();
    });

    Help::fillMenu(menus.help, this, diaryPath);
}
