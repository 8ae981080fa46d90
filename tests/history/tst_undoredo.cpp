/*
 * Checks undo and redo of the diary window's edit actions against a real diary file made by
 * DiaryFixture. Each test drives the window's buttons and compares two snapshots before and after
 * the press, the undo and the redo. dump holds every row of the lessons, timetable and notes
 * tables with value types; view holds what the week tables and pickers show. actionStates, checked
 * against states, gives the two actions' texts and enabled state. Data-driven rows pass an Inputs
 * function that fills the window before the button is clicked. Faults come from triggers built by
 * refuse, or from statements run through the fixture after the window opened, as another program
 * would run them; MessageCatcher records the messages shown.
 */
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "widgettexts.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <functional>

namespace {

// The catcher lines expected for a refused database write, and for a step whose rows another
// program has changed.
const QString DatabaseFailed = QStringLiteral("Ошибка! / Не удалось выполнить действие с базой данных!");
const QString ChangedElsewhere
    = QStringLiteral("Ошибка! / Дневник изменён другой программой: это действие уже нельзя отменить.");

// Sets a press's inputs on the window.
using Inputs = std::function<void(MyWidget &)>;

// Builds a trigger that aborts each matching write before it is made; when is an optional WHEN
// clause, so refuse("UPDATE", "timetable", "WHEN OLD.id = 3") blocks updates of the Wednesday row
// only. The fixed name allows one such trigger at a time, and the tests drop it by that name.
QString refuse(const QString &event, const QString &table, const QString &when = QString())
{
    return QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2 %3 BEGIN SELECT RAISE(ABORT, 'refused'); END")
        .arg(event, table, when);
}

// Every row of the three tables with each value's type, so that a value put
// back as another type (text for an integer) shows.
QStringList dump(DiaryFixture &diary)
{
    // Tables come in a fixed order and rows by id, so two dumps compare line by line. A cell
    // prints as type and value, as in "lessons: qlonglong:1|QString:Математика", and a null cell
    // as NULL alone.
    QStringList lines;
    for (const char *table : { "lessons", "timetable", "notes" }) {
        const auto rows = diary.rows(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(QLatin1String(table)));
        for (const QVariantList &row : rows) {
            QStringList cells;
            for (const QVariant &cell : row)
                cells.append(cell.isNull() ? QStringLiteral("NULL")
                                           : QLatin1String(cell.typeName()) + QLatin1Char(':') + cell.toString());
            lines.append(QLatin1String(table) + QStringLiteral(": ") + cells.join(QLatin1Char('|')));
        }
    }
    return lines;
}

// What the window shows of the diary: the week, the notes list, the pickers.
QStringList view(const MyWidget &window)
{
    // Monday to Saturday in order, then the notes table's two columns, then the two pickers, so
    // any change the window keeps after undo or redo shows up in one list.
    QStringList shown;
    for (const QTableWidget *day : { window.Mon_school, window.Tue_school, window.Wed_school, window.Thu_school,
             window.Fri_school, window.Sat_school })
        shown += column(day);
    shown += column(window.maintable, 0) + column(window.maintable, 1);
    shown += entries(window.choose) + entries(window.choose_obj3);
    return shown;
}

// A missing object aborts the run instead of handing a null pointer to the test.
QAction *action(MyWidget &window, const char *name)
{
    auto *found = window.findChild<QAction *>(QLatin1String(name));
    if (!found)
        qFatal("no action %s", name);
    return found;
}

QPushButton *button(MyWidget &window, const QString &name)
{
    auto *found = window.findChild<QPushButton *>(name);
    if (!found)
        qFatal("no button %s", qPrintable(name));
    return found;
}

// Both actions as the menu shows them: "text (enabled|disabled)".
QStringList actionStates(MyWidget &window)
{
    QStringList states;
    for (const char *name : { "actionUndo", "actionRedo" }) {
        const QAction *found = action(window, name);
        states.append(withoutMnemonic(found->text())
            + (found->isEnabled() ? QStringLiteral(" (enabled)") : QStringLiteral(" (disabled)")));
    }
    return states;
}

// Builds what actionStates should return; an empty step gives the bare text, disabled. For
// example, states("добавление урока", {}) yields "Отменить добавление урока (enabled)" and
// "Повторить (disabled)".
QStringList states(const QString &undo, const QString &redo)
{
    const auto state = [](const QString &prefix, const QString &step) {
        return step.isEmpty() ? prefix + QStringLiteral(" (disabled)")
                              : prefix + QLatin1Char(' ') + step + QStringLiteral(" (enabled)");
    };
    return { state(QStringLiteral("Отменить"), undo), state(QStringLiteral("Повторить"), redo) };
}

// Selects by exact text; an entry that is not listed aborts the run.
void chooseEntry(QComboBox *picker, const QString &text)
{
    const int index = picker->findText(text);
    if (index < 0)
        qFatal("no entry %s", qPrintable(text));
    picker->setCurrentIndex(index);
}

} // namespace

