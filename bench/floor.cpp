/*
 * Fills the main window's widgets straight from the diary database, as the least-work yardstick
 * for the window's own rebuilds. `readNotes` reads and orders every note once.
 * `showLessonsAndPickers` fills six day timetables and four subject pickers from the lessons and
 * timetable tables. `showDayNotes` and `showNoteList` lay the notes out per weekday and as one
 * numbered list, each through `fill`. `showAll` and `addNoteAndShow` pass one read of the notes to
 * both note views.
 */
#include "floor.h"

#include "ui_mainwindow.h"
#include "storage/noteorder.h"
#include "storage/notetimestamp.h"

#include <QComboBox>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <QTableWidget>

namespace {

QVector<Note> readNotes(QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.exec(QStringLiteral("SELECT date, day, note FROM notes"));
    QVector<Note> notes;
    while (query.next()) {
        Note note;
        note.date = query.value(0).toString();
        note.day = query.value(1).toInt();
        note.text = query.value(2).toString();
        notes.append(note);
    }
    // arrangeNotes orders the notes and gives them the `when` that the displays format.
    arrangeNotes(notes);
    return notes;
}

void fill(QTableWidget *table, const QVector<QStringList> &rows, int columns)
{
    // Updates stay off while the cells are set, so the table repaints once when they come back on.
    table->setUpdatesEnabled(false);
    table->setColumnCount(columns);
    table->setRowCount(rows.size());
    for (int row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < columns; ++column)
            table->setItem(row, column, new QTableWidgetItem(rows.at(row).at(column)));
    }
    table->setUpdatesEnabled(true);
}

void showLessonsAndPickers(Ui_MainWindow &window, QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.exec(QStringLiteral("SELECT id, name FROM lessons"));
    QHash<qint64, QString> names;
    QStringList ordered;
    while (query.next()) {
        names.insert(query.value(0).toLongLong(), query.value(1).toString());
        // `ordered` keeps the SELECT order for the pickers, while the hash serves only the
        // id-to-name lookup.
        ordered.append(query.value(1).toString());
    }
    query.exec(QStringLiteral("SELECT * FROM timetable"));
    QTableWidget *tables[] = { window.Mon_school, window.Tue_school, window.Wed_school, window.Thu_school,
        window.Fri_school, window.Sat_school };
    // Only the first six timetable rows fill the Monday to Saturday tables; any more rows are
    // ignored.
    for (int day = 0; day < 6 && query.next(); ++day) {
        QVector<QStringList> rows;
        for (int slot = 0; slot < 8; ++slot)
            rows.append({ names.value(query.value(2 + slot).toLongLong()) });
        fill(tables[day], rows, 1);
    }
    window.choose_obj1->clear();
    // choose_obj1 gets one extra first entry, so its subject indices sit one higher than the other
    // three pickers'.
    window.choose_obj1->addItem(QStringLiteral("Новый предмет"));
    window.choose_obj1->addItems(ordered);
    for (QComboBox *picker : { window.choose_obj2, window.choose_obj3, window.choose_obj4 }) {
        picker->clear();
        picker->addItems(ordered);
    }
}

void showDayNotes(Ui_MainWindow &window, const QVector<Note> &notes)
{
    QVector<QStringList> byDay[6];
    for (const Note &note : notes) {
        // Only days 0 to 5 have a table; a note with a larger `day` is left out here but still
        // appears in the full list.
        if (note.day < 6)
            byDay[note.day].append({ note.when.toString(QStringLiteral("dd.MM HH:mm ")), note.text });
    }
    QTableWidget *tables[]
        = { window.Mon_note, window.Tue_note, window.Wed_note, window.Thu_note, window.Fri_note, window.Sat_note };
    for (int day = 0; day < 6; ++day)
        fill(tables[day], byDay[day], 2);
}

void showNoteList(Ui_MainWindow &window, const QVector<Note> &notes)
{
    QVector<QStringList> rows;
    QStringList entries;
    rows.reserve(notes.size());
    entries.reserve(notes.size());
    for (int i = 0; i < notes.size(); ++i) {
        rows.append({ notes.at(i).when.toString(QStringLiteral("dd.MM.yyyy HH:mm ")), notes.at(i).text });
        // Entries are numbered from 1, so the third note shows as "3. " followed by its text.
        entries.append(QString::number(i + 1) + QStringLiteral(". ") + notes.at(i).text);
    }
    fill(window.maintable, rows, 2);
    for (QComboBox *picker : { window.choose, window.choose_2 }) {
        picker->clear();
        picker->addItems(entries);
    }
}

} // namespace

namespace Floor {

void weekView(Ui_MainWindow &window, QSqlDatabase &db)
{
    showLessonsAndPickers(window, db);
    showDayNotes(window, readNotes(db));
}

void noteList(Ui_MainWindow &window, QSqlDatabase &db)
{
    showNoteList(window, readNotes(db));
}

void addNoteAndShow(Ui_MainWindow &window, QSqlDatabase &db)
{
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO notes (date, day, note) VALUES (?, ?, ?)"));
    const QDateTime now = QDateTime::currentDateTime();
    insert.addBindValue(NoteTimestamp::write(now));
    // The day column is derived from the same moment as the timestamp.
    insert.addBindValue(weekdayIndex(now.date()));
    insert.addBindValue(QStringLiteral("Новая заметка"));
    insert.exec();
    // The displays are rebuilt after the insert, so the new note appears in every view.
    showAll(window, db);
}

void showAll(Ui_MainWindow &window, QSqlDatabase &db)
{
    showLessonsAndPickers(window, db);
    const QVector<Note> notes = readNotes(db);
    showDayNotes(window, notes);
    showNoteList(window, notes);
}

} // namespace Floor
