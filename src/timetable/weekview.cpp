/*
 * Fills the week view from the diary. MyWidget::table_rasp runs inside runRefresh and refills, in
 * order, the six lesson tables, the subject pickers and the six day-note tables. Each table fill
 * goes through helpers that pause repaints while cells are replaced. lessonTables and
 * dayNoteTables both list Monday to Saturday, so index 0 is Monday throughout.
 */
#include "timetable/weekview.h"

#include "mywidget.h"
#include "storage/diarystore.h"
#include "storage/storageerror.h"
#include "tooltips/wholetexts.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLocale>
#include <QTableWidget>

namespace {

// Stops repaints and layouts while a table is refilled cell by cell.
class UpdatesPaused {
public:
    // Updates come back on when the scope ends, also when an exception leaves a fill part way.
    explicit UpdatesPaused(QWidget *widget)
        : widget(widget)
    {
        widget->setUpdatesEnabled(false);
    }
    ~UpdatesPaused() { widget->setUpdatesEnabled(true); }

private:
    QWidget *widget;
};

void fillLessonTable(QTableWidget *table, const QStringList &texts)
{
    UpdatesPaused paused(table);
    table->setColumnCount(1);
    table->horizontalHeader()->hide();
    // Dropping every row first deletes the old items, so no old cell or colour survives into the
    // new rows.
    table->setRowCount(0);
    table->setRowCount(texts.size());
    for (int row = 0; row < texts.size(); ++row)
        table->setItem(row, 0, WholeTexts::cell(texts.at(row)));
    table->horizontalHeader()->setStretchLastSection(true);
}

void fillDayNoteTable(QTableWidget *table, const QVector<const Note *> &notes)
{
    UpdatesPaused paused(table);
    table->setColumnCount(2);
    table->setRowCount(0);
    table->setHorizontalHeaderLabels({ QStringLiteral("Дата"), QStringLiteral("Заметка") });
    // The date column takes the width of its text and the note column takes the rest.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->setRowCount(notes.size());
    for (int row = 0; row < notes.size(); ++row) {
        const Note *note = notes.at(row);
        // ASCII digits under every system locale.
        table->setItem(row, 0, WholeTexts::cell(QLocale::c().toString(note->when, QStringLiteral("dd.MM HH:mm "))));
        table->setItem(row, 1, WholeTexts::cell(note->text));
    }
    table->horizontalHeader()->setStretchLastSection(true);
}

} // namespace

namespace WeekView {

QString newSubjectEntry()
{
    return QStringLiteral("Новый предмет");
}

void fillSubjectPicker(QComboBox *picker, const QStringList &names, bool withNewSubjectEntry)
{
    // For choose_obj1 the head entry then sits at index 0 and the names start at index 1.
    picker->clear();
    if (withNewSubjectEntry)
        picker->addItem(newSubjectEntry());
    picker->addItems(names);
}

} // namespace WeekView

std::array<QTableWidget *, DiaryStore::SchoolDays> MyWidget::lessonTables() const
{
    return { Mon_school, Tue_school, Wed_school, Thu_school, Fri_school, Sat_school };
}

std::array<QTableWidget *, DiaryStore::SchoolDays> MyWidget::dayNoteTables() const
{
    return { Mon_note, Tue_note, Wed_note, Thu_note, Fri_note, Sat_note };
}

void MyWidget::table_rasp()
{
    runRefresh([this] {
        DiaryStore diary = store();

        // Lesson tables, day by day: a failure keeps the later days as they were.
        const QVector<DaySlots> rows = diary.timetableRows();
        const auto tables = lessonTables();
        // With fewer rows than school days the refresh stops part way: with 4 rows, Monday to
        // Thursday are refilled and Friday and Saturday keep their old cells.
        for (int day = 0; day < DiaryStore::SchoolDays; ++day) {
            if (day >= rows.size())
                throw ShortTimetable();
            fillLessonTable(tables[day], diary.slotNames(rows.at(day)));
        }

        // Subject pickers: a failure here is silent and the rest goes on.
        try {
            const QStringList names = diary.subjectNames();
            WeekView::fillSubjectPicker(choose_obj1, names, true);
            WeekView::fillSubjectPicker(choose_obj2, names, false);
            WeekView::fillSubjectPicker(choose_obj3, names, false);
            WeekView::fillSubjectPicker(choose_obj4, names, false);
        } catch (const StorageError &) {
        }

        // Day note tables: everything is read and checked before any is touched.
        QVector<Note> notes = diary.notesWithWeekday();
        // Notes go into their tables in the order arrangeNotes leaves them.
        arrangeNotes(notes);
        std::array<QVector<const Note *>, DiaryStore::SchoolDays> byDay;
        // byDay holds pointers into notes, which is neither resized nor freed until every table is
        // filled.
        for (const Note &note : notes) {
            // A day outside 0 to 6 aborts before any note table changes; a valid day beyond the
            // last school day is kept out of every table.
            if (note.day < 0 || note.day > 6)
                throw StorageError("weekday index out of range");
            if (note.day < DiaryStore::SchoolDays)
                byDay[note.day].append(&note);
        }
        const auto noteTables = dayNoteTables();
        for (int day = 0; day < DiaryStore::SchoolDays; ++day)
            fillDayNoteTable(noteTables[day], byDay[day]);
    });
}
