// The engine against a real Radicale, with python3-caldav as the phone.
#include "fixture.h"
#include "synckit.h"

#include "export/notescalendar.h"
#include "storage/diaryconnection.h"
#include "storage/diarystore.h"
#include "storage/notetimestamp.h"
#include "sync/eventtonote.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTimeZone>

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace SyncKit;

namespace {

// Name of the collection that init creates on the server; every switchOn, listEvents and addEvent
// call uses it, while its display name is given separately to makeCalendar.
const QString Calendar = QStringLiteral("diary");

// Reads the note stored under exactly this date string. When no row or several rows match, it
// returns a marker such as "(0 notes)" or "(2 notes)" instead of a text, so a failing QCOMPARE
// shows how many rows there were.
QString noteText(DiaryFixture &diary, const QString &date)
{
    // The date is bound as a parameter and compared as a string, so "8:00 14.12.2026" and "08:00
    // 14.12.2026" are different keys.
    const auto rows = diary.rows(QStringLiteral("SELECT note FROM notes WHERE date = ?"), { date });
    return rows.size() == 1 ? rows.first().first().toString() : QStringLiteral("(%1 notes)").arg(rows.size());
}

// Counts every row in notes, both the ones the fixture added and the ones the engine wrote from
// server events.
int noteCount(DiaryFixture &diary)
{
    return diary.scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt();
}

} // namespace

// Each private slot runs against a new Radicale server, a new diary file and a new engine, which
// init builds and cleanup destroys. Pairs named with a _data suffix supply QTest rows to the slot
// of the same name.
class tst_SyncEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstSync_bringsBothSidesTogether();
    void findCalendars_fromEveryKindOfAddress_data();
    void findCalendars_fromEveryKindOfAddress();
    void changeHere_reachesTheServer_data();
    void changeHere_reachesTheServer();
    void changeOnThePhone_reachesTheDiary_data();
    void changeOnThePhone_reachesTheDiary();
    void bothChanged_bothSurviveAsTwoNotesAndTwoEvents();
    void deletedOnOneSideEditedOnTheOther_comesBackWithTheEdit_data();
    void deletedOnOneSideEditedOnTheOther_comesBackWithTheEdit();
    void failure_isOneSentenceAndLosesNothing_data();
    void failure_isOneSentenceAndLosesNothing();
    void itemsTheDiaryCannotHold_stayOnTheServerAndAreNamed();
    void earlierCalendarImport_isAdoptedNotDoubled();
    void texts_reachASecondDiaryUnchanged();
    void switchOff_forgetsTheStateAndKeepsTheNotes();
    void serverStoppedMidSync_nextSyncFinishesWithoutDoubles();
    void calendarWithoutEvents_isRefused();
    void nothingChanged_asksTheServerLittle();
    void afterNothingChanged_aPhoneEditArrives();
    void writeMeetingAChangeThere_isFollowedByAPassKeepingBoth();

private:
    // Started fresh for each slot. Some slots stop it and start it again to make the connection
    // fail partway through a sync.
    std::unique_ptr<RadicaleServer> server;
    // Gives raw SQL access to the diary database the engine works on. Slots use it to edit notes
    // behind the engine's back and to read the sync tables.
    std::unique_ptr<DiaryFixture> diary;
    // Built on the diary's database path. One slot replaces it partway through, so that a new
    // engine reads sync state that was edited by hand.
    std::unique_ptr<SyncEngine> engine;
};

// Each QVERIFY2 returns from init on failure and puts the server's error text in the message, so a
// later step never runs against a server that failed to start.
void tst_SyncEngine::init()
{
    server = std::make_unique<RadicaleServer>();
    QVERIFY2(server->start(), qPrintable(server->errorText()));
    QVERIFY2(server->makeCalendar(Calendar, QStringLiteral("Дневник")), qPrintable(server->errorText()));
    // The diary file is created before the engine is constructed on its path.
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    engine = std::make_unique<SyncEngine>(diary->databasePath());
}

// Objects are released in the reverse of init's order: the engine first, then the diary and the
// server it was built on.
void tst_SyncEngine::cleanup()
{
    engine.reset();
    diary.reset();
    server.reset();
}

