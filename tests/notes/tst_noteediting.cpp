/*
 * Drives the notes window through its buttons against a new diary for each test, then checks the
 * notes table, the messages caught, and what the list, the two pickers and the two editors show.
 * init builds a DiaryFixture and its diary before every test function and data row, and cleanup
 * drops it. The expectations rely on rows added with addNote getting ids 1, 2, 3 in call order.
 * Notes are added before openWindow, because the list and pickers show the file as of the window's
 * last refresh. notesInFile reads whole rows back for comparison.
 */
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "widgettexts.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Each message is expected as one whole caught line. The data rows pair NoNoteToComplete with
// "complete", NoNoteToEdit with both "demonstr" and "updat", and NoText with "added".
const QString NoNoteToComplete = QStringLiteral("Нет заметки! / Чтобы выполнить заметку, необходимо её хотя бы иметь!");
const QString NoNoteToEdit = QStringLiteral("Нет заметки! / Чтобы изменить заметку, необходимо её хотя бы иметь!");
const QString NoText
    = QStringLiteral("Отсутствует информация! / Для добавления заметки вы должны заполнить текстовое поле!");
// DatabaseFailed is expected when a statement is refused or a stored date does not parse. NoteGone
// is expected when the file has changed since the window's last refresh.
const QString DatabaseFailed = QStringLiteral("Ошибка! / Не удалось выполнить действие с базой данных!");
const QString NoteGone = QStringLiteral("Ошибка! / Заметка не найдена!");

// Builds picker entries numbered from 1, e.g. {"a", "b"} gives {"1. a", "2. b"}. The text is
// appended as is, so a text already starting with "3. " gives "1. 3. ...".
QStringList numbered(const QStringList &texts)
{
    QStringList result;
    for (int i = 0; i < texts.size(); ++i)
        result.append(QString::number(i + 1) + QStringLiteral(". ") + texts.at(i));
    return result;
}

// The stored form of a date-time, to the minute. The C locale keeps the digits ASCII whatever the
// system locale is, e.g. 08:05:42 gives "08:05" plus the date as dd.MM.yyyy.
QString timestamp(const QDateTime &when)
{
    return QLocale::c().toString(when, QStringLiteral("HH:mm dd.MM.yyyy"));
}

// The stored day column runs Monday 0 to Sunday 6, taken from Qt's 1..7 dayOfWeek minus one. For
// example, Sunday 10 March 2024 gives 6.
int weekday(const QDate &date)
{
    return date.dayOfWeek() - 1;
}

// Looks buttons up by objectName, so data rows can name them as strings. A wrong name stops the
// whole run through qFatal instead of failing one row.
QPushButton *button(MyWidget &window, const QString &name)
{
    auto *found = window.findChild<QPushButton *>(name);
    if (!found)
        qFatal("no button %s", qPrintable(name));
    return found;
}

// One minute of tolerance, because reset editors take the current time, which moves between the
// press and the check. qAbs lets either order pass.
bool isNearNow(const QDateTime &when)
{
    return qAbs(when.secsTo(QDateTime::currentDateTime())) < 60;
}

} // namespace

// Each _data function supplies rows, and QTest runs the function of the same name once per row
// with init and cleanup around it.
class NoteEditingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nothingToActOn_showsItsMessage_data();
    void nothingToActOn_showsItsMessage();
    void add_storesTheEditorsAndShowsTheFullList_data();
    void add_storesTheEditorsAndShowsTheFullList();
    void add_weekdayFromTheCalendarDate_data();
    void add_weekdayFromTheCalendarDate();
    void addTwice_storesTwoIdenticalNotes();
    void chosenNote_isTheNthOfTheList_data();
    void chosenNote_isTheNthOfTheList();
    void loadThenStore_data();
    void loadThenStore();
    void store_hitsTheNoteChosenWhenPressed();
    void storeOnAnotherWeekday_movesTheNoteInTheWeekView_data();
    void storeOnAnotherWeekday_movesTheNoteInTheWeekView();
    void storeRightAfterStart_writesTheEditorsIntoNote1();
    void refusedStatement_stopsWithTheDatabaseMessage_data();
    void refusedStatement_stopsWithTheDatabaseMessage();
    void fileChangedSinceRefresh_writesNothingAndShowsTheFile_data();
    void fileChangedSinceRefresh_writesNothingAndShowsTheFile();
    void loadOutsideTheRange_keepsTheExactDate_data();
    void loadOutsideTheRange_keepsTheExactDate();

