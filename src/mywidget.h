#ifndef PLONAVIR_MYWIDGET_H
#define PLONAVIR_MYWIDGET_H

#include "storage/diarystore.h"
#include "ui_mainwindow.h"

#include <QMainWindow>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>

class QCloseEvent;
class QTableWidget;
class DiaryConnection;
class DiaryHistory;

// Thrown by the constructor when table.db cannot be opened or created at all.
class DatabaseOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The window. Its members are defined with their subsystem:
//   mywidget.cpp              construction, the connection, the failure paths, closeEvent
//   timetable/weekview.cpp    table_rasp, lessonTables, dayNoteTables
//   timetable/lessonediting.cpp  add, upd, clear, delete_
//   timetable/highlighting.cpp   check
//   notes/noteslist.cpp       table_note, table_note_date, show_note
//   notes/noteediting.cpp     check_note, add_note, update_note
//   menus/menuwiring.cpp      installMenus: where the menus, undo and help meet the window
class MyWidget : public QMainWindow, public Ui_MainWindow {
    Q_OBJECT
    Q_DISABLE_COPY(MyWidget)

public:
    MyWidget();
    ~MyWidget() override;

    // Refresh routines: each reports its own failure and returns.
    void table_rasp();
    void table_note();
    void table_note_date();

    // Timetable tab.
    void add();
    void upd();
    void clear();
    void delete_(); // "delete" is reserved in C++
    void check();

    // Notes tab.
    void show_note();
    void check_note();
    void add_note();
    void update_note();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void limitDateColumnSampling();
    void openConnection();
    void connectButtons();
    void installMenus();
    DiaryStore store();

    // The one failure path of the operations: a database failure stops the
    // operation (its open group is already rolled back) and is reported.
    void runOperation(const std::function<void()> &work);
    // The same for an operation that writes: what it committed, all of it
    // or the part before a failure, becomes one step of the undo history.
    void runOperation(const QString &stepText, const std::function<void()> &work);
    // The failure path of the refreshes; returns false when the work failed.
    bool runRefresh(const std::function<void()> &work);

    QString senderLabel() const;
    std::array<QTableWidget *, DiaryStore::SchoolDays> lessonTables() const;
    std::array<QTableWidget *, DiaryStore::SchoolDays> dayNoteTables() const;

    std::unique_ptr<DiaryConnection> connection;
    QSqlQuery cursor;
    DiaryHistory *history = nullptr;
};

#endif