// Two notes exist only in the diary and one event exists only on the server. The first sync must
// send 2 and receive 1, after which each side holds 3.
void tst_SyncEngine::firstSync_bringsBothSidesTogether()
{
    // The second addNote argument is the weekday index, 0 for Monday 14.12.2026 and 1 for the
    // following Tuesday. The text mixes punctuation with a second line.
    diary->addNote(QStringLiteral("08:30 14.12.2026"), 0, QStringLiteral("Алгебра: №1, №2; №3\nи ещё строка"));
    diary->addNote(QStringLiteral("9:05 15.12.2026"), 1, QStringLiteral("Сказал \"нет\""));
    // The phone's event starts at 07:00 UTC. It is expected below as the note at 10:00 on 16.12,
    // the same +03:00 offset that the Monday 08:30 note gets when it is sent.
    QVERIFY2(server->addEvent(Calendar, QStringLiteral("phone-1"), QStringLiteral("Физика"),
                 QStringLiteral("параграф 12"), QStringLiteral("2026-12-16T07:00:00+00:00")),
        qPrintable(server->errorText()));

    const auto report = switchOn(*engine, *server, Calendar);
    QVERIFY(report);
    QVERIFY2(report->success, qPrintable(describe(*report)));
    QCOMPARE(report->sent, 2);
    QCOMPARE(report->received, 1);

    QCOMPARE(noteCount(*diary), 3);
    // The note text is the event's summary, a newline, then its description.
    QCOMPARE(noteText(*diary, QStringLiteral("10:00 16.12.2026")), QStringLiteral("Физика\nпараграф 12"));
    const QJsonArray events = server->listEvents(Calendar);
    QCOMPARE(events.size(), 3);
    // The event's summary is the note's first line, while its description carries the whole note
    // text, including that first line.
    const QJsonObject algebra = eventBySummary(events, QStringLiteral("Алгебра: №1, №2; №3"));
    QCOMPARE(algebra.value("description").toString(), QStringLiteral("Алгебра: №1, №2; №3\nи ещё строка"));
    QCOMPARE(algebra.value("start").toString(), QStringLiteral("2026-12-14T08:30:00+03:00"));
    // Events the engine creates get uids with this prefix, unlike the phone's "phone-1".
    QVERIFY(algebra.value("uid").toString().startsWith(QStringLiteral("plonavir-")));

    // Nothing changed on either side: nothing moves.
    const auto again = syncOnce(*engine);
    QVERIFY(again && again->success);
    QCOMPARE(again->sent + again->received + again->bothChanged, 0);
    QCOMPARE(noteCount(*diary), 3);
    QCOMPARE(server->listEvents(Calendar).size(), 3);
}

// Three starting points: the server root, the CalDAV well-known path, and the collection's own
// URL. Each one must lead to the same single calendar.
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
    // A second calendar that holds only VTODO gives the search something it must leave out, so
    // exactly one calendar, the one with events, is expected.
    QVERIFY(server->makeCalendar(QStringLiteral("tasks"), QStringLiteral("Задачи"), QStringLiteral("VTODO")));
    const Search search = findCalendars(*engine, server->rootUrl().resolved(QUrl(path)),
        QLatin1String(RadicaleServer::User), QString::fromUtf8(RadicaleServer::Password));
    QVERIFY2(search.failure.isEmpty(), qPrintable(search.failure));
    QCOMPARE(search.calendars.size(), 1);
    QCOMPARE(search.calendars.first().name, QStringLiteral("Дневник"));
    // Whichever address the search starts from, the result points at the collection's own path.
    QCOMPARE(search.calendars.first().url.path(), QStringLiteral("/pupil/diary/"));
}

namespace {

// The diary's timestamp format, hour and minute then day, month and year. It is always added with
// weekday index 0.
const QString Monday = QStringLiteral("08:30 14.12.2026");

} // namespace

// Each row runs one SQL statement on the diary after the first sync. An empty summary means the
// event must be gone from the server and the note from the diary.
void tst_SyncEngine::changeHere_reachesTheServer_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("summary"); // of the one event left, or empty for none
    QTest::addColumn<QString>("start");
    QTest::newRow("text «Обновить»") << QStringLiteral("UPDATE notes SET note = 'Химия\nстр. 40'")
                                     << QStringLiteral("Химия") << QStringLiteral("2026-12-14T08:30:00+03:00");
    // Moving the date also sets day to 4. With Monday as 0, that index belongs to Friday
    // 18.12.2026, which keeps the weekday column consistent with the new date.
    QTest::newRow("date «Обновить»") << QStringLiteral("UPDATE notes SET date = '17:45 18.12.2026', day = 4")
                                     << QStringLiteral("История") << QStringLiteral("2026-12-18T17:45:00+03:00");
    QTest::newRow("«Выполнить»") << QStringLiteral("DELETE FROM notes") << QString() << QString();
}

