/*
 * Drives the lesson-editing controls of MyWidget against a fixture database and checks four
 * actions: adding a lesson to a day slot, renaming subjects, clearing slots and deleting a
 * subject. Each case starts from a fresh diary made in init with four subjects, two of them
 * sharing a name. It fills timetable rows straight through the fixture, opens the window, sets
 * pickers and line edits, then clicks one button. Results are read back by SQL from the timetable
 * and lessons tables and compared with the on-screen tables and pickers, while the message catcher
 * collects each reported error line. Failure cases break the database after the window opens,
 * using triggers, dropped tables or deleted rows, to check which part of an action stays written.
 */
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "widgettexts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Text of the head entry at index 0 of the add picker, ahead of the subject names; a real subject
// may also be given this name.
const QString NewSubject = QStringLiteral("Новый предмет");
// Each expected message is compared whole against one entry of catcher->lines().
const QString NothingToAdd = QStringLiteral("Ошибка! / Введите предмет, который желаете добавить!");
const QString DayFull = QStringLiteral("Ошибка! / В этом дне уже расписание всё занято!");
const QString NoRoom = QStringLiteral("Ошибка! / После последнего урока этого дня нет места! Выберите номер урока.");
const QString NoNewName = QStringLiteral("Ошибка! / Вы не ввели новое название!");
const QString NothingToDelete = QStringLiteral("Ошибка! / Выберите предмет, который желаете удалить!");
const QString DatabaseFailed = QStringLiteral("Ошибка! / Не удалось выполнить действие с базой данных!");

// SQLite trigger that aborts every UPDATE on timetable with RAISE(ABORT), so any slot write fails
// while reads still work.
const QString RefuseTimetableWrites
    = QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON timetable BEGIN SELECT RAISE(ABORT, 'refused'); END");

// Eight empty strings, the shape slotIds returns for a day row whose slots are all NULL.
QStringList emptyDay()
{
    QStringList day;
    for (int slot = 0; slot < 8; ++slot)
        day.append(QString());
    return day;
}

QVector<QStringList> emptyWeek()
{
    // Six empty days, matching what week() reads for day ids 1 to 6.
    return QVector<QStringList>(6, emptyDay());
}

// Picks the last entry with the text, so that a look-up by name that takes
// the first subject of a name shows.
void chooseLast(QComboBox *picker, const QString &text)
{
    // Searching from the end picks the later of two equal names, so a test that picks the second
    // История entry still shows whether the code looks up the first subject of that name.
    for (int i = picker->count() - 1; i >= 0; --i) {
        if (picker->itemText(i) == text) {
            picker->setCurrentIndex(i);
            return;
        }
    }
    // QFAIL returns only from this helper; the calling test goes on running after the failure is
    // recorded.
    QFAIL(qPrintable(QStringLiteral("no entry ") + text));
}

} // namespace

// Each private slot is one QTest case, and a slot with a _data partner runs once per row that
// partner adds; the members hold the fixture and are rebuilt for every case.
class LessonEditingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void add_placesLessonInTargetSlot_data();
    void add_placesLessonInTargetSlot();
    void add_takesSubjectByName_data();
    void add_takesSubjectByName();
    void add_fullDay_writesNothing_data();
    void add_fullDay_writesNothing();
    void add_noRoomAfterLastLesson();
    void add_nothingChosen_readsNothing_data();
    void add_nothingChosen_readsNothing();
    void add_noSubjectOfChosenName_data();
    void add_noSubjectOfChosenName();
    void add_databaseFailure_keepsCommittedPart_data();
    void add_databaseFailure_keepsCommittedPart();
    void add_lockedFile_reportsAndRecovers();

    void upd_renamesEverySubjectOfOldName_data();
    void upd_renamesEverySubjectOfOldName();
    void upd_emptyNewName();
    void upd_refusedRename();

    void clear_writesChosenSlots_data();
    void clear_writesChosenSlots();
    void clear_failure_keepsSlotsClearedBefore_data();
    void clear_failure_keepsSlotsClearedBefore();

    void delete_emptiesEveryLessonOfSubject();
    void delete_duplicateName_deletesFirstOnly();
    void delete_noSubjectOfChosenName_data();
    void delete_noSubjectOfChosenName();
    void delete_databaseFailure_keepsSubjectAndLessons_data();
    void delete_databaseFailure_keepsSubjectAndLessons();

