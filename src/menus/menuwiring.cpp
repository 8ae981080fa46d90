#include "mywidget.h"

#include "accessibility/accessiblenames.h"
#include "accessibility/focusring.h"
#include "keyboard/menukeys.h"
#include "keyboard/tabwalk.h"
#include "menus/diarymenu.h"
#include "menus/exportnotice.h"
#include "menus/menucorner.h"
#include "menus/savedialog.h"
#include "menus/schooldaymenu.h"
#include "help/helpmenu.h"
#include "history/diaryhistory.h"
#include "menus/mainmenus.h"
#include "screenfit/screenfit.h"
#include "shell/clock.h"
#include "storage/diaryconnection.h"
#include "storage/diarystore.h"
#include "syncwindow/windowsync.h"
#include "timetable/highlighting.h"
#include "today/lessonnowlabel.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

// The one place where the added capabilities meet the window: each gets
// its menu and what it needs of the window.
void MyWidget::installMenus()
{
    const MainMenus menus = addMainMenus(*this);
    auto *diaryMenu = new DiaryMenu(menus.diary, this, [this] { return store(); });
    auto *corner = new MenuCorner(menuBar());
    auto *notice = new ExportNotice(corner);
    corner->addIndicator(notice);
    connect(diaryMenu, &DiaryMenu::saved, notice, &ExportNotice::announce);
    connect(diaryMenu, &DiaryMenu::saved, diaryMenu, &rememberSavedFile);

    history = new DiaryHistory(this, [this] { return store(); });
    connect(history, &DiaryHistory::rowsChanged, this, &MyWidget::table_rasp);
    connect(history, &DiaryHistory::rowsChanged, this, &MyWidget::table_note);
    history->addActions(menus.edit);

    const QString diaryPath = QFileInfo(connection->database().databaseName()).absoluteFilePath();
    auto *sync = new WindowSync(this, menus.diary, diaryPath);
    corner->addIndicator(sync->indicator());
    sync->followChanges(history->steps());
    // A sync's refresh is none of the pupil's doing: it keeps the highlights.
    connect(sync, &WindowSync::notesChanged, this, [this] {
        const KeptHighlights highlights(lessonTables(), choose_obj4);
        table_rasp();
        table_note();
        highlights.restore();
    });

    // The school day: bell times, homework for the next lesson, today at a glance.
    auto *schoolDay = new SchoolDayMenu(
        menus.diary, this, [this] { return store(); },
        [this](const QString &stepText, const std::function<void()> &work) { runOperation(stepText, work); });
    // The lessons' calendar sends the pupil to the bell times it needs.
    if (auto *bells = menus.diary->findChild<QAction *>(QStringLiteral("actionBells")))
        connect(diaryMenu, &DiaryMenu::bellTimesWanted, bells, &QAction::trigger);
    connect(schoolDay, &SchoolDayMenu::noteAdded, this, [this] {
        table_rasp();
        table_note();
    });
    auto *lessonNow = new LessonNowLabel([this] { return store(); }, &Clock::now, corner);
    corner->addIndicator(lessonNow);
    connect(history->steps(), &QUndoStack::indexChanged, lessonNow, &LessonNowLabel::refresh);
    connect(history, &DiaryHistory::rowsChanged, lessonNow, &LessonNowLabel::refresh);
    connect(sync, &WindowSync::notesChanged, lessonNow, &LessonNowLabel::refresh);

    Help::fillMenu(menus.help, this, diaryPath);

    // The window for keyboards, screen readers and any screen.
    MenuKeys::openWithF10(*this, menus.diary);
    TabWalk::install(*this);
    for (QPushButton *button : { add_but, upd_but, clear_but, del_but, check_but1, check_but2, check_but3, showing,
             complete, added, demonstr, updat })
        new FocusRing(button);
    AccessibleNames::install(*this);
    new ScreenFit(this);
}