// The statements have no WHERE clause, so each one changes the single note. Whether the change is
// an edit or a deletion, exactly one change must be counted as sent.
void tst_SyncEngine::changeHere_reachesTheServer()
{
    QFETCH(QString, statement);
    QFETCH(QString, summary);
    QFETCH(QString, start);
    diary->addNote(Monday, 0, QStringLiteral("История"));
    const auto first = switchOn(*engine, *server, Calendar);
    QVERIFY(first && first->success);
    // The change is made directly in SQL after the first sync, so the engine has to detect it from
    // the database alone.
    QVERIFY(diary->exec(statement));

    const auto report = syncOnce(*engine);
    QVERIFY(report);
    QVERIFY2(report->success, qPrintable(describe(*report)));
    QCOMPARE(report->sent, 1);
    const QJsonArray events = server->listEvents(Calendar);
    QCOMPARE(events.size(), summary.isEmpty() ? 0 : 1);
    if (!summary.isEmpty()) {
        QCOMPARE(events.first().toObject().value("summary").toString(), summary);
        QCOMPARE(events.first().toObject().value("start").toString(), start);
    }
    QCOMPARE(noteCount(*diary), summary.isEmpty() ? 0 : 1);
}

// edit is a flat list of field and value pairs passed to editEvent. An empty list makes the event
// be deleted instead.
void tst_SyncEngine::changeOnThePhone_reachesTheDiary_data()
{
    QTest::addColumn<QStringList>("edit"); // field, value, ...; empty: deleted
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("text");
    // 09:15 UTC on 19.12 becomes the note at 12:15, three hours later. The text stays the same
    // because only the start moved.
    QTest::newRow("new time") << QStringList { "dtstart", "2026-12-19T09:15:00+00:00" }
                              << QStringLiteral("12:15 19.12.2026") << QStringLiteral("Русский\nупр. 5\nупр. 6");
    // Only the summary changes, and the expected text has the new summary as its first line while
    // the later lines of the old description stay.
    QTest::newRow("title only: the first line")
        << QStringList { "summary", "Литература" } << Monday << QStringLiteral("Литература\nупр. 5\nупр. 6");
    // A new description replaces the whole note text, including its first line.
    QTest::newRow("description") << QStringList { "description", "Русский\nупр. 7" } << Monday
                                 << QStringLiteral("Русский\nупр. 7");
    QTest::newRow("deleted") << QStringList() << QString() << QString();
}

void tst_SyncEngine::changeOnThePhone_reachesTheDiary()
{
    QFETCH(QStringList, edit);
    QFETCH(QString, date);
    QFETCH(QString, text);
    diary->addNote(Monday, 0, QStringLiteral("Русский\nупр. 5\nупр. 6"));
    const auto first = switchOn(*engine, *server, Calendar);
    QVERIFY(first && first->success);
    // After the first sync the server holds exactly one event, the one made from the single note.
    const QString uid = server->listEvents(Calendar).first().toObject().value("uid").toString();
    if (edit.isEmpty())
        QVERIFY2(server->deleteEvent(Calendar, uid), qPrintable(server->errorText()));
    else
        QVERIFY2(server->editEvent(Calendar, uid, edit), qPrintable(server->errorText()));

    // Counts notesChanged emissions during the next sync only. Exactly one is expected for the one
    // received change, including a deletion.
    QSignalSpy notesChanged(engine.get(), &SyncEngine::notesChanged);
    const auto report = syncOnce(*engine);
    QVERIFY(report);
    QVERIFY2(report->success, qPrintable(describe(*report)));
    QCOMPARE(report->received, 1);
    QCOMPARE(notesChanged.size(), 1);
    if (date.isEmpty()) {
        QCOMPARE(noteCount(*diary), 0);
        return;
    }
    QCOMPARE(noteCount(*diary), 1);
    QCOMPARE(noteText(*diary, date), text);
    // The day column must be recomputed from the received date. For example, 19.12.2026 is a
    // Saturday, so its index is 5.
    const auto day = diary->scalar(QStringLiteral("SELECT day FROM notes")).toInt();
    QCOMPARE(day, weekdayIndex(NoteTimestamp::parseOrThrow(date).date()));
    // And it stays put.
    const auto again = syncOnce(*engine);
    QVERIFY(again && again->success);
    QCOMPARE(again->sent + again->received, 0);
}

