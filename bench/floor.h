#ifndef PLONAVIR_BENCH_FLOOR_H
#define PLONAVIR_BENCH_FLOOR_H

class Ui_MainWindow;
class QSqlDatabase;

// The least work that shows what the rebuilds show: each table read once
// with one bare query, notes parsed and ordered once, and the same texts
// put into the same widgets with one row count and no repaints.
namespace Floor {
void weekView(Ui_MainWindow &window, QSqlDatabase &db);
void noteList(Ui_MainWindow &window, QSqlDatabase &db);
// One insert, then every display, reading the notes once for all of them.
void addNoteAndShow(Ui_MainWindow &window, QSqlDatabase &db);
// Every display, reading the notes once: what start-up fills.
void showAll(Ui_MainWindow &window, QSqlDatabase &db);
} // namespace Floor

#endif
