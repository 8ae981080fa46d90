/*
 * Tests the text functions LessonNowText::line and LessonNowText::tip directly, with no window or
 * database. Both take a fixed week of subject names, a list of bell times and a moment. line
 * yields the one-line status, or an empty string when there is nothing to show. tip yields the
 * tooltip's lines: lessons not yet over, then notes of today and tomorrow.
 */
#include "today/lessonnowtext.h"

#include "schoolclock.h"

#include <QTest>

namespace {

// Monday to Saturday.
const QVector<QStringList> Week {
    { QStringLiteral("Математика") },
    { QStringLiteral("Химия") },
    { QStringLiteral("Химия") },
    {},
    { QStringLiteral("Литература"), QStringLiteral("Физика"), QStringLiteral("Химия"), QStringLiteral("Физика") },
    { QStringLiteral("История"), QString(), QStringLiteral("Химия") },
};

using SchoolClock::at;
using SchoolClock::fourBells;

// Builds a Note with only a date and a text set, the other fields left at their defaults.
Note note(const QString &date, const QString &text)
{
    Note made;
    made.date = date;
    made.text = text;
    return made;
}

} // namespace

class LessonNowTextTest : public QObject {
    Q_OBJECT

private slots:
    void line_data();
    void line();
    void tip_remainingLessonsAndTheNotesOfTodayAndTomorrow();
    void tip_afterTheLastLesson_notesOnly();
};

void LessonNowTextTest::line_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("bellCount");
    QTest::addColumn<QString>("text");

    QTest::newRow("Friday, before school") << at(19, 7, 0) << 4 << QStringLiteral("Далее: Литература в 08:30");
    QTest::newRow("the first bell") << at(19, 8, 30) << 4 << QStringLiteral("Сейчас: Литература (1-й урок, до 09:15)");
    // The minute the first lesson ends already counts as the break before lesson 2.
    QTest::newRow("the end bell: a break") << at(19, 9, 15) << 4 << QStringLiteral("Далее: Физика в 09:25");
    QTest::newRow("during the second lesson")
        << at(19, 9, 40) << 4 << QStringLiteral("Сейчас: Физика (2-й урок, до 10:10)");
    QTest::newRow("the long break") << at(19, 10, 15) << 4 << QStringLiteral("Далее: Химия в 10:30");
    // One second before 12:20 the fourth lesson is still running.
    QTest::newRow("the last lesson's last minute")
        << at(19, 12, 19, 59) << 4 << QStringLiteral("Сейчас: Физика (4-й урок, до 12:20)");
    QTest::newRow("after the last lesson") << at(19, 12, 20) << 4 << QString();
    QTest::newRow("evening") << at(19, 20, 0) << 4 << QString();
    // Saturday's slot 2 is an empty name. At 09:20 the next lesson with a subject is slot 3, so
    // the label skips to Химия at 10:30.
    QTest::newRow("an empty slot is a break") << at(20, 9, 20) << 4 << QStringLiteral("Далее: Химия в 10:30");
    QTest::newRow("a day without lessons") << at(18, 9, 0) << 4 << QString();
    QTest::newRow("Sunday") << at(21, 9, 40) << 4 << QString();
    QTest::newRow("no bell times") << at(19, 9, 40) << 0 << QString();
    // With only two bells, Friday's lessons 3 and 4 have no times. At 10:15, after bell 2 has
    // ended, nothing remains to show.
    QTest::newRow("lessons past the bell times left out") << at(19, 10, 15) << 2 << QString();
}

void LessonNowTextTest::line()
{
    QFETCH(QDateTime, now);
    QFETCH(int, bellCount);
    QFETCH(QString, text);
    // mid(0, bellCount) keeps the first bellCount bells; 0 gives an empty list.
    QCOMPARE(LessonNowText::line(Week, fourBells().mid(0, bellCount), now), text);
}

void LessonNowTextTest::tip_remainingLessonsAndTheNotesOfTodayAndTomorrow()
{
    QVector<Note> notes { note(QStringLiteral("18:00 18.12.2025"), QStringLiteral("вчерашняя")),
        note(QStringLiteral("08:30 20.12.2025"), QStringLiteral("Взять форму")),
        note(QStringLiteral("18:00 19.12.2025"), QStringLiteral("Физика: № 5")),
        note(QStringLiteral("09:00 21.12.2025"), QStringLiteral("послезавтра")) };
    // The notes are passed out of date order and arranged first. The expected tip drops the
    // previous day's and the day after tomorrow's notes and lists today's before tomorrow's.
    arrangeNotes(notes);
    const QStringList expected { QStringLiteral("Сегодня:"), QStringLiteral("2-й урок, 09:25–10:10: Физика"),
        QStringLiteral("3-й урок, 10:30–11:15: Химия"), QStringLiteral("4-й урок, 11:35–12:20: Физика"),
        QStringLiteral("Заметки на сегодня и завтра:"), QStringLiteral("сегодня 18:00: Физика: № 5"),
        QStringLiteral("завтра 08:30: Взять форму") };
    // The current lesson, 2 at 09:40, is listed along with the later ones, with their times taken
    // from the bells.
    QCOMPARE(LessonNowText::tip(Week, fourBells(), notes, at(19, 9, 40)), expected);
}

void LessonNowTextTest::tip_afterTheLastLesson_notesOnly()
{
    // After the last lesson and with no notes, only the "no notes" line remains.
    QCOMPARE(LessonNowText::tip(Week, fourBells(), {}, at(19, 13, 0)),
        QStringList { QStringLiteral("Заметок на сегодня и завтра нет.") });
}

QTEST_GUILESS_MAIN(LessonNowTextTest)
#include "tst_lessonnowtext.moc"