// Lets Inputs be used as a QTest data column.
Q_DECLARE_METATYPE(Inputs)

// Undo and redo through the «Правка» menu's actions, on a real diary file.
class UndoRedoTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void actions_startDisabled_inEditMenu();
    void operation_undoneAndRedone_data();
    void operation_undoneAndRedone();
    void addOnFullDay_undoesTheStoredSubject();
    void twoUndosInARow_thenTwoRedos();
    void rowsChangedElsewhere_refusedAndStepDropped_data();
    void rowsChangedElsewhere_refusedAndStepDropped();
    void subjectPutInASlotElsewhere_notDeletedByHistory_data();
    void subjectPutInASlotElsewhere_notDeletedByHistory();
    void refusedWriteDuringUndo_keepsStep_data();
    void refusedWriteDuringUndo_keepsStep();
    void partCommittedClear_undoesCommittedPart();
    void pressThatWritesNothing_pushesNoStep_data();
    void pressThatWritesNothing_pushesNoStep();
    void history_keepsLastHundredSteps();

private:
    // Математика (1) and Физика (2); Monday: Математика, Физика; Wednesday
    // slot 2: Математика; two notes, on Monday and Tuesday.
    std::unique_ptr<DiaryFixture> diary;
    // Ids returned by the fixture in init, for tests that need a stored row's id.
    qint64 math = 0;
    qint64 physics = 0;
    qint64 firstNote = 0;
};

void UndoRedoTest::init()
{
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    math = diary->addSubject(QStringLiteral("Математика"));
    physics = diary->addSubject(QStringLiteral("Физика"));
    diary->setSlot(1, 1, math);
    diary->setSlot(1, 2, physics);
    diary->setSlot(3, 2, math);
    firstNote = diary->addNote(QStringLiteral("08:05 02.09.2024"), 0, QStringLiteral("первая"));
    diary->addNote(QStringLiteral("10:00 03.09.2024"), 1, QStringLiteral("вторая"));
}

void UndoRedoTest::cleanup()
{
    diary.reset();
}

