// The bell times through the window: «Дневник» → «Звонки…», the dialog
// driven by its widgets, what the diary file holds, undo and redo.
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "widgettexts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

namespace {

// Hashes the whole file with SHA-256 so two moments can be compared byte for byte; if the file
// cannot be opened, the result is an empty array.
QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

// Each test gets a fresh diary and a shown main window from init(), and cleanup() drops both. The
// helpers reach the dialog only through the window's «Звонки» action and its widgets' object
// names. What was saved is read straight from the diary's bell_times table.
class BellsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dialog_eightRowsAndItsButtons();
    void neverSaved_diaryUnchanged();
    void badRow_namedAndNothingSaved_data();
    void badRow_namedAndNothingSaved();
    void save_sixLessons_storedAndShownAgain();
    void save_isOneUndoStep();
    void rowLeftEmpty_byTheKeyboard();

private:
    QDialog *openDialog();
    template <typename T>
    T *inDialog(const QString &name);
    QCheckBox *used(int lesson) { return inDialog<QCheckBox>(QStringLiteral("bellsLesson%1").arg(lesson)); }
    QTimeEdit *start(int lesson) { return inDialog<QTimeEdit>(QStringLiteral("bellsStart%1").arg(lesson)); }
    QTimeEdit *end(int lesson) { return inDialog<QTimeEdit>(QStringLiteral("bellsEnd%1").arg(lesson)); }
    void press(const char *name) { QTest::mouseClick(inDialog<QPushButton>(QLatin1String(name)), Qt::LeftButton); }
    QStringList stored();
    bool hasBellTable();

    // The fixture owns the diary on disk and opens windows on it; window is the main window under
    // test.
    std::unique_ptr<DiaryFixture> diary;
    std::unique_ptr<MyWidget> window;
    // Points at the top-level dialog that openDialog() last found; it is not owned here and is
    // cleared in cleanup().
    QDialog *dialog = nullptr;
};