private:
    // "id|date|day|note" of every row, by id.
    QStringList notesInFile();

    // Recreated in init and dropped in cleanup, so no row or id carries over between test
    // functions or data rows.
    std::unique_ptr<DiaryFixture> diary;
    // Taken once in init. Tests build their dates relative to it, so the expected and stored
    // values come from the same day.
    QDate today;
};

void NoteEditingTest::init()
{
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    today = QDate::currentDate();
}

void NoteEditingTest::cleanup()
{
    diary.reset();
}

// Ordered by id, so a test can expect a removal or an edit at index id - 1. toString turns the
// integer day into its decimal digits.
QStringList NoteEditingTest::notesInFile()
{
    QStringList result;
    for (const QVariantList &row : diary->rows(QStringLiteral("SELECT id, date, day, note FROM notes ORDER BY id"))) {
        QStringList fields;
        for (const QVariant &value : row)
            fields.append(value.toString());
        result.append(fields.join(QLatin1Char('|')));
    }
    return result;
}

void NoteEditingTest::nothingToActOn_showsItsMessage_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QString>("message");

    QTest::newRow("Выполнить without notes") << "complete" << NoNoteToComplete;
    QTest::newRow("Показать without notes") << "demonstr" << NoNoteToEdit;
    QTest::newRow("Обновить without notes") << "updat" << NoNoteToEdit;
    QTest::newRow("Добавить with an empty text") << "added" << NoText;
}

// The diary is empty here. Each press must give only its own message, write nothing, and leave the
// second editor's text and date as they were.
void NoteEditingTest::nothingToActOn_showsItsMessage()
{
    QFETCH(QString, buttonName);
    QFETCH(QString, message);

    MessageCatcher catcher;
    auto window = diary->openWindow();
    // Filled in to show that an error path does not clear what the user typed.
    window->write_2->setPlainText(QStringLiteral("typed, not to be lost"));
    const QDateTime date2 = window->date_2->dateTime();

    button(*window, buttonName)->click();

    QCOMPARE(catcher.lines(), QStringList { message });
    QCOMPARE(notesInFile(), QStringList());
    QCOMPARE(window->write_2->toPlainText(), QStringLiteral("typed, not to be lost"));
    QCOMPARE(window->date_2->dateTime(), date2);
}

void NoteEditingTest::add_storesTheEditorsAndShowsTheFullList_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("plain text") << "Сдать реферат";
    QTest::newRow("only spaces") << "   ";
    QTest::newRow("only line breaks") << "\n\n";
    QTest::newRow("full stops and line breaks") << "3. Прочитать §5.\nПотом 4. упражнение.";
}