void UndoRedoTest::actions_startDisabled_inEditMenu()
{
    MessageCatcher catcher;
    auto window = diary->openWindow();
    const QMenu *edit = window->findChild<QMenu *>(QStringLiteral("menuEdit"));
    QVERIFY(edit);
    // The edit menu holds exactly these two actions, undo first.
    QCOMPARE(edit->actions(), (QList<QAction *> { action(*window, "actionUndo"), action(*window, "actionRedo") }));
    QCOMPARE(action(*window, "actionUndo")->shortcut(), QKeySequence(QKeySequence::Undo));
    // The key the guide promises comes first on every desktop, then the desktop's own.
    QCOMPARE(action(*window, "actionRedo")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    QVERIFY(action(*window, "actionRedo")->shortcuts().contains(QKeySequence(QKeySequence::Redo)));
    // Neither action has a step at start, so both show their bare text and are disabled.
    QCOMPARE(actionStates(*window), states({}, {}));

    // Nothing to undo: a press writes nothing and says nothing.
    const QStringList before = dump(*diary);
    action(*window, "actionUndo")->trigger();
    action(*window, "actionRedo")->trigger();
    QCOMPARE(dump(*diary), before);
    QCOMPARE(catcher.lines(), QStringList());
}

void UndoRedoTest::operation_undoneAndRedone_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<Inputs>("inputs");
    QTest::addColumn<QString>("stepText");
    // The rows the press changed, as it left them (a line of the dump, or its start
    // or end), and the rows it changed or removed, each in the order of the dump.
    QTest::addColumn<QStringList>("changedRows");
    QTest::addColumn<QStringList>("goneRows");

    // Each timetable row in the dump reads id, day name, then slots less_1 to less_8. Here Химия
    // becomes lessons id 3 and lands in the first slot of Tuesday, which was empty; weekday1 index
    // 1 is Tuesday, row id 2.
    QTest::newRow("add, typed new subject")
        << "add_but" << Inputs([](MyWidget &w) {
               w.add_line->setText(QStringLiteral("Химия"));
               w.weekday1->setCurrentIndex(1);
               w.object1->setCurrentIndex(0);
           })
        << "добавление урока"
        << QStringList { "lessons: qlonglong:3|QString:Химия",
               "timetable: qlonglong:2|QString:Вторник|qlonglong:3|NULL|NULL|NULL|NULL|NULL|NULL|NULL" }
        << QStringList { "timetable: qlonglong:2|QString:Вторник|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL" };
    // Wednesday (row id 3) keeps Математика in less_2 and gets Физика, id 2, in less_5, the slot
    // chosen with object1 index 5.
    QTest::newRow("add, chosen subject into slot 5")
        << "add_but" << Inputs([](MyWidget &w) {
               chooseEntry(w.choose_obj1, QStringLiteral("Физика"));
               w.weekday1->setCurrentIndex(2);
               w.object1->setCurrentIndex(5);
           })
        << "добавление урока"
        << QStringList { "timetable: qlonglong:3|QString:Среда|NULL|"
                         "qlonglong:1|NULL|NULL|qlonglong:2|NULL|NULL|NULL" }
        << QStringList { "timetable: qlonglong:3|QString:Среда|NULL|qlonglong:1|NULL|NULL|NULL|NULL|NULL|NULL" };
    // Only the lessons row changes; slots hold the subject's id, so the timetable rows stay as
    // they were.
    QTest::newRow("upd") << "upd_but" << Inputs([](MyWidget &w) {
        chooseEntry(w.choose_obj2, QStringLiteral("Математика"));
        w.upd_line->setText(QStringLiteral("Алгебра"));
    }) << "переименование предмета"
                         << QStringList { "lessons: qlonglong:1|QString:Алгебра" }
                         << QStringList { "lessons: qlonglong:1|QString:Математика" };
    // weekday3 and object3 at index 0 clear every slot of the week; only the Monday and Wednesday
    // rows held lessons, so only they change.
    QTest::newRow("clear, everywhere")
        << "clear_but" << Inputs([](MyWidget &w) {
               w.weekday3->setCurrentIndex(0);
               w.object3->setCurrentIndex(0);
           })
        << "очистку уроков"
        << QStringList {
               "timetable: qlonglong:1|QString:Понедельник|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
               "timetable: qlonglong:3|QString:Среда|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
           }
        << QStringList {
               "timetable: qlonglong:1|QString:Понедельник|qlonglong:1|qlonglong:2|NULL|NULL|NULL|NULL|NULL|NULL",
               "timetable: qlonglong:3|QString:Среда|NULL|qlonglong:1|NULL|NULL|NULL|NULL|NULL|NULL",
           };
    // For weekday3, index 1 is Monday, unlike weekday1 where it is Tuesday; object3 index 2 clears
    // only less_2, so Физика leaves and Математика stays.
    QTest::newRow("clear, Monday slot 2")
        << "clear_but" << Inputs([](MyWidget &w) {
               w.weekday3->setCurrentIndex(1);
               w.object3->setCurrentIndex(2);
           })
        << "очистку уроков"
        << QStringList { "timetable: qlonglong:1|QString:Понедельник|qlonglong:1|NULL|"
                         "NULL|NULL|NULL|NULL|NULL|NULL" }
        << QStringList {
               "timetable: qlonglong:1|QString:Понедельник|qlonglong:1|qlonglong:2|NULL|NULL|NULL|NULL|NULL|NULL"
           };
    // Deleting Математика removes its lessons row and empties each slot that held id 1: Monday
    // less_1 and Wednesday less_2.
    QTest::newRow("delete, subject in two days")
        << "del_but" << Inputs([](MyWidget &w) { chooseEntry(w.choose_obj3, QStringLiteral("Математика")); })
        << "удаление предмета"
        << QStringList {
               "timetable: qlonglong:1|QString:Понедельник|NULL|qlonglong:2|NULL|NULL|NULL|NULL|NULL|NULL",
               "timetable: qlonglong:3|QString:Среда|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
           }
        << QStringList { "lessons: qlonglong:1|QString:Математика",
               "timetable: qlonglong:1|QString:Понедельник|qlonglong:1|qlonglong:2|NULL|NULL|NULL|NULL|NULL|NULL",
               "timetable: qlonglong:3|QString:Среда|NULL|qlonglong:1|NULL|NULL|NULL|NULL|NULL|NULL" };
    // Completing a note removes its row and adds none.
    QTest::newRow("check_note") << "complete"
                                << Inputs([](MyWidget &w) { chooseEntry(w.choose, QStringLiteral("1. первая")); })
                                << "выполнение заметки" << QStringList()
                                << QStringList {
                                       "notes: qlonglong:1|QString:08:05 02.09.2024|qlonglong:0|QString:первая"
                                   };
    // Only the new row's id is checked, at its start; the inputs set only the text, and the test
    // does not give the other cells.
    QTest::newRow("add_note") << "added" << Inputs([](MyWidget &w) { w.write->setPlainText(QStringLiteral("новая")); })
                              << "добавление заметки" << QStringList { "notes: qlonglong:3|" } << QStringList();
    // The edited note is matched by its end, which is the new text.
    QTest::newRow("update_note, store") << "updat" << Inputs([](MyWidget &w) {
        chooseEntry(w.choose_2, QStringLiteral("2. вторая"));
        w.write_2->setPlainText(QStringLiteral("исправленная"));
    }) << "изменение заметки" << QStringList { "QString:исправленная" }
                                        << QStringList {
                                               "notes: qlonglong:2|QString:10:00 03.09.2024|qlonglong:1|QString:вторая"
                                           };
}

