/*
 * Checks that each cell of the lesson tables, the day note tables and maintable, and each entry of
 * the two note pickers, carries its whole text as its tooltip. The check runs at start, after the
 * week's selection and after adding a note. init stores a long subject name and a long and a
 * multi-line note, dated on the next two school days after the real current date, plus an old
 * Monday note. Each data row opens a window, optionally acts, and compares tooltip with displayed
 * text item by item.
 */
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "widgettexts.h"

#include <QComboBox>
#include <QDateTime>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <algorithm>

namespace {

// 18 + 30 × 23 + 6 = 714 characters, so the note is far longer than any column shows.
const QString LongNote = QStringLiteral("Прочитать рассказ ") + QStringLiteral("и ответить на вопросы, ").repeated(30)
    + QStringLiteral("конец.");
const QString MultiLineNote = QStringLiteral("Взять:\n1. форму\n2. кроссовки\n\nНе забыть!");
const QString LongSubject = QStringLiteral("Основы безопасности жизнедеятельности и здоровья");

QStringList tooltips(const QTableWidget *table, int col)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, col) ? table->item(row, col)->toolTip() : QStringLiteral("<none>"));
    return texts;
}

QStringList tooltips(const QComboBox *picker)
{
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i)
        texts.append(picker->itemData(i, Qt::ToolTipRole).toString());
    return texts;
}

// Formats a moment the way addNote dates are stored, e.g. "09:00 10.02.2025".
QString stamp(const QDateTime &when)
{
    return when.toString(QStringLiteral("HH:mm dd.MM.yyyy"));
}

// Qt counts Monday as 1 and Sunday as 7, so this gives 0 for Monday and 6 for Sunday.
int weekdayIndex(const QDateTime &when)
{
    return when.date().dayOfWeek() - 1;
}

// The first day after from that has lessons: Sunday has no table.
QDateTime nextSchoolDay(QDateTime from)
{
    // The do-while always moves at least one day, so today is never returned; from a Saturday it
    // reaches Monday.
    do
        from = from.addDays(1);
    while (from.date().dayOfWeek() == Qt::Sunday);
    return from;
}

} // namespace

class WholeTextsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyCellAndEntry_showsItsWholeText_data();
    void everyCellAndEntry_showsItsWholeText();

private:
    // Created before the fixture and released after it.
    std::unique_ptr<MessageCatcher> catcher;
    std::unique_ptr<DiaryFixture> diary;
};

void WholeTextsTest::init()
{
    catcher = std::make_unique<MessageCatcher>();
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    const qint64 safety = diary->addSubject(LongSubject);
    const qint64 math = diary->addSubject(QStringLiteral("Математика"));
    // Day d gets slot d: odd days (Monday, Wednesday, Friday) get LongSubject, which the test
    // later counts three times.
    for (int day = 1; day <= 6; ++day)
        diary->setSlot(day, day, day % 2 ? safety : math);
    // The next two school days, so that the week's selection keeps them and
    // each has its weekday's table.
    const QDateTime tomorrow = nextSchoolDay(QDateTime::currentDateTime());
    const QDateTime later = nextSchoolDay(tomorrow);
    diary->addNote(stamp(tomorrow), weekdayIndex(tomorrow), LongNote);
    diary->addNote(stamp(later), weekdayIndex(later), MultiLineNote);
    // A second note at the same moment as the multi-line one.
    diary->addNote(stamp(later), weekdayIndex(later), QStringLiteral("Коротко"));
    // An old Monday note, left out by the week's selection.
    diary->addNote(QStringLiteral("08:30 01.09.2025"), 0, QStringLiteral("Понедельник, первое сентября"));
}

void WholeTextsTest::cleanup()
{
    diary.reset();
    catcher.reset();
}

void WholeTextsTest::everyCellAndEntry_showsItsWholeText_data()
{
    QTest::addColumn<QString>("after");
    QTest::newRow("start") << QString();
    QTest::newRow("the week's selection") << QStringLiteral("week");
    QTest::newRow("a note added") << QStringLiteral("add");
}

void WholeTextsTest::everyCellAndEntry_showsItsWholeText()
{
    QFETCH(QString, after);
    auto window = diary->openWindow();
    QCOMPARE(catcher->lines(), QStringList());
    QStringList expectedNotes = { LongNote, MultiLineNote };
    if (after == QStringLiteral("week")) {
        // Entry 2 of choosedate applied with showing; the two upcoming notes must still be listed
        // afterwards.
        window->choosedate->setCurrentIndex(2);
        window->showing->click();
    } else if (after == QStringLiteral("add")) {
        window->write->setPlainText(QStringLiteral("Новая\nзаметка"));
        window->added->click();
        expectedNotes.append(QStringLiteral("Новая\nзаметка"));
    }
    QCOMPARE(catcher->lines(), QStringList());

    const QList<QTableWidget *> lessonTables = { window->Mon_school, window->Tue_school, window->Wed_school,
        window->Thu_school, window->Fri_school, window->Sat_school };
    QStringList lessons;
    for (QTableWidget *table : lessonTables) {
        // Tooltip and text must agree in every row, empty cells included.
        QCOMPARE(tooltips(table, 0), column(table, 0));
        lessons += tooltips(table, 0);
    }
    QCOMPARE(lessons.count(LongSubject), 3);

    const QList<QTableWidget *> noteTables = { window->Mon_note, window->Tue_note, window->Wed_note, window->Thu_note,
        window->Fri_note, window->Sat_note, window->maintable };
    QStringList dayNotes;
    for (QTableWidget *table : noteTables) {
        QCOMPARE(table->columnCount(), 2);
        QCOMPARE(tooltips(table, 0), column(table, 0));
        QCOMPARE(tooltips(table, 1), column(table, 1));
        if (table != window->maintable)
            dayNotes += tooltips(table, 1);
    }
    const QStringList listed = tooltips(window->maintable, 1);
    for (const QString &note : qAsConst(expectedNotes))
        QVERIFY2(listed.contains(note) && dayNotes.contains(note), qPrintable(note));

    for (QComboBox *picker : { window->choose, window->choose_2 }) {
        QCOMPARE(tooltips(picker), entries(picker));
        const QStringList shown = entries(picker);
        // Picker entries carry a prefix ending in ". " before the note, and the long note must
        // follow it in full.
        QVERIFY(std::any_of(shown.cbegin(), shown.cend(),
            [](const QString &entry) { return entry.endsWith(QStringLiteral(". ") + LongNote); }));
    }
}

PLONAVIR_GUI_TEST_MAIN(WholeTextsTest)
#include "tst_wholetexts.moc"