// The data include whitespace-only texts, and these are expected to be stored without a message.
// Only an empty editor gives NoText.
void NoteEditingTest::add_storesTheEditorsAndShowsTheFullList()
{
    QFETCH(QString, text);

    // "later" at today + 20 and "today" at midnight bracket the new note at today + 3, so the list
    // order must be today, text, later. The new row gets id 3.
    diary->addNote(timestamp(QDateTime(today.addDays(20), QTime(9, 0))), weekday(today.addDays(20)), "later");
    diary->addNote(timestamp(QDateTime(today, QTime(0, 0))), weekday(today), "today");
    MessageCatcher catcher;
    auto window = diary->openWindow();
    // A week's view is showing, and both pickers were moved.
    window->choosedate->setCurrentIndex(2);
    window->showing->click();
    QCOMPARE(column(window->maintable, 1), QStringList { "today" });
    window->choose->setCurrentIndex(1);
    window->choose_2->setCurrentIndex(1);
    window->write_2->setPlainText(QStringLiteral("other editor"));
    const QDateTime date2 = window->date_2->dateTime();

    // The 42 seconds must be dropped from the stored date (08:05), while the editor keeps them, as
    // the check on date_1 shows.
    const QDateTime when(today.addDays(3), QTime(8, 5, 42));
    window->date_1->setDateTime(when);
    window->write->setPlainText(text);
    window->added->click();

    QCOMPARE(catcher.lines(), QStringList());
    const QString stored = timestamp(QDateTime(when.date(), QTime(8, 5)));
    QCOMPARE(notesInFile().last(), QStringLiteral("3|%1|%2|%3").arg(stored).arg(weekday(when.date())).arg(text));
    QCOMPARE(column(window->maintable, 1), QStringList({ "today", text, "later" }));
    QCOMPARE(entries(window->choose), numbered({ "today", text, "later" }));
    QCOMPARE(entries(window->choose_2), entries(window->choose));
    // Adding resets both pickers to their first entry but leaves the first editor's text and date,
    // and the whole second editor, untouched.
    QCOMPARE(window->choose->currentIndex(), 0);
    QCOMPARE(window->choose_2->currentIndex(), 0);
    QCOMPARE(window->write->toPlainText(), text);
    QCOMPARE(window->date_1->dateTime(), when);
    QCOMPARE(window->write_2->toPlainText(), QStringLiteral("other editor"));
    QCOMPARE(window->date_2->dateTime(), date2);
}

void NoteEditingTest::add_weekdayFromTheCalendarDate_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("mondayRows");

    // 10 March 2024 is a Sunday (day 6) and must appear in no day table, since panels exist only
    // for Monday to Saturday. 11 March is a Monday (day 0) with one row in Mon_note.
    QTest::newRow("Sunday, 10 March 2024") << QDate(2024, 3, 10) << 6 << 0;
    QTest::newRow("Monday, 11 March 2024") << QDate(2024, 3, 11) << 0 << 1;
}

void NoteEditingTest::add_weekdayFromTheCalendarDate()
{
    QFETCH(QDate, date);
    QFETCH(int, day);
    QFETCH(int, mondayRows);

    MessageCatcher catcher;
    auto window = diary->openWindow();
    // The editor takes a year each way from its last reset; reach 2024.
    window->date_1->setMinimumDate(QDate(2024, 1, 1));
    window->date_1->setDateTime(QDateTime(date, QTime(23, 30)));
    window->write->setPlainText(QStringLiteral("note"));
    window->added->click();

    QCOMPARE(catcher.lines(), QStringList());
    QCOMPARE(diary->scalar("SELECT date FROM notes").toString(), timestamp(QDateTime(date, QTime(23, 30))));
    QCOMPARE(diary->scalar("SELECT day FROM notes").toInt(), day);
    QCOMPARE(window->maintable->rowCount(), 1);
    QCOMPARE(window->Mon_note->rowCount(), mondayRows);
    // Summing all six day tables shows the note appears in no other panel.
    int dayTableRows = 0;
    for (QTableWidget *table :
        { window->Mon_note, window->Tue_note, window->Wed_note, window->Thu_note, window->Fri_note, window->Sat_note })
        dayTableRows += table->rowCount();
    QCOMPARE(dayTableRows, mondayRows); // a Sunday note shows in no day panel
}

void NoteEditingTest::addTwice_storesTwoIdenticalNotes()
{
    MessageCatcher catcher;
    auto window = diary->openWindow();
    window->write->setPlainText(QStringLiteral("twice"));
    window->added->click();
    window->added->click();

    QCOMPARE(catcher.lines(), QStringList());
    QCOMPARE(diary->scalar("SELECT COUNT(*) FROM notes").toInt(), 2);
    // Concatenating the three columns and counting distinct values gives 1 only if both rows match
    // in date, day and text. No duplicate is merged.
    QCOMPARE(diary->scalar("SELECT COUNT(DISTINCT date || day || note) FROM notes").toInt(), 1);
    QCOMPARE(entries(window->choose), numbered({ "twice", "twice" }));
    QCOMPARE(column(window->maintable, 1), QStringList({ "twice", "twice" }));
}