void UndoRedoTest::operation_undoneAndRedone()
{
    QFETCH(QString, buttonName);
    QFETCH(Inputs, inputs);
    QFETCH(QString, stepText);
    QFETCH(QStringList, changedRows);
    QFETCH(QStringList, goneRows);

    MessageCatcher catcher;
    auto window = diary->openWindow();
    const QStringList before = dump(*diary);
    // The window's contents before the press, to compare against after the undo.
    const QStringList shownBefore = view(*window);
    inputs(*window);

    button(*window, buttonName)->click();
    QCOMPARE(catcher.lines(), QStringList());
    const QStringList after = dump(*diary);
    const QStringList shownAfter = view(*window);
    // Exactly the expected rows are new, and exactly the expected ones gone.
    QStringList added;
    for (const QString &line : after) {
        if (!before.contains(line))
            added.append(line);
    }
    QStringList gone;
    for (const QString &line : before) {
        if (!after.contains(line))
            gone.append(line);
    }
    QCOMPARE(gone, goneRows);
    // Added rows are matched in dump order, each against the start or end of the expected line.
    QCOMPARE(added.size(), changedRows.size());
    for (int i = 0; i < added.size(); ++i) {
        const QString &row = changedRows.at(i);
        QVERIFY2(added.at(i).startsWith(row) || added.at(i).endsWith(row), qPrintable(added.at(i)));
    }
    // The press pushes one step named stepText, and nothing can be redone.
    QCOMPARE(actionStates(*window), states(stepText, {}));

    action(*window, "actionUndo")->trigger();
    QCOMPARE(catcher.lines(), QStringList());
    // Undo restores the file exactly, types included, and the window with it; the step moves to
    // the redo side.
    QCOMPARE(dump(*diary), before);
    QCOMPARE(view(*window), shownBefore);
    QCOMPARE(actionStates(*window), states({}, stepText));

    action(*window, "actionRedo")->trigger();
    QCOMPARE(catcher.lines(), QStringList());
    // Redo must bring back the same dump the press left, ids and types included.
    QCOMPARE(dump(*diary), after);
    QCOMPARE(view(*window), shownAfter);
    QCOMPARE(actionStates(*window), states(stepText, {}));
    // The file must still pass the fixture's integrity check after the round trip.
    QCOMPARE(diary->integrityCheck(), QStringLiteral("ok"));
}

// «Добавить» stores a typed subject before it finds the day full; the step
// is then that subject alone, and says so.
void UndoRedoTest::addOnFullDay_undoesTheStoredSubject()
{
    // Fills all eight slots of Tuesday (row id 2) with Физика, id 2, so no slot is free.
    QVERIFY(diary->exec(QStringLiteral("UPDATE timetable SET less_1 = 2, less_2 = 2, less_3 = 2, less_4 = 2, "
                                       "less_5 = 2, less_6 = 2, less_7 = 2, less_8 = 2 WHERE id = 2")));
    MessageCatcher catcher;
    auto window = diary->openWindow();
    const QStringList start = dump(*diary);
    window->add_line->setText(QStringLiteral("Химия"));
    window->weekday1->setCurrentIndex(1);

    window->add_but->click();
    QCOMPARE(catcher.lines(), QStringList { QStringLiteral("Ошибка! / В этом дне уже расписание всё занято!") });
    const QStringList added = dump(*diary);
    QStringList withSubject = start;
    // The new lessons row sits at index 2, because the two existing lessons rows come first and
    // the timetable rows follow.
    withSubject.insert(2, QStringLiteral("lessons: qlonglong:3|QString:Химия"));
    QCOMPARE(added, withSubject);
    // The step is named for the stored subject, not for a lesson.
    QCOMPARE(actionStates(*window), states(QStringLiteral("добавление предмета"), {}));

    catcher.clear();
    action(*window, "actionUndo")->trigger();
    QCOMPARE(dump(*diary), start);
    // The delete picker follows the undo and redo of the subject.
    QVERIFY(!entries(window->choose_obj3).contains(QStringLiteral("Химия")));
    action(*window, "actionRedo")->trigger();
    QCOMPARE(dump(*diary), added);
    QVERIFY(entries(window->choose_obj3).contains(QStringLiteral("Химия")));
    QCOMPARE(catcher.lines(), QStringList());
}