private:
    std::unique_ptr<MyWidget> openWindow();
    void fillDay(int dayId, const QList<int> &slotNumbers, qint64 subjectId);
    QStringList slotIds(int dayId);
    QVector<QStringList> week();
    QStringList subjectNames();
    QString id(qint64 subjectId) const { return QString::number(subjectId); }

    // Created before the diary in init and destroyed after it in cleanup, the reverse order.
    std::unique_ptr<MessageCatcher> catcher;
    std::unique_ptr<DiaryFixture> diary;
    // Ids returned by addSubject in init; historyA and historyB carry the same name, and historyA
    // gets the lower id.
    qint64 math = 0, physics = 0, historyA = 0, historyB = 0;
};

void LessonEditingTest::init()
{
    catcher = std::make_unique<MessageCatcher>();
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    math = diary->addSubject(QStringLiteral("Математика"));
    physics = diary->addSubject(QStringLiteral("Физика"));
    historyA = diary->addSubject(QStringLiteral("История"));
    // The shared name drives the duplicate cases: add uses the first subject of the name, delete
    // removes only the first, and rename changes both.
    historyB = diary->addSubject(QStringLiteral("История"));
}

void LessonEditingTest::cleanup()
{
    // The diary is reset first, the reverse of its creation order in init.
    diary.reset();
    catcher.reset();
}

std::unique_ptr<MyWidget> LessonEditingTest::openWindow()
{
    // Messages raised while the window loads are logged as a warning rather than failing the case,
    // then cleared, so catcher->lines() later holds only what the button press raised.
    auto window = diary->openWindow();
    if (!catcher->messages.isEmpty())
        qWarning("start-up messages: %s", qPrintable(catcher->lines().join(QStringLiteral("; "))));
    catcher->clear();
    return window;
}

void LessonEditingTest::fillDay(int dayId, const QList<int> &slotNumbers, qint64 subjectId)
{
    // Slot numbers run from 1 to 8; the writes happen before openWindow, so the window loads them.
    for (int slot : slotNumbers)
        diary->setSlot(dayId, slot, subjectId);
}

// The day's slots as ids, "" for NULL.
QStringList LessonEditingTest::slotIds(int dayId)
{
    // Reads less_1 to less_8 of one day row; if that row is missing, result.value(0) is an empty
    // list, so the day compares as an empty list rather than eight entries.
    const auto result = diary->rows(
        QStringLiteral(
            "SELECT less_1, less_2, less_3, less_4, less_5, less_6, less_7, less_8 FROM timetable WHERE id = ?"),
        { dayId });
    QStringList ids;
    // NULL becomes an empty string and any other value its text, so entries compare directly with
    // id(subjectId).
    for (const QVariant &value : result.value(0))
        ids.append(value.isNull() ? QString() : value.toString());
    return ids;
}

QVector<QStringList> LessonEditingTest::week()
{
    QVector<QStringList> days;
    // Day ids 1 to 6 go with the tables Mon_school to Sat_school.
    for (int dayId = 1; dayId <= 6; ++dayId)
        days.append(slotIds(dayId));
    return days;
}

QStringList LessonEditingTest::subjectNames()
{
    QStringList names;
    // No ORDER BY; the expected lists assume the rows come back in the order the subjects were
    // added.
    for (const QVariantList &row : diary->rows(QStringLiteral("SELECT name FROM lessons")))
        names.append(row.value(0).toString());
    return names;
}

// ---- add -------------------------------------------------------------------

void LessonEditingTest::add_placesLessonInTargetSlot_data()
{
    // slotChoice is the object1 index, where 0 is the next-slot entry and 1 to 8 name a slot;
    // filled lists the Tuesday slots taken by physics; target is where math must land.
    QTest::addColumn<int>("slotChoice");
    QTest::addColumn<QList<int>>("filled");
    QTest::addColumn<int>("target");

    QTest::newRow("След. on an empty day") << 0 << QList<int> {} << 1;
    QTest::newRow("След. after slots 1 to 3") << 0 << QList<int> { 1, 2, 3 } << 4;
    // The next slot follows the highest filled slot rather than the first gap: with {1, 3} filled
    // the lesson goes to 4 and slot 2 stays empty.
    QTest::newRow("След. after slots 1 and 3 keeps 2 empty") << 0 << QList<int> { 1, 3 } << 4;
    // With slots 1 to 7 filled, slot 8 is the last place the next-slot choice can use.
    QTest::newRow("След. after slots 1 to 7") << 0 << QList<int> { 1, 2, 3, 4, 5, 6, 7 } << 8;
    QTest::newRow("slot 3 overwrites a lesson") << 3 << QList<int> { 1, 2, 3 } << 3;
    QTest::newRow("slot 2 fills a gap") << 2 << QList<int> { 1, 3 } << 2;
    QTest::newRow("slot 8 on an empty day") << 8 << QList<int> {} << 8;
}

