// The menu «Дневник» through the real window: the actions found by object
// name and triggered, the save dialog answered as a user would.
#include "exportkit.h"
#include "fixture.h"
#include "mywidget.h"
#include "shell/clock.h"
#include "storage/bellstore.h"
#include "widgettexts.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>
#include <KCalendarCore/Recurrence>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSettings>
#include <QTest>
#include <QTimer>

namespace {

// Answers the dialogs an action opens, as a user would: fills the save
// dialog with a file (or cancels it), confirms a replacement, closes the
// print preview and the message boxes, and records what it saw. Gives up
// on everything after a bounded time.
class DialogDriver : public QObject {
public:
    // Polling starts at once, every 10 ms, with the 30 s clock. The driver must exist before the
    // action is triggered, because the checks read its fields right after trigger(), and only this
    // timer, firing during the dialogs, can answer them.
    explicit DialogDriver(const QString &answer)
        : answer(answer)
    {
        clock.start();
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, &DialogDriver::look);
        timer.start();
    }

    QString proposed; // the file the save dialog offered, empty if none showed
    QString saveDialogTitle;
    QStringList confirmations; // «replace it?» questions, answered yes
    QStringList messages; // "title / text" of every other box
    // Set once any print preview has shown; the preview is then rejected at once.
    bool previewShown = false;

private:
    // Each tick scans the visible top-level widgets not yet handled. Past 30 s the save dialog is
    // cancelled instead of answered, and any other dialog is rejected, so an unexpected dialog
    // ends the test instead of hanging it.
    void look()
    {
        const bool givingUp = clock.elapsed() > 30000;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            // handled keeps a widget from being answered twice while its queued click is still
            // pending, since it stays visible until then.
            if (!widget->isVisible() || handled.contains(widget))
                continue;
            // A box with a Yes button is taken as a replace question and confirmed; any other box
            // is recorded and accepted.
            if (auto *box = qobject_cast<QMessageBox *>(widget)) {
                handled.append(widget);
                if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
                    confirmations.append(box->text());
                    // Queued rather than clicked here, so the click runs from the event loop after
                    // this slot has returned.
                    QTimer::singleShot(0, yes, &QAbstractButton::click);
                } else {
                    messages.append(box->windowTitle() + QStringLiteral(" / ") + box->text());
                    QTimer::singleShot(0, box, &QMessageBox::accept);
                }
            } else if (auto *dialog = qobject_cast<QFileDialog *>(widget)) {
                // File dialogs under other object names are left alone and not marked handled.
                if (dialog->objectName() != QLatin1String("exportSaveDialog"))
                    continue;
                handled.append(widget);
                auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                // The proposal is the dialog's folder joined with the name field's text, read
                // before the answer is typed. Without a fileNameEdit child the proposal stays
                // empty.
                proposed = nameEdit ? dialog->directory().filePath(nameEdit->text()) : QString();
                saveDialogTitle = dialog->windowTitle();
                // An empty answer cancels, as the cancelled-dialog test needs.
                if (answer.isEmpty() || givingUp) {
                    QTimer::singleShot(0, dialog, &QFileDialog::reject);
                } else {
                    // Scheduled, so that a question the dialog asks runs
                    // outside this slot and this timer can answer it.
                    QTimer::singleShot(0, dialog, [dialog, nameEdit, file = answer] {
                        // Typed into the name field, as a user would.
                        if (nameEdit)
                            nameEdit->setText(file);
                        static_cast<QDialog *>(dialog)->accept(); // the dialog's own, as its Save button
                    });
                }
            } else if (auto *preview = qobject_cast<QPrintPreviewDialog *>(widget)) {
                handled.append(widget);
                previewShown = true;
                QTimer::singleShot(0, preview, &QDialog::reject);
            } else if (givingUp) {
                if (auto *dialog = qobject_cast<QDialog *>(widget))
                    dialog->reject();
            }
        }
        // A dialog that closed and opened again is a new one.
        for (int i = handled.size() - 1; i >= 0; --i) {
            // Drops entries whose widget was deleted (null QPointer) or is hidden, so a dialog
            // object shown again is answered again.
            if (!handled.at(i) || !handled.at(i)->isVisible())
                handled.removeAt(i);
        }
    }

    QString answer;
    QTimer timer;
    QElapsedTimer clock;
    QList<QPointer<QWidget>> handled;
};