// The two commonest slips: a double click on «Выполнить», and «Убрать» on
// the whole week after a new lesson.
void UndoRedoTest::twoUndosInARow_thenTwoRedos()
{
    MessageCatcher catcher;
    auto window = diary->openWindow();
    const QStringList start = dump(*diary);
    // The second note's id is read here because init keeps only the first note's id.
    const qint64 secondNote = diary->scalar(QStringLiteral("SELECT id FROM notes WHERE note = 'вторая'")).toLongLong();

    chooseEntry(window->choose, QStringLiteral("1. первая"));
    window->complete->click();
    const QStringList afterFirst = dump(*diary);
    // The pickers number notes by position, so once the first note is gone the remaining one shows
    // as «1. вторая».
    QCOMPARE(entries(window->choose), QStringList { QStringLiteral("1. вторая") });
    // The second click completes what is selected now, the second note, which leaves no notes.
    window->complete->click();
    const QStringList afterSecond = dump(*diary);
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 0);
    // Both steps have the same name, and the top one is offered.
    QCOMPARE(actionStates(*window), states(QStringLiteral("выполнение заметки"), {}));

    action(*window, "actionUndo")->trigger();
    QCOMPARE(dump(*diary), afterFirst);
    action(*window, "actionUndo")->trigger();
    QCOMPARE(dump(*diary), start);
    // Back with their ids, timestamps, weekdays and texts.
    QCOMPARE(diary->rows(QStringLiteral("SELECT id, date, day, note FROM notes ORDER BY id")),
        (QVector<QVariantList> { { firstNote, QStringLiteral("08:05 02.09.2024"), 0, QStringLiteral("первая") },
            { secondNote, QStringLiteral("10:00 03.09.2024"), 1, QStringLiteral("вторая") } }));
    QCOMPARE(entries(window->choose), (QStringList { QStringLiteral("1. первая"), QStringLiteral("2. вторая") }));
    QCOMPARE(actionStates(*window), states({}, QStringLiteral("выполнение заметки")));

    action(*window, "actionRedo")->trigger();
    QCOMPARE(dump(*diary), afterFirst);
    action(*window, "actionRedo")->trigger();
    QCOMPARE(dump(*diary), afterSecond);
    QCOMPARE(actionStates(*window), states(QStringLiteral("выполнение заметки"), {}));
    QCOMPARE(catcher.lines(), QStringList());

    // A new step after an undo takes the place of what could be redone.
    action(*window, "actionUndo")->trigger();
    window->write->setPlainText(QStringLiteral("новая"));
    window->added->click();
    // The new step empties the redo side.
    QCOMPARE(actionStates(*window), states(QStringLiteral("добавление заметки"), {}));
    action(*window, "actionUndo")->trigger();
    // Undoing the new note returns to the state after the first completion. The remaining
    // completion is offered for undo, and the new note for redo.
    QCOMPARE(dump(*diary), afterFirst);
    QCOMPARE(actionStates(*window), states(QStringLiteral("выполнение заметки"), QStringLiteral("добавление заметки")));
}

void UndoRedoTest::rowsChangedElsewhere_refusedAndStepDropped_data()
{
    QTest::addColumn<bool>("onRedo");
    QTest::addColumn<QString>("otherProgram");

    // The rename to Алгебра is undone after another program changed that same row.
    QTest::newRow("undo: the renamed subject renamed again")
        << false << "UPDATE lessons SET name = 'Геометрия' WHERE name = 'Алгебра'";
    // Deletes Алгебра, id 1, and empties the two slots that held it (Monday less_1 and Wednesday
    // less_2), so no slot points at a missing subject.
    QTest::newRow("undo: the renamed subject deleted")
        << false
        << "DELETE FROM lessons WHERE name = 'Алгебра'; UPDATE timetable SET less_1 = NULL WHERE id = 1; "
           "UPDATE timetable SET less_2 = NULL WHERE id = 3";
    // Once the rename is undone, redo finds that the name it expects to replace has changed.
    QTest::newRow("redo: the subject renamed meanwhile")
        << true << "UPDATE lessons SET name = 'Геометрия' WHERE name = 'Математика'";
    // Id 1 now names another subject, which redo must not rename.
    QTest::newRow("redo: a subject of the same id after a delete")
        << true << "DELETE FROM lessons WHERE name = 'Математика'; INSERT INTO lessons (id, name) VALUES (1, 'Химия')";
}