void NoteEditingTest::chosenNote_isTheNthOfTheList_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<int>("number");
    QTest::addColumn<qint64>("id");

    // The list (see the fixture below): 1 id 5, 2 id 4, 3 id 2, 4 id 1, 5 id 3.
    QTest::newRow("Выполнить, text with full stops") << "complete" << 1 << qint64(5);
    QTest::newRow("Выполнить, by text among equal date-times") << "complete" << 3 << qint64(2);
    QTest::newRow("Выполнить, first of identical notes") << "complete" << 4 << qint64(1);
    QTest::newRow("Выполнить, second of identical notes") << "complete" << 5 << qint64(3);
    QTest::newRow("Обновить, text with full stops") << "updat" << 1 << qint64(5);
    QTest::newRow("Обновить, first of identical notes") << "updat" << 4 << qint64(1);
    QTest::newRow("Обновить, second of identical notes") << "updat" << 5 << qint64(3);
}

void NoteEditingTest::chosenNote_isTheNthOfTheList()
{
    QFETCH(QString, buttonName);
    QFETCH(int, number);
    QFETCH(qint64, id);

    // Ids 1 to 5 in call order. Two identical "b" notes check that a picker entry resolves to the
    // row at that list position, not to the first row with the same text.
    diary->addNote("10:00 05.03.2024", 1, "b");
    diary->addNote("10:00 05.03.2024", 1, "a");
    diary->addNote("10:00 05.03.2024", 1, "b");
    diary->addNote("09:00 05.03.2024", 1, "z");
    diary->addNote("08:00 04.03.2024", 0, "12. a.b\nc. d");
    MessageCatcher catcher;
    auto window = diary->openWindow();
    QCOMPARE(entries(window->choose), numbered({ "12. a.b\nc. d", "z", "a", "b", "b" }));
    const QStringList before = notesInFile();

    // "complete" acts on the first picker, "updat" on the second.
    QComboBox *picker = buttonName == "complete" ? window->choose : window->choose_2;
    picker->setCurrentIndex(number - 1);
    const QDateTime edited(today.addDays(1), QTime(10, 0));
    window->date_2->setDateTime(edited);
    window->write_2->setPlainText(QStringLiteral("edited"));
    button(*window, buttonName)->click();

    QCOMPARE(catcher.lines(), QStringList());
    // Expected rows are the rows before the press, with index id - 1 removed or rewritten with its
    // id kept. For example, number 5 maps to id 3 and changes only the third row.
    QStringList expected = before;
    const int index = int(id) - 1;
    if (buttonName == "complete")
        expected.removeAt(index);
    else
        expected[index] = QStringLiteral("%1|%2|%3|edited").arg(id).arg(timestamp(edited)).arg(weekday(edited.date()));
    QCOMPARE(notesInFile(), expected);
    // Five notes minus one completed leaves 4 rows. An update keeps all 5.
    QCOMPARE(window->maintable->rowCount(), buttonName == "complete" ? 4 : 5);
    QCOMPARE(window->choose->currentIndex(), 0);
    QCOMPARE(window->choose_2->currentIndex(), 0);
}

void NoteEditingTest::loadThenStore_data()
{
    QTest::addColumn<bool>("change");

    QTest::newRow("without a change") << false;
    QTest::newRow("date-time and text changed") << true;
}

