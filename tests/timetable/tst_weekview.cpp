/*
 * Checks the window's week view against a diary that init rebuilds for every test: the six lesson
 * tables, the four subject pickers and the per-weekday note tables. init adds four subjects, two
 * of them with the same name, and fills a few timetable slots. Some tests first change the
 * database with raw SQL, then open a window and compare cell texts, header settings and picker
 * entries. The data-driven failure test writes marks into cells, breaks the database and calls
 * table_rasp. The marks that survive show how far the rebuild got before it reported its one
 * message: lesson tables from Monday on, then pickers, then day notes.
 */
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "widgettexts.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QTest>

namespace {

// The single message line expected from table_rasp for every breakage in the failure test.
const QStringList TableNotFound { QStringLiteral("Ошибка! / Таблица данных не найдена!") };

// Decodes each literal explicitly as UTF-8 and keeps their order, so the Cyrillic names compare as
// written.
QStringList slotsOf(std::initializer_list<const char *> names)
{
    QStringList texts;
    for (const char *name : names)
        texts.append(QString::fromUtf8(name));
    return texts;
}

} // namespace

// Slot days passed to setSlot count Monday as 1, while addNote takes a weekday index with Monday
// as 0.
class WeekViewTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lessonTables_showSubjectsPerSlot();
    void pickers_listEveryNameInDatabaseOrder();
    void pickers_withNoSubjects();
    void dayNotes_groupedByWeekdayInCanonicalOrder();
    void rebuild_replacesEditedCellsAndHighlights();
    void seventhTimetableRow_isIgnored();
    void failures_keepWhatWasNotYetRebuilt_data();
    void failures_keepWhatWasNotYetRebuilt();

private:
    // Made in init and dropped in cleanup, so each test starts from the same fresh diary.
    std::unique_ptr<DiaryFixture> diary;
    // Row ids returned by addSubject; historyA and historyB share one name.
    qint64 math = 0, russian = 0, historyA = 0, historyB = 0;
};

void WeekViewTest::init()
{
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    math = diary->addSubject(QStringLiteral("Математика"));
    russian = diary->addSubject(QStringLiteral("Русский язык"));
    historyA = diary->addSubject(QStringLiteral("История"));
    // A second subject with the same name, so the pickers must list duplicates instead of merging
    // them.
    historyB = diary->addSubject(QStringLiteral("История"));
    // Monday: math in three slots, NULL in 2, 0 in 3.
    diary->setSlot(1, 1, math);
    // Slot 3 holds id 0 rather than a subject; the lesson table is expected to show it as empty,
    // the same as the unset slot 2.
    diary->setSlot(1, 3, 0);
    diary->setSlot(1, 4, math);
    diary->setSlot(1, 8, math);
    // Tuesday: both subjects named История.
    diary->setSlot(2, 1, historyA);
    diary->setSlot(2, 2, historyB);
    // Saturday's eighth slot, so the last row of the last day's table is checked too.
    diary->setSlot(6, 8, russian);
}

void WeekViewTest::cleanup()
{
    diary.reset();
}

void WeekViewTest::lessonTables_showSubjectsPerSlot()
{
    // Created before the window opens, so any message printed while building the displays is
    // caught and must be absent.
    MessageCatcher catcher;
    auto window = diary->openWindow();
    QCOMPARE(catcher.lines(), QStringList());

    const QString m = QStringLiteral("Математика");
    // Eight rows per day: Monday's slots 1, 4 and 8 land on rows 0, 3 and 7, and every other row
    // reads empty.
    QCOMPARE(column(window->Mon_school, 0), QStringList({ m, "", "", m, "", "", "", m }));
    QCOMPARE(column(window->Tue_school, 0), slotsOf({ "История", "История", "", "", "", "", "", "" }));
    QCOMPARE(column(window->Wed_school, 0), slotsOf({ "", "", "", "", "", "", "", "" }));
    QCOMPARE(column(window->Sat_school, 0).last(), QStringLiteral("Русский язык"));

    QTableWidget *monday = window->Mon_school;
    QCOMPARE(monday->columnCount(), 1);
    QVERIFY(monday->horizontalHeader()->isHidden());
    QVERIFY(monday->horizontalHeader()->stretchLastSection());
    // The vertical header counts from 1, so row index 7 is labelled "8".
    QCOMPARE(monday->model()->headerData(7, Qt::Vertical).toString(), QStringLiteral("8"));
    const QTableWidgetItem *cell = monday->item(0, 0);
    // Cells are expected to carry exactly the flags of a default item, nothing added or removed.
    QCOMPARE(cell->flags(), QTableWidgetItem().flags());
    // No background after the first build; the rebuild test relies on this to spot a leftover
    // highlight.
    QVERIFY(cell->data(Qt::BackgroundRole).isNull());
}