// The file is another program's too: undo writes only over rows that still
// hold what the step left, and otherwise the step is gone for good.
void UndoRedoTest::rowsChangedElsewhere_refusedAndStepDropped()
{
    QFETCH(bool, onRedo);
    QFETCH(QString, otherProgram);

    MessageCatcher catcher;
    auto window = diary->openWindow();
    // Two steps are made: a new note, then the rename of Математика to Алгебра.
    window->write->setPlainText(QStringLiteral("новая"));
    window->added->click();
    chooseEntry(window->choose_obj2, QStringLiteral("Математика"));
    window->upd_line->setText(QStringLiteral("Алгебра"));
    window->upd_but->click();
    // For the redo rows the rename is undone first, so that it waits on the redo side.
    if (onRedo)
        action(*window, "actionUndo")->trigger();
    QCOMPARE(catcher.lines(), QStringList());

    // Statements are split on "; ", the separator the data rows use.
    for (const QString &statement : otherProgram.split(QStringLiteral("; ")))
        QVERIFY(diary->exec(statement));
    const QStringList changed = dump(*diary);
    action(*window, onRedo ? "actionRedo" : "actionUndo")->trigger();

    QCOMPARE(catcher.lines(), QStringList { ChangedElsewhere });
    // Nothing is written; the dump stays as the other program left it.
    QCOMPARE(dump(*diary), changed);
    // The window shows the file as the other program left it.
    QCOMPARE(entries(window->choose_obj3).contains(QStringLiteral("Геометрия")), otherProgram.contains("Геометрия"));
    // The refused step is dropped from both sides, wherever it was: undo offers the note step and
    // redo is disabled.
    QCOMPARE(actionStates(*window), states(QStringLiteral("добавление заметки"), {}));

    // The step before it did not depend on the subject and is still there.
    catcher.clear();
    action(*window, "actionUndo")->trigger();
    QCOMPARE(catcher.lines(), QStringList());
    // The new note is the last line of the dump, because notes come last and it has the highest
    // id.
    QVERIFY(changed.last().endsWith(QStringLiteral("QString:новая")));
    QCOMPARE(dump(*diary), changed.mid(0, changed.size() - 1)); // only the added note is gone
    QCOMPARE(actionStates(*window), states({}, QStringLiteral("добавление заметки")));
}

void UndoRedoTest::subjectPutInASlotElsewhere_notDeletedByHistory_data()
{
    QTest::addColumn<bool>("onRedo");
    QTest::newRow("undo of a new subject, put on Tuesday by a second window") << false;
    QTest::newRow("redo of «Удалить», the subject put on Tuesday by a second window") << true;
}

// Taking a subject's row away while another program has put it in a slot
// would leave a lesson pointing at no subject, and every window and the
// week PDF would then report the diary as broken.
void UndoRedoTest::subjectPutInASlotElsewhere_notDeletedByHistory()
{
    QFETCH(bool, onRedo);
    MessageCatcher catcher;
    auto window = diary->openWindow();
    // Sets up a step whose undo or redo would delete the subject's lessons row. On redo, Физика is
    // deleted and the deletion undone; otherwise Химия is added on Wednesday, and undoing that
    // deletes it.
    QString subject = QStringLiteral("Физика");
    if (onRedo) {
        chooseEntry(window->choose_obj3, subject);
        window->del_but->click();
        action(*window, "actionUndo")->trigger();
    } else {
        subject = QStringLiteral("Химия");
        window->add_line->setText(subject);
        window->weekday1->setCurrentIndex(2);
        window->add_but->click();
    }
    QCOMPARE(catcher.lines(), QStringList());

    {
        // The second window exists only inside this block and puts the subject into Tuesday slot
        // 6, as a separate program would.
        auto second = diary->openWindow();
        chooseEntry(second->choose_obj1, subject);
        second->weekday1->setCurrentIndex(1);
        second->object1->setCurrentIndex(6);
        second->add_but->click();
        QCOMPARE(catcher.lines(), QStringList());
    }
    // Confirms that Tuesday less_6 now holds the subject's id.
    const qint64 id = diary->scalar(QStringLiteral("SELECT id FROM lessons WHERE name = ?"), { subject }).toLongLong();
    QCOMPARE(diary->scalar(QStringLiteral("SELECT less_6 FROM timetable WHERE id = 2")).toLongLong(), id);
    const QStringList changed = dump(*diary);

    action(*window, onRedo ? "actionRedo" : "actionUndo")->trigger();
    // The history step is refused, and the subject's row stays.
    QCOMPARE(catcher.lines(), QStringList { ChangedElsewhere });
    QCOMPARE(dump(*diary), changed);
    // Every slot still names a subject, so both the week and a new window read.
    QCOMPARE(column(window->Tue_school).value(5), subject);
    catcher.clear();
    // A new window opens on the file without any message.
    auto after = diary->openWindow();
    QCOMPARE(catcher.lines(), QStringList());
    QCOMPARE(column(after->Tue_school).value(5), subject);
}

