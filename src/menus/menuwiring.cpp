#include "mywidget.h"

#include "history/diaryhistory.h"
#include "menus/mainmenus.h"

// The one place where the added capabilities meet the window: each gets
// its menu and what it needs of the window.
void MyWidget::installMenus()
{
    const MainMenus menus = addMainMenus(*this);

    DiaryHistory::Window historyWindow;
    historyWindow.widget = this;
    historyWindow.store = [this] { return store(); };
    historyWindow.runOperation = [this](const std::function<void()> &work) { runOperation(work); };
    historyWindow.refresh = [this] {
        table_rasp();
        table_note();
    };
    history = new DiaryHistory(std::move(historyWindow), this);
    history->addActions(menus.edit);
}