void LessonEditingTest::add_placesLessonInTargetSlot()
{
    QFETCH(int, slotChoice);
    QFETCH(QList<int>, filled);
    QFETCH(int, target);

    // Day 2 is Tuesday, selected by weekday1 index 1, so the weekday1 index is the day id minus
    // one.
    fillDay(2, filled, physics);
    auto window = openWindow();
    window->weekday1->setCurrentIndex(1); // Tuesday
    window->object1->setCurrentIndex(slotChoice);
    chooseLast(window->choose_obj1, QStringLiteral("Математика"));

    window->add_but->click();

    QCOMPARE(catcher->lines(), QStringList());
    // Example, row "slot 2 fills a gap": filled {1, 3} sets indexes 0 and 2 to physics, then
    // target 2 sets index 1 to math.
    QStringList expected = emptyDay();
    for (int slot : filled)
        expected[slot - 1] = id(physics);
    expected[target - 1] = id(math);
    QCOMPARE(slotIds(2), expected);
    // Monday staying empty shows the write went only to the chosen day.
    QCOMPARE(slotIds(1), emptyDay());
    QCOMPARE(window->Tue_school->item(target - 1, 0)->text(), QStringLiteral("Математика"));
    // After a success the add picker returns to its head entry, while the day and slot choices are
    // kept.
    QCOMPARE(window->choose_obj1->currentText(), NewSubject);
    QCOMPARE(window->weekday1->currentIndex(), 1);
    QCOMPARE(window->object1->currentIndex(), slotChoice);
}

void LessonEditingTest::add_takesSubjectByName_data()
{
    // typed is the add_line text and chosen the add picker entry; createsSubject says whether a
    // new lessons row must appear, and stored is the name whose first id must land in Monday slot
    // 1.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("createsSubject");
    QTest::addColumn<QString>("stored");

    // With add_line empty, the chosen picker entry supplies the name.
    QTest::newRow("chosen name") << ""
                                 << "Физика" << false << "Физика";
    QTest::newRow("chosen duplicate name takes the first subject") << ""
                                                                   << "История" << false << "История";
    // Typed text wins over the picker and is matched exactly, so a change of case, a trailing
    // blank or the head entry's text each create a new subject.
    QTest::newRow("typed existing name") << "История" << NewSubject << false << "История";
    QTest::newRow("typed beats chosen") << "Физика"
                                        << "Математика" << false << "Физика";
    QTest::newRow("typed new name beats chosen") << "Химия"
                                                 << "Математика" << true << "Химия";
    QTest::newRow("typed name differing by case") << "история" << NewSubject << true << "история";
    QTest::newRow("typed name with a trailing blank") << "История " << NewSubject << true << "История ";
    QTest::newRow("typed text of the head entry") << NewSubject << NewSubject << true << NewSubject;
}

void LessonEditingTest::add_takesSubjectByName()
{
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QFETCH(bool, createsSubject);
    QFETCH(QString, stored);

    // Names before the press, so a created subject must appear only appended at the end.
    const QStringList before = subjectNames();
    auto window = openWindow();
    window->add_line->setText(typed);
    chooseLast(window->choose_obj1, chosen);

    window->add_but->click();

    QCOMPARE(catcher->lines(), QStringList());
    QStringList namesAfter = before;
    if (createsSubject)
        namesAfter.append(stored);
    QCOMPARE(subjectNames(), namesAfter);
    // The lowest id of the name; in the duplicate История row that is historyA, although
    // chooseLast picked the later entry.
    const QVariant firstOfName
        = diary->scalar(QStringLiteral("SELECT id FROM lessons WHERE name = ? ORDER BY id LIMIT 1"), { stored });
    // The default choices, Monday and next slot, put the lesson in slot 1 of an empty Monday.
    QCOMPARE(slotIds(1).first(), firstOfName.toString());
    QCOMPARE(window->Mon_school->item(0, 0)->text(), stored);
    QCOMPARE(window->add_line->text(), QString());
    // The add picker, with its head entry, and the delete picker, without one, must both list the
    // new subjects.
    QCOMPARE(entries(window->choose_obj1), QStringList { NewSubject } + namesAfter);
    QCOMPARE(window->choose_obj1->currentIndex(), 0);
    QCOMPARE(entries(window->choose_obj3), namesAfter);
}

void LessonEditingTest::add_fullDay_writesNothing_data()
{
    QTest::addColumn<int>("slotChoice");
    QTest::addColumn<QString>("typed");

    QTest::newRow("След., chosen subject") << 0 << "";
    QTest::newRow("След., new typed name") << 0 << "Химия";
    // Every named slot is refused on a full day, not only the next-slot choice.
    for (int slot = 1; slot <= 8; ++slot)
        QTest::addRow("slot %d, new typed name", slot) << slot << "Химия";
}

