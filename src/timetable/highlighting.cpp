/*
 * Colours the lesson cells of a chosen subject and keeps those colours across a rebuild.
 * MyWidget::check reads the subject from choose_obj4 and the label of the sending button, then
 * paints, clears or rebuilds. KeptHighlights records every coloured first-column cell with its
 * text before a rebuild. Its restore puts the brushes back only where the same text still stands,
 * then reselects the subject by name.
 */
#include "timetable/highlighting.h"

#include "mywidget.h"
#include "storage/diarystore.h"
#include "timetable/lessonslots.h"

#include <QColor>
#include <QComboBox>
#include <QTableWidget>

namespace {

// Colours every cell that holds the subject, day by day as the rows are read.
void paintLessons(DiaryStore &diary, const std::array<QTableWidget *, DiaryStore::SchoolDays> &tables, qint64 subjectId,
    const QColor &colour)
{
    // Days and slots count from 1, while tables and rows count from 0: Monday's third slot is row
    // 2 of tables[0].
    for (int dayId = 1; dayId <= DiaryStore::SchoolDays; ++dayId) {
        const DaySlots day = diary.daySlots(dayId);
        for (int slot = 1; slot <= DiaryStore::SlotsPerDay; ++slot) {
            if (!LessonSlots::holds(day.at(slot - 1), subjectId))
                continue;
            // A table the last rebuild never reached has no cell to colour.
            // Black text as on the buttons: a dark palette's light text
            // would vanish on these fixed backgrounds.
            if (QTableWidgetItem *cell = tables[dayId - 1]->item(slot - 1, 0)) {
                cell->setBackground(colour);
                cell->setForeground(QColor(Qt::black));
            }
        }
    }
}

bool hasLessons(DiaryStore &diary, qint64 subjectId)
{
    bool found = false;
    for (int dayId = 1; dayId <= DiaryStore::SchoolDays; ++dayId) {
        const DaySlots day = diary.daySlots(dayId);
        for (const QVariant &slot : day)
            found = found || LessonSlots::holds(slot, subjectId);
    }
    return found;
}

} // namespace

void MyWidget::check()
{
    const QString name = choose_obj4->currentText();
    const QString label = senderLabel();

    runOperation([&] {
        DiaryStore diary = store();
        const auto subjectId = diary.subjectIdByName(name);
        if (!subjectId)
            return; // nothing chosen, nothing to mark
        // The sending button's label picks the action. «Отменить» paints white rather than
        // removing the brush, so those cells still count as highlighted for KeptHighlights. Any
        // other label rebuilds the tables, and only when the subject has a lesson.
        if (label == QStringLiteral("Выделить"))
            paintLessons(diary, lessonTables(), *subjectId, QColor(0, 150, 100));
        else if (label == QStringLiteral("Отменить"))
            paintLessons(diary, lessonTables(), *subjectId, QColor(255, 255, 255));
        else if (hasLessons(diary, *subjectId))
            table_rasp();
    });
}

KeptHighlights::KeptHighlights(
    const std::array<QTableWidget *, DiaryStore::SchoolDays> &tables, QComboBox *subjectPicker)
    : tables(tables)
    , subjectPicker(subjectPicker)
    , chosenSubject(subjectPicker->currentText())
{
    // Only column 0 is looked at, and a cell counts once any background has been set on it.
    for (int table = 0; table < int(tables.size()); ++table) {
        for (int row = 0; row < tables[table]->rowCount(); ++row) {
            const QTableWidgetItem *cell = tables[table]->item(row, 0);
            if (cell && !cell->data(Qt::BackgroundRole).isNull())
                cells.append({ table, row, cell->text(), cell->background(), cell->foreground() });
        }
    }
}

void KeptHighlights::restore() const
{
    for (const Cell &kept : cells) {
        QTableWidgetItem *cell = tables[kept.table]->item(kept.row, 0);
        // A row the rebuild dropped gives a null item; a row that now holds another lesson keeps
        // its new colours.
        if (!cell || cell->text() != kept.text)
            continue;
        cell->setBackground(kept.background);
        cell->setForeground(kept.foreground);
    }
    // The result is -1 when the subject has left the picker, and the picker then keeps the entry
    // the rebuild made current.
    const int chosen = subjectPicker->findText(chosenSubject);
    if (chosen >= 0)
        subjectPicker->setCurrentIndex(chosen);
}