// Presses the button of the given text in the first message box that
// shows, recording its title and text; gives up after a bounded time.
class ButtonPresser : public QObject {
public:
    // Starts polling at once, every 10 ms; like DialogDriver it must exist before the action that
    // shows the box.
    explicit ButtonPresser(const QString &buttonText)
        : buttonText(buttonText)
    {
        clock.start();
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, &ButtonPresser::look);
        timer.start();
    }

    QString message; // "title / text"
    QStringList buttons;

private:
    // Only the first visible box counts. The timer stops on it, every button text is recorded, and
    // the button whose text matches exactly is clicked; when none matches, the box is rejected.
    // With no box after 30 s the timer just stops, leaving message and buttons empty.
    void look()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible())
                continue;
            timer.stop();
            message = box->windowTitle() + QStringLiteral(" / ") + box->text();
            QAbstractButton *wanted = nullptr;
            for (QAbstractButton *button : box->buttons()) {
                buttons.append(button->text());
                if (button->text() == buttonText)
                    wanted = button;
            }
            if (wanted)
                QTimer::singleShot(0, wanted, &QAbstractButton::click);
            else
                QTimer::singleShot(0, box, &QMessageBox::reject);
            return;
        }
        if (clock.elapsed() > 30000)
            timer.stop();
    }

    QString buttonText;
    QTimer timer;
    QElapsedTimer clock;
};

// The folder the tests expect an export to propose: the writable documents location when it exists
// as a folder, else the home folder.
QString documentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

QString isoDay(const QDate &date)
{
    // Uses the C locale so the digits do not follow the system locale; 3 March 2025 gives
    // 2025-03-03.
    return QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd"));
}

} // namespace

class DiaryMenuTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menu_actionsInOrder();
    void exports_throughTheSaveDialog_data();
    void exports_throughTheSaveDialog();
    void cancelledDialog_writesNothing();
    void unwritableFolder_reportsAndTheWindowGoesOn();
    void unreadableDiary_reportedByEveryAction();
    void calendar_notesAfter3000_namedOnceWritten();
    void calendar_remindersByTheWindowsClock();
    void existingFile_replacedAfterConfirmation();
    void copyOntoTheOpenDiary_refused();
    void exportsOntoTheDiary_refused_data();
    void exportsOntoTheDiary_refused();
    void chosenLink_replacedNotItsTarget();
    void lessons_weeklyAtTheBellsFromTheWindowsWeek();
    void lessons_withoutBellTimes_offersTheBells();
    void printWeek_showsThePreview();
    void quit_closesTheWindow();

private:
    QAction *action(const char *name);
    // A path inside output, the temporary folder that cleanup empties after each case.
    QString outputPath(const QString &name) const { return QDir(output.path()).filePath(name); }

    std::unique_ptr<DiaryFixture> diary;
    std::unique_ptr<MyWidget> window;
    // Lives as long as the test object; only its contents are removed between cases.
    QTemporaryDir output;
};

