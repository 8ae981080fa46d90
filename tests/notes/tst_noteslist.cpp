/*
 * Checks how the window lists notes: the full list at start-up, the month and week periods chosen
 * with choosedate and shown with showing, empty and broken files, and the reset done by
 * table_note_date. init gives each test a new diary. Notes go in through addNote before
 * openWindow, since the list and both pickers are built when the window opens. Period index 0 is
 * all time, 1 is a month and 2 is a week. Clock::pin fixes the time the periods count from in the
 * date-boundary test.
 */
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "shell/clock.h"
#include "widgettexts.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLocale>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>

namespace {

// Kept as lists so they compare directly with catcher.lines().
const QStringList TableNotFound { QStringLiteral("Ошибка! / Таблица данных не найдена!") };
const QStringList NoNotes { QStringLiteral("Нет Заметок! / На данные даты заметки отсутствуют!") };

QString timestamp(const QDateTime &when)
{
    return QLocale::c().toString(when, QStringLiteral("HH:mm dd.MM.yyyy"));
}

// The list's date column: date, then time, then a trailing space.
QString listDate(const QDateTime &when)
{
    return QLocale::c().toString(when, QStringLiteral("dd.MM.yyyy HH:mm "));
}

} // namespace

class NotesListTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fullList_agreesWithThePickers();
    void sameMinute_textsInCodePointOrder();
    void noNotes_emptyListAndPickersWithoutMessage();
    void periods_showNotesByCalendarDate_data();
    void periods_showNotesByCalendarDate();
    void periods_atAPinnedDate_acrossMonthYearAndLeapDay_data();
    void periods_atAPinnedDate_acrossMonthYearAndLeapDay();
    void periods_keepThePickers_allTimeRebuildsThem();
    void failedRead_keepsWhatTheListShowed_data();
    void failedRead_keepsWhatTheListShowed();
    void dateEditors_resetToNowAndAYearEachWay_data();
    void dateEditors_resetToNowAndAYearEachWay();

private:
    std::unique_ptr<DiaryFixture> diary;
};

void NotesListTest::init()
{
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
}

void NotesListTest::cleanup()
{
    diary.reset();
}

