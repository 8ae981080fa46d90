#include "keyboard/tabwalk.h"

#include "ui_mainwindow.h"

#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <initializer_list>

namespace {

// A date editor lets Tab go only from its last part and Shift+Tab only from
// its first; each press first moves there, so that one press leaves.
class TabLeavesDateEditor : public QObject {
public:
    explicit TabLeavesDateEditor(QDateTimeEdit *editor)
        : QObject(editor)
        , editor(editor)
    {
        editor->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
            if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
                editor->setCurrentSectionIndex(back ? 0 : editor->sectionCount() - 1);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDateTimeEdit *editor;
};

} // namespace

namespace TabWalk {

void install(Ui_MainWindow &w)
{
    for (QTableWidget *table : { w.Mon_school, w.Mon_note, w.Tue_school, w.Tue_note, w.Wed_school, w.Wed_note,
             w.Thu_school, w.Thu_note, w.Fri_school, w.Fri_note, w.Sat_school, w.Sat_note, w.maintable })
        table->setTabKeyNavigation(false);
    // Ctrl+Enter, not Tab, is how one finishes typing a note.
    for (QPlainTextEdit *editor : { w.write, w.write_2 })
        editor->setTabChangesFocus(true);
    for (QDateTimeEdit *editor : { w.date_1, w.date_2 })
        new TabLeavesDateEditor(editor);

    const std::initializer_list<QWidget *> order = {
        w.tabWidget,
        // The days row by row, as they stand.
        w.Mon_school,
        w.Mon_note,
        w.Tue_school,
        w.Tue_note,
        w.Wed_school,
        w.Wed_note,
        w.Thu_school,
        w.Thu_note,
        w.Fri_school,
        w.Fri_note,
        w.Sat_school,
        w.Sat_note,
        // Then the panels: the left column top to bottom, then the next.
        w.Toolbar1,
        w.weekday1,
        w.object1,
        w.add_line,
        w.choose_obj1,
        w.add_but,
        w.choose_obj3,
        w.del_but,
        w.Toolbar2,
        w.choose_obj2,
        w.upd_line,
        w.upd_but,
        w.weekday3,
        w.object3,
        w.clear_but,
        w.choose_obj4,
        w.check_but1,
        w.check_but2,
        w.check_but3,
        w.maintable,
        w.tabWidget_2,
        w.showing,
        w.choosedate,
        w.complete,
        w.choose,
        w.added,
        w.date_1,
        w.write,
        w.demonstr,
        w.choose_2,
        w.date_2,
        w.write_2,
        w.updat,
    };
    QWidget *previous = nullptr;
    for (QWidget *widget : order) {
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

} // namespace TabWalk
