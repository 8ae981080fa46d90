/*
 * Checks NextSlot's functions over a fixed week table and SchoolClock's bell times, with no
 * window: when a subject's next lesson starts, the order in which subjects are listed, and how a
 * found slot reads in words. next() takes the week, the bell times, a subject and the current
 * time; its result tests false when the subject is in no row, and otherwise gives a start, a date
 * and a lesson number. With bell times a lesson counts as begun from its bell, so the search moves
 * past it; without them the search starts from the next day and uses 08:00.
 */
#include "nextlesson/nextslot.h"

#include "schoolclock.h"

#include <QTest>

namespace {

// Monday to Saturday; Thursday has no lessons.
const QVector<QStringList> Week {
    { QStringLiteral("Математика"), QStringLiteral("Физика"), QStringLiteral("Химия") },
    { QString(), QStringLiteral("Русский язык"), QStringLiteral("Физика") },
    { QStringLiteral("Химия") },
    {},
    { QStringLiteral("Литература"), QStringLiteral("Физика"), QStringLiteral("Математика"), QStringLiteral("Физика") },
    { QStringLiteral("История"), QString(), QStringLiteral("Химия") },
};

using SchoolClock::at;
using SchoolClock::fourBells;

} // namespace

class NextSlotTest : public QObject {
    Q_OBJECT

private slots:
    void next_data();
    void next();
    void subjectsOfWeek_inTheOrderOfTheirFirstLesson();
    void inWords_data();
    void inWords();
};

void NextSlotTest::next_data()
{
    QTest::addColumn<bool>("withBells");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("start"); // invalid: none
    // Expected lesson number, counted from 1 in a day's row of Week; unused where no slot is
    // expected.
    QTest::addColumn<int>("lesson");

    const QString math = QStringLiteral("Математика");
    const QString physics = QStringLiteral("Физика");
    const QString chemistry = QStringLiteral("Химия");
    // Friday evening: with no lessons left that week, the answer is Monday's first lesson,
    // mathematics.
    QTest::newRow("Friday evening: Monday's first") << true << math << at(19, 18, 0) << at(22, 8, 30) << 1;
    QTest::newRow("before today's lesson: that one") << true << physics << at(19, 9, 0) << at(19, 9, 25) << 2;
    QTest::newRow("during the lesson itself: the next one") << true << math << at(19, 10, 40) << at(22, 8, 30) << 1;
    // A lesson counts as begun from its start: at the bell, physics' second lesson is passed over
    // for the fourth, while a second earlier the second is still the one found.
    QTest::newRow("at the bell it has begun") << true << physics << at(19, 9, 25) << at(19, 11, 35) << 4;
    QTest::newRow("a second before the bell") << true << physics << at(19, 9, 24, 59) << at(19, 9, 25) << 2;
    QTest::newRow("twice in one day: the second") << true << physics << at(19, 9, 30) << at(19, 11, 35) << 4;
    QTest::newRow("Saturday after school: Sunday skipped") << true << chemistry << at(20, 14, 0) << at(22, 10, 30) << 3;
    QTest::newRow("on Sunday: Monday") << true << physics << at(21, 7, 0) << at(22, 9, 25) << 2;
    // Thursday's row is empty, so the search must pass over a whole day without lessons.
    QTest::newRow("a day without lessons skipped") << true << chemistry << at(24, 12, 0) << at(27, 10, 30) << 3;
    QTest::newRow("end of the week: next Tuesday")
        << true << QStringLiteral("Русский язык") << at(23, 12, 0) << at(30, 9, 25) << 2;
    QTest::newRow("only today, already begun: in a week")
        << true << QStringLiteral("Литература") << at(19, 8, 31) << at(26, 8, 30) << 1;
    // For this row next() cuts the bells to two, so Monday's third lesson, chemistry, has no start
    // time and is skipped in favour of Wednesday's first.
    QTest::newRow("lesson without a bell today: not counted")
        << true << chemistry << at(22, 7, 0) << at(24, 8, 30) << 1;
    // Without bell times the search begins on the next day and the found lesson starts at 08:00;
    // Monday's physics is its second lesson.
    QTest::newRow("no bell times: from tomorrow at 08:00") << false << physics << at(19, 7, 0) << at(22, 8, 0) << 2;
    QTest::newRow("no bell times, only today: in a week")
        << false << QStringLiteral("Литература") << at(19, 7, 0) << at(26, 8, 0) << 1;
    QTest::newRow("no bell times on Saturday: Monday") << false << chemistry << at(20, 7, 0) << at(22, 8, 0) << 3;
    // A subject in no row: next() returns nothing and the lesson column is not read.
    QTest::newRow("not in the week") << true << QStringLiteral("Английский язык") << at(19, 9, 0) << QDateTime() << 0;
}

void NextSlotTest::next()
{
    QFETCH(bool, withBells);
    QFETCH(QString, subject);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, start);
    QFETCH(int, lesson);

    // Monday's third lesson, chemistry, has no bell in the short schedule.
    BellTimes bells = withBells ? fourBells() : BellTimes();
    // The bells are shortened by matching the row's tag text, so renaming that row drops the
    // shortening.
    if (QByteArray(QTest::currentDataTag()) == "lesson without a bell today: not counted")
        bells.resize(2);
    const auto slot = NextSlot::next(Week, bells, subject, now);
    if (!start.isValid()) {
        QVERIFY(!slot);
        return;
    }
    QVERIFY(slot);
    QCOMPARE(slot->start, start);
    QCOMPARE(slot->date, start.date());
    QCOMPARE(slot->lesson, lesson);
}

void NextSlotTest::subjectsOfWeek_inTheOrderOfTheirFirstLesson()
{
    // Subjects in order of first appearance, day by day and lesson by lesson, each listed once and
    // with empty slots skipped; for example, Russian from Tuesday's second lesson comes before
    // literature from Friday.
    QCOMPARE(NextSlot::subjectsOfWeek(Week),
        QStringList({ QStringLiteral("Математика"), QStringLiteral("Физика"), QStringLiteral("Химия"),
            QStringLiteral("Русский язык"), QStringLiteral("Литература"), QStringLiteral("История") }));
    // An empty week gives an empty list.
    QCOMPARE(NextSlot::subjectsOfWeek({}), QStringList());
}

void NextSlotTest::inWords_data()
{
    QTest::addColumn<bool>("withBells");
    QTest::addColumn<QString>("words");
    // With bell times the words end in the lesson's start; without them the time is dropped and
    // the slot found is Monday's second lesson instead of that Friday's.
    QTest::newRow("with bell times") << true << QStringLiteral("пятница, 19.12, 2-й урок, 09:25");
    QTest::newRow("without bell times") << false << QStringLiteral("понедельник, 22.12, 2-й урок");
}

void NextSlotTest::inWords()
{
    QFETCH(bool, withBells);
    QFETCH(QString, words);
    const auto slot
        = NextSlot::next(Week, withBells ? fourBells() : BellTimes(), QStringLiteral("Физика"), at(19, 7, 0));
    QVERIFY(slot);
    QCOMPARE(NextSlot::inWords(*slot), words);
}

QTEST_GUILESS_MAIN(NextSlotTest)
#include "tst_nextslot.moc"