void NotesListTest::fullList_agreesWithThePickers()
{
    // Stored out of order: the 1 January note's text sorts after the
    // 2 January one's, equal date-times, identical twins, a lenient date.
    diary->addNote("09:00 02.01.2025", 3, "second day");
    diary->addNote("10:00 01.01.2025", 2, "b at ten");
    diary->addNote("10:00 01.01.2025", 2, "a at ten");
    diary->addNote("10:00 01.01.2025", 2, "b at ten");
    // A lenient stored form with single digits and a double space, expected to list as "01.01.2025
    // 07:05 " and to sort before the 10:00 notes.
    diary->addNote("7:5  1.1.2025", 2, "1. Купить хлеб.\nПотом 2. молоко.");
    diary->addNote("23:59 31.12.2024", 1, "Б");
    diary->addNote("23:59 31.12.2024", 1, "A");

    MessageCatcher catcher;
    auto window = diary->openWindow();
    QCOMPARE(catcher.lines(), QStringList());

    // Expected order: by date-time, then by text. "A" (U+0041) comes before "Б" (U+0411), and "a
    // at ten" comes before both "b at ten".
    const QStringList texts { "A", "Б", "1. Купить хлеб.\nПотом 2. молоко.", "a at ten", "b at ten", "b at ten",
        "second day" };
    QTableWidget *list = window->maintable;
    QCOMPARE(column(list, 1), texts);
    QCOMPARE(column(list, 0),
        QStringList({ "31.12.2024 23:59 ", "31.12.2024 23:59 ", "01.01.2025 07:05 ", "01.01.2025 10:00 ",
            "01.01.2025 10:00 ", "01.01.2025 10:00 ", "02.01.2025 09:00 " }));
    QCOMPARE(rowNumbers(list), QStringList({ "1", "2", "3", "4", "5", "6", "7" }));

    // Row N of the list is entry N of both pickers.
    QStringList expected;
    for (int i = 0; i < texts.size(); ++i)
        expected.append(QString::number(i + 1) + QStringLiteral(". ") + texts.at(i));
    QCOMPARE(entries(window->choose), expected);
    QCOMPARE(entries(window->choose_2), expected);
    QCOMPARE(window->choose->currentIndex(), 0);
    QCOMPARE(window->choose_2->currentIndex(), 0);

    QCOMPARE(list->columnCount(), 2);
    QCOMPARE(list->horizontalHeaderItem(0)->text(), QStringLiteral("Дата"));
    QCOMPARE(list->horizontalHeaderItem(1)->text(), QStringLiteral("Заметка"));
    QCOMPARE(list->horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    QCOMPARE(list->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    QVERIFY(list->horizontalHeader()->stretchLastSection());
    // Cells keep the flags of a default QTableWidgetItem.
    QCOMPARE(list->item(0, 0)->flags(), QTableWidgetItem().flags());
}

void NotesListTest::sameMinute_textsInCodePointOrder()
{
    // In ascending code point order. UTF-16 order would put the characters
    // beyond U+FFFF (surrogate pairs, D800..DFFF) before U+E000..U+FFFF.
    // U+FFFD stands for the top of that range: SQLite hands the
    // noncharacters U+FFFE and U+FFFF to the driver as U+FFFD.
    const QVector<QVector<uint>> ascending {
        { 0x41 },
        { 0x61 },
        { 0x61, 0xD7FF },
        { 0x61, 0xE000 },
        { 0x61, 0xFFFD },
        { 0x61, 0x10000 },
        { 0x7E },
        { 0xD7FF },
        { 0xD7FF, 0x41 },
        { 0xD7FF, 0x10000 },
        { 0xE000 },
        { 0xE000, 0x41 },
        { 0xE000, 0xFFFD },
        { 0xE001 },
        { 0xFFFD },
        { 0xFFFD, 0x41 },
        { 0x10000 },
        { 0x10000, 0x41 },
        { 0x10000, 0xE000 },
        { 0x1F600 },
        { 0x10FFFF },
    };
    QStringList texts;
    // fromUcs4 turns code points above U+FFFF into surrogate pairs, which is what makes the UTF-16
    // order differ.
    for (const QVector<uint> &codePoints : ascending)
        texts.append(QString::fromUcs4(codePoints.constData(), codePoints.size()));
    // Stored backwards, so that a tie the list does not break shows too.
    for (int i = texts.size() - 1; i >= 0; --i)
        diary->addNote("10:00 05.01.2026", 0, texts.at(i));

    MessageCatcher catcher;
    auto window = diary->openWindow();
    QCOMPARE(catcher.lines(), QStringList());
    QCOMPARE(column(window->maintable, 1), texts);
    QStringList expected;
    for (int i = 0; i < texts.size(); ++i)
        expected.append(QString::number(i + 1) + QStringLiteral(". ") + texts.at(i));
    QCOMPARE(entries(window->choose), expected);
    QCOMPARE(entries(window->choose_2), expected);
}

void NotesListTest::noNotes_emptyListAndPickersWithoutMessage()
{
    MessageCatcher catcher;
    auto window = diary->openWindow();
    QCOMPARE(catcher.lines(), QStringList());
    QCOMPARE(window->maintable->columnCount(), 2);
    QCOMPARE(window->maintable->rowCount(), 0);
    QCOMPARE(window->maintable->horizontalHeaderItem(1)->text(), QStringLiteral("Заметка"));
    QCOMPARE(window->choose->count(), 0);
    QCOMPARE(window->choose_2->count(), 0);

    // An empty file shows no message at start-up, but each period shows NoNotes.
    for (int period : { 1, 2 }) {
        catcher.clear();
        window->choosedate->setCurrentIndex(period);
        window->showing->click();
        QCOMPARE(catcher.lines(), NoNotes);
        QCOMPARE(window->maintable->rowCount(), 0);
        QCOMPARE(window->maintable->horizontalHeaderItem(0)->text(), QStringLiteral("Дата"));
    }
}

void NotesListTest::periods_showNotesByCalendarDate_data()
{
    QTest::addColumn<int>("daysFromToday");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<bool>("inMonth");
    QTest::addColumn<bool>("inWeek");

    // The week covers today to today + 6 and the month today to today + 29, both by calendar date.
    // A note at 00:00 today is still in, and one at 00:00 on today + 7 is out of the week.
    QTest::newRow("today, at a time already past") << 0 << QTime(0, 0) << true << true;
    QTest::newRow("yesterday, last minute") << -1 << QTime(23, 59) << false << false;
    QTest::newRow("today + 6 days, last minute") << 6 << QTime(23, 59) << true << true;
    QTest::newRow("today + 7 days, first minute") << 7 << QTime(0, 0) << true << false;
    QTest::newRow("today + 29 days") << 29 << QTime(23, 59) << true << false;
    QTest::newRow("today + 30 days, first minute") << 30 << QTime(0, 0) << false << false;
}

void NotesListTest::periods_showNotesByCalendarDate()
{
    QFETCH(int, daysFromToday);
    QFETCH(QTime, time);
    QFETCH(bool, inMonth);
    QFETCH(bool, inWeek);

    const QDate today = QDate::currentDate();
    const QDateTime when(today.addDays(daysFromToday), time);
    // Keeps the file non-empty, so NoNotes comes from the period and not from an empty file.
    diary->addNote("12:00 01.01.2000", 5, "long ago"); // never in a period
    diary->addNote(timestamp(when), when.date().dayOfWeek() - 1, "the note");

    MessageCatcher catcher;
    auto window = diary->openWindow();
    for (const auto &[period, shown] : { std::pair { 1, inMonth }, std::pair { 2, inWeek } }) {
        catcher.clear();
        window->choosedate->setCurrentIndex(period);
        window->showing->click();
        // A midnight passing during the run would shift both periods, so the row is skipped rather
        // than failed.
        if (QDate::currentDate() != today)
            QSKIP("the date changed while the test ran");
        if (shown) {
            QCOMPARE(catcher.lines(), QStringList());
            QCOMPARE(column(window->maintable, 0), QStringList { listDate(when) });
            QCOMPARE(column(window->maintable, 1), QStringList { "the note" });
        } else {
            QCOMPARE(catcher.lines(), NoNotes);
            QCOMPARE(window->maintable->rowCount(), 0);
        }
    }
}

void NotesListTest::periods_atAPinnedDate_acrossMonthYearAndLeapDay_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<bool>("inMonth");
    QTest::addColumn<bool>("inWeek");

    // From 28 December 2024, the week ends 3 January (28 + 6) and the month ends 26 January (28 +
    // 29).
    const QDateTime lateDecember(QDate(2024, 12, 28), QTime(21, 30));
    QTest::newRow("week into the new year, last day")
        << lateDecember << QDateTime(QDate(2025, 1, 3), QTime(23, 59)) << true << true;
    QTest::newRow("week into the new year, one day past")
        << lateDecember << QDateTime(QDate(2025, 1, 4), QTime(0, 0)) << true << false;
    QTest::newRow("month into the new year, last day")
        << lateDecember << QDateTime(QDate(2025, 1, 26), QTime(23, 59)) << true << false;
    QTest::newRow("month into the new year, one day past")
        << lateDecember << QDateTime(QDate(2025, 1, 27), QTime(0, 0)) << false << false;
    // From 28 February 2024, the leap day counts, so the month ends 28 March. A note at 07:00 on
    // 29 February counts even though it is earlier in the day than now.
    const QDateTime beforeLeapDay(QDate(2024, 2, 28), QTime(8, 0));
    QTest::newRow("leap day, earlier in the day than now")
        << beforeLeapDay << QDateTime(QDate(2024, 2, 29), QTime(7, 0)) << true << true;
    QTest::newRow("month over the leap day, last day")
        << beforeLeapDay << QDateTime(QDate(2024, 3, 28), QTime(23, 59)) << true << false;
    QTest::newRow("month over the leap day, one day past")
        << beforeLeapDay << QDateTime(QDate(2024, 3, 29), QTime(0, 0)) << false << false;
    QTest::newRow("the day before, later in the day than now")
        << beforeLeapDay << QDateTime(QDate(2024, 2, 27), QTime(23, 0)) << false << false;
}

// The periods count calendar days from the day the press happens on.
void NotesListTest::periods_atAPinnedDate_acrossMonthYearAndLeapDay()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, when);
    QFETCH(bool, inMonth);
    QFETCH(bool, inWeek);

    Clock::pin(now);
    // Unpins the clock even when a QCOMPARE returns early, so later tests see the real time.
    const auto unpin = qScopeGuard([] { Clock::pin(QDateTime()); });
    diary->addNote(timestamp(when), when.date().dayOfWeek() - 1, "the note");

    MessageCatcher catcher;
    auto window = diary->openWindow();
    for (const auto &[period, shown] : { std::pair { 1, inMonth }, std::pair { 2, inWeek } }) {
        catcher.clear();
        window->choosedate->setCurrentIndex(period);
        window->showing->click();
        if (shown) {
            QCOMPARE(catcher.lines(), QStringList());
            QCOMPARE(column(window->maintable, 1), QStringList { "the note" });
        } else {
            QCOMPARE(catcher.lines(), NoNotes);
            QCOMPARE(window->maintable->rowCount(), 0);
        }
    }
}