void BellsDialogTest::init()
{
    // A new diary per test, so no bell times are carried over from an earlier test.
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    window = diary->openWindow();
    window->show();
    // Waiting for exposure lets the later focus and keyboard checks act on a real, shown window.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void BellsDialogTest::cleanup()
{
    // The window goes before the fixture that opened it.
    window.reset();
    diary.reset();
    dialog = nullptr;
}

QDialog *BellsDialogTest::openDialog()
{
    // Returns null when the window has no action of that name, so each test fails at its QVERIFY
    // instead of crashing.
    auto *action = window->findChild<QAction *>(QStringLiteral("actionBells"));
    if (!action)
        return nullptr;
    // The trigger has to return while the dialog is still open; only then is it found below among
    // the top-level widgets.
    action->trigger();
    dialog = nullptr;
    for (QWidget *each : QApplication::topLevelWidgets()) {
        // The visibility check skips a hidden dialog left over from an earlier opening under the
        // same name.
        if (each->objectName() == QLatin1String("bellsDialog") && each->isVisible())
            dialog = qobject_cast<QDialog *>(each);
    }
    return dialog;
}

template <typename T>
T *BellsDialogTest::inDialog(const QString &name)
{
    // Looks only inside the current dialog, by object name and type.
    T *found = dialog ? dialog->findChild<T *>(name) : nullptr;
    // A missing widget aborts the whole run with its name, rather than handing a null pointer to a
    // test.
    if (!found)
        qFatal("no %s in the dialog", qPrintable(name));
    return found;
}

QStringList BellsDialogTest::stored()
{
    // The sentinel keeps "no table at all" apart from an empty table: after undoing every save the
    // table still exists and the result is an empty list.
    if (!hasBellTable())
        return { QStringLiteral("<no table>") };
    QStringList rows;
    // Rows ordered by id come out as "id start-end"; for example id 1 with 08:00 and 09:15 reads
    // "1 08:00-09:15", the form the expected lists use.
    for (const QVariantList &row :
        diary->rows(QStringLiteral("SELECT id, start_time, end_time FROM bell_times ORDER BY id")))
        rows.append(QStringLiteral("%1 %2-%3").arg(row.at(0).toString(), row.at(1).toString(), row.at(2).toString()));
    return rows;
}

bool BellsDialogTest::hasBellTable()
{
    // The table exists exactly when sqlite_master holds one entry named bell_times.
    return diary->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'bell_times'")).toInt() == 1;
}

void BellsDialogTest::dialog_eightRowsAndItsButtons()
{
    QVERIFY(openDialog());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Звонки"));
    QCOMPARE(inDialog<QPushButton>("bellsTypical")->text(), QStringLiteral("Обычное расписание"));
    QCOMPARE(inDialog<QPushButton>("bellsSave")->text(), QStringLiteral("Сохранить"));
    QCOMPARE(inDialog<QPushButton>("bellsCancel")->text(), QStringLiteral("Отмена"));
    // Sixteen time fields: a start and an end for each of the eight lessons.
    QCOMPARE(dialog->findChildren<QTimeEdit *>().size(), 16);
    for (int lesson = 1; lesson <= 8; ++lesson) {
        QCOMPARE(used(lesson)->text(), QStringLiteral("%1-й урок").arg(lesson));
        // A diary without bell times: every row empty, its times greyed.
        QVERIFY(!used(lesson)->isChecked());
        QVERIFY(!start(lesson)->isEnabled());
        QCOMPARE(start(lesson)->displayFormat(), QStringLiteral("HH:mm"));
    }

    // The typical schedule ticks all eight rows, enables their times and fills the fixed list
    // checked below.
    press("bellsTypical");
    QStringList shown;
    for (int lesson = 1; lesson <= 8; ++lesson) {
        QVERIFY(used(lesson)->isChecked());
        QVERIFY(start(lesson)->isEnabled() && end(lesson)->isEnabled());
        shown.append(start(lesson)->text() + QLatin1Char('-') + end(lesson)->text());
    }
    QCOMPARE(shown,
        QStringList({ "08:30-09:15", "09:25-10:10", "10:30-11:15", "11:35-12:20", "12:30-13:15", "13:25-14:10",
            "14:20-15:05", "15:15-16:00" }));
}

void BellsDialogTest::neverSaved_diaryUnchanged()
{
    // The window is closed before the first hash and again before the second, so the file is
    // measured both times with no window open on it.
    window.reset();
    const QByteArray before = fileDigest(diary->databasePath());
    window = diary->openWindow();
    QVERIFY(openDialog());
    press("bellsTypical");
    press("bellsCancel");
    // Cancel must close the dialog: either it is hidden, or a fresh opening finds no visible
    // dialog.
    QVERIFY(!dialog->isVisible() || !openDialog());
    window.reset();
    QCOMPARE(fileDigest(diary->databasePath()), before);
    // Opening, filling and cancelling must not even create the table.
    QVERIFY(!hasBellTable());
}

void BellsDialogTest::badRow_namedAndNothingSaved_data()
{
    QTest::addColumn<int>("lesson");
    // The last row uses invalid times: in that case the test unticks the row instead of setting
    // times.
    QTest::addColumn<QTime>("newStart"); // invalid: the row left empty
    QTest::addColumn<QTime>("newEnd");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("focused");

    // The typical lesson 2 starts at 09:25, so an end of 09:00 comes before its start.
    QTest::newRow("end before start") << 2 << QTime(9, 25) << QTime(9, 0)
                                      << QStringLiteral("2-й урок: конец должен быть позже начала.") << "bellsStart2";
    // An end equal to its start is rejected too, so the end must be strictly later.
    QTest::newRow("end at the start") << 5 << QTime(12, 30) << QTime(12, 30)
                                      << QStringLiteral("5-й урок: конец должен быть позже начала.") << "bellsStart5";
    // Lesson 2 ends at 10:10 in the typical schedule, so a lesson 3 start of 10:00 overlaps it.
    QTest::newRow("start before the previous end")
        << 3 << QTime(10, 0) << QTime(10, 45) << QStringLiteral("3-й урок: начало раньше конца 2-го урока.")
        << "bellsStart3";
    // Unticking lesson 4 leaves lesson 5 filled after a gap; the message names lesson 5 and focus
    // goes to its start, not to the emptied row.
    QTest::newRow("an empty row before a filled one")
        << 4 << QTime() << QTime()
        << QStringLiteral("5-й урок: звонки заданы, а у 4-го урока их нет — пустыми могут быть только последние уроки.")
        << "bellsStart5";
}

void BellsDialogTest::badRow_namedAndNothingSaved()
{
    QFETCH(int, lesson);
    QFETCH(QTime, newStart);
    QFETCH(QTime, newEnd);
    QFETCH(QString, problem);
    QFETCH(QString, focused);

    QVERIFY(openDialog());
    press("bellsTypical");
    if (newStart.isValid()) {
        start(lesson)->setTime(newStart);
        end(lesson)->setTime(newEnd);
    } else {
        used(lesson)->click();
    }
    press("bellsSave");
    // A bad row keeps the dialog open, shows the problem label and moves focus to the field named
    // in the data row.
    QVERIFY(dialog->isVisible());
    auto *said = inDialog<QLabel>("bellsProblem");
    QVERIFY(said->isVisible());
    QCOMPARE(said->text(), problem);
    QCOMPARE(dialog->focusWidget()->objectName(), focused);
    // Nothing reaches the diary, not even an empty table.
    QCOMPARE(stored(), QStringList { QStringLiteral("<no table>") });

    // Mended, the same rows save.
    press("bellsTypical");
    // Pressing the typical schedule again re-ticks and refills every row, so the same dialog then
    // saves all eight lessons and closes.
    press("bellsSave");
    QVERIFY(!dialog->isVisible());
    QCOMPARE(stored().size(), 8);
}

void BellsDialogTest::save_sixLessons_storedAndShownAgain()
{
    QVERIFY(openDialog());
    press("bellsTypical");
    // Unticking lessons 7 and 8 leaves the last two rows empty, which is allowed; only lesson 1's
    // start differs from the typical times.
    used(7)->click();
    used(8)->click();
    start(1)->setTime(QTime(8, 0));
    press("bellsSave");
    QVERIFY(!dialog->isVisible());
    const QStringList six { "1 08:00-09:15", "2 09:25-10:10", "3 10:30-11:15", "4 11:35-12:20", "5 12:30-13:15",
        "6 13:25-14:10" };
    QCOMPARE(stored(), six);

    // Reopening must load the saved rows back: the changed start, ticked rows up to 6, and rows 7
    // and 8 unticked with their times greyed.
    QVERIFY(openDialog());
    QCOMPARE(start(1)->time(), QTime(8, 0));
    QCOMPARE(end(6)->time(), QTime(14, 10));
    QVERIFY(used(6)->isChecked());
    QVERIFY(!used(7)->isChecked());
    QVERIFY(!start(7)->isEnabled());
    press("bellsCancel");
    // Cancelling the reopened dialog leaves the stored rows as they were.
    QCOMPARE(stored(), six);
}

void BellsDialogTest::save_isOneUndoStep()
{
    auto *undo = window->findChild<QAction *>(QStringLiteral("actionUndo"));
    auto *redo = window->findChild<QAction *>(QStringLiteral("actionRedo"));
    QVERIFY(openDialog());
    press("bellsTypical");
    press("bellsSave");
    QCOMPARE(stored().size(), 8);
    // withoutMnemonic strips the accelerator marker, so the undo text can be compared as plain
    // words.
    QCOMPARE(withoutMnemonic(undo->text()), QStringLiteral("Отменить Звонки"));

    // A second save, of two lessons fewer.
    QVERIFY(openDialog());
    used(7)->click();
    used(8)->click();
    press("bellsSave");
    QCOMPARE(stored().size(), 6);

    // The first undo restores the earlier eight rows, down to lesson 8's times.
    undo->trigger();
    QCOMPARE(stored().size(), 8);
    QCOMPARE(stored().last(), QStringLiteral("8 15:15-16:00"));
    undo->trigger();
    // The second undo leaves the table in place but empty, and with nothing left to undo the
    // action is disabled, so each save was exactly one step.
    QCOMPARE(stored(), QStringList());
    QVERIFY(!undo->isEnabled());
    // Redo reapplies the first save, and the dialog shows it again when reopened.
    redo->trigger();
    QCOMPARE(stored().size(), 8);
    QVERIFY(openDialog());
    QVERIFY(used(8)->isChecked());
    QCOMPARE(end(8)->time(), QTime(16, 0));
}

void BellsDialogTest::rowLeftEmpty_byTheKeyboard()
{
    QVERIFY(openDialog());
    press("bellsTypical");
    used(8)->setFocus();
    // Space on the focused box unticks the row, just as a click does, and greys both of its times.
    QTest::keyClick(used(8), Qt::Key_Space);
    QVERIFY(!used(8)->isChecked());
    QVERIFY(!start(8)->isEnabled() && !end(8)->isEnabled());
    // Tab goes from a row's box to its times.
    used(7)->setFocus();
    // Tab must lead from a row's box to that row's start field.
    QTest::keyClick(used(7), Qt::Key_Tab);
    QCOMPARE(dialog->focusWidget(), start(7));
    press("bellsSave");
    // With lesson 8 left empty by the keyboard, seven rows are stored.
    QCOMPARE(stored().size(), 7);
}

PLONAVIR_GUI_TEST_MAIN(BellsDialogTest)
#include "tst_bellsdialog.moc"
