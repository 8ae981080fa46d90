// Server items read with KCalendarCore as the diary would hold them.
#include "sync/eventtonote.h"

#include <QTest>
#include <QTimeZone>

// Table-driven check of EventToNote::read with Europe/Moscow as the diary's zone: each row gives
// raw item data and the expected kind, date text and note text.
class tst_EventToNote : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void read_data();
    void read();
};

namespace {

// Wraps the given VEVENT lines in a minimal calendar with a fixed UID and DTSTAMP; each line
// passed must end in CRLF.
QByteArray item(const QByteArray &lines)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//"
           "EN\r\nBEGIN:VEVENT\r\nUID:u\r\nDTSTAMP:20261201T000000Z\r\n"
        + lines + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

} // namespace

void tst_EventToNote::read_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("text");
    // 05:30 UTC is 08:30 in Moscow (UTC+3); a description that already starts with the summary is
    // the whole text, not appended to it.
    QTest::newRow("description beginning with the title is the text")
        << item("DTSTART:20261214T053000Z\r\nSUMMARY:Алгебра\r\nDESCRIPTION:Алгебра\\nномер 3\r\n")
        << int(EventToNote::Reading::Note) << QStringLiteral("08:30 14.12.2026") << QStringLiteral("Алгебра\nномер 3");
    // 09:00 in Berlin in December (UTC+1) is 08:00 UTC, read as 11:00 Moscow time; the description
    // follows the summary on its own line.
    QTest::newRow("other description follows the title")
        << item("DTSTART;TZID=Europe/Berlin:20261214T090000\r\nSUMMARY:Физика\r\nDESCRIPTION:стр. 5\r\n")
        << int(EventToNote::Reading::Note) << QStringLiteral("11:00 14.12.2026") << QStringLiteral("Физика\nстр. 5");
    // With no description the summary alone is the text.
    QTest::newRow("title alone") << item("DTSTART:20261214T053000Z\r\nSUMMARY:Химия\r\n")
                                 << int(EventToNote::Reading::Note) << QStringLiteral("08:30 14.12.2026")
                                 << QStringLiteral("Химия");
    // The longest text taken is exactly the limit.
    QTest::newRow("text of exactly the limit")
        << item("DTSTART:20261214T053000Z\r\nSUMMARY:" + QByteArray(EventToNote::MaxTextChars, 'x') + "\r\n")
        << int(EventToNote::Reading::Note) << QStringLiteral("08:30 14.12.2026")
        << QString(EventToNote::MaxTextChars, QLatin1Char('x'));
    // One character past MaxTextChars turns the reading Unholdable, with no date or text at all.
    QTest::newRow("text one over the limit")
        << item("DTSTART:20261214T053000Z\r\nSUMMARY:" + QByteArray(EventToNote::MaxTextChars + 1, 'x') + "\r\n")
        << int(EventToNote::Reading::Unholdable) << QString() << QString();
    // An event without DTSTART has no moment for a note.
    QTest::newRow("no start") << item("SUMMARY:Без начала\r\n") << int(EventToNote::Reading::Unholdable) << QString()
                              << QString();
    // Cut off mid-property with no END lines, so the data does not parse as a calendar.
    QTest::newRow("malformed") << QByteArray("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:nonsense")
                               << int(EventToNote::Reading::Unholdable) << QString() << QString();
    // A non-calendar body, such as an error page, is Unholdable as well.
    QTest::newRow("not a calendar") << QByteArray("<html>404</html>") << int(EventToNote::Reading::Unholdable)
                                    << QString() << QString();
    // The usual way a phone enters a deadline: a note at midnight of its day.
    QTest::newRow("all-day") << item("DTSTART;VALUE=DATE:20261228\r\nSUMMARY:Каникулы\r\n")
                             << int(EventToNote::Reading::Note) << QStringLiteral("00:00 28.12.2026")
                             << QStringLiteral("Каникулы");
    // Leading and trailing spaces of SUMMARY stay in the text untrimmed.
    QTest::newRow("spaces kept") << item("DTSTART:20261214T053000Z\r\nSUMMARY:  Химия  \r\n")
                                 << int(EventToNote::Reading::Note) << QStringLiteral("08:30 14.12.2026")
                                 << QStringLiteral("  Химия  ");
    // A repeating series is Foreign, not Unholdable: read but not turned into a note.
    QTest::newRow("recurring") << item("DTSTART:20261214T053000Z\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Кружок\r\n")
                               << int(EventToNote::Reading::Foreign) << QString() << QString();
    // A calendar holding a VTODO and no event is Foreign too.
    QTest::newRow("a task") << QByteArray(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nBEGIN:VTODO\r\nUID:t\r\n"
        "DTSTAMP:20261201T000000Z\r\nSUMMARY:Задача\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")
                            << int(EventToNote::Reading::Foreign) << QString() << QString();
}

void tst_EventToNote::read()
{
    QFETCH(QByteArray, data);
    QFETCH(int, kind);
    QFETCH(QString, date);
    QFETCH(QString, text);
    // The Moscow zone fixes every expected time in the table: a UTC start gains three hours.
    const EventToNote::Reading reading = EventToNote::read(data, QTimeZone("Europe/Moscow"));
    QCOMPARE(int(reading.kind), kind);
    // Whatever the diary does not hold is named with its reason.
    if (kind != EventToNote::Reading::Note)
        QVERIFY(!reading.reason.isEmpty());
    // For every kind other than Note the date and text are expected empty.
    QCOMPARE(reading.date, date);
    QCOMPARE(reading.text, text);
}

QTEST_GUILESS_MAIN(tst_EventToNote)
#include "tst_eventtonote.moc"