void NotesListTest::periods_keepThePickers_allTimeRebuildsThem()
{
    const QDate today = QDate::currentDate();
    diary->addNote(timestamp(QDateTime(today.addDays(40), QTime(8, 0))), 0, "later");
    diary->addNote(timestamp(QDateTime(today.addDays(2), QTime(8, 0))), 0, "soon b");
    diary->addNote(timestamp(QDateTime(today.addDays(2), QTime(8, 0))), 0, "soon a");

    MessageCatcher catcher;
    auto window = diary->openWindow();
    // Pickers moved away from index 0 must stay put under a period, and still list all three
    // notes, including "later" at today + 40.
    window->choose->setCurrentIndex(2);
    window->choose_2->setCurrentIndex(1);

    window->choosedate->setCurrentIndex(2);
    window->showing->click();
    QCOMPARE(column(window->maintable, 1), QStringList({ "soon a", "soon b" }));
    QCOMPARE(window->choose->currentIndex(), 2);
    QCOMPARE(window->choose_2->currentIndex(), 1);
    QCOMPARE(entries(window->choose).last(), QStringLiteral("3. later"));

    // Going back to all time rebuilds the pickers and resets them to index 0.
    window->choosedate->setCurrentIndex(0);
    window->showing->click();
    QCOMPARE(column(window->maintable, 1), QStringList({ "soon a", "soon b", "later" }));
    QCOMPARE(window->choose->currentIndex(), 0);
    QCOMPARE(window->choose_2->currentIndex(), 0);
    QCOMPARE(catcher.lines(), QStringList());
}