void WeekViewTest::pickers_listEveryNameInDatabaseOrder()
{
    auto window = diary->openWindow();
    const QStringList names = slotsOf({ "Математика", "Русский язык", "История", "История" });
    // Only choose_obj1 begins with an extra entry for a new subject; all four keep both "История"
    // entries in insertion order.
    QCOMPARE(entries(window->choose_obj1), QStringList { QStringLiteral("Новый предмет") } + names);
    QCOMPARE(entries(window->choose_obj2), names);
    QCOMPARE(entries(window->choose_obj3), names);
    QCOMPARE(entries(window->choose_obj4), names);
    for (QComboBox *picker : { window->choose_obj1, window->choose_obj2, window->choose_obj3, window->choose_obj4 })
        QCOMPARE(picker->currentIndex(), 0);
}

void WeekViewTest::pickers_withNoSubjects()
{
    // The UPDATE has no WHERE, so every row loses these slots. This clears every subject id set in
    // init before the subjects are deleted; the failure test shows that a dangling id stops the
    // build. Monday's 0 in slot 3 stays and must not.
    QVERIFY(
        diary->exec(QStringLiteral("UPDATE timetable SET less_1 = NULL, less_2 = NULL, less_4 = NULL, less_8 = NULL")));
    QVERIFY(diary->exec(QStringLiteral("DELETE FROM lessons")));
    MessageCatcher catcher;
    auto window = diary->openWindow();
    QCOMPARE(catcher.lines(), QStringList());
    // With no subjects only the extra entry is left; the other pickers are empty with currentIndex
    // -1, as QComboBox reports when it has no items.
    QCOMPARE(entries(window->choose_obj1), QStringList { QStringLiteral("Новый предмет") });
    for (QComboBox *picker : { window->choose_obj2, window->choose_obj3, window->choose_obj4 }) {
        QCOMPARE(picker->count(), 0);
        QCOMPARE(picker->currentIndex(), -1);
    }
}