// "demonstr" loads the note chosen in the second picker into the second editor without refreshing
// anything. "updat" writes that editor back, then refreshes the list and pickers and resets both
// editors.
void NoteEditingTest::loadThenStore()
{
    QFETCH(bool, change);

    const QDateTime first(today.addDays(2), QTime(9, 15));
    const QDateTime second(today.addDays(5), QTime(18, 40));
    diary->addNote(timestamp(first), weekday(first.date()), "first");
    diary->addNote(timestamp(second), weekday(second.date()), "second.\nline");
    diary->addNote(timestamp(second), weekday(second.date()), "third");
    MessageCatcher catcher;
    auto window = diary->openWindow();
    const QStringList stored = notesInFile();
    // A list cell is marked so that any rebuild of the list would show, as it would overwrite
    // "mark".
    window->maintable->item(0, 1)->setText(QStringLiteral("mark"));
    window->write->setPlainText(QStringLiteral("adding page"));
    const QDateTime date1 = window->date_1->dateTime();
    // The first picker is set to a different entry to show that "demonstr" reads only choose_2.
    window->choose->setCurrentIndex(2);
    // Index 1 is the second entry. "first" (today + 2) comes before the two today + 5 notes, which
    // sort by text ("second.\nline" before "third"), so this is id 2.
    window->choose_2->setCurrentIndex(1);

    window->demonstr->click();

    QCOMPARE(catcher.lines(), QStringList());
    QCOMPARE(window->date_2->dateTime(), second);
    // The date comes back from the stored minute-level string, so its seconds are 0.
    QCOMPARE(window->date_2->dateTime().time().second(), 0);
    QCOMPARE(window->write_2->toPlainText(), QStringLiteral("second.\nline"));
    QCOMPARE(notesInFile(), stored);
    QCOMPARE(window->maintable->item(0, 1)->text(), QStringLiteral("mark")); // nothing refreshed
    QCOMPARE(window->choose->currentIndex(), 2);
    QCOMPARE(window->choose_2->currentIndex(), 1);
    QCOMPARE(window->write->toPlainText(), QStringLiteral("adding page"));
    QCOMPARE(window->date_1->dateTime(), date1);

    // Today + 1 is earlier than the other notes, so after the update the moved note leads the
    // list.
    const QDateTime moved(today.addDays(1), QTime(7, 0));
    if (change) {
        window->date_2->setDateTime(moved);
        window->write_2->setPlainText(QStringLiteral("moved. up"));
    }
    window->updat->click();

    QCOMPARE(catcher.lines(), QStringList());
    QStringList expected = stored;
    // Without a change, the loaded values are written back unchanged, so the file must equal what
    // was stored.
    if (change)
        expected[1] = QStringLiteral("2|%1|%2|moved. up").arg(timestamp(moved)).arg(weekday(moved.date()));
    QCOMPARE(notesInFile(), expected);
    const QStringList list
        = change ? QStringList { "moved. up", "first", "third" } : QStringList { "first", "second.\nline", "third" };
    QCOMPARE(column(window->maintable, 1), list);
    QCOMPARE(entries(window->choose_2), numbered(list));
    QCOMPARE(window->choose->currentIndex(), 0);
    QCOMPARE(window->choose_2->currentIndex(), 0);
    // After storing, the second editor's text is cleared and both date editors go back to now. The
    // first editor's text survives.
    QCOMPARE(window->write_2->toPlainText(), QString());
    QVERIFY(isNearNow(window->date_1->dateTime()));
    QVERIFY(isNearNow(window->date_2->dateTime()));
    QCOMPARE(window->write->toPlainText(), QStringLiteral("adding page"));
}

void NoteEditingTest::store_hitsTheNoteChosenWhenPressed()
{
    // Notes 1 to 3 sit at today + 1 to today + 3, so their list order equals their id order.
    for (int i = 1; i <= 3; ++i) {
        const QDateTime when(today.addDays(i), QTime(12, 0));
        diary->addNote(timestamp(when), weekday(when.date()), QStringLiteral("note %1").arg(i));
    }
    MessageCatcher catcher;
    auto window = diary->openWindow();
    // Index 2 loads note 3, with its text and its 12:00 date at today + 3, into the second editor.
    window->choose_2->setCurrentIndex(2);
    window->demonstr->click();
    window->write_2->setPlainText(QStringLiteral("note 3, edited"));

    // Adding rebuilds the pickers: "Обновить" now means note 1.
    window->write->setPlainText(QStringLiteral("added"));
    window->date_1->setDateTime(QDateTime(today.addDays(10), QTime(12, 0)));
    // The added note at today + 10 sorts last and leaves date_2 as loaded. The update therefore
    // writes note 3's date and the edited text into id 1, and id 3 keeps its text.
    window->added->click();
    window->updat->click();

    QCOMPARE(catcher.lines(), QStringList());
    const QDateTime third(today.addDays(3), QTime(12, 0));
    QCOMPARE(diary->scalar("SELECT note FROM notes WHERE id = 1").toString(), QStringLiteral("note 3, edited"));
    QCOMPARE(diary->scalar("SELECT date FROM notes WHERE id = 1").toString(), timestamp(third));
    QCOMPARE(diary->scalar("SELECT note FROM notes WHERE id = 3").toString(), QStringLiteral("note 3"));
}

