// The diary's reminder in sync, against a real Radicale with python3-caldav
// as the phone: a changed reminder moves, at the next sync, the alarms of
// the diary's own events still ahead; past notes' events and the phone's
// own events keep what they have.
#include "fixture.h"
#include "synckit.h"

#include "storage/diaryconnection.h"
#include "storage/diarystore.h"
#include "storage/reminder.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QSqlQuery>
#include <QTest>

using namespace SyncKit;

namespace {

const QString Calendar = QStringLiteral("diary");

QString noteDate(const QDateTime &when)
{
    return QLocale::c().toString(when, QStringLiteral("HH:mm dd.MM.yyyy"));
}

// The phone's own event, with an alarm of its own a quarter of an hour ahead.
QByteArray phoneEvent(const QDateTime &startUtc)
{
    const QByteArray start = startUtc.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Plonavir tests//Phone//EN\r\n"
           "BEGIN:VEVENT\r\nUID:phone-club\r\nDTSTAMP:20261201T000000Z\r\nDTSTART:"
        + start + "\r\nDTEND:" + start
        + "\r\nSUMMARY:Кружок\r\n"
          "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Скоро кружок\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
          "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

} // namespace

class tst_SyncReminders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void changedReminder_movesTheAlarmsAheadOnly();

private:
    void saveReminder(Reminder reminder);
    QJsonArray triggersOf(const QString &summary);

    std::unique_ptr<RadicaleServer> server;
    std::unique_ptr<DiaryFixture> diary;
    std::unique_ptr<SyncEngine> engine;
};

void tst_SyncReminders::init()
{
    server = std::make_unique<RadicaleServer>();
    QVERIFY2(server->start(), qPrintable(server->errorText()));
    QVERIFY2(server->makeCalendar(Calendar, QStringLiteral("Дневник")), qPrintable(server->errorText()));
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    engine = std::make_unique<SyncEngine>(diary->databasePath());
}

void tst_SyncReminders::cleanup()
{
    engine.reset();
    diary.reset();
    server.reset();
}

// As the window saves it: the diary's own statement on its own connection.
void tst_SyncReminders::saveReminder(Reminder reminder)
{
    DiaryConnection connection(QStringLiteral("reminder"), diary->databasePath());
    QVERIFY(connection.isOpen());
    QSqlQuery cursor(connection.database());
    DiaryStore(cursor, connection).saveReminder(reminder);
}

QJsonArray tst_SyncReminders::triggersOf(const QString &summary)
{
    const QJsonObject event = eventBySummary(server->listEvents(Calendar), summary);
    return event.isEmpty() ? QJsonArray { QStringLiteral("no such event") } : event.value("triggers").toArray();
}

void tst_SyncReminders::changedReminder_movesTheAlarmsAheadOnly()
{
    // The clock of this suite is Moscow's, which has no change of the clocks.
    const QDate today = QDate::currentDate();
    diary->addNote(noteDate(QDateTime(today.addDays(3), QTime(8, 30))), 0, QStringLiteral("Алгебра"));
    diary->addNote(noteDate(QDateTime(today.addDays(-2), QTime(8, 30))), 0, QStringLiteral("Прошлое"));
    QVERIFY2(server->putRaw(Calendar, QStringLiteral("phone-club.ics"),
                 phoneEvent(QDateTime(today.addDays(4), QTime(12, 0), Qt::UTC))),
        qPrintable(server->errorText()));

    auto report = switchOn(*engine, *server, Calendar);
    QVERIFY(report);
    QVERIFY2(report->success, qPrintable(describe(*report)));
    QCOMPARE(report->sent, 2);
    // A diary that never chose: 19:00 the evening before.
    QCOMPARE(triggersOf(QStringLiteral("Алгебра")), QJsonArray { -(13 * 3600 + 30 * 60) });
    QCOMPARE(triggersOf(QStringLiteral("Прошлое")), QJsonArray());
    QCOMPARE(triggersOf(QStringLiteral("Кружок")), QJsonArray { -900 });
    const QString past
        = eventBySummary(server->listEvents(Calendar), QStringLiteral("Прошлое")).value("uid").toString();
    const QJsonObject pastBefore = server->eventProperties(Calendar, past);
    const QJsonObject phoneBefore = server->eventProperties(Calendar, QStringLiteral("phone-club"));
    QVERIFY(!pastBefore.isEmpty() && !phoneBefore.isEmpty());

    saveReminder(Reminder::Hour);
    report = syncOnce(*engine);
    QVERIFY(report);
    QVERIFY2(report->success, qPrintable(describe(*report)));
    QCOMPARE(report->sent, 1);
    QCOMPARE(triggersOf(QStringLiteral("Алгебра")), QJsonArray { -3600 });
    QCOMPARE(server->eventProperties(Calendar, past), pastBefore);
    QCOMPARE(server->eventProperties(Calendar, QStringLiteral("phone-club")), phoneBefore);

    // Once sent, the reminder is on record: nothing goes again.
    report = syncOnce(*engine);
    QVERIFY(report && report->success);
    QCOMPARE(report->sent + report->received, 0);

    // The phone's event edited here keeps its own alarm under another reminder too.
    saveReminder(Reminder::AtStart);
    QVERIFY(diary->exec(QStringLiteral("UPDATE notes SET note = ? WHERE note LIKE 'Кружок%'"),
        { QStringLiteral("Кружок\nвзять ноты") }));
    report = syncOnce(*engine);
    QVERIFY(report);
    QVERIFY2(report->success, qPrintable(describe(*report)));
    QCOMPARE(report->sent, 2);
    QCOMPARE(triggersOf(QStringLiteral("Алгебра")), QJsonArray { 0 });
    QCOMPARE(triggersOf(QStringLiteral("Кружок")), QJsonArray { -900 });
    QCOMPARE(server->eventProperties(Calendar, past), pastBefore);
}

QTEST_GUILESS_MAIN(tst_SyncReminders)
#include "tst_syncreminders.moc"
