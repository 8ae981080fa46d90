/*
 * Fills the diary menu and runs its actions. Each export handler asks askSavePath for a file and
 * returns quietly on an empty path. Otherwise it hands a lambda to runExport, which opens the
 * diary through the store function, runs the work, emits saved and turns any exception into a
 * message box. Printing shows a preview and reports its own failures, and quitting goes through
 * the window's close.
 */
#include "menus/diarymenu.h"

#include "export/diarycopy.h"
#include "export/exportfile.h"
#include "export/lessonscalendar.h"
#include "export/notescalendar.h"
#include "export/notestable.h"
#include "export/notesworkbook.h"
#include "export/weekprint.h"
#include "keyboard/menukeys.h"
#include "menus/mainmenus.h"
#include "menus/savedialog.h"
#include "menus/weekpreview.h"
#include "messages/messages.h"
#include "shell/clock.h"
#include "storage/bellstore.h"
#include "storage/diarystore.h"

#include <QAction>
#include <QDate>
#include <QLocale>
#include <QMenu>
#include <QWidget>

// Actions appear in the order they are added, with separators between the print, export, copy and
// quit groups.
DiaryMenu::DiaryMenu(QMenu *menu, QWidget *window, StoreAccess store)
    : QObject(menu)
    , window(window)
    , store(std::move(store))
{
    // Each text with '&' before the letter that picks it in the open menu.
    QAction *printWeekAction = addAction(menu, "actionPrintWeek", QStringLiteral("&Печать расписания…"));
    MenuKeys::setKeys(printWeekAction, "Ctrl+P", QKeySequence::Print);
    connect(printWeekAction, &QAction::triggered, this, &DiaryMenu::printWeek);
    QAction *weekPdf = addAction(menu, "actionWeekPdf", QStringLiteral("Сохранить &расписание в PDF…"));
    connect(weekPdf, &QAction::triggered, this, &DiaryMenu::saveWeekPdf);
    menu->addSeparator();
    QAction *calendar = addAction(menu, "actionExportCalendar", QStringLiteral("Экспорт заметок в &календарь (.ics)…"));
    connect(calendar, &QAction::triggered, this, &DiaryMenu::exportCalendar);
    QAction *lessons
        = addAction(menu, "actionExportLessons", QStringLiteral("Экспорт расписания в ка&лендарь (.ics)…"));
    connect(lessons, &QAction::triggered, this, &DiaryMenu::exportLessons);
    QAction *table = addAction(menu, "actionExportTable", QStringLiteral("Экспорт заметок в &таблицу (.csv)…"));
    connect(table, &QAction::triggered, this, &DiaryMenu::exportTable);
    QAction *workbook
        = addAction(menu, "actionExportXlsx", QStringLiteral("&Экспорт заметок в таблицу Excel (.xlsx)…"));
    connect(workbook, &QAction::triggered, this, &DiaryMenu::exportWorkbook);
    menu->addSeparator();
    QAction *copy = addAction(menu, "actionSaveCopy", QStringLiteral("&Сохранить копию дневника…"));
    MenuKeys::setKeys(copy, "Ctrl+Shift+S", QKeySequence::SaveAs);
    connect(copy, &QAction::triggered, this, &DiaryMenu::saveCopy);
    menu->addSeparator();
    QAction *quit = addAction(menu, "actionQuit", QStringLiteral("&Выход"));
    MenuKeys::setKeys(quit, "Ctrl+Q", QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    // The usual way out: the window's close, with its own clean-up.
    connect(quit, &QAction::triggered, window, &QWidget::close);
}

// store() is called inside the try, so a diary that cannot be opened is reported like a failed
// export; saved is emitted only when work returned without throwing.
void DiaryMenu::runExport(const QString &path, const std::function<void(DiaryStore &)> &work)
{
    try {
        DiaryStore diary = store();
        work(diary);
        emit saved(path);
    } catch (const ExportError &error) {
        Messages::exportFailed(window, QString::fromStdString(error.what()));
    } catch (const StorageError &error) {
        // A StorageError comes from the diary rather than the target file, so its text is shaped
        // by unreadableDiary before being put with the path.
        Messages::exportFailed(window, ExportFile::failureText(path, ExportFile::unreadableDiary(error)));
    } catch (const std::exception &error) {
        // Nothing may escape into the event loop.
        Messages::exportFailed(window, ExportFile::failureText(path, QString::fromStdString(error.what())));
    }
}

void DiaryMenu::printWeek()
{
    DiaryStore diary = store();
    try {
        WeekPreview::show(diary, window, Clock::now().date());
    } catch (const std::exception &error) {
        // No file is written: the diary is the file that failed.
        QString diaryFile;
        try {
            // fileName() can itself throw; the message is then shown with an empty file name.
            diaryFile = diary.fileName();
        } catch (const std::exception &) {
        }
        Messages::printFailed(window, diaryFile, QString::fromStdString(error.what()));
    }
}

void DiaryMenu::saveWeekPdf()
{
    // today is read once and serves both the suggested name and the written week, so the two agree
    // even if midnight passes while the dialog is open.
    const QDate today = Clock::now().date();
    // The C locale keeps the Monday's digits and separators fixed whatever the user's locale,
    // giving names such as расписание-yyyy-MM-dd.pdf.
    const QString name = QStringLiteral("расписание-%1.pdf")
                             .arg(QLocale::c().toString(WeekPrint::weekStart(today), QStringLiteral("yyyy-MM-dd")));
    const QString path = askSavePath(
        window, QStringLiteral("Сохранить расписание в PDF"), name, QStringLiteral("Документ PDF (*.pdf)"));
    if (!path.isEmpty())
        runExport(path, [&](DiaryStore &diary) { WeekPrint::writePdf(diary, path, today); });
}

void DiaryMenu::exportCalendar()
{
    const QString path = askSavePath(window, QStringLiteral("Экспорт заметок в календарь"),
        QStringLiteral("заметки.ics"), QStringLiteral("Календарь iCalendar (*.ics)"));
    if (path.isEmpty())
        return;
    // leftOut is only set when write returns; if the export throws it stays empty, so no second
    // message follows the failure.
    QVector<Note> leftOut;
    const QDateTime now = Clock::now();
    runExport(path, [&](DiaryStore &diary) { leftOut = NotesCalendar::write(diary, path, now); });
    if (!leftOut.isEmpty())
        Messages::notesLeftOut(window, NotesCalendar::describe(leftOut));
}

void DiaryMenu::exportLessons()
{
    // Without bell times no lesson has an hour: asking for a file first
    // would only lead to a failure.
    bool hasBells = true;
    try {
        hasBells = !store().bellTimes().isEmpty();
    } catch (const std::exception &) {
        // The export itself reports a diary it cannot read.
    }
    if (!hasBells) {
        // bellTimesWanted is emitted only when the user agrees in the message box; either way no
        // file is asked for.
        if (Messages::lessonsNeedBellTimes(window))
            emit bellTimesWanted();
        return;
    }
    const QString path = askSavePath(window, QStringLiteral("Экспорт расписания в календарь"),
        QStringLiteral("расписание.ics"), QStringLiteral("Календарь iCalendar (*.ics)"));
    if (path.isEmpty())
        return;
    const QDate today = Clock::now().date();
    runExport(path, [&](DiaryStore &diary) { LessonsCalendar::write(diary, path, today); });
}

void DiaryMenu::exportTable()
{
    const QString path = askSavePath(window, QStringLiteral("Экспорт заметок в таблицу"), QStringLiteral("заметки.csv"),
        QStringLiteral("Таблица CSV (*.csv)"));
    if (!path.isEmpty())
        runExport(path, [&](DiaryStore &diary) { NotesTable::write(diary, path); });
}

void DiaryMenu::exportWorkbook()
{
    const QString path = askSavePath(window, QStringLiteral("Экспорт заметок в таблицу Excel"),
        QStringLiteral("заметки.xlsx"), QStringLiteral("Таблица Excel (*.xlsx)"));
    if (!path.isEmpty())
        runExport(path, [&](DiaryStore &diary) { NotesWorkbook::write(diary, path); });
}

void DiaryMenu::saveCopy()
{
    const QString path = askSavePath(window, QStringLiteral("Сохранить копию дневника"),
        DiaryCopy::defaultName(Clock::now().date()), QStringLiteral("Дневник (*.db)"));
    if (!path.isEmpty())
        runExport(path, [&](DiaryStore &diary) { DiaryCopy::write(diary, path); });
}