void LessonEditingTest::add_fullDay_writesNothing()
{
    QFETCH(int, slotChoice);
    QFETCH(QString, typed);

    // Wednesday, day 3, is filled in all eight slots, the last one with historyB.
    fillDay(3, { 1, 2, 3, 4, 5, 6, 7 }, physics);
    diary->setSlot(3, 8, historyB);
    auto window = openWindow();
    // Snapshot taken after the window loads, compared after the press to show that no slot was
    // written.
    const QVector<QStringList> weekBefore = week();
    const QStringList deletePickerBefore = entries(window->choose_obj3);
    window->Mon_school->item(0, 0)->setText(QStringLiteral("mark")); // a refresh would replace it
    window->weekday1->setCurrentIndex(2); // Wednesday
    window->object1->setCurrentIndex(slotChoice);
    window->add_line->setText(typed);
    chooseLast(window->choose_obj1, QStringLiteral("Математика"));

    window->add_but->click();

    QCOMPARE(catcher->lines(), QStringList { DayFull });
    QCOMPARE(week(), weekBefore);
    const QStringList names = subjectNames();
    // The test expects the subject insert to come before the full-day check, so a typed new name
    // is stored though no lesson is placed.
    QCOMPARE(names.contains(QStringLiteral("Химия")), !typed.isEmpty()); // a new subject stays stored
    // The add and rename pickers are reloaded with the stored names and the add picker reset,
    // while the delete picker stays as it was.
    QCOMPARE(entries(window->choose_obj1), QStringList { NewSubject } + names);
    QCOMPARE(entries(window->choose_obj2), QStringList { NewSubject } + names);
    QCOMPARE(window->choose_obj1->currentIndex(), 0);
    QCOMPARE(entries(window->choose_obj3), deletePickerBefore);
    // The typed text is left in place after a refusal, whereas a success clears it.
    QCOMPARE(window->add_line->text(), typed);
    QCOMPARE(window->Mon_school->item(0, 0)->text(), QStringLiteral("mark"));
}

void LessonEditingTest::add_noRoomAfterLastLesson()
{
    // Slot 8 taken, slot 2 free: the day is not full, but nothing follows slot 8.
    fillDay(4, { 1, 3, 4, 5, 6, 7, 8 }, physics);
    auto window = openWindow();
    const QVector<QStringList> weekBefore = week();
    const QStringList deletePickerBefore = entries(window->choose_obj3);
    window->Mon_school->item(0, 0)->setText(QStringLiteral("mark"));
    window->weekday1->setCurrentIndex(3); // Thursday
    window->add_line->setText(QStringLiteral("Химия"));

    window->add_but->click();

    QCOMPARE(catcher->lines(), QStringList { NoRoom });
    QCOMPARE(week(), weekBefore);
    const QStringList names = subjectNames();
    // As with a full day, the new subject is already stored when the room check refuses.
    QVERIFY(names.contains(QStringLiteral("Химия")));
    QCOMPARE(entries(window->choose_obj1), QStringList { NewSubject } + names);
    QCOMPARE(entries(window->choose_obj2), QStringList { NewSubject } + names);
    QCOMPARE(entries(window->choose_obj3), deletePickerBefore);
    QCOMPARE(window->add_line->text(), QStringLiteral("Химия"));
    QCOMPARE(window->Mon_school->item(0, 0)->text(), QStringLiteral("mark"));

    // With the slot named the lesson goes into the gap.
    catcher->clear();
    // object1 index 2 names slot 2, the only empty slot on Thursday.
    window->object1->setCurrentIndex(2);
    window->add_but->click();
    QCOMPARE(catcher->lines(), QStringList());
    // Index 1 is slot 2, which must now hold the id of the stored Химия subject.
    QCOMPARE(slotIds(4).at(1), diary->scalar(QStringLiteral("SELECT id FROM lessons WHERE name = 'Химия'")).toString());
}

void LessonEditingTest::add_nothingChosen_readsNothing_data()
{
    // In the second row a real subject carries the head entry's text and chooseLast selects it,
    // yet the guard must still refuse, so it is expected to go by the entry's text.
    QTest::addColumn<bool>("subjectNamedLikeHeadEntry");

    QTest::newRow("head entry chosen") << false;
    QTest::newRow("subject named like the head entry chosen") << true;
}

