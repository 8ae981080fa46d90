#include "mywidget.h"

#include "messages/messages.h"
#include "shell/clock.h"
#include "storage/diarystore.h"
#include "storage/noteorder.h"
#include "tooltips/wholetexts.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLocale>
#include <QTableWidget>

namespace {

constexpr int EditorRangeDays = 365;
constexpr int MonthDays = 30;
constexpr int WeekDays = 7;

// Items of choosedate.
enum Period { AllTime = 0, Month = 1, Week = 2 };

// ASCII digits under every system locale.
QString listDateText(const QDateTime &when)
{
    return QLocale::c().toString(when, QStringLiteral("dd.MM.yyyy HH:mm "));
}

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
    WholeTexts::addEntries(picker, entries);
}

// Not shared with the week view's day note tables, which look alike: this list shows
// the year, and only the full list sets the header's resize modes (a period keeps them).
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
        table->setItem(row, 0, WholeTexts::cell(listDateText(note->when)));
        table->setItem(row, 1, WholeTexts::cell(note->text));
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

// The notes whose calendar date is one of the given number of days from today.
QVector<const Note *> notesOfNextDays(const QVector<Note> &notes, const QDate &today, int days)
{
    const QDate first = today;
    const QDate last = first.addDays(days - 1);
    QVector<const Note *> selected;
    for (const Note &note : notes) {
        const QDate date = note.when.date();
        if (date >= first && date <= last)
            selected.append(&note);
    }
    return selected;
}

} // namespace

void MyWidget::table_note()
{
    DiaryStore diary = store();

    // Pickers: a failure is silent and leaves their entries as they were.
    try {
        QVector<Note> notes = diary.notesForList();
        arrangeNotes(notes);
        const QStringList entries = pickerEntries(notes);
        fillNotePicker(choose, entries);
        fillNotePicker(choose_2, entries);
    } catch (const std::exception &) {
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
        const QDateTime now = Clock::now();
        const QDate today = now.date();
        for (QDateTimeEdit *editor : { date_1, date_2 }) {
            // The range first: an old range that no longer holds today would
            // otherwise clamp the new value.
            editor->setDateRange(today.addDays(-EditorRangeDays), today.addDays(EditorRangeDays));
            editor->setDateTime(now);
            editor->setDisplayFormat(QStringLiteral("HH:mm dd.MM.yyyy"));
        }
    } catch (const std::exception &) {
        Messages::timeNotShown(this);
    }
}

void MyWidget::show_note()
{
    const int period = choosedate->currentIndex();
    if (period == AllTime) {
        table_note();
        return;
    }

    // A failed read leaves maintable as it was, as the refreshes do.
    QVector<Note> notes;
    if (!runRefresh([this, &notes] {
            notes = store().notesForList();
            arrangeNotes(notes);
        }))
        return;

    const QVector<const Note *> selected
        = notesOfNextDays(notes, Clock::now().date(), period == Month ? MonthDays : WeekDays);
    resetNoteList(maintable);
    if (selected.isEmpty()) {
        Messages::noNotesInPeriod(this);
        return;
    }
    appendNoteRows(maintable, selected);
}