void NoteEditingTest::storeOnAnotherWeekday_movesTheNoteInTheWeekView_data()
{
    QTest::addColumn<QDateTime>("moved");
    QTest::addColumn<QString>("table"); // the day table it shows in; empty for none

    // The notes start on Tuesday 4 February 2025 (day 1). The following Monday, 10 February, must
    // still land in Mon_note. A Sunday date, marked by the empty table name, lands in no panel.
    QTest::newRow("Tuesday to Friday") << QDateTime(QDate(2025, 2, 7), QTime(11, 30)) << "Fri_note";
    QTest::newRow("Tuesday to Monday of the next week") << QDateTime(QDate(2025, 2, 10), QTime(7, 0)) << "Mon_note";
    QTest::newRow("Tuesday to Saturday") << QDateTime(QDate(2025, 2, 8), QTime(23, 59)) << "Sat_note";
    QTest::newRow("Tuesday to Sunday") << QDateTime(QDate(2025, 2, 9), QTime(12, 0)) << "";
}

void NoteEditingTest::storeOnAnotherWeekday_movesTheNoteInTheWeekView()
{
    QFETCH(QDateTime, moved);
    QFETCH(QString, table);

    // Tuesday, 4 February 2025.
    diary->addNote("08:00 04.02.2025", 1, "stays");
    diary->addNote("10:00 04.02.2025", 1, "moving");
    MessageCatcher catcher;
    auto window = diary->openWindow();
    // Same date, so the two notes list by time: "stays" at 08:00, then "moving" at 10:00, which is
    // picker index 1.
    QCOMPARE(column(window->Tue_note, 1), QStringList({ "stays", "moving" }));

    window->choose_2->setCurrentIndex(1);
    window->demonstr->click();
    QCOMPARE(window->write_2->toPlainText(), QStringLiteral("moving"));
    window->date_2->setDateTime(moved);
    window->updat->click();
    QCOMPARE(catcher.lines(), QStringList());

    const QStringList days { "Mon_note", "Tue_note", "Wed_note", "Thu_note", "Fri_note", "Sat_note" };
    for (const QString &day : days) {
        auto *dayTable = window->findChild<QTableWidget *>(day);
        QStringList expected;
        if (day == QLatin1String("Tue_note"))
            expected.append(QStringLiteral("stays"));
        if (day == table)
            expected.append(QStringLiteral("moving"));
        // Every day table must hold exactly its expected texts: Tue_note keeps "stays" and only
        // the target table gains "moving".
        QCOMPARE(column(dayTable, 1), expected);
        if (day == table)
            QCOMPARE(dayTable->item(0, 0)->text(), QLocale::c().toString(moved, QStringLiteral("dd.MM HH:mm ")));
    }
}

void NoteEditingTest::storeRightAfterStart_writesTheEditorsIntoNote1()
{
    // "later" gets id 1 and "sooner" gets id 2, but the list is sorted by date, so the first
    // picker entry is id 2.
    diary->addNote(timestamp(QDateTime(today.addDays(4), QTime(8, 0))), weekday(today.addDays(4)), "later");
    diary->addNote(timestamp(QDateTime(today.addDays(3), QTime(8, 0))), weekday(today.addDays(3)), "sooner");
    MessageCatcher catcher;
    auto window = diary->openWindow();
    const QDateTime startUp = window->date_2->dateTime();

    // Pressing "updat" without loading first writes the second editor as it stands after start-up
    // (empty text, start-up time) into the first listed note.
    window->updat->click();

    QCOMPARE(catcher.lines(), QStringList());
    QCOMPARE(notesInFile().at(1), QStringLiteral("2|%1|%2|").arg(timestamp(startUp)).arg(weekday(startUp.date())));
    QCOMPARE(diary->scalar("SELECT note FROM notes WHERE id = 1").toString(), QStringLiteral("later"));
}

