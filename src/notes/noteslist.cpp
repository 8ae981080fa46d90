#include "mywidget.h"

#include "messages.h"
#include "storage/diarystore.h"
#include "storage/storageerror.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QTableWidget>

namespace {

constexpr int EditorRangeDays = 365;

QStringList pickerEntries(const QVector<Note> &notes)
{
    QStringList entries;
    entries.reserve(notes.size());
    for (int i = 0; i < notes.size(); ++i)
        entries.append(QString::number(i + 1) + QStringLiteral(". ") + notes.at(i).text);
    return entries;
}

void fillNotePicker(QComboBox *picker, const QStringList &entries)
{
    picker->clear();
    picker->addItems(entries);
}

// Two columns, headers set, no rows; the resize modes stay as they were.
void resetNoteList(QTableWidget *table)
{
    table->setColumnCount(2);
    table->setRowCount(0);
    table->setHorizontalHeaderLabels({ QStringLiteral("Дата"), QStringLiteral("Заметка") });
}

void appendNoteRows(QTableWidget *table, const QVector<const Note *> &notes)
{
    table->setUpdatesEnabled(false);
    table->setRowCount(notes.size());
    for (int row = 0; row < notes.size(); ++row) {
        const Note *note = notes.at(row);
        table->setItem(row, 0, new QTableWidgetItem(note->when.toString(QStringLiteral("dd.MM.yyyy HH:mm "))));
        table->setItem(row, 1, new QTableWidgetItem(note->text));
    }
    table->horizontalHeader()->setStretchLastSection(true);
    table->setUpdatesEnabled(true);
}

QVector<const Note *> allOf(const QVector<Note> &notes)
{
    QVector<const Note *> pointers;
    pointers.reserve(notes.size());
    for (const Note &note : notes)
        pointers.append(&note);
    return pointers;
}

} // namespace

void MyWidget::table_note()
{
    DiaryStore diary = store();

    // Pickers: a failure is silent and leaves their entries as they were.
    try {
        QVector<Note> notes = diary.notesForPickers();
        arrangeNotes(notes);
        const QStringList entries = pickerEntries(notes);
        fillNotePicker(choose, entries);
        fillNotePicker(choose_2, entries);
    } catch (const StorageError &) {
    }

    runRefresh([this, &diary] {
        QVector<Note> notes = diary.notesForList();
        arrangeNotes(notes);
        resetNoteList(maintable);
        maintable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        maintable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        appendNoteRows(maintable, allOf(notes));
    });
}

void MyWidget::table_note_date()
{
    try {
        const QDateTime now = QDateTime::currentDateTime();
        const QDate today = QDate::currentDate();
        for (QDateTimeEdit *editor : { date_1, date_2 }) {
            editor->setDateTime(now);
            editor->setDateRange(today.addDays(-EditorRangeDays), today.addDays(EditorRangeDays));
            editor->setDisplayFormat(QStringLiteral("HH:mm dd.MM.yyyy"));
        }
    } catch (const std::exception &) {
        showMessage(this, QStringLiteral("Ошибка!"), QStringLiteral("Неудалось вывести указанное время!"));
    }
}

void MyWidget::show_note() { }