void LessonEditingTest::add_nothingChosen_readsNothing()
{
    QFETCH(bool, subjectNamedLikeHeadEntry);

    if (subjectNamedLikeHeadEntry)
        diary->addSubject(NewSubject);
    auto window = openWindow();
    chooseLast(window->choose_obj1, NewSubject);
    const QStringList pickerBefore = entries(window->choose_obj1);
    const int chosenIndex = window->choose_obj1->currentIndex();
    // Any read would now fail and report itself instead of the guard.
    QVERIFY(diary->exec(QStringLiteral("DROP TABLE lessons")));

    // With lessons dropped, NothingToAdd as the only message shows the guard ran before any read.
    window->add_but->click();

    QCOMPARE(catcher->lines(), QStringList { NothingToAdd });
    QCOMPARE(entries(window->choose_obj1), pickerBefore);
    QCOMPARE(window->choose_obj1->currentIndex(), chosenIndex);
    QCOMPARE(week(), emptyWeek());
}

void LessonEditingTest::add_noSubjectOfChosenName_data()
{
    QTest::addColumn<bool>("pickerEmpty");

    QTest::newRow("picker empty after a failed refresh") << true;
    QTest::newRow("subject deleted by another program") << false;
}

void LessonEditingTest::add_noSubjectOfChosenName()
{
    QFETCH(bool, pickerEmpty);

    auto window = openWindow();
    // An empty picker leaves no current text; otherwise Физика stays chosen while its lessons row
    // is deleted underneath.
    if (pickerEmpty)
        window->choose_obj1->clear();
    else
        chooseLast(window->choose_obj1, QStringLiteral("Физика"));
    QVERIFY(diary->exec(QStringLiteral("DELETE FROM lessons WHERE name = 'Физика'")));
    const QStringList namesBefore = subjectNames();

    window->add_but->click();

    // A chosen name with no lessons row is reported as nothing to add rather than as a database
    // failure, and no subject is created for it.
    QCOMPARE(catcher->lines(), QStringList { NothingToAdd });
    QCOMPARE(subjectNames(), namesBefore);
    QCOMPARE(week(), emptyWeek());
}

void LessonEditingTest::add_databaseFailure_keepsCommittedPart_data()
{
    // breakage is SQL run after the window opens; subjectStored says whether the typed subject
    // must stay, as it does when only the later timetable write fails.
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<bool>("subjectStored");

    QTest::newRow("timetable write refused after a new subject") << RefuseTimetableWrites << true;
    QTest::newRow("subject insert refused")
        << "CREATE TRIGGER refuse BEFORE INSERT ON lessons BEGIN SELECT RAISE(ABORT, 'refused'); END" << false;
    QTest::newRow("lessons table missing") << "DROP TABLE lessons" << false;
    // With Monday's row gone the slot write finds no row, and the test expects that to count as a
    // database failure too.
    QTest::newRow("day row missing after a new subject") << "DELETE FROM timetable WHERE id = 1" << true;
}

void LessonEditingTest::add_databaseFailure_keepsCommittedPart()
{
    QFETCH(QString, breakage);
    QFETCH(bool, subjectStored);

    // Math in Tuesday slot 1 gives a visible cell for checking that the tables were left
    // untouched.
    diary->setSlot(2, 1, math);
    auto window = openWindow();
    const QStringList deletePickerBefore = entries(window->choose_obj3);
    window->add_line->setText(QStringLiteral("Химия"));
    QVERIFY(diary->exec(breakage));
    // Taken after the breakage, so a deleted Monday row already shows as an empty day in the
    // snapshot.
    const QVector<QStringList> weekBefore = week();

    window->add_but->click();

    QCOMPARE(catcher->lines(), QStringList { DatabaseFailed });
    QCOMPARE(week(), weekBefore);
    QCOMPARE(subjectNames().contains(QStringLiteral("Химия")), subjectStored);
    QCOMPARE(window->add_line->text(), QStringLiteral("Химия"));
    QCOMPARE(entries(window->choose_obj3), deletePickerBefore);
    QCOMPARE(window->Tue_school->item(0, 0)->text(), QStringLiteral("Математика"));
    // The fixture's integrity check must still report ok after the aborted statement.
    QCOMPARE(diary->integrityCheck(), QStringLiteral("ok"));
}