void NoteEditingTest::refusedStatement_stopsWithTheDatabaseMessage_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("buttonName");

    // An hour of 25 cannot parse. Each breakage is applied after the window opened, so the
    // window's list is valid and the failure occurs during the press.
    const QString badDate = QStringLiteral("INSERT INTO notes (date, day, note) VALUES ('25:00 01.01.2025', 2, 'x')");
    // A trigger named t raising ABORT makes the matching SQLite statement fail. The later cleanup
    // drops it by that name.
    QTest::newRow("Выполнить, delete refused")
        << "CREATE TRIGGER t BEFORE DELETE ON notes BEGIN SELECT RAISE(ABORT, 'refused'); END"
        << "complete";
    QTest::newRow("Добавить, insert refused")
        << "CREATE TRIGGER t BEFORE INSERT ON notes BEGIN SELECT RAISE(ABORT, 'refused'); END"
        << "added";
    QTest::newRow("Обновить, update refused")
        << "CREATE TRIGGER t BEFORE UPDATE ON notes BEGIN SELECT RAISE(ABORT, 'refused'); END"
        << "updat";
    QTest::newRow("Выполнить, a stored date that does not parse") << badDate << "complete";
    QTest::newRow("Показать, a stored date that does not parse") << badDate << "demonstr";
    QTest::newRow("Обновить, a stored date that does not parse") << badDate << "updat";
}

void NoteEditingTest::refusedStatement_stopsWithTheDatabaseMessage()
{
    QFETCH(QString, breakage);
    QFETCH(QString, buttonName);

    diary->addNote(timestamp(QDateTime(today.addDays(1), QTime(8, 0))), weekday(today.addDays(1)), "kept");
    MessageCatcher catcher;
    auto window = diary->openWindow();
    // QVERIFY checks that the breakage statement itself ran.
    QVERIFY(diary->exec(breakage));
    const QStringList stored = notesInFile();
    window->maintable->item(0, 1)->setText(QStringLiteral("mark"));
    window->write->setPlainText(QStringLiteral("new note"));
    window->write_2->setPlainText(QStringLiteral("edited text"));
    const QDateTime date2 = window->date_2->dateTime();

    button(*window, buttonName)->click();

    // Exactly one message, no rows changed, and an integrity check returning "ok" together show
    // that the failed action left the file as it was.
    QCOMPARE(catcher.lines(), QStringList { DatabaseFailed });
    QCOMPARE(notesInFile(), stored);
    QCOMPARE(diary->integrityCheck(), QStringLiteral("ok"));
    // Stopped before any refresh; nothing the user typed is lost.
    QCOMPARE(window->maintable->item(0, 1)->text(), QStringLiteral("mark"));
    QCOMPARE(window->write->toPlainText(), QStringLiteral("new note"));
    QCOMPARE(window->write_2->toPlainText(), QStringLiteral("edited text"));
    QCOMPARE(window->date_2->dateTime(), date2);

    // The window's connection is left usable: no group stays open.
    QVERIFY(diary->exec("DROP TRIGGER IF EXISTS t"));
    // Removes the unparsable row so the follow-up add can refresh the list.
    QVERIFY(diary->exec("DELETE FROM notes WHERE note = 'x'"));
    catcher.clear();
    window->added->click();
    QCOMPARE(catcher.lines(), QStringList());
    // The new note takes the first editor's start-up time, earlier than "kept" at today + 1, so it
    // is listed first.
    QCOMPARE(entries(window->choose), numbered({ "new note", "kept" })); // dated now
}

void NoteEditingTest::fileChangedSinceRefresh_writesNothingAndShowsTheFile_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("change");

    QTest::newRow("Выполнить, the note was deleted") << "complete" << 3 << "delete note 3";
    // Inserting an earlier note shifts every position by one, so entry 2 would name "one" instead
    // of "two". The press is expected to detect this mismatch too.
    QTest::newRow("Выполнить, an earlier note came in") << "complete" << 2 << "insert earlier";
    QTest::newRow("Показать, the text was changed") << "demonstr" << 1 << "change text";
    QTest::newRow("Показать, the note was deleted") << "demonstr" << 3 << "delete note 3";
    QTest::newRow("Обновить, the note was deleted") << "updat" << 3 << "delete note 3";
    QTest::newRow("Обновить, an earlier note came in") << "updat" << 2 << "insert earlier";
}