// The same note and event are edited on both sides between syncs. Neither edit may be lost: the
// engine counts one bothChanged and leaves two notes and two events, and the sync after that moves
// nothing.
void tst_SyncEngine::bothChanged_bothSurviveAsTwoNotesAndTwoEvents()
{
    diary->addNote(Monday, 0, QStringLiteral("Биология"));
    QVERIFY(switchOn(*engine, *server, Calendar)->success);
    const QString uid = server->listEvents(Calendar).first().toObject().value("uid").toString();
    QVERIFY(diary->exec(QStringLiteral("UPDATE notes SET note = 'Биология: здесь'")));
    // Summary and description are both replaced, so the server's version is a one-line text
    // distinct from the diary's.
    QVERIFY(server->editEvent(Calendar, uid, { "summary", "Биология: там", "description", "Биология: там" }));

    const auto report = syncOnce(*engine);
    QVERIFY(report);
    QVERIFY2(report->success, qPrintable(describe(*report)));
    QCOMPARE(report->bothChanged, 1);
    QCOMPARE(noteCount(*diary), 2);
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM notes WHERE note = 'Биология: здесь'")).toInt(), 1);
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM notes WHERE note = 'Биология: там'")).toInt(), 1);
    const QJsonArray events = server->listEvents(Calendar);
    QCOMPARE(events.size(), 2);
    QVERIFY(!eventBySummary(events, QStringLiteral("Биология: здесь")).isEmpty());
    QVERIFY(!eventBySummary(events, QStringLiteral("Биология: там")).isEmpty());

    const auto again = syncOnce(*engine);
    QVERIFY(again && again->success);
    QCOMPARE(again->sent + again->received + again->bothChanged, 0);
    QCOMPARE(noteCount(*diary), 2);
    QCOMPARE(server->listEvents(Calendar).size(), 2);
}

// The row sets which side deletes and which side edits. In both cases the edited text must win
// over the deletion.
void tst_SyncEngine::deletedOnOneSideEditedOnTheOther_comesBackWithTheEdit_data()
{
    QTest::addColumn<bool>("deletedHere");
    QTest::newRow("deleted here, edited there") << true;
    QTest::newRow("edited here, deleted there") << false;
}

// Whichever side deleted, the sync must end with one note and one event, both holding the edited
// text under the Monday date.
void tst_SyncEngine::deletedOnOneSideEditedOnTheOther_comesBackWithTheEdit()
{
    QFETCH(bool, deletedHere);
    diary->addNote(Monday, 0, QStringLiteral("География"));
    QVERIFY(switchOn(*engine, *server, Calendar)->success);
    const QString uid = server->listEvents(Calendar).first().toObject().value("uid").toString();
    if (deletedHere) {
        QVERIFY(diary->exec(QStringLiteral("DELETE FROM notes")));
        QVERIFY(server->editEvent(Calendar, uid, { "summary", "География: карта", "description", "География: карта" }));
    } else {
        QVERIFY(diary->exec(QStringLiteral("UPDATE notes SET note = 'География: карта'")));
        QVERIFY(server->deleteEvent(Calendar, uid));
    }

    const auto report = syncOnce(*engine);
    QVERIFY(report);
    QVERIFY2(report->success, qPrintable(describe(*report)));
    QCOMPARE(noteCount(*diary), 1);
    QCOMPARE(noteText(*diary, Monday), QStringLiteral("География: карта"));
    const QJsonArray events = server->listEvents(Calendar);
    QCOMPARE(events.size(), 1);
    // A one-line note's event carries its text as the title alone.
    const QJsonObject event = events.first().toObject();
    const QString description = event.value("description").toString();
    // A one-line note's event may have an empty description, so whichever field holds the text is
    // compared.
    QCOMPARE(
        description.isEmpty() ? event.value("summary").toString() : description, QStringLiteral("География: карта"));
}

// fault picks how the connection breaks: a wrong password, a stopped server, or a calendar removed
// from disk. sentence is the exact failure text the report must carry.
void tst_SyncEngine::failure_isOneSentenceAndLosesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("wrong password") << QStringLiteral("password")
                                    << QStringLiteral("Сервер не принял имя пользователя или пароль.");
    QTest::newRow("server stopped") << QStringLiteral("stopped")
                                    << QStringLiteral("Нет связи с сервером: проверьте подключение к сети.");
    QTest::newRow("calendar gone") << QStringLiteral("gone")
                                   << QStringLiteral("По этому адресу нет календаря с событиями.");
}

// A note added after the first sync has not yet been sent when the failure happens. The note count
// must stay at 2 and the engine must stay switched on.
void tst_SyncEngine::failure_isOneSentenceAndLosesNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, sentence);
    diary->addNote(Monday, 0, QStringLiteral("Музыка"));
    QVERIFY(switchOn(*engine, *server, Calendar)->success);
    diary->addNote(QStringLiteral("10:00 15.12.2026"), 1, QStringLiteral("ИЗО"));
    // A wrong password and a stopped server are set through the engine and the fixture. The last
    // case deletes the collection's folder from Radicale's storage on disk.
    if (fault == QLatin1String("password"))
        engine->setPassword(QStringLiteral("wrong"));
    else if (fault == QLatin1String("stopped"))
        server->stop();
    else
        QVERIFY(QDir(server->storageFolder() + QStringLiteral("/collection-root/pupil/diary")).removeRecursively());

    const auto report = syncOnce(*engine);
    QVERIFY(report);
    QVERIFY(!report->success);
    QCOMPARE(report->failure, sentence);
    QCOMPARE(noteCount(*diary), 2);
    QVERIFY(engine->isOn());
}