void UndoRedoTest::refusedWriteDuringUndo_keepsStep_data()
{
    QTest::addColumn<bool>("onRedo");
    QTest::addColumn<QString>("trigger");

    // Undoing a completion inserts the note again, so refusing INSERT makes that undo fail;
    // redoing it deletes the note again, so DELETE is refused.
    QTest::newRow("undo of a completed note, insert refused") << false << refuse("INSERT", "notes");
    QTest::newRow("redo of a completed note, delete refused") << true << refuse("DELETE", "notes");
}

void UndoRedoTest::refusedWriteDuringUndo_keepsStep()
{
    QFETCH(bool, onRedo);
    QFETCH(QString, trigger);

    MessageCatcher catcher;
    auto window = diary->openWindow();
    const QStringList start = dump(*diary);
    chooseEntry(window->choose, QStringLiteral("1. первая"));
    window->complete->click();
    const QStringList completed = dump(*diary);
    // On redo the completion is undone before the trigger exists, so only the redo meets the
    // trigger.
    if (onRedo)
        action(*window, "actionUndo")->trigger();
    const QStringList beforeFault = dump(*diary);
    const QStringList statesBefore = actionStates(*window);
    // Installs the trigger after the window opened and the steps were made.
    QVERIFY(diary->exec(trigger));

    action(*window, onRedo ? "actionRedo" : "actionUndo")->trigger();
    QCOMPARE(catcher.lines(), QStringList { DatabaseFailed });
    QCOMPARE(dump(*diary), beforeFault);
    // The failed write keeps the step where it was, with the texts and enabled states unchanged.
    QCOMPARE(actionStates(*window), statesBefore);

    // Once the database takes writes again, the same step goes through.
    QVERIFY(diary->exec(QStringLiteral("DROP TRIGGER refuse")));
    catcher.clear();
    action(*window, onRedo ? "actionRedo" : "actionUndo")->trigger();
    QCOMPARE(catcher.lines(), QStringList());
    // The retry ends where the step should: in the completed state on redo, in the starting state
    // on undo.
    QCOMPARE(dump(*diary), onRedo ? completed : start);
}

// «Убрать» commits slot by slot: when Wednesday is refused, Monday's
// cleared slots are in the file, and undo puts back exactly those.
void UndoRedoTest::partCommittedClear_undoesCommittedPart()
{
    // Only updates of the Wednesday row, id 3, are refused.
    QVERIFY(diary->exec(refuse("UPDATE", "timetable", "WHEN OLD.id = 3")));
    MessageCatcher catcher;
    auto window = diary->openWindow();
    const QStringList start = dump(*diary);
    // Index 0 of both pickers clears the whole week.
    window->weekday3->setCurrentIndex(0);
    window->object3->setCurrentIndex(0);

    window->clear_but->click();
    QCOMPARE(catcher.lines(), QStringList { DatabaseFailed });
    const QStringList partial = dump(*diary);
    QVERIFY(partial.contains(
        QStringLiteral("timetable: qlonglong:1|QString:Понедельник|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL")));
    QVERIFY(partial.contains(
        QStringLiteral("timetable: qlonglong:3|QString:Среда|NULL|qlonglong:1|NULL|NULL|NULL|NULL|NULL|NULL")));
    // Some slots were written, so the step is still pushed.
    QCOMPARE(actionStates(*window), states(QStringLiteral("очистку уроков"), {}));

    catcher.clear();
    // The trigger is still in place, so a successful undo shows that it writes back only Monday's
    // slots and leaves Wednesday alone.
    action(*window, "actionUndo")->trigger();
    QCOMPARE(catcher.lines(), QStringList());
    QCOMPARE(dump(*diary), start);
    QCOMPARE(
        column(window->Mon_school).mid(0, 2), (QStringList { QStringLiteral("Математика"), QStringLiteral("Физика") }));

    // Redo repeats only the committed part, again without touching Wednesday.
    action(*window, "actionRedo")->trigger();
    QCOMPARE(catcher.lines(), QStringList());
    QCOMPARE(dump(*diary), partial);
}

