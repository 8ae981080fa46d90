/*
 * Gives the main window's widgets, tab sets and tab pages spoken names for screen readers. One
 * table pairs each form widget with its name. Any accessible interface a drop-down already has is
 * deleted, so it is built again as a named one, with NamedComboAccessible installed first. A
 * second table names each tab widget, its bar and scroll buttons, and each page together with its
 * tab.
 */
#include "accessibility/accessiblenames.h"

#include "accessibility/namedcombo.h"
#include "ui_mainwindow.h"

#include <QAccessible>
#include <QComboBox>
#include <QTabBar>
#include <QToolButton>

namespace {

// One form widget and the UTF-8 text it is announced by.
struct Name {
    QWidget *widget;
    const char *name;
};

// A tab widget, the name its bar shares with it, and page names in tab order, so the first name
// goes to index 0.
struct TabNames {
    QTabWidget *tabs;
    const char *bar;
    std::initializer_list<const char *> pages;
};

// Only a direct child tab bar counts; the result may be null, and install checks for it.
QTabBar *barOf(QTabWidget *tabs)
{
    return tabs->findChild<QTabBar *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

namespace AccessibleNames {

void install(Ui_MainWindow &w)
{
    const Name names[] = {
        { w.Mon_school, "Уроки: понедельник" },
        { w.Tue_school, "Уроки: вторник" },
        { w.Wed_school, "Уроки: среда" },
        { w.Thu_school, "Уроки: четверг" },
        { w.Fri_school, "Уроки: пятница" },
        { w.Sat_school, "Уроки: суббота" },
        { w.Mon_note, "Заметки: понедельник" },
        { w.Tue_note, "Заметки: вторник" },
        { w.Wed_note, "Заметки: среда" },
        { w.Thu_note, "Заметки: четверг" },
        { w.Fri_note, "Заметки: пятница" },
        { w.Sat_note, "Заметки: суббота" },
        { w.maintable, "Все заметки" },
        // «Добавить» / «Удалить» of the timetable.
        { w.weekday1, "День недели" },
        { w.object1, "Номер урока" },
        { w.add_line, "Название нового предмета" },
        { w.choose_obj1, "Предмет для урока" },
        { w.add_but, "Обновить урок" },
        { w.choose_obj3, "Предмет для удаления" },
        { w.del_but, "Удалить предмет" },
        // «Изменить» / «Убрать».
        { w.choose_obj2, "Предмет для переименования" },
        { w.upd_line, "Новое название предмета" },
        { w.upd_but, "Изменить название" },
        { w.weekday3, "День недели, где убрать уроки" },
        { w.object3, "Номер урока, который убрать" },
        { w.clear_but, "Убрать уроки" },
        // «Предмет».
        { w.choose_obj4, "Предмет для выделения" },
        { w.check_but1, "Выделить уроки предмета" },
        { w.check_but2, "Отменить выделение" },
        { w.check_but3, "Очистить выделение" },
        // The notes' panels.
        { w.showing, "Показать заметки за период" },
        { w.choosedate, "Период заметок" },
        { w.complete, "Выполнить заметку" },
        { w.choose, "Заметка для выполнения" },
        { w.added, "Добавить заметку" },
        { w.date_1, "Дата и время новой заметки" },
        { w.write, "Текст новой заметки" },
        { w.demonstr, "Показать заметку для правки" },
        { w.choose_2, "Заметка для правки" },
        { w.date_2, "Дата и время заметки для правки" },
        { w.write_2, "Текст заметки для правки" },
        { w.updat, "Обновить заметку" },
    };
    // Called before the loop, so it is in place when the drop-downs' interfaces are made again.
    NamedComboAccessible::install();
    for (const Name &name : names) {
        name.widget->setAccessibleName(QString::fromUtf8(name.name));
        // A reader already running has met the drop-downs as the form built
        // them; it meets them again as named ones.
        if (qobject_cast<QComboBox *>(name.widget)) {
            // The interface is deleted by its id; the next query builds a new one that carries the
            // name just set.
            if (QAccessibleInterface *known = QAccessible::queryAccessibleInterface(name.widget))
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
        }
    }

    // Each set of tabs and its pages; the tab of a page is named like it.
    const TabNames tabs[] = {
        { w.tabWidget, "Разделы дневника", { "Расписание", "Заметки" } },
        { w.Toolbar1, "Уроки и предметы", { "Добавить урок", "Удалить предмет" } },
        { w.Toolbar2, "Названия и уроки", { "Изменить название предмета", "Убрать уроки" } },
        { w.tabWidget_2, "Действия с заметками",
            { "Показать заметки", "Сделать заметку", "Добавить заметку", "Редактировать заметку" } },
    };
    for (const TabNames &set : tabs) {
        const QString barName = QString::fromUtf8(set.bar);
        set.tabs->setAccessibleName(barName);
        QTabBar *bar = barOf(set.tabs);
        if (bar) {
            bar->setAccessibleName(barName);
            // «Прокрутить влево» of one row of tabs, told from the others'.
            for (QToolButton *scroll : bar->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly))
                scroll->setAccessibleName(scroll->accessibleName() + QStringLiteral(": ") + barName);
        }
        // index advances for every listed page, even one with no widget, so names stay matched to
        // positions.
        int index = 0;
        for (const char *page : set.pages) {
            const QString pageName = QString::fromUtf8(page);
            if (QWidget *widget = set.tabs->widget(index))
                widget->setAccessibleName(pageName);
            // Without a bar, pages are still named and only tab names are skipped.
            if (bar)
                bar->setAccessibleTabName(index, pageName);
            ++index;
        }
    }
}

} // namespace AccessibleNames