// Five events are put on the server, and only two are expected to become notes: the plain one and
// the all-day one. The other three are reported in skipped.
void tst_SyncEngine::itemsTheDiaryCannotHold_stayOnTheServerAndAreNamed()
{
    // The trailing list passes extra options to addEvent. Here it makes the event recur weekly.
    QVERIFY2(server->addEvent(Calendar, QStringLiteral("weekly"), QStringLiteral("Кружок"), QString(),
                 QStringLiteral("2026-12-14T12:00:00+00:00"), { "weekly" }),
        qPrintable(server->errorText()));
    QVERIFY2(server->addEvent(Calendar, QStringLiteral("allday"), QStringLiteral("Каникулы"), QString(),
                 QStringLiteral("2026-12-28T00:00:00"), { "allday" }),
        qPrintable(server->errorText()));
    QVERIFY2(server->addEvent(Calendar, QStringLiteral("fine"), QStringLiteral("Обычное"), QString(),
                 QStringLiteral("2026-12-14T09:00:00+00:00")),
        qPrintable(server->errorText()));
    // Radicale itself refuses events with no start or broken syntax; those
    // are read in tst_eventtonote.
    QVERIFY2(server->addEvent(Calendar, QStringLiteral("long"), QStringLiteral("Длинная"),
                 QStringLiteral("repeat=%1:x").arg(EventToNote::MaxTextChars + 10),
                 QStringLiteral("2026-12-14T08:00:00+00:00")),
        qPrintable(server->errorText()));
    // The pad option is sized at EventToNote::MaxItemBytes, so the whole item goes past the byte
    // limit.
    QVERIFY2(
        server->addEvent(Calendar, QStringLiteral("big"), QStringLiteral("Большая"), QString(),
            QStringLiteral("2026-12-14T08:00:00+00:00"), { QStringLiteral("pad=%1").arg(EventToNote::MaxItemBytes) }),
        qPrintable(server->errorText()));
    const QJsonArray before = server->listEvents(Calendar);

    // The events already exist when the engine is switched on, so these rules apply on the first
    // sync.
    const auto report = switchOn(*engine, *server, Calendar);
    QVERIFY(report);
    QVERIFY2(report->success, qPrintable(describe(*report)));
    // The all-day event is a note at midnight of its day; the weekly one
    // stays on the server and is named like the ones the diary cannot hold.
    QCOMPARE(report->received, 2);
    QCOMPARE(noteCount(*diary), 2);
    // 09:00 UTC becomes the note at 12:00, three hours later.
    QCOMPARE(noteText(*diary, QStringLiteral("12:00 14.12.2026")), QStringLiteral("Обычное"));
    QCOMPARE(noteText(*diary, QStringLiteral("00:00 28.12.2026")), QStringLiteral("Каникулы"));
    QCOMPARE(report->skipped.size(), 3);
    const QString skipped = report->skipped.join(QLatin1Char('\n'));
    // Each skipped entry names the event's summary and its item file, which is the uid plus
    // ".ics", followed by the reason.
    QVERIFY2(skipped.contains(QStringLiteral("«Длинная» (long.ics): текст длиннее 100 000 знаков"))
            && skipped.contains(QStringLiteral("больше 1 МБ"))
            && skipped.contains(
                QStringLiteral("«Кружок» (weekly.ics): повторяющееся событие — в дневник не переносится")),
        qPrintable(skipped));
    // The server's events must be exactly as before. Nothing skipped is removed, and nothing
    // received is rewritten.
    QCOMPARE(server->listEvents(Calendar), before);

    // Named again by the next sync, which moves nothing.
    const auto again = syncOnce(*engine);
    QVERIFY(again && again->success);
    QCOMPARE(again->skipped.size(), 3);
    QCOMPARE(again->received + again->sent, 0);
}