void NotesListTest::failedRead_keepsWhatTheListShowed_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<int>("period");

    const QString noTable = QStringLiteral("DROP TABLE notes");
    // A date without a time, on a day February does not have.
    const QString badDate = QStringLiteral("INSERT INTO notes (date, day, note) VALUES ('31.02.2025', 0, 'x')");
    QTest::newRow("notes missing, all time") << noTable << 0;
    QTest::newRow("notes missing, month") << noTable << 1;
    QTest::newRow("date that does not parse, all time") << badDate << 0;
    QTest::newRow("date that does not parse, month") << badDate << 1;
    QTest::newRow("date that does not parse, week") << badDate << 2;
}

void NotesListTest::failedRead_keepsWhatTheListShowed()
{
    QFETCH(QString, breakage);
    QFETCH(int, period);

    const QDate today = QDate::currentDate();
    diary->addNote(timestamp(QDateTime(today, QTime(0, 0))), today.dayOfWeek() - 1, "today");
    MessageCatcher catcher;
    auto window = diary->openWindow();
    // Marks a cell so that a rebuilt list would show.
    window->maintable->item(0, 1)->setText(QStringLiteral("mark"));
    window->choose->setCurrentIndex(0);
    QVERIFY(diary->exec(breakage));

    window->choosedate->setCurrentIndex(period);
    window->showing->click();

    // One message: the pickers' part of the full refresh fails silently.
    QCOMPARE(catcher.lines(), TableNotFound);
    QCOMPARE(column(window->maintable, 1), QStringList { "mark" });
    QCOMPARE(entries(window->choose), QStringList { "1. today" });
    QCOMPARE(entries(window->choose_2), QStringList { "1. today" });
}

void NotesListTest::dateEditors_resetToNowAndAYearEachWay_data()
{
    QTest::addColumn<int>("staleRangeFromDays"); // 0: keep the range of start-up
    QTest::addColumn<int>("staleRangeToDays");

    QTest::newRow("values set by the user") << 0 << 0;
    QTest::newRow("range left from long ago") << -800 << -400;
    QTest::newRow("range ahead of today") << 400 << 800;
}

void NotesListTest::dateEditors_resetToNowAndAYearEachWay()
{
    QFETCH(int, staleRangeFromDays);
    QFETCH(int, staleRangeToDays);

    MessageCatcher catcher;
    auto window = diary->openWindow();
    const QDate today = QDate::currentDate();
    for (QDateTimeEdit *editor : { window->date_1, window->date_2 }) {
        if (staleRangeFromDays != 0)
            editor->setDateRange(today.addDays(staleRangeFromDays), today.addDays(staleRangeToDays));
        // Each editor is moved to its range's minimum so the reset to now is visible.
        editor->setDateTime(editor->minimumDateTime());
    }

    // Called directly, with no button press.
    window->table_note_date();

    const QDateTime now = QDateTime::currentDateTime();
    for (QDateTimeEdit *editor : { window->date_1, window->date_2 }) {
        QVERIFY2(qAbs(editor->dateTime().secsTo(now)) < 60, qPrintable(editor->objectName()));
        QCOMPARE(editor->minimumDate(), today.addDays(-365));
        QCOMPARE(editor->maximumDate(), today.addDays(365));
        QCOMPARE(editor->displayFormat(), QStringLiteral("HH:mm dd.MM.yyyy"));
        QVERIFY(!editor->calendarPopup());
    }
    // Exact equality, down to milliseconds, expects both editors to receive one and the same time.
    QCOMPARE(window->date_1->dateTime(), window->date_2->dateTime());
    QCOMPARE(catcher.lines(), QStringList());
}

PLONAVIR_GUI_TEST_MAIN(NotesListTest)
#include "tst_noteslist.moc"