void LessonEditingTest::add_lockedFile_reportsAndRecovers()
{
    auto window = openWindow();
    chooseLast(window->choose_obj1, QStringLiteral("Физика"));
    // Another program holds the write lock past the busy time-out.
    QVERIFY(diary->exec(QStringLiteral("BEGIN IMMEDIATE")));

    window->add_but->click();

    QCOMPARE(catcher->lines(), QStringList { DatabaseFailed });
    // The lock is released before the read so the read isn't blocked; Monday slot 1 must still be
    // empty.
    QVERIFY(diary->exec(QStringLiteral("ROLLBACK")));
    QCOMPARE(slotIds(1).first(), QString());

    // No transaction was left open: the next press succeeds.
    catcher->clear();
    // The picker still holds Физика after the failed press, so the retry writes physics into
    // Monday slot 1.
    window->add_but->click();
    QCOMPARE(catcher->lines(), QStringList());
    QCOMPARE(slotIds(1).first(), id(physics));
}

// ---- upd -------------------------------------------------------------------

void LessonEditingTest::upd_renamesEverySubjectOfOldName_data()
{
    // Rename goes by name, not id: every subject of oldName takes newName, even when newName
    // already belongs to another subject.
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QStringList>("namesAfter");

    QTest::newRow("both subjects of a duplicate name")
        << "История"
        << "Всемирная история" << QStringList { "Математика", "Физика", "Всемирная история", "Всемирная история" };
    QTest::newRow("onto a name another subject has")
        << "Физика"
        << "Математика" << QStringList { "Математика", "Математика", "История", "История" };
}

void LessonEditingTest::upd_renamesEverySubjectOfOldName()
{
    QFETCH(QString, oldName);
    QFETCH(QString, newName);
    QFETCH(QStringList, namesAfter);

    // Tuesday slots 1 to 3 hold historyA, historyB and physics, so the table shows the renamed
    // text.
    diary->setSlot(2, 1, historyA);
    diary->setSlot(2, 2, historyB);
    diary->setSlot(2, 3, physics);
    auto window = openWindow();
    // Only the later История entry is chosen, yet both rows must change.
    chooseLast(window->choose_obj2, oldName);
    window->upd_line->setText(newName);

    window->upd_but->click();

    QCOMPARE(catcher->lines(), QStringList());
    QCOMPARE(subjectNames(), namesAfter);
    QCOMPARE(window->upd_line->text(), QString());
    QCOMPARE(entries(window->choose_obj2), namesAfter);
    // Tuesday holds the two История subjects, then Физика.
    QCOMPARE(
        column(window->Tue_school).mid(0, 3), QStringList({ namesAfter.at(2), namesAfter.at(3), namesAfter.at(1) }));
}

void LessonEditingTest::upd_emptyNewName()
{
    auto window = openWindow();
    chooseLast(window->choose_obj2, QStringLiteral("Физика"));

    window->upd_but->click();

    // Only the message appears; nothing is renamed and the chosen entry stays selected.
    QCOMPARE(catcher->lines(), QStringList { NoNewName });
    QCOMPARE(subjectNames(), QStringList({ "Математика", "Физика", "История", "История" }));
    QCOMPARE(window->choose_obj2->currentText(), QStringLiteral("Физика"));
}