// The file changes after the window's last refresh. The press must find that the chosen entry no
// longer matches, show NoteGone, write nothing, refresh the list and both pickers from the file,
// and keep the second editor.
void NoteEditingTest::fileChangedSinceRefresh_writesNothingAndShowsTheFile()
{
    QFETCH(QString, buttonName);
    QFETCH(int, number);
    QFETCH(QString, change);

    const QStringList texts { "one", "two", "three" };
    for (int i = 0; i < texts.size(); ++i) {
        const QDateTime when(today.addDays(i + 1), QTime(8, 0));
        diary->addNote(timestamp(when), weekday(when.date()), texts.at(i));
    }
    MessageCatcher catcher;
    auto window = diary->openWindow();
    // Both pickers are set so that whichever picker the pressed button reads points at entry
    // number.
    window->choose->setCurrentIndex(number - 1);
    window->choose_2->setCurrentIndex(number - 1);
    window->write_2->setPlainText(QStringLiteral("edited text"));
    const QDateTime date2 = window->date_2->dateTime();

    // Another program changes the file after the window's last refresh.
    QStringList nowListed;
    if (change == "delete note 3") {
        QVERIFY(diary->exec("DELETE FROM notes WHERE id = 3"));
        nowListed = QStringList { "one", "two" };
    } else if (change == "insert earlier") {
        diary->addNote(timestamp(QDateTime(today, QTime(0, 0))), weekday(today), "zero");
        nowListed = QStringList { "zero", "one", "two", "three" };
    } else {
        QVERIFY(diary->exec("UPDATE notes SET note = 'uno' WHERE id = 1"));
        nowListed = QStringList { "uno", "two", "three" };
    }
    const QStringList stored = notesInFile();

    button(*window, buttonName)->click();

    QCOMPARE(catcher.lines(), QStringList { NoteGone });
    QCOMPARE(notesInFile(), stored);
    QCOMPARE(column(window->maintable, 1), nowListed);
    QCOMPARE(entries(window->choose), numbered(nowListed));
    QCOMPARE(entries(window->choose_2), numbered(nowListed));
    QCOMPARE(window->write_2->toPlainText(), QStringLiteral("edited text"));
    QCOMPARE(window->date_2->dateTime(), date2);
}

void NoteEditingTest::loadOutsideTheRange_keepsTheExactDate_data()
{
    QTest::addColumn<int>("daysFromToday");

    QTest::newRow("400 days ago") << -400;
    QTest::newRow("400 days ahead") << 400;
}

// The note lies 400 days away, beyond the editor's range of 365 days each way. Loading widens only
// that side, exactly to the note's date: for -400 the minimum becomes far's date and the maximum
// stays today + 365. Storing writes the date back unchanged, and the reset that follows restores
// the year each way.
void NoteEditingTest::loadOutsideTheRange_keepsTheExactDate()
{
    QFETCH(int, daysFromToday);

    const QDateTime far(today.addDays(daysFromToday), QTime(6, 7));
    diary->addNote(timestamp(far), weekday(far.date()), "far");
    MessageCatcher catcher;
    auto window = diary->openWindow();

    window->demonstr->click();

    QCOMPARE(window->date_2->dateTime(), far);
    // Widened on the note's side only, and only to its date.
    QCOMPARE(window->date_2->minimumDate(), daysFromToday < 0 ? far.date() : today.addDays(-365));
    QCOMPARE(window->date_2->maximumDate(), daysFromToday > 0 ? far.date() : today.addDays(365));

    window->updat->click();

    QCOMPARE(catcher.lines(), QStringList());
    QCOMPARE(notesInFile(), QStringList { QStringLiteral("1|%1|%2|far").arg(timestamp(far)).arg(weekday(far.date())) });
    QCOMPARE(window->date_2->minimumDate(), today.addDays(-365));
    QCOMPARE(window->date_2->maximumDate(), today.addDays(365));
}

PLONAVIR_GUI_TEST_MAIN(NoteEditingTest)
#include "tst_noteediting.moc"
