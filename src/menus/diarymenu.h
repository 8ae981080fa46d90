#ifndef PLONAVIR_DIARYMENU_H
#define PLONAVIR_DIARYMENU_H

#include <QObject>

#include <functional>

class DiaryStore;
class QMenu;
class QWidget;

// The actions of the menu «Дневник»: the week on paper and as PDF, the
// notes and the lessons to a calendar, the notes to tables, a copy of the diary, and leaving.
// Each export asks for its file, runs on the window's diary and reports
// a failure in a message box; the window goes on either way.
class DiaryMenu : public QObject {
    Q_OBJECT

public:
    using StoreAccess = std::function<DiaryStore()>;

    // Fills menu; window is the parent of the dialogs and the one «Выход» closes.
    DiaryMenu(QMenu *menu, QWidget *window, StoreAccess store);

signals:
    // An export or copy has written path.
    void saved(const QString &path);
    // The lessons' calendar found no bell times and the user chose to set them.
    void bellTimesWanted();

private:
    void printWeek();
    void saveWeekPdf();
    void exportCalendar();
    void exportLessons();
    void exportTable();
    void exportWorkbook();
    void saveCopy();
    // Runs one export onto path, reporting its failure.
    void runExport(const QString &path, const std::function<void(DiaryStore &)> &work);

    QWidget *window;
    StoreAccess store;
};

#endif