void WeekViewTest::dayNotes_groupedByWeekdayInCanonicalOrder()
{
    // Stored out of order; Monday notes of different weeks, equal times, twins.
    diary->addNote("09:00 10.02.2025", 0, "later week");
    diary->addNote("07:05 03.02.2025", 0, "b same time");
    diary->addNote("07:05 03.02.2025", 0, "a same time");
    // Weekday index 6 is Sunday, for which the window has no note table.
    diary->addNote("10:00 09.02.2025", 6, "sunday");
    // The display reformats this to "03.02 07:05 ", so the date is expected to be parsed rather
    // than shown as stored.
    diary->addNote("7:5  3.2.2025", 0, "a same time"); // lenient twin of the above
    diary->addNote("23:59 08.02.2025", 5, "saturday");

    auto window = diary->openWindow();
    // Shown as "dd.MM HH:mm " with a trailing space and no year, ordered by date and time across
    // weeks.
    QCOMPARE(
        column(window->Mon_note, 0), QStringList({ "03.02 07:05 ", "03.02 07:05 ", "03.02 07:05 ", "10.02 09:00 " }));
    // Equal times are ordered by note text ("a" before "b"), and identical twins are both kept.
    QCOMPARE(column(window->Mon_note, 1), QStringList({ "a same time", "a same time", "b same time", "later week" }));
    QCOMPARE(column(window->Sat_note, 1), QStringList { "saturday" });
    for (QTableWidget *table : { window->Tue_note, window->Wed_note, window->Thu_note, window->Fri_note })
        QCOMPARE(table->rowCount(), 0); // the Sunday note shows nowhere

    QTableWidget *monday = window->Mon_note;
    QCOMPARE(monday->columnCount(), 2);
    QCOMPARE(monday->horizontalHeaderItem(0)->text(), QStringLiteral("Дата"));
    QCOMPARE(monday->horizontalHeaderItem(1)->text(), QStringLiteral("Заметка"));
    // The date column fits its contents and the note column takes the remaining width.
    QCOMPARE(monday->horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    QCOMPARE(monday->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    QVERIFY(monday->horizontalHeader()->stretchLastSection());
}

void WeekViewTest::rebuild_replacesEditedCellsAndHighlights()
{
    auto window = diary->openWindow();
    // Simulates user edits: a typed cell, a highlighted cell and a changed picker, all of which
    // the rebuild must discard.
    window->Mon_school->item(0, 0)->setText(QStringLiteral("typed"));
    window->Mon_school->item(3, 0)->setBackground(QColor(0, 150, 100));
    window->choose_obj4->setCurrentIndex(2);

    window->table_rasp();

    QCOMPARE(window->Mon_school->item(0, 0)->text(), QStringLiteral("Математика"));
    QVERIFY(window->Mon_school->item(3, 0)->data(Qt::BackgroundRole).isNull());
    QCOMPARE(window->choose_obj4->currentIndex(), 0);
    // Monday's row (id 1) still holds math, so the typed text was never written back to the diary.
    QCOMPARE(diary->scalar(QStringLiteral("SELECT less_1 FROM timetable WHERE id = 1")).toLongLong(), math);
}

void WeekViewTest::seventhTimetableRow_isIgnored()
{
    // A seventh timetable row; no message is expected and Saturday's first slot stays empty, so
    // only rows 1 to 6 feed the tables.
    QVERIFY(diary->exec(QStringLiteral("INSERT INTO timetable (id, less_1) VALUES (7, ?)"), { russian }));
    MessageCatcher catcher;
    auto window = diary->openWindow();
    QCOMPARE(catcher.lines(), QStringList());
    QCOMPARE(column(window->Sat_school, 0).first(), QString());
}

void WeekViewTest::failures_keepWhatWasNotYetRebuilt_data()
{
    QTest::addColumn<QString>("breakage");
    // How many lesson tables, counted from Monday, are rebuilt before the failure. For example, 2
    // for the Wednesday row: Monday and Tuesday are rebuilt, Wednesday stops the build.
    QTest::addColumn<int>("lessonTablesRebuilt");
    // Pickers are rebuilt only after all six lesson tables succeed; every note breakage lets both
    // finish and fails later on the notes.
    QTest::addColumn<bool>("pickersRebuilt");

    QTest::newRow("timetable missing") << "DROP TABLE timetable" << 0 << false;
    QTest::newRow("five timetable rows") << "DELETE FROM timetable WHERE id = 6" << 5 << false;
    QTest::newRow("dangling subject id on Wednesday") << "UPDATE timetable SET less_2 = 999 WHERE id = 3" << 2 << false;
    QTest::newRow("note date that does not parse")
        << "INSERT INTO notes (date, day, note) VALUES ('31.02.2025', 0, 'x')" << 6 << true;
    QTest::newRow("weekday index 7") << "INSERT INTO notes (date, day, note) VALUES ('10:00 01.02.2025', 7, 'x')" << 6
                                     << true;
    QTest::newRow("weekday index NULL") << "INSERT INTO notes (date, day, note) VALUES ('10:00 01.02.2025', NULL, 'x')"
                                        << 6 << true;
    QTest::newRow("notes missing") << "DROP TABLE notes" << 6 << true;
}

void WeekViewTest::failures_keepWhatWasNotYetRebuilt()
{
    QFETCH(QString, breakage);
    QFETCH(int, lessonTablesRebuilt);
    QFETCH(bool, pickersRebuilt);

    // Gives Mon_note a row 0 to mark.
    diary->addNote("08:00 03.02.2025", 0, "old note");
    auto window = diary->openWindow();
    // Mark every display; a rebuild replaces the marks, a kept display shows them.
    const QString mark = QStringLiteral("mark");
    // Finds all six lesson tables by object name.
    const auto tables = window->findChildren<QTableWidget *>(QRegularExpression("^(Mon|Tue|Wed|Thu|Fri|Sat)_school$"));
    QCOMPARE(tables.size(), 6);
    for (QTableWidget *table : tables)
        table->item(0, 0)->setText(mark);
    window->Mon_note->item(0, 1)->setText(mark);
    // Added before the breakage, so a rebuilt picker lists five names while a kept one still lists
    // the four from init.
    diary->addSubject(QStringLiteral("Новый"));
    // Run after the marks, so only the rebuild itself can overwrite them.
    QVERIFY(diary->exec(breakage));

    MessageCatcher catcher;
    window->table_rasp();
    QCOMPARE(catcher.lines(), TableNotFound);

    const QList<QTableWidget *> week { window->Mon_school, window->Tue_school, window->Wed_school, window->Thu_school,
        window->Fri_school, window->Sat_school };
    for (int day = 0; day < 6; ++day)
        QCOMPARE(week[day]->item(0, 0)->text() == mark, day >= lessonTablesRebuilt);
    QCOMPARE(window->choose_obj3->count() == 5, pickersRebuilt);
    QCOMPARE(window->Mon_note->item(0, 1)->text(), mark); // day notes kept in every case
}

PLONAVIR_GUI_TEST_MAIN(WeekViewTest)
#include "tst_weekview.moc"