// The diary's notes are first exported to an .ics file and put on the server one event per item,
// as an earlier import would have left them. Switching on must match those items to the existing
// notes rather than adding a second copy of each.
void tst_SyncEngine::earlierCalendarImport_isAdoptedNotDoubled()
{
    diary->addNote(Monday, 0, QStringLiteral("Алгебра\nномер 3"));
    // This note has a CRLF line break, and it too must be adopted rather than doubled.
    diary->addNote(QStringLiteral("9:05 15.12.2026"), 1, QStringLiteral("с CRLF\r\nвторая"));
    const QString exported = diary->folder() + QStringLiteral("/notes.ics");
    {
        DiaryConnection connection(QStringLiteral("export"), diary->databasePath(), DiaryConnection::Access::ReadOnly);
        QSqlQuery cursor(connection.database());
        DiaryStore store(cursor);
        NotesCalendar::write(store, exported);
    }
    // Imported as a phone does: each event an item of its own, named its way.
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The exported file is parsed into a UTC in-memory calendar so that its events can be split
    // apart.
    KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
    KCalendarCore::ICalFormat format;
    QVERIFY(format.fromRawString(calendar, file.readAll()));
    int n = 0;
    // Each event is put in a calendar of its own, serialised, and PUT under its own name
    // imported-1.ics, imported-2.ics and so on, not under its uid.
    for (const auto &event : calendar->rawEvents()) {
        KCalendarCore::MemoryCalendar::Ptr one(new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
        one->addEvent(event);
        QVERIFY(server->putRaw(Calendar, QStringLiteral("imported-%1.ics").arg(++n), format.toString(one).toUtf8()));
    }

    const auto report = switchOn(*engine, *server, Calendar);
    QVERIFY(report);
    QVERIFY2(report->success, qPrintable(describe(*report)));
    // No conflict may be counted, and both sides must still hold two items each.
    QCOMPARE(report->bothChanged, 0);
    QCOMPARE(noteCount(*diary), 2);
    QCOMPARE(server->listEvents(Calendar).size(), 2);
}

// Notes with quotes, backslashes, tabs, emoji, markup characters, a leading empty line and a text
// 10000 characters long are sent by one diary and received by a second. Every text must arrive
// byte for byte the same.
void tst_SyncEngine::texts_reachASecondDiaryUnchanged()
{
    const QStringList texts { QStringLiteral("Алгебра: №1, №2; №3"), QStringLiteral("Сказал \"нет\", а потом \"да\""),
        QStringLiteral("строка 1\nстрока 2\n\nстрока 4"), QStringLiteral("обратная \\ черта \\n не перенос\\;"),
        QStringLiteral("пробелы   внутри\tи табуляция"), QStringLiteral("эмодзи 😀 и <теги> & амперсанд"),
        QStringLiteral("\nпервая строка пустая"), QString(10000, QChar(0x0436)) /* ж */ };
    // Note i is placed at hour 8 + i, so the eight notes run from 8:00 to 15:00 on the Monday.
    for (int i = 0; i < texts.size(); ++i)
        diary->addNote(QStringLiteral("%1:00 14.12.2026").arg(8 + i), 0, texts.at(i));
    QVERIFY(switchOn(*engine, *server, Calendar)->success);

    // The second diary gets its own engine. Switching it on to the same calendar makes it receive
    // every note as a server event.
    DiaryFixture second;
    second.createDiary();
    SyncEngine other(second.databasePath());
    const auto report = switchOn(other, *server, Calendar);
    QVERIFY(report);
    QVERIFY2(report->success, qPrintable(describe(*report)));
    QCOMPARE(report->received, texts.size());
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(noteText(second, QStringLiteral("%1:00 14.12.2026").arg(8 + i, 2, 10, QLatin1Char('0'))), texts.at(i));
    // The first diary hears back nothing new.
    const auto again = syncOnce(*engine);
    QVERIFY(again && again->success);
    QCOMPARE(again->received + again->sent + again->bothChanged, 0);
}

// A digest of the diary's content is taken before any sync. After switching on, syncing, switching
// off and deleting the synced note, the digest must be the same again, so no other sync data is
// left in the file.
void tst_SyncEngine::switchOff_forgetsTheStateAndKeepsTheNotes()
{
    // The lambda keeps the connection scoped, so it is closed before the engines open the file.
    const QByteArray untouched = [&] {
        DiaryConnection connection(QStringLiteral("digest"), diary->databasePath());
        QSqlQuery cursor(connection.database());
        return DiaryStore(cursor).contentDigest();
    }();
    {
        // An engine on a diary that never syncs leaves the file as it is.
        SyncEngine idle(diary->databasePath());
        QVERIFY(!idle.isOn());
    }
    diary->addNote(Monday, 0, QStringLiteral("Труд"));
    QVERIFY(switchOn(*engine, *server, Calendar)->success);
    QVERIFY(engine->isOn());
    QCOMPARE(engine->calendarName(), Calendar);
    // switchedOff must be emitted exactly once by switchOff.
    QSignalSpy off(engine.get(), &SyncEngine::switchedOff);
    engine->switchOff();
    QCOMPARE(off.size(), 1);
    QVERIFY(!engine->isOn());
    QCOMPARE(noteCount(*diary), 1);
    // No table or index whose name starts with "sync" may remain, while the synced note itself
    // stays.
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE 'sync%'")).toInt(), 0);
    QVERIFY(diary->exec(QStringLiteral("DELETE FROM notes")));
    DiaryConnection connection(QStringLiteral("digest"), diary->databasePath());
    QSqlQuery cursor(connection.database());
    QCOMPARE(DiaryStore(cursor).contentDigest(), untouched);
    // A new engine on the same file also reports that it is off.
    QCOMPARE(SyncEngine(diary->databasePath()).isOn(), false);
}

// The server is stopped partway through sending 120 notes. The next sync, after a restart, must
// finish with exactly 120 events and no copies of the ones already sent.
void tst_SyncEngine::serverStoppedMidSync_nextSyncFinishesWithoutDoubles()
{
    QVERIFY(switchOn(*engine, *server, Calendar)->success);
    constexpr int Notes = 120;
    // Note i goes at hour 8 + i/60 and minute i%60, zero-padded. For example, i = 75 gives "9:15
    // 15.12.2026".
    for (int i = 0; i < Notes; ++i)
        diary->addNote(QStringLiteral("%1:%2 15.12.2026").arg(8 + i / 60).arg(i % 60, 2, 10, QLatin1Char('0')), 1,
            QStringLiteral("заметка %1").arg(i));
    QSignalSpy finished(engine.get(), &SyncEngine::finished);
    // syncNow runs without blocking, so the loop below can watch the server's request log while it
    // works.
    engine->syncNow();
    // Stopped once some of the notes are on the server.
    for (int waited = 0; waited < 60000 && server->requestLog().filter(QStringLiteral("PUT ")).size() < 30;
         waited += 20)
        QTest::qWait(20);
    server->stop();
    QVERIFY(finished.wait(SyncWaitMs));
    // The finished signal's first argument is the SyncReport.
    const auto cut = finished.takeFirst().at(0).value<SyncReport>();
    QVERIFY2(!cut.success, qPrintable(describe(cut)));
    QCOMPARE(cut.failure, QStringLiteral("Нет связи с сервером: проверьте подключение к сети."));
    // The cut pass sent fewer than all the notes. The next sync sends the rest.
    QVERIFY(cut.sent < Notes);

    QVERIFY2(server->start(), qPrintable(server->errorText()));
    const auto report = syncOnce(*engine);
    QVERIFY(report);
    QVERIFY2(report->success, qPrintable(describe(*report)));
    QCOMPARE(noteCount(*diary), Notes);
    QCOMPARE(server->listEvents(Calendar).size(), Notes);
}

// Switching on to a calendar that holds only VTODO is refused with a sentence.
void tst_SyncEngine::calendarWithoutEvents_isRefused()
{
    QVERIFY(server->makeCalendar(QStringLiteral("tasks"), QStringLiteral("Задачи"), QStringLiteral("VTODO")));
    const auto report = switchOn(*engine, *server, QStringLiteral("tasks"));
    QVERIFY(report);
    QVERIFY(!report->success);
    QCOMPARE(report->failure, QStringLiteral("Этот календарь не принимает события: выберите другой."));

    // Once the event calendar is removed from disk, the search from the server root finds only the
    // VTODO calendar and reports the same sentence as its failure.
    QVERIFY(QDir(server->storageFolder() + QStringLiteral("/collection-root/pupil/diary")).removeRecursively());
    const Search search = findCalendars(
        *engine, server->rootUrl(), QLatin1String(RadicaleServer::User), QString::fromUtf8(RadicaleServer::Password));
    QCOMPARE(search.failure, QStringLiteral("Этот календарь не принимает события: выберите другой."));
}

void tst_SyncEngine::nothingChanged_asksTheServerLittle()
{
    // 50 notes, from 08:00 to 08:49 on the Monday.
    for (int i = 0; i < 50; ++i)
        diary->addNote(
            QStringLiteral("08:%1 14.12.2026").arg(i, 2, 10, QLatin1Char('0')), 0, QStringLiteral("урок %1").arg(i));
    QVERIFY(switchOn(*engine, *server, Calendar)->success);
    QVERIFY(syncOnce(*engine)->success); // takes the calendar's tag as it now is
    // Only requests logged after this point are counted.
    const int before = server->requestLog().size();
    const auto report = syncOnce(*engine);
    QVERIFY(report && report->success);
    const QStringList requests = server->requestLog().mid(before);
    // The request count and list are printed so they can be read from the run's output.
    qInfo("a sync with nothing changed: %d HTTP requests (%s)", int(requests.size()),
        qPrintable(requests.join(QStringLiteral(", "))));
    // No item is listed or fetched: only the calendar's own properties, in
    // one request (logged twice where the login is only sent on challenge).
    QVERIFY2(requests.size() <= 3, qPrintable(requests.join(QStringLiteral(", "))));
    QVERIFY2(requests.filter(QStringLiteral("REPORT")).isEmpty() && requests.filter(QStringLiteral("GET")).isEmpty(),
        qPrintable(requests.join(QStringLiteral(", "))));
}

// A sync with nothing to do keeps the calendar's tag; the next one must
// still see that the phone changed the calendar since.
void tst_SyncEngine::afterNothingChanged_aPhoneEditArrives()
{
    // A one-line note. The title-only edit below therefore replaces its whole text.
    diary->addNote(Monday, 0, QStringLiteral("Русский"));
    QVERIFY(switchOn(*engine, *server, Calendar)->success);
    QVERIFY(syncOnce(*engine)->success);
    // This third sync has nothing to do and must move nothing, while keeping the tag it was given.
    const auto idle = syncOnce(*engine);
    QVERIFY(idle && idle->success);
    QCOMPARE(idle->sent + idle->received, 0);
    const QString uid = server->listEvents(Calendar).first().toObject().value("uid").toString();
    QVERIFY2(server->editEvent(Calendar, uid, { "summary", "Литература" }), qPrintable(server->errorText()));
    const auto report = syncOnce(*engine);
    QVERIFY(report && report->success);
    // The summary edit made after the idle sync must still be found and received.
    QCOMPARE(report->received, 1);
    QCOMPARE(noteText(*diary, Monday), QStringLiteral("Литература"));
}

// The state is told the calendar did not change although the phone edited
// the event: the update goes out with the old ETag and meets a 412, after
// which a second pass at once keeps both versions.
void tst_SyncEngine::writeMeetingAChangeThere_isFollowedByAPassKeepingBoth()
{
    diary->addNote(Monday, 0, QStringLiteral("Русский"));
    QVERIFY(switchOn(*engine, *server, Calendar)->success);
    const QString uid = server->listEvents(Calendar).first().toObject().value("uid").toString();
    // The phone edits the event after the first sync, and the diary edits the same note.
    QVERIFY2(server->editEvent(Calendar, uid, { "summary", "Литература" }), qPrintable(server->errorText()));
    QVERIFY(diary->exec(QStringLiteral("UPDATE notes SET note = 'Русский, упр. 5'")));
    // The tag and sync token the server gives now, taken by a sync of a second diary.
    DiaryFixture other;
    other.createDiary();
    SyncEngine probe(other.databasePath());
    QVERIFY(switchOn(probe, *server, Calendar)->success);
    QVERIFY(syncOnce(probe)->success);
    const QVariant ctag = other.scalar(QStringLiteral("SELECT ctag FROM sync_account"));
    const QVariant token = other.scalar(QStringLiteral("SELECT sync_token FROM sync_account"));
    QVERIFY(!ctag.toString().isEmpty());
    QVERIFY(probe.isOn());
    // Copying those values into the main diary's sync_account makes it believe the calendar has
    // not changed since its last sync.
    QVERIFY(diary->exec(QStringLiteral("UPDATE sync_account SET ctag = ?, sync_token = ?"), { ctag, token }));
    // A new engine is built on the file after the UPDATE, and its password is set before it syncs.
    engine = std::make_unique<SyncEngine>(diary->databasePath());
    engine->setPassword(QString::fromUtf8(RadicaleServer::Password));

    QSignalSpy finished(engine.get(), &SyncEngine::finished);
    engine->syncNow();
    // syncNow must emit finished twice. The first pass sends nothing because its update is
    // refused, and the second pass, which follows at once, counts the conflict.
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() >= 2, SyncWaitMs);
    const auto first = finished.at(0).first().value<SyncReport>();
    const auto second = finished.at(1).first().value<SyncReport>();
    QVERIFY2(first.success && first.sent == 0, qPrintable(describe(first)));
    QVERIFY2(second.success, qPrintable(describe(second)));
    QCOMPARE(second.bothChanged, 1);
    // The engine must be idle before the diary and the server are read.
    QTRY_VERIFY_WITH_TIMEOUT(!engine->isRunning(), SyncWaitMs);
    QCOMPARE(noteCount(*diary), 2);
    QStringList summaries;
    for (const QJsonValue &event : server->listEvents(Calendar))
        summaries.append(event.toObject().value("summary").toString());
    // Sorting makes the comparison independent of the order listEvents returns.
    summaries.sort();
    QCOMPARE(summaries, (QStringList { QStringLiteral("Литература"), QStringLiteral("Русский, упр. 5") }));
}

// Runs the slots under a non-GUI application, which provides the event loop that QSignalSpy::wait
// and QTest::qWait rely on.
QTEST_GUILESS_MAIN(tst_SyncEngine)
#include "tst_syncengine.moc"
