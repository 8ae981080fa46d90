/*
 * Checks NoteTimestamp, which reads and writes note dates of the form "HH:mm dd.MM.yyyy", and
 * checks weekdayIndex. parse accepts one- or two-digit time, day and month fields, a four-digit
 * year, and any run of whitespace between the time and the date. It returns an empty optional for
 * out-of-range fields, impossible dates, other layouts, surrounding whitespace, extra text and
 * non-ASCII digits. write emits the zero-padded form and drops seconds, and parsing that text
 * gives back the same minute. weekdayIndex counts Monday as 0, whatever the default locale says.
 */
#include "storage/notetimestamp.h"

#include <QTest>

class NoteTimestampTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void write_data();
    void write();
    void writeThenParse_givesTheSameMinute();
    void weekdayIndex_data();
    void weekdayIndex();
};

void NoteTimestampTest::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: must fail

    const QDateTime fail;
    QTest::newRow("canonical") << "08:05 01.09.2024" << QDateTime(QDate(2024, 9, 1), QTime(8, 5));
    QTest::newRow("midnight") << "00:00 31.12.1999" << QDateTime(QDate(1999, 12, 31), QTime(0, 0));
    // 2024 is a leap year, so 29 February is valid here while the 2023 row below must fail.
    QTest::newRow("last minute") << "23:59 29.02.2024" << QDateTime(QDate(2024, 2, 29), QTime(23, 59));
    QTest::newRow("one-digit fields") << "8:5 1.9.2024" << QDateTime(QDate(2024, 9, 1), QTime(8, 5));
    // The separator is any run of whitespace, tabs and newlines included, but it must be present.
    QTest::newRow("several spaces") << "08:05    01.09.2024" << QDateTime(QDate(2024, 9, 1), QTime(8, 5));
    QTest::newRow("tab and newline") << "08:05\t\n01.09.2024" << QDateTime(QDate(2024, 9, 1), QTime(8, 5));
    QTest::newRow("empty") << "" << fail;
    QTest::newRow("no space") << "08:0501.09.2024" << fail;
    // Hours run 0–23 and minutes 0–59; the edge values 24 and 60 are rejected.
    QTest::newRow("hour 24") << "24:00 01.09.2024" << fail;
    QTest::newRow("minute 60") << "10:60 01.09.2024" << fail;
    QTest::newRow("month 13") << "10:00 01.13.2024" << fail;
    QTest::newRow("day 0") << "10:00 00.09.2024" << fail;
    QTest::newRow("31 April") << "10:00 31.04.2024" << fail;
    QTest::newRow("29 February, no leap year") << "10:00 29.02.2023" << fail;
    // The year must have exactly four digits, and the hour at most two.
    QTest::newRow("two-digit year") << "10:00 01.09.24" << fail;
    QTest::newRow("five-digit year") << "10:00 01.09.20245" << fail;
    QTest::newRow("three-digit hour") << "008:05 01.09.2024" << fail;
    QTest::newRow("trailing text") << "08:05 01.09.2024 x" << fail;
    QTest::newRow("trailing space") << "08:05 01.09.2024 " << fail;
    QTest::newRow("leading space") << " 08:05 01.09.2024" << fail;
    QTest::newRow("ISO date") << "2024-09-01 08:05" << fail;
    QTest::newRow("seconds") << "08:05:00 01.09.2024" << fail;
    QTest::newRow("slashes") << "08:05 01/09/2024" << fail;
    // These Arabic-Indic characters are Unicode digits but must still be refused; only ASCII 0–9
    // count.
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("٠٨:05 01.09.2024") << fail;
}

void NoteTimestampTest::parse()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const auto parsed = NoteTimestamp::parse(text);
    // A row expects success exactly when its expected value is valid; the parsed value is compared
    // only then.
    QCOMPARE(parsed.has_value(), expected.isValid());
    if (parsed)
        QCOMPARE(*parsed, expected);
}

void NoteTimestampTest::write_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QString>("expected");
    QTest::newRow("morning") << QDateTime(QDate(2024, 9, 1), QTime(8, 5)) << "08:05 01.09.2024";
    // Seconds are cut, not rounded: 23:59:59 on 31 December stays 23:59 instead of rolling into
    // the next year.
    QTest::newRow("seconds dropped") << QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)) << "23:59 31.12.2025";
}

void NoteTimestampTest::write()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(QString, expected);
    QCOMPARE(NoteTimestamp::write(dateTime), expected);
    // 16 characters: five for "HH:mm", one space and ten for "dd.MM.yyyy".
    QCOMPARE(NoteTimestamp::write(dateTime).size(), 16);
}

void NoteTimestampTest::writeThenParse_givesTheSameMinute()
{
    const QDateTime when(QDate(2026, 3, 7), QTime(14, 30, 45));
    // 14:30:45 is written as "14:30 07.03.2026" and parses back as 14:30:00, so the expected value
    // has its seconds zeroed.
    QCOMPARE(*NoteTimestamp::parse(NoteTimestamp::write(when)), QDateTime(when.date(), QTime(14, 30)));
}

void NoteTimestampTest::weekdayIndex_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("index");
    // Monday-based: for these rows the index equals QDate::dayOfWeek() minus one, e.g. Sunday 7 −
    // 1 = 6.
    QTest::newRow("Sunday 10 March 2024") << QDate(2024, 3, 10) << 6;
    QTest::newRow("Monday 11 March 2024") << QDate(2024, 3, 11) << 0;
    QTest::newRow("Saturday 16 March 2024") << QDate(2024, 3, 16) << 5;
    QTest::newRow("Thursday 1 January 1970") << QDate(1970, 1, 1) << 3;
}

void NoteTimestampTest::weekdayIndex()
{
    QFETCH(QDate, date);
    QFETCH(int, index);
    // The locale names days differently and may start the week on Sunday;
    // the index must not follow it.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    QCOMPARE(::weekdayIndex(date), index);
    // Puts the default back to the C locale for the rows and tests that follow.
    QLocale::setDefault(QLocale::c());
}

QTEST_GUILESS_MAIN(NoteTimestampTest)
#include "tst_notetimestamp.moc"
