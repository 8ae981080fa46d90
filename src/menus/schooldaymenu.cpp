/*
 * Adds three actions to a menu, just before the action named actionSaveCopy. Each opens its dialog
 * over the window. Each opener first reads what its dialog needs from a fresh DiaryStore. If that
 * read throws, it reports the error through Messages::operationFailed and opens nothing. Each
 * dialog's writes go back through run, so every change becomes one named step whose failure the
 * window reports. An added note also emits noteAdded.
 */
#include "menus/schooldaymenu.h"

#include "bells/bellsdialog.h"
#include "keyboard/menukeys.h"
#include "messages/messages.h"
#include "nextlesson/nextlessondialog.h"
#include "reminders/remindersdialog.h"
#include "shell/clock.h"
#include "storage/bellstore.h"
#include "storage/diarystore.h"
#include "storage/notetimestamp.h"
#include "storage/reminder.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace {

QAction *makeAction(QMenu *menu, QAction *before, const char *objectName, const QString &text)
{
    // Inserting before a null action appends at the menu's end, so without actionSaveCopy the
    // group ends up last.
    auto *action = new QAction(text, menu);
    action->setObjectName(QString::fromLatin1(objectName));
    menu->insertAction(before, action);
    return action;
}

QAction *actionNamed(const QMenu *menu, const QString &objectName)
{
    for (QAction *each : menu->actions()) {
        if (each->objectName() == objectName)
            return each;
    }
    return nullptr;
}

QVector<QStringList> readWeek(DiaryStore &diary)
{
    QVector<QStringList> week;
    // One list of slot names per timetable row, in the order the store returns the rows.
    for (const DaySlots &day : diary.timetableRows())
        week.append(diary.slotNames(day));
    return week;
}

// Opened over the window, which waits until it is closed.
void showOver(QDialog *dialog)
{
    // open() returns at once, so the openers return while the dialog stays up; the dialog frees
    // itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace

// Parented to the menu, so this object lives as long as the menu does.
SchoolDayMenu::SchoolDayMenu(QMenu *menu, QWidget *window, StoreAccess store, Operation run)
    : QObject(menu)
    , window(window)
    , store(std::move(store))
    , run(std::move(run))
{
    QAction *copy = actionNamed(menu, QStringLiteral("actionSaveCopy"));
    // Each text with '&' before the letter that picks it in the open menu.
    QAction *nextLesson = makeAction(menu, copy, "actionNextLesson", QStringLiteral("&Задание к следующему уроку…"));
    MenuKeys::setKeys(nextLesson, "Ctrl+N", QKeySequence::New);
    connect(nextLesson, &QAction::triggered, this, &SchoolDayMenu::openNextLesson);
    QAction *bells = makeAction(menu, copy, "actionBells", QStringLiteral("Зв&онки…"));
    connect(bells, &QAction::triggered, this, &SchoolDayMenu::openBells);
    QAction *reminders = makeAction(menu, copy, "actionReminders", QStringLiteral("Напо&минания…"));
    connect(reminders, &QAction::triggered, this, &SchoolDayMenu::openReminders);
    // The separator goes after the three new actions and before the copy, setting the group apart.
    menu->insertSeparator(copy);
}

void SchoolDayMenu::openNextLesson()
{
    QVector<QStringList> week;
    BellTimes bells;
    try {
        // A store is fetched per call; both reads sit inside the try, so a failure in either opens
        // no dialog.
        DiaryStore diary = store();
        week = readWeek(diary);
        bells = diary.bellTimes();
    } catch (const std::exception &) {
        Messages::operationFailed(window, std::current_exception());
        return;
    }
    showOver(new NextLessonDialog(
        week, bells, &Clock::now, [this](const QDateTime &when, const QString &text) { addNote(when, text); }, window));
}

// As the notes tab's «Добавить»: the same statement, step and refresh.
void SchoolDayMenu::addNote(const QDateTime &when, const QString &text)
{
    run(QStringLiteral("добавление заметки"), [&] {
        // noteAdded is emitted only after insertNote returns without throwing.
        store().insertNote(NoteTimestamp::write(when), weekdayIndex(when.date()), text);
        emit noteAdded();
    });
}

void SchoolDayMenu::openBells()
{
    BellTimes current;
    try {
        current = store().bellTimes();
    } catch (const std::exception &) {
        Messages::operationFailed(window, std::current_exception());
        return;
    }
    const auto save = [this](const BellTimes &times) {
        // saved turns true only when saveBellTimes returns normally; the dialog receives that
        // result.
        bool saved = false;
        run(QStringLiteral("Звонки"), [&] {
            store().saveBellTimes(times);
            saved = true;
        });
        return saved;
    };
    showOver(new BellsDialog(current, save, window));
}

void SchoolDayMenu::openReminders()
{
    Reminder current = DefaultReminder;
    try {
        // Any read failure returns before the dialog opens, so the default only matters if the
        // read succeeds.
        current = store().reminder();
    } catch (const std::exception &) {
        Messages::operationFailed(window, std::current_exception());
        return;
    }
    // The reminder is taken by value, so the lambda works on its own copy.
    const auto save = [this](Reminder reminder) {
        bool saved = false;
        run(QStringLiteral("Напоминания"), [&] {
            store().saveReminder(reminder);
            saved = true;
        });
        return saved;
    };
    showOver(new RemindersDialog(current, save, window));
}
