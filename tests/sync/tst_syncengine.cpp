// The engine against a real Radicale, with python3-caldav as the phone.
#include "fixture.h"
#include "synckit.h"

#include "export/notescalendar.h"
#include "storage/readonlydiary.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace SyncKit;

namespace {

const QString Calendar = QStringLiteral("diary");

QString noteText(DiaryFixture &diary, const QString &date)
{
    const auto rows = diary.rows(QStringLiteral("SELECT note FROM notes WHERE date = ?"), { date });
    return rows.size() == 1 ? rows.first().first().toString() : QStringLiteral("(%1 notes)").arg(rows.size());
}

int noteCount(DiaryFixture &diary)
{
    return diary.scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt();
}

} // namespace

class tst_SyncEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstSync_bringsBothSidesTogether();
    void findCalendars_fromEveryKindOfAddress_data();
    void findCalendars_fromEveryKindOfAddress();

private:
    std::unique_ptr<RadicaleServer> server;
    std::unique_ptr<DiaryFixture> diary;
    std::unique_ptr<SyncEngine> engine;
};

void tst_SyncEngine::init()
{
    server = std::make_unique<RadicaleServer>();
    QVERIFY2(server->start(), qPrintable(server->errorText()));
    QVERIFY2(server->makeCalendar(Calendar, QStringLiteral("Дневник")), qPrintable(server->errorText()));
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    engine = std::make_unique<SyncEngine>(diary->databasePath());
}

void tst_SyncEngine::cleanup()
{
    engine.reset();
    diary.reset();
    server.reset();
}

void tst_SyncEngine::firstSync_bringsBothSidesTogether()
{
    diary->addNote(QStringLiteral("08:30 14.12.2026"), 0, QStringLiteral("Алгебра: №1, №2; №3\nи ещё строка"));
    diary->addNote(QStringLiteral("9:05 15.12.2026"), 1, QStringLiteral("Сказал \"нет\""));
    QVERIFY2(server->addEvent(Calendar, QStringLiteral("phone-1"), QStringLiteral("Физика"),
                 QStringLiteral("параграф 12"), QStringLiteral("2026-12-16T07:00:00+00:00")),
        qPrintable(server->errorText()));

    const auto report = switchOn(*engine, *server, Calendar);
    QVERIFY(report);
    QVERIFY2(report->success, qPrintable(describe(*report)));
    QCOMPARE(report->sent, 2);
    QCOMPARE(report->received, 1);

    QCOMPARE(noteCount(*diary), 3);
    QCOMPARE(noteText(*diary, QStringLiteral("10:00 16.12.2026")), QStringLiteral("Физика\nпараграф 12"));
    const QJsonArray events = server->listEvents(Calendar);
    QCOMPARE(events.size(), 3);
    const QJsonObject algebra = eventBySummary(events, QStringLiteral("Алгебра: №1, №2; №3"));
    QCOMPARE(algebra.value("description").toString(), QStringLiteral("Алгебра: №1, №2; №3\nи ещё строка"));
    QCOMPARE(algebra.value("start").toString(), QStringLiteral("2026-12-14T08:30:00+03:00"));
    QVERIFY(algebra.value("uid").toString().startsWith(QStringLiteral("plonavir-")));

    // Nothing changed on either side: nothing moves.
    const auto again = syncOnce(*engine);
    QVERIFY(again && again->success);
    QCOMPARE(again->sent + again->received + again->bothChanged, 0);
    QCOMPARE(noteCount(*diary), 3);
    QCOMPARE(server->listEvents(Calendar).size(), 3);
}

void tst_SyncEngine::findCalendars_fromEveryKindOfAddress_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("server root") << QStringLiteral("/");
    QTest::newRow("well-known") << QStringLiteral("/.well-known/caldav");
    QTest::newRow("the calendar's own address") << QStringLiteral("/pupil/diary/");
}

void tst_SyncEngine::findCalendars_fromEveryKindOfAddress()
{
    QFETCH(QString, path);
    QVERIFY(server->makeCalendar(QStringLiteral("tasks"), QStringLiteral("Задачи"), QStringLiteral("VTODO")));
    const Search search = findCalendars(*engine, server->rootUrl().resolved(QUrl(path)),
        QLatin1String(RadicaleServer::User), QString::fromUtf8(RadicaleServer::Password));
    QVERIFY2(search.failure.isEmpty(), qPrintable(search.failure));
    QCOMPARE(search.calendars.size(), 1);
    QCOMPARE(search.calendars.first().name, QStringLiteral("Дневник"));
    QCOMPARE(search.calendars.first().url.path(), QStringLiteral("/pupil/diary/"));
}

QTEST_GUILESS_MAIN(tst_SyncEngine)
#include "tst_syncengine.moc"