void DiaryMenuTest::init()
{
    // A fresh diary for each case: one subject in slot (1, 1), a note at 08:00 on this week's
    // Monday, and an older note from 3 March 2025.
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    const qint64 subject = diary->addSubject(QStringLiteral("Литература"));
    diary->setSlot(1, 1, subject);
    // dayOfWeek runs from 1 (Monday) to 7 (Sunday). On Thursday 6 March 2025 this gives 6 + (1 −
    // 4) = 3 March, and on a Sunday the Monday six days before.
    const QDate monday = QDate::currentDate().addDays(1 - QDate::currentDate().dayOfWeek());
    // The note's text holds a semicolon, quotes and a newline, so the CSV and xlsx read-backs
    // check quoting and line breaks.
    diary->addNote(QLocale::c().toString(monday, QStringLiteral("08:00 dd.MM.yyyy")), 0,
        QStringLiteral("Выучить стих; \"Бородино\"\nдо конца"));
    // Written with single-digit day, month and hour, unlike the note above.
    diary->addNote(QStringLiteral("9:15 3.3.2025"), 0, QStringLiteral("старая заметка, с запятой"));
    window = diary->openWindow();
    window->show();
    // Every case starts with the window shown, since the drivers look only at visible top-level
    // widgets.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void DiaryMenuTest::cleanup()
{
    // The window goes first, then the fixture it was opened from.
    window.reset();
    diary.reset();
    // Each case starts as on a fresh desktop, with no folder kept from the last export.
    QSettings(QStringLiteral("plonavir"), QStringLiteral("plonavir")).clear();
    // Empties output without removing the folder itself.
    for (const QString &name : ExportKit::folderEntries(output.path()))
        QFile::remove(outputPath(name));
}

QAction *DiaryMenuTest::action(const char *name)
{
    return window->findChild<QAction *>(QString::fromLatin1(name));
}

// Lists every entry of the Дневник menu as object name, text without mnemonic and portable
// shortcut, with "-" for each separator. The whole list is compared, so adding, removing or
// reordering an entry fails here.
void DiaryMenuTest::menu_actionsInOrder()
{
    auto *menu = window->menuBar()->findChild<QMenu *>(QStringLiteral("menuDiary"));
    QVERIFY(menu);
    QCOMPARE(withoutMnemonic(menu->title()), QStringLiteral("Дневник"));
    QStringList seen;
    for (QAction *item : menu->actions()) {
        if (item->isSeparator())
            seen.append(QStringLiteral("-"));
        else
            seen.append(QStringLiteral("%1 | %2 | %3")
                            .arg(item->objectName(), withoutMnemonic(item->text()),
                                item->shortcut().toString(QKeySequence::PortableText)));
    }
    // The print shortcut comes from the platform's standard Print key, so it follows the desktop,
    // while Ctrl+N, Ctrl+Shift+S and Ctrl+Q are fixed.
    const QStringList expected {
        QStringLiteral("actionPrintWeek | Печать расписания… | ")
            + QKeySequence(QKeySequence::Print).toString(QKeySequence::PortableText),
        QStringLiteral("actionWeekPdf | Сохранить расписание в PDF… | "),
        QStringLiteral("-"),
        QStringLiteral("actionExportCalendar | Экспорт заметок в календарь (.ics)… | "),
        QStringLiteral("actionExportLessons | Экспорт расписания в календарь (.ics)… | "),
        QStringLiteral("actionExportTable | Экспорт заметок в таблицу (.csv)… | "),
        QStringLiteral("actionExportXlsx | Экспорт заметок в таблицу Excel (.xlsx)… | "),
        QStringLiteral("-"),
        QStringLiteral("actionNextLesson | Задание к следующему уроку… | Ctrl+N"),
        QStringLiteral("actionBells | Звонки… | "),
        QStringLiteral("actionReminders | Напоминания… | "),
        QStringLiteral("-"),
        // The promised key on every desktop, whatever its scheme gives SaveAs.
        QStringLiteral("actionSaveCopy | Сохранить копию дневника… | Ctrl+Shift+S"),
        QStringLiteral("-"),
        QStringLiteral("actionSync | Синхронизация… | "),
        QStringLiteral("-"),
        QStringLiteral("actionQuit | Выход | Ctrl+Q"),
    };
    QCOMPARE(seen, expected);
}

void DiaryMenuTest::exports_throughTheSaveDialog_data()
{
    QTest::addColumn<QByteArray>("actionName");
    QTest::addColumn<QString>("proposedName");
    const QDate today = QDate::currentDate();
    // On a Sunday the proposed week is the coming one: Sunday 9 March 2025 gives 10 March. Any
    // other day gives the Monday of its own week.
    const QDate monday = today.dayOfWeek() == Qt::Sunday ? today.addDays(1) : today.addDays(1 - today.dayOfWeek());
    QTest::newRow("week PDF") << QByteArray("actionWeekPdf") << QStringLiteral("расписание-%1.pdf").arg(isoDay(monday));
    QTest::newRow("calendar") << QByteArray("actionExportCalendar") << QStringLiteral("заметки.ics");
    QTest::newRow("table") << QByteArray("actionExportTable") << QStringLiteral("заметки.csv");
    QTest::newRow("workbook") << QByteArray("actionExportXlsx") << QStringLiteral("заметки.xlsx");
    QTest::newRow("copy") << QByteArray("actionSaveCopy") << QStringLiteral("дневник-%1.db").arg(isoDay(today));
}

// Each export proposes its name in the documents folder and writes the
// chosen file, which its own reader reads back.
void DiaryMenuTest::exports_throughTheSaveDialog()
{
    QFETCH(QByteArray, actionName);
    QFETCH(QString, proposedName);
    // A name without a suffix; the driver types it into the dialog and accepts.
    const QString target = outputPath(QStringLiteral("выбранный файл"));
    DialogDriver driver(target);
    QAction *item = action(actionName.constData());
    QVERIFY(item);
    // The checks below read the driver's fields and the written file right after trigger()
    // returns.
    item->trigger();

    // Compared as a full path: the documents folder joined with the expected name.
    QCOMPARE(driver.proposed, QDir(documentsFolder()).filePath(proposedName));
    QCOMPARE(driver.messages, QStringList());
    QVERIFY(driver.confirmations.isEmpty());
    // The dialog adds the format's suffix to a name typed without one.
    const QString written = target + QLatin1Char('.') + QFileInfo(proposedName).suffix();
    // Exactly one file may appear, such as "выбранный файл.csv" for the table row, so nothing
    // temporary is left beside it.
    QCOMPARE(ExportKit::folderEntries(output.path()), QStringList { QFileInfo(written).fileName() });

    if (actionName == "actionWeekPdf") {
        const QString text = ExportKit::pdfText(written);
        QVERIFY2(text.contains(QStringLiteral("Литература")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Бородино")), qPrintable(text));
    } else if (actionName == "actionExportCalendar") {
        // Loaded into a UTC memory calendar; the two notes from init give two events.
        KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
        QVERIFY(KCalendarCore::ICalFormat().load(calendar, written));
        QCOMPARE(calendar->rawEvents().size(), 2);
    } else if (actionName == "actionExportTable") {
        QString error;
        const auto rows
            = ExportKit::readCsv(QString::fromUtf8(ExportKit::fileBytes(written).mid(3)), QLatin1Char(';'), &error);
        QVERIFY2(rows, qPrintable(error));
        QCOMPARE(rows->size(), 3);
        QCOMPARE(rows->at(1).at(3), QStringLiteral("старая заметка, с запятой"));
    } else if (actionName == "actionExportXlsx") {
        QString error;
        const auto book = ExportKit::openpyxlRead(written, &error);
        QVERIFY2(book, qPrintable(error));
        // As in the CSV, row 1 is the older note; row 2 keeps the other note's quotes and newline.
        QCOMPARE(book->cells.size(), 3);
        QCOMPARE(book->cells.at(1).at(0).value, QStringLiteral("2025-03-03"));
        QCOMPARE(book->cells.at(1).at(3).value, QStringLiteral("старая заметка, с запятой"));
        QCOMPARE(book->cells.at(2).at(3).value, QStringLiteral("Выучить стих; \"Бородино\"\nдо конца"));
        // Told in the menu bar's corner like every export.
        auto *notice = window->findChild<QLabel *>(QStringLiteral("exportNotice"));
        QVERIFY(notice);
        QVERIFY2(notice->isVisible() && notice->text().startsWith(QStringLiteral("Сохранено: "))
                && notice->text().endsWith(QDir::separator() + QFileInfo(written).fileName()),
            qPrintable(notice->text()));
    } else {
        // The copy is opened through its own named connection, and its notes in id order are
        // compared with the open diary's.
        ExportKit::Connection copy(written);
        QCOMPARE(queryRows(copy.database(), QStringLiteral("SELECT note FROM notes ORDER BY id")),
            diary->rows(QStringLiteral("SELECT note FROM notes ORDER BY id")));
    }
}

void DiaryMenuTest::cancelledDialog_writesNothing()
{
    // Each export is cancelled in turn. The save dialog must have shown, since a proposal was
    // read, and no box may follow it.
    for (const char *name :
        { "actionWeekPdf", "actionExportCalendar", "actionExportTable", "actionExportXlsx", "actionSaveCopy" }) {
        DialogDriver driver { QString() };
        action(name)->trigger();
        QVERIFY2(!driver.proposed.isEmpty(), name);
        QCOMPARE(driver.messages, QStringList());
    }
    QCOMPARE(ExportKit::folderEntries(output.path()), QStringList());
    // The diary's folder still holds only table.db, so no side file was left next to it either.
    QCOMPARE(ExportKit::folderEntries(diary->folder()), QStringList { QStringLiteral("table.db") });
}

void DiaryMenuTest::unwritableFolder_reportsAndTheWindowGoesOn()
{
    for (const char *name :
        { "actionWeekPdf", "actionExportCalendar", "actionExportTable", "actionExportXlsx", "actionSaveCopy" }) {
        // The typed path goes into a subfolder that does not exist. Each export must then show one
        // box titled Ошибка! that names the full path.
        const QString target = outputPath(QStringLiteral("нет такой папки/файл"));
        DialogDriver driver(target);
        action(name)->trigger();
        QCOMPARE(driver.messages.size(), 1);
        QVERIFY2(driver.messages.first().startsWith(QStringLiteral("Ошибка! / ")), qPrintable(driver.messages.first()));
        QVERIFY2(driver.messages.first().contains(outputPath(QStringLiteral("нет такой папки/файл"))),
            qPrintable(driver.messages.first()));
    }
    QCOMPARE(ExportKit::folderEntries(output.path()), QStringList());
    QVERIFY(window->isVisible());
    // The diary file must still pass its integrity check after the five failures.
    QCOMPARE(diary->integrityCheck(), QStringLiteral("ok"));

    // And the next export goes through.
    DialogDriver driver(outputPath(QStringLiteral("после.csv")));
    action("actionExportTable")->trigger();
    QCOMPARE(driver.messages, QStringList());
    QVERIFY(QFileInfo::exists(outputPath(QStringLiteral("после.csv"))));
}

// A diary that cannot be read: each action reports it naming its file (the
// output, or for printing the diary), writes nothing, and shows no preview.
void DiaryMenuTest::unreadableDiary_reportedByEveryAction()
{
    // Dropping the notes table makes any query on notes fail while the file still opens.
    QVERIFY(diary->exec(QStringLiteral("DROP TABLE notes")));
    // Printing asks for no file, so its message must name the diary's own path; each other action
    // must name the file typed into its save dialog.
    const QVector<QPair<const char *, QString>> cases {
        { "actionPrintWeek", diary->databasePath() },
        { "actionWeekPdf", outputPath(QStringLiteral("x.pdf")) },
        { "actionExportCalendar", outputPath(QStringLiteral("x.ics")) },
        { "actionExportTable", outputPath(QStringLiteral("x.csv")) },
        { "actionExportXlsx", outputPath(QStringLiteral("x.xlsx")) },
    };
    for (const auto &entry : cases) {
        DialogDriver driver(entry.second);
        action(entry.first)->trigger();
        // The failure must come before any preview opens.
        QVERIFY2(!driver.previewShown, entry.first);
        QCOMPARE(driver.messages.size(), 1);
        QVERIFY2(driver.messages.first().startsWith(QStringLiteral("Ошибка! / ")), qPrintable(driver.messages.first()));
        QVERIFY2(driver.messages.first().contains(entry.second), qPrintable(driver.messages.first()));
    }
    QCOMPARE(ExportKit::folderEntries(output.path()), QStringList());
    QVERIFY(window->isVisible());
}

// The file is written without the note it cannot hold, and one notice
// names that note.
void DiaryMenuTest::calendar_notesAfter3000_namedOnceWritten()
{
    // A third note, dated 1 January 3001 at 08:00.
    diary->addNote(QStringLiteral("08:00 01.01.3001"), 3, QStringLiteral("после 3000"));
    const QString target = outputPath(QStringLiteral("заметки.ics"));
    DialogDriver driver(target);
    action("actionExportCalendar")->trigger();
    // The file is still written with the two other events, and a single warning titled Внимание!
    // names the skipped note by date, time and text in «».
    QCOMPARE(driver.messages.size(), 1);
    QVERIFY2(driver.messages.first().startsWith(QStringLiteral("Внимание! / Календарь сохранён")),
        qPrintable(driver.messages.first()));
    QVERIFY2(driver.messages.first().contains(QStringLiteral("01.01.3001 08:00 «после 3000»")),
        qPrintable(driver.messages.first()));
    KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
    QVERIFY(KCalendarCore::ICalFormat().load(calendar, target));
    QCOMPARE(calendar->rawEvents().size(), 2);
}

// "Now" is the window's clock, as for every date rule of the window: with
// the clock pinned to a morning in 2025, both notes still lie ahead and
// get their reminders.
void DiaryMenuTest::calendar_remindersByTheWindowsClock()
{
    // Pinned to 9:00 on 3 March 2025, before the old note's 9:15 that day and before this week's
    // Monday note. The scope guard unpins even when a check returns early.
    Clock::pin(QDateTime(QDate(2025, 3, 3), QTime(9, 0)));
    const auto unpin = qScopeGuard([] { Clock::pin(QDateTime()); });
    const QString target = outputPath(QStringLiteral("заметки.ics"));
    DialogDriver driver(target);
    action("actionExportCalendar")->trigger();
    QCOMPARE(driver.messages, QStringList());
    KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
    QVERIFY(KCalendarCore::ICalFormat().load(calendar, target));
    QCOMPARE(calendar->rawEvents().size(), 2);
    // Each of the two events must carry exactly one alarm.
    for (const auto &event : calendar->rawEvents())
        QVERIFY2(event->alarms().size() == 1, qPrintable(event->summary()));
}

void DiaryMenuTest::existingFile_replacedAfterConfirmation()
{
    // A file with the chosen name exists beforehand, so exactly one replace question must come and
    // be confirmed.
    const QString target = outputPath(QStringLiteral("заметки.csv"));
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    DialogDriver driver(target);
    action("actionExportTable")->trigger();
    QCOMPARE(driver.confirmations.size(), 1);
    QCOMPARE(driver.messages, QStringList());
    // The new content starts with the UTF-8 byte order mark, which the old "old" does not, so the
    // file was replaced.
    QVERIFY(ExportKit::fileBytes(target).startsWith("\xEF\xBB\xBF"));
}

void DiaryMenuTest::copyOntoTheOpenDiary_refused()
{
    const QByteArray before = ExportKit::fileBytes(diary->databasePath());
    // The open diary itself is chosen as the copy's target. It exists, so the replace question
    // comes and is confirmed; the copy must then be refused with an error naming that path.
    DialogDriver driver(diary->databasePath());
    action("actionSaveCopy")->trigger();
    QCOMPARE(driver.confirmations.size(), 1);
    QCOMPARE(driver.messages.size(), 1);
    QVERIFY2(driver.messages.first().startsWith(QStringLiteral("Ошибка! / ")), qPrintable(driver.messages.first()));
    QVERIFY2(driver.messages.first().contains(diary->databasePath()), qPrintable(driver.messages.first()));
    // The diary's bytes must match those read before, and its folder must still hold only
    // table.db.
    QCOMPARE(ExportKit::fileBytes(diary->databasePath()), before);
    QCOMPARE(ExportKit::folderEntries(diary->folder()), QStringList { QStringLiteral("table.db") });
}

void DiaryMenuTest::exportsOntoTheDiary_refused_data()
{
    QTest::addColumn<QByteArray>("actionName");
    QTest::addColumn<QString>("suffix"); // after the diary's path
    // Each of the four exports is aimed at the diary file and at the diary path followed by
    // -journal.
    for (const char *name : { "actionWeekPdf", "actionExportCalendar", "actionExportTable", "actionExportXlsx" }) {
        QTest::addRow("%s, the diary", name) << QByteArray(name) << QString();
        QTest::addRow("%s, its -journal", name) << QByteArray(name) << QStringLiteral("-journal");
    }
}

// Chosen in the save dialog and confirmed, the open diary (or the journal
// beside it) is refused with a message naming it, and stays as it was.
void DiaryMenuTest::exportsOntoTheDiary_refused()
{
    QFETCH(QByteArray, actionName);
    QFETCH(QString, suffix);
    const QString target = diary->databasePath() + suffix;
    const QByteArray before = ExportKit::fileBytes(diary->databasePath());
    DialogDriver driver(target);
    action(actionName.constData())->trigger();
    // Only the diary exists, so only it draws a replace question; the -journal name is refused
    // without one.
    QCOMPARE(driver.confirmations.size(), suffix.isEmpty() ? 1 : 0);
    QCOMPARE(driver.messages.size(), 1);
    QVERIFY2(driver.messages.first().startsWith(QStringLiteral("Ошибка! / ")), qPrintable(driver.messages.first()));
    QVERIFY2(driver.messages.first().contains(target), qPrintable(driver.messages.first()));
    QCOMPARE(ExportKit::fileBytes(diary->databasePath()), before);
    QCOMPARE(ExportKit::folderEntries(diary->folder()), QStringList { QStringLiteral("table.db") });

    // The window goes on with its diary.
    window->write->setPlainText(QStringLiteral("после выгрузки"));
    window->added->click();
    QCOMPARE(driver.messages.size(), 1);
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM notes WHERE note = 'после выгрузки'")).toInt(), 1);
}

// A link chosen in the save dialog is replaced by the export; the file it
// pointed to keeps its bytes.
void DiaryMenuTest::chosenLink_replacedNotItsTarget()
{
    // The target file lives in a separate temporary folder, and output holds a symbolic link to it
    // under the chosen name.
    QTemporaryDir elsewhere;
    const QString victim = QDir(elsewhere.path()).filePath(QStringLiteral("passwd"));
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("root:x:0:0:root:/root:/bin/bash\n");
    }
    const QString target = outputPath(QStringLiteral("n.csv"));
    QVERIFY(QFile::link(victim, target));
    DialogDriver driver(target);
    action("actionExportTable")->trigger();
    // The link exists, so one replace question is confirmed.
    QCOMPARE(driver.confirmations.size(), 1);
    QCOMPARE(driver.messages, QStringList());
    // The linked file keeps its exact bytes, while the chosen path becomes a plain file that
    // starts with the export's byte order mark.
    QCOMPARE(ExportKit::fileBytes(victim), QByteArray("root:x:0:0:root:/root:/bin/bash\n"));
    QVERIFY(!QFileInfo(target).isSymLink());
    QVERIFY(ExportKit::fileBytes(target).startsWith("\xEF\xBB\xBF"));
}

// The fixture's Литература, lesson 1 on Monday, at its bell times weekly
// from the Monday of the window's week; the proposed name and the notice
// as for every export.
void DiaryMenuTest::lessons_weeklyAtTheBellsFromTheWindowsWeek()
{
    {
        // Bell times are saved through a separate connection, which is closed when the block ends,
        // before the export reads them.
        ExportKit::Connection connection(diary->databasePath());
        connection.store().saveBellTimes(commonBellTimes());
    }
    // Pinned to Wednesday 5 March 2025, so the window's week starts on Monday 3 March and the
    // lesson's first occurrence falls there. It runs from the first bell's start to its end in
    // local time.
    Clock::pin(QDateTime(QDate(2025, 3, 5), QTime(9, 0)));
    const auto unpin = qScopeGuard([] { Clock::pin(QDateTime()); });
    const QString target = outputPath(QStringLiteral("уроки.ics"));
    DialogDriver driver(target);
    action("actionExportLessons")->trigger();
    QCOMPARE(driver.messages, QStringList());
    QCOMPARE(driver.proposed, QDir(documentsFolder()).filePath(QStringLiteral("расписание.ics")));

    KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
    QVERIFY(KCalendarCore::ICalFormat().load(calendar, target));
    QCOMPARE(calendar->rawEvents().size(), 1);
    const auto event = calendar->rawEvents().first();
    QCOMPARE(event->summary(), QStringLiteral("Литература"));
    const QDateTime start = event->dtStart().toLocalTime();
    QCOMPARE(start.date(), QDate(2025, 3, 3));
    QCOMPARE(start.time(), commonBellTimes().first().start);
    QCOMPARE(event->dtEnd().toLocalTime().time(), commonBellTimes().first().end);
    QVERIFY(event->recurs());
    // Weekly until 31 May.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // Mondays 10 March and 26 May are in, Tuesday 11 March and Monday 2 June are out, which puts
    // the last occurrence between 26 May and 2 June.
    QVERIFY(event->recurrence()->recursOn(QDate(2025, 3, 10), zone));
    QVERIFY(!event->recurrence()->recursOn(QDate(2025, 3, 11), zone));
    QVERIFY(event->recurrence()->recursOn(QDate(2025, 5, 26), zone));
    QVERIFY(!event->recurrence()->recursOn(QDate(2025, 6, 2), zone));
    auto *notice = window->findChild<QLabel *>(QStringLiteral("exportNotice"));
    QVERIFY(notice);
    QVERIFY2(notice->text().startsWith(QStringLiteral("Сохранено: ")), qPrintable(notice->text()));
}

// No bell times, no hours: the box says so before any file is asked for,
// and its «Звонки…» opens the bell times.
void DiaryMenuTest::lessons_withoutBellTimes_offersTheBells()
{
    {
        // With no bell times saved, the box must show before any save dialog, so the driver reads
        // no proposal. The driver accepts the box, and bellsDialog must not have been created.
        DialogDriver driver(outputPath(QStringLiteral("уроки.ics")));
        action("actionExportLessons")->trigger();
        QCOMPARE(driver.messages.size(), 1);
        QVERIFY2(driver.messages.first().contains(QStringLiteral("звонков")), qPrintable(driver.messages.first()));
        QVERIFY(driver.proposed.isEmpty());
    }
    QVERIFY(!window->findChild<QDialog *>(QStringLiteral("bellsDialog")));

    // Second run: the presser clicks the box's «Звонки…» button, which must create bellsDialog
    // under the window. The test waits up to 5 s for it to show, then closes it; no file may have
    // been written.
    ButtonPresser presser(QStringLiteral("Звонки…"));
    action("actionExportLessons")->trigger();
    QVERIFY2(presser.buttons.contains(QStringLiteral("Звонки…")), qPrintable(presser.buttons.join(QLatin1Char('|'))));
    auto *bells = window->findChild<QDialog *>(QStringLiteral("bellsDialog"));
    QVERIFY(bells);
    QTRY_VERIFY_WITH_TIMEOUT(bells->isVisible(), 5000);
    bells->reject();
    QCOMPARE(ExportKit::folderEntries(output.path()), QStringList());
}

void DiaryMenuTest::printWeek_showsThePreview()
{
    // An empty answer is enough: printing asks for no file, and the driver records the preview and
    // rejects it.
    DialogDriver driver { QString() };
    action("actionPrintWeek")->trigger();
    QVERIFY(driver.previewShown);
    QCOMPARE(driver.messages, QStringList());
    QVERIFY(window->isVisible());
}

void DiaryMenuTest::quit_closesTheWindow()
{
    // Quit must hide the window; the test still owns the window, and cleanup destroys it.
    action("actionQuit")->trigger();
    QVERIFY(!window->isVisible());
}

QTEST_MAIN(DiaryMenuTest)
#include "tst_diarymenu.moc"