void UndoRedoTest::pressThatWritesNothing_pushesNoStep_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<Inputs>("inputs");
    QTest::addColumn<QString>("setup"); // run on the file before the window opens; empty for none
    QTest::addColumn<QString>("otherProgram"); // run after it opened; empty for none

    // Inputs that leave the window as it opened.
    const Inputs none = [](MyWidget &) {};
    // No name is typed and the picker is on its first entry, so there is no subject to add.
    QTest::newRow("add, nothing chosen") << "add_but" << Inputs([](MyWidget &w) {
        w.add_line->clear();
        w.choose_obj1->setCurrentIndex(0);
    }) << ""
                                         << "";
    // Tuesday is filled with Математика before the window opens, so the chosen Физика finds no
    // free slot.
    QTest::newRow("add, day full")
        << "add_but" << Inputs([](MyWidget &w) {
               chooseEntry(w.choose_obj1, QStringLiteral("Физика"));
               w.weekday1->setCurrentIndex(1);
           })
        << "UPDATE timetable SET less_1 = 1, less_2 = 1, less_3 = 1, less_4 = 1, less_5 = 1, "
           "less_6 = 1, less_7 = 1, less_8 = 1 WHERE id = 2"
        << "";
    QTest::newRow("add, slot refused") << "add_but" << Inputs([](MyWidget &w) {
        chooseEntry(w.choose_obj1, QStringLiteral("Физика"));
    }) << refuse("UPDATE", "timetable") << "";
    // No new name is typed, so nothing is renamed.
    QTest::newRow("upd, no new name") << "upd_but" << none << ""
                                      << "";
    QTest::newRow("upd, rename refused") << "upd_but"
                                         << Inputs([](MyWidget &w) { w.upd_line->setText(QStringLiteral("Алгебра")); })
                                         << refuse("UPDATE", "lessons") << "";
    // weekday3 index 5 picks a day whose slots init leaves empty, so clearing it changes no value.
    QTest::newRow("clear, slots already empty") << "clear_but" << Inputs([](MyWidget &w) {
        w.weekday3->setCurrentIndex(5);
        w.object3->setCurrentIndex(0);
    }) << ""
                                                << "";
    QTest::newRow("clear, first slot refused") << "clear_but" << none << refuse("UPDATE", "timetable") << "";
    // The window still lists Физика, but it was deleted from the file after the window opened.
    QTest::newRow("delete, subject gone meanwhile")
        << "del_but" << Inputs([](MyWidget &w) { chooseEntry(w.choose_obj3, QStringLiteral("Физика")); }) << ""
        << "DELETE FROM lessons WHERE name = 'Физика'";
    QTest::newRow("delete, subject refused") << "del_but" << none << refuse("DELETE", "lessons") << "";
    // The window still lists the first note, which was deleted from the file after the window
    // opened.
    QTest::newRow("check_note, note gone meanwhile") << "complete" << none << ""
                                                     << "DELETE FROM notes WHERE note = 'первая'";
    QTest::newRow("check_note, delete refused") << "complete" << none << refuse("DELETE", "notes") << "";
    QTest::newRow("add_note, no text") << "added" << none << ""
                                       << "";
    QTest::newRow("add_note, insert refused")
        << "added" << Inputs([](MyWidget &w) { w.write->setPlainText(QStringLiteral("новая")); })
        << refuse("INSERT", "notes") << "";
    // «demonstr» only shows a note, so the press is expected to write nothing.
    QTest::newRow("update_note, show") << "demonstr" << none << ""
                                       << "";
    QTest::newRow("update_note, store refused") << "updat" << none << refuse("UPDATE", "notes") << "";
}

void UndoRedoTest::pressThatWritesNothing_pushesNoStep()
{
    QFETCH(QString, buttonName);
    QFETCH(Inputs, inputs);
    QFETCH(QString, setup);
    QFETCH(QString, otherProgram);

    // setup runs before the window opens, so the window reads the changed file. otherProgram runs
    // after, so the window's lists are older than the file.
    if (!setup.isEmpty())
        QVERIFY(diary->exec(setup));
    MessageCatcher catcher;
    auto window = diary->openWindow();
    if (!otherProgram.isEmpty())
        QVERIFY(diary->exec(otherProgram));
    const QStringList before = dump(*diary);
    inputs(*window);

    button(*window, buttonName)->click();
    // Neither a write nor a step. Messages are not checked, because several rows end in an error
    // message.
    QCOMPARE(dump(*diary), before);
    QCOMPARE(actionStates(*window), states({}, {}));
}

void UndoRedoTest::history_keepsLastHundredSteps()
{
    MessageCatcher catcher;
    auto window = diary->openWindow();
    // 101 steps, one more than the history keeps.
    for (int i = 1; i <= 101; ++i) {
        window->write->setPlainText(QStringLiteral("заметка %1").arg(i));
        window->added->click();
    }
    int undone = 0;
    QAction *undo = action(*window, "actionUndo");
    // Bounded at 200, so that a history which never disables undo ends the loop instead of
    // hanging.
    while (undo->isEnabled() && undone < 200) {
        undo->trigger();
        ++undone;
    }
    // Only 100 undos succeed: the first addition fell out of the history, so «заметка 1» stays in
    // the file while the other hundred are removed.
    QCOMPARE(undone, 100);
    QCOMPARE(diary->rows(QStringLiteral("SELECT note FROM notes WHERE note LIKE 'заметка%'")),
        (QVector<QVariantList> { { QStringLiteral("заметка 1") } }));
    QCOMPARE(catcher.lines(), QStringList());
}

PLONAVIR_GUI_TEST_MAIN(UndoRedoTest)
#include "tst_undoredo.moc"
