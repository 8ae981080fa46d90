#ifndef PLONAVIR_SCHOOLDAYMENU_H
#define PLONAVIR_SCHOOLDAYMENU_H

#include <QObject>

#include <functional>

class DiaryStore;
class QMenu;
class QWidget;

// The school day in the menu «Дневник», a group of its own before the copy
// of the diary: «Задание к следующему уроку…» (actionNextLesson),
// «Звонки…» (actionBells) and «Напоминания…» (actionReminders), each
// opening its dialog over the window.
class SchoolDayMenu : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(SchoolDayMenu)

public:
    using StoreAccess = std::function<DiaryStore()>;
    // The window's way of running a change: one undo step named stepText,
    // a failure reported.
    using Operation = std::function<void(const QString &stepText, const std::function<void()> &work)>;

    SchoolDayMenu(QMenu *menu, QWidget *window, StoreAccess store, Operation run);

signals:
    // A note was added: the window's lists need a refresh.
    void noteAdded();

private:
    void openNextLesson();
    void openBells();
    void openReminders();
    void addNote(const QDateTime &when, const QString &text);

    QWidget *window;
    StoreAccess store;
    Operation run;
};

#endif