void LessonEditingTest::upd_refusedRename()
{
    auto window = openWindow();
    chooseLast(window->choose_obj2, QStringLiteral("Физика"));
    window->upd_line->setText(QStringLiteral("Астрономия"));
    // The trigger aborts every UPDATE on lessons, so the rename statement fails.
    QVERIFY(diary->exec(
        QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON lessons BEGIN SELECT RAISE(ABORT, 'refused'); END")));

    window->upd_but->click();

    QCOMPARE(catcher->lines(), QStringList { DatabaseFailed });
    QCOMPARE(subjectNames(), QStringList({ "Математика", "Физика", "История", "История" }));
    // The typed name is kept after a failure, while a success empties the line.
    QCOMPARE(window->upd_line->text(), QStringLiteral("Астрономия"));
}

// ---- clear -----------------------------------------------------------------

void LessonEditingTest::clear_writesChosenSlots_data()
{
    // dayChoice is the weekday3 index, 0 for every day and otherwise the day id; slotChoice is the
    // object3 index, 0 for every slot and otherwise the slot number; slotWrites is the expected
    // count of row updates.
    QTest::addColumn<int>("dayChoice");
    QTest::addColumn<int>("slotChoice");
    QTest::addColumn<int>("slotWrites");

    // Every day and slot gives 6 × 8 = 48 updates, slot 8 included though it is already empty; one
    // day gives 8, and one slot over all days gives 6.
    QTest::newRow("Везде, Все") << 0 << 0 << 48;
    QTest::newRow("Ср, Все") << 3 << 0 << 8;
    QTest::newRow("Везде, 5") << 0 << 5 << 6;
    QTest::newRow("Пн, 3") << 1 << 3 << 1;
}

void LessonEditingTest::clear_writesChosenSlots()
{
    QFETCH(int, dayChoice);
    QFETCH(int, slotChoice);
    QFETCH(int, slotWrites);

    for (int dayId = 1; dayId <= 6; ++dayId)
        fillDay(dayId, { 1, 2, 3, 4, 5, 6, 7 }, math); // slot 8 already empty, written all the same
    // The AFTER UPDATE trigger adds one slot_writes row per updated timetable row, so a count of
    // 48 means each slot was written by its own statement.
    QVERIFY(diary->exec(QStringLiteral("CREATE TABLE slot_writes (day INTEGER)")));
    QVERIFY(diary->exec(QStringLiteral("CREATE TRIGGER count_slot_writes AFTER UPDATE ON timetable BEGIN INSERT INTO "
                                       "slot_writes VALUES (NEW.id); END")));
    auto window = openWindow();
    window->Toolbar2->setCurrentWidget(window->Clear);
    window->weekday3->setCurrentIndex(dayChoice);
    window->object3->setCurrentIndex(slotChoice);

    window->clear_but->click();

    QCOMPARE(catcher->lines(), QStringList());
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM slot_writes")).toInt(), slotWrites);
    const QList<QTableWidget *> tables { window->Mon_school, window->Tue_school, window->Wed_school, window->Thu_school,
        window->Fri_school, window->Sat_school };
    for (int dayId = 1; dayId <= 6; ++dayId) {
        QStringList expected;
        for (int slot = 1; slot <= 8; ++slot) {
            // Example, row "Пн, 3": dayChoice 1 and slotChoice 3 clear only Monday slot 3, besides
            // slot 8, which was never filled.
            const bool cleared
                = slot == 8 || ((dayChoice == 0 || dayChoice == dayId) && (slotChoice == 0 || slotChoice == slot));
            expected.append(cleared ? QString() : id(math));
        }
        QCOMPARE(slotIds(dayId), expected);
        // The on-screen table must match the database: its count of Математика cells equals the
        // count of math ids.
        QCOMPARE(column(tables[dayId - 1]).count(QStringLiteral("Математика")), expected.count(id(math)));
    }
}

void LessonEditingTest::clear_failure_keepsSlotsClearedBefore_data()
{
    // mondayCleared says whether Monday's slot stays cleared when a later day's write fails; the
    // test expects no rollback of days already written.
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<bool>("mondayCleared");

    QTest::newRow("every write refused") << RefuseTimetableWrites << false;
    QTest::newRow("Tuesday's writes refused")
        << "CREATE TRIGGER refuse BEFORE UPDATE ON timetable WHEN NEW.id = 2 BEGIN SELECT RAISE(ABORT, 'refused'); END"
        << true;
}

void LessonEditingTest::clear_failure_keepsSlotsClearedBefore()
{
    QFETCH(QString, breakage);
    QFETCH(bool, mondayCleared);

    // Slot 4, index 3, of every day holds physics.
    for (int dayId = 1; dayId <= 6; ++dayId)
        diary->setSlot(dayId, 4, physics);
    auto window = openWindow();
    QVERIFY(diary->exec(breakage));

    window->clear_but->click(); // Везде, Все

    QCOMPARE(catcher->lines(), QStringList { DatabaseFailed });
    QCOMPARE(slotIds(1).at(3), mondayCleared ? QString() : id(physics));
    // In both rows the clear stops at the failure, so days 2 to 6 keep physics.
    for (int dayId = 2; dayId <= 6; ++dayId)
        QCOMPARE(slotIds(dayId).at(3), id(physics));
}

// ---- delete ----------------------------------------------------------------

void LessonEditingTest::delete_emptiesEveryLessonOfSubject()
{
    // Math sits in Monday slots 1 and 4, Wednesday slot 2 and Saturday slot 8, among other
    // subjects that must stay.
    fillDay(1, { 1, 4 }, math);
    fillDay(1, { 2 }, physics);
    fillDay(3, { 2 }, math);
    fillDay(6, { 8 }, math);
    fillDay(6, { 7 }, historyA);
    auto window = openWindow();
    window->Toolbar1->setCurrentWidget(window->Del);
    chooseLast(window->choose_obj3, QStringLiteral("Математика"));

    window->del_but->click();

    QCOMPARE(catcher->lines(), QStringList());
    // The subject row goes, along with every slot that held its id, on every day.
    QCOMPARE(subjectNames(), QStringList({ "Физика", "История", "История" }));
    const QString e;
    QCOMPARE(slotIds(1), QStringList({ e, id(physics), e, e, e, e, e, e }));
    QCOMPARE(slotIds(3), emptyDay());
    QCOMPARE(slotIds(6), QStringList({ e, e, e, e, e, e, id(historyA), e }));
    QVERIFY(!column(window->Mon_school).contains(QStringLiteral("Математика")));
    QCOMPARE(column(window->Mon_school).at(1), QStringLiteral("Физика"));
    // The delete picker is reloaded to match the remaining subjects.
    QCOMPARE(entries(window->choose_obj3), subjectNames());
}

void LessonEditingTest::delete_duplicateName_deletesFirstOnly()
{
    diary->setSlot(2, 1, historyA);
    diary->setSlot(2, 2, historyB);
    auto window = openWindow();
    // The later История entry is chosen, yet the subject with the lower id, historyA, is the one
    // deleted.
    chooseLast(window->choose_obj3, QStringLiteral("История"));

    window->del_but->click();

    QCOMPARE(catcher->lines(), QStringList());
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM lessons WHERE id = ?"), { historyA }).toInt(), 0);
    // historyA's Tuesday slot 1 is emptied while historyB keeps slot 2 and its text on screen.
    QCOMPARE(slotIds(2).mid(0, 2), QStringList({ QString(), id(historyB) }));
    QCOMPARE(column(window->Tue_school).mid(0, 2), QStringList({ QString(), QStringLiteral("История") }));
}

void LessonEditingTest::delete_noSubjectOfChosenName_data()
{
    QTest::addColumn<bool>("noSubjectsAtAll");

    QTest::newRow("no subjects, picker empty") << true;
    QTest::newRow("subject deleted by another program") << false;
}

void LessonEditingTest::delete_noSubjectOfChosenName()
{
    QFETCH(bool, noSubjectsAtAll);

    // With no subjects the delete picker opens empty; otherwise the Математика row is deleted
    // after the window loads, while Monday slot 1 still holds its id.
    if (noSubjectsAtAll)
        QVERIFY(diary->exec(QStringLiteral("DELETE FROM lessons")));
    else
        diary->setSlot(1, 1, math);
    auto window = openWindow();
    QCOMPARE(window->choose_obj3->count() == 0, noSubjectsAtAll);
    if (!noSubjectsAtAll)
        QVERIFY(diary->exec(QStringLiteral("DELETE FROM lessons WHERE name = 'Математика'")));
    const QStringList namesBefore = subjectNames();
    const QVector<QStringList> weekBefore = week();

    window->del_but->click();

    // Both cases report nothing to delete and leave lessons and timetable as they were, including
    // the Monday slot that still holds the deleted id.
    QCOMPARE(catcher->lines(), QStringList { NothingToDelete });
    QCOMPARE(subjectNames(), namesBefore);
    QCOMPARE(week(), weekBefore);
}

void LessonEditingTest::delete_databaseFailure_keepsSubjectAndLessons_data()
{
    // subjectGone and mondayCleared state what survives; every row expects the subject kept and
    // Monday slot 2 still holding math.
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<bool>("subjectGone");
    QTest::addColumn<bool>("mondayCleared");

    QTest::newRow("timetable write refused") << RefuseTimetableWrites << false << false;
    QTest::newRow("subject delete refused")
        << "CREATE TRIGGER refuse BEFORE DELETE ON lessons BEGIN SELECT RAISE(ABORT, 'refused'); END" << false << false;
    // Monday slot 2 must keep math although the failure comes from day 3.
    QTest::newRow("Wednesday row missing") << "DELETE FROM timetable WHERE id = 3" << false << false;
}

void LessonEditingTest::delete_databaseFailure_keepsSubjectAndLessons()
{
    QFETCH(QString, breakage);
    QFETCH(bool, subjectGone);
    QFETCH(bool, mondayCleared);

    // Math sits on Monday and Saturday, on both sides of the day whose row the third breakage
    // deletes.
    diary->setSlot(1, 2, math);
    diary->setSlot(6, 5, math);
    auto window = openWindow();
    chooseLast(window->choose_obj3, QStringLiteral("Математика"));
    QVERIFY(diary->exec(breakage));

    window->del_but->click();

    QCOMPARE(catcher->lines(), QStringList { DatabaseFailed });
    QCOMPARE(subjectNames().contains(QStringLiteral("Математика")), !subjectGone);
    QCOMPARE(slotIds(1).at(1), mondayCleared ? QString() : id(math));
    // Saturday slot 5, index 4, must keep math too.
    QCOMPARE(slotIds(6).at(4), id(math));
    QCOMPARE(diary->integrityCheck(), QStringLiteral("ok"));
}

// QTEST_MAIN provides main with an application object, which the widgets need.
QTEST_MAIN(LessonEditingTest)
#include "tst_lessonediting.moc"
