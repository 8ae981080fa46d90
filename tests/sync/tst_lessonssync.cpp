// The week of lessons kept in a second calendar of the sync account, against
// a real Radicale, with python3-caldav as the phone reading each series as
// the server expands it. Radicale only: from Xandikos the expanded
// occurrences come back wrong (each keeps the first one's end, and its start
// loses its zone), so the phone could not read the lessons' times there.
#include "fixture.h"
#include "synckit.h"

#include "storage/bellstore.h"
#include "storage/diaryconnection.h"
#include "storage/diarystore.h"
#include "sync/syncerrors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <map>

using namespace SyncKit;

namespace {

// Ids of the two calendars made on the server for each test.
const QString Notes = QStringLiteral("diary");
const QString Lessons = QStringLiteral("lessons");

// day (1 = Monday) and lesson number -> subject
using Week = std::map<std::pair<int, int>, QString>;

// Four lessons on three days; day 6 is Saturday, so the week runs Monday to Saturday.
const Week FirstWeek = {
    { { 1, 1 }, QStringLiteral("Алгебра") },
    { { 1, 2 }, QStringLiteral("Физика") },
    { { 3, 3 }, QStringLiteral("История") },
    { { 6, 1 }, QStringLiteral("Химия") },
};

// The school year's last day as the pupil knows it: 31 May.
QDate lastSchoolDay(const QDate &today)
{
    // On 31 May itself the same year counts; from 1 June it is the next year's: 2026-06-01 gives
    // 2027-05-31.
    return today <= QDate(today.year(), 5, 31) ? QDate(today.year(), 5, 31) : QDate(today.year() + 1, 5, 31);
}

QDate thisMonday()
{
    const QDate today = QDate::currentDate();
    // dayOfWeek is 1 on Monday, so a Wednesday (3) steps back two days to its Monday.
    return today.addDays(1 - today.dayOfWeek());
}

// Each lesson of two weeks from this Monday as "yyyy-MM-dd HH:mm-HH:mm subject", local time.
QStringList expectedOccurrences(const Week &week, const BellTimes &bells)
{
    QStringList lines;
    const QDate last = lastSchoolDay(QDate::currentDate());
    // Walks 14 days from this Monday and stops after the last school day, so near the year's end
    // fewer lessons are expected.
    for (int offset = 0; offset < 14; ++offset) {
        const QDate day = thisMonday().addDays(offset);
        if (day > last)
            break;
        for (const auto &[place, subject] : week) {
            // A slot whose lesson number exceeds the bell times has no time and is left out.
            if (place.first != day.dayOfWeek() || place.second > bells.size())
                continue;
            // Lesson n takes the n-th bell time, at index n - 1.
            const BellTime &bell = bells.at(place.second - 1);
            lines.append(QStringLiteral("%1 %2-%3 %4")
                             .arg(day.toString(Qt::ISODate), bell.start.toString(QStringLiteral("HH:mm")),
                                 bell.end.toString(QStringLiteral("HH:mm")), subject));
        }
    }
    // Sorted so that the comparison with occurrences() ignores the server's order.
    lines.sort();
    return lines;
}

QString localText(const QString &iso)
{
    const QDateTime when = QDateTime::fromString(iso, Qt::ISODate);
    // Text that does not parse is returned unchanged, so a comparison failure shows what the phone
    // gave.
    return when.isValid() ? when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : iso;
}

QByteArray phoneEvent()
{
    // A weekly series of 30 with UID phone-club, as a phone would add; tests check the diary
    // neither changes it nor reads it as a note.
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Plonavir tests//Phone//EN\r\n"
           "BEGIN:VEVENT\r\nUID:phone-club\r\nDTSTAMP:20261201T000000Z\r\n"
           "DTSTART:20261202T150000Z\r\nDTEND:20261202T160000Z\r\nRRULE:FREQ=WEEKLY;COUNT=30\r\n"
           "SUMMARY:Кружок\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

bool samePlaces(const Week &a, const Week &b)
{
    // Compares only the slots, in map order, not the subjects; used to decide whether every series
    // should keep its UID.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](const auto &x, const auto &y) { return x.first == y.first; });
}

QSet<QString> distinct(const QStringList &list)
{
    // Used to check for duplicate UIDs by comparing set and list sizes.
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

// Lets QTest carry a week and bell times as data columns.
Q_DECLARE_METATYPE(Week)
Q_DECLARE_METATYPE(BellTimes)

class tst_LessonsSync : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void week_reachesThePhone_atItsBellTimes_overTwoWeeks();
    void change_replacesOrDeletesItsSeries_atTheNextSync_data();
    void change_replacesOrDeletesItsSeries_atTheNextSync();
    void phoneEvent_inTheLessonsCalendar_neverTouched_norANote();
    void notesCalendar_refusedForTheLessons();
    void noLessonsCalendar_nothingWrittenThere_andNotSendingLeavesWhatWasSent();
    void noBellTimes_lessonsSkipped_namedOnce();
    void failedLessonsStep_notesStandSynced_nextSyncFinishesIt();
    void killedLessonsStep_nextSyncFinishesIt_withoutDoubles();

private:
    void setWeek(const Week &week);
    void saveBells(const BellTimes &bells);
    std::optional<SyncReport> switchOnWithLessons(const QString &lessonsId = Lessons);
    QStringList occurrences();
    QStringList lessonUids();
    int diaryNotes();

    std::unique_ptr<RadicaleServer> server;
    std::unique_ptr<DiaryFixture> diary;
    std::unique_ptr<SyncEngine> engine;
    std::map<QString, qint64> subjects;
};

// Each test gets a fresh server with both calendars, a fresh diary and an engine on it; subjects
// is cleared because its ids belong to the old diary.
void tst_LessonsSync::init()
{
    server = std::make_unique<RadicaleServer>();
    QVERIFY2(server->start(), qPrintable(server->errorText()));
    QVERIFY2(server->makeCalendar(Notes, QStringLiteral("Дневник")), qPrintable(server->errorText()));
    QVERIFY2(server->makeCalendar(Lessons, QStringLiteral("Уроки")), qPrintable(server->errorText()));
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    subjects.clear();
    engine = std::make_unique<SyncEngine>(diary->databasePath());
}

void tst_LessonsSync::cleanup()
{
    // Torn down in reverse order of creation: the engine before the diary database and the server
    // it uses.
    engine.reset();
    diary.reset();
    server.reset();
}

void tst_LessonsSync::setWeek(const Week &week)
{
    // Empties all six days of eight slots first, so the diary holds exactly the given week.
    for (int day = 1; day <= 6; ++day) {
        for (int slot = 1; slot <= 8; ++slot)
            diary->setSlot(day, slot, QVariant());
    }
    for (const auto &[place, subject] : week) {
        // Each subject is added once; its id is reused for every further slot with that subject.
        if (!subjects.count(subject))
            subjects[subject] = diary->addSubject(subject);
        diary->setSlot(place.first, place.second, subjects[subject]);
    }
}

// As the window saves them: the diary's own statement on its own connection.
void tst_LessonsSync::saveBells(const BellTimes &bells)
{
    // Saves on a connection of its own, apart from the one the engine holds.
    DiaryConnection connection(QStringLiteral("bells"), diary->databasePath());
    QVERIFY(connection.isOpen());
    QSqlQuery cursor(connection.database());
    DiaryStore(cursor, connection).saveBellTimes(bells);
}

std::optional<SyncReport> tst_LessonsSync::switchOnWithLessons(const QString &lessonsId)
{
    QSignalSpy finished(engine.get(), &SyncEngine::finished);
    // Notes and lessons calendars in one switchOn; the spy exists before the call, so a finished
    // emitted during it is caught.
    engine->switchOn(server->rootUrl(), server->user(), server->password(),
        { server->calendarUrl(Notes), QStringLiteral("Дневник") },
        { server->calendarUrl(lessonsId), QStringLiteral("Уроки") });
    if (finished.isEmpty() && !finished.wait(SyncWaitMs))
        return std::nullopt;
    return finished.takeFirst().at(0).value<SyncReport>();
}

// What the phone shows over two weeks from this Monday, as the server
// expands the series.
QStringList tst_LessonsSync::occurrences()
{
    const QDate monday = thisMonday();
    // Asks the phone for the occurrences from this Monday's local midnight to two weeks on, sent
    // as UTC ISO times with the trailing Z cut off.
    const auto out = server->phone({ QStringLiteral("occurrences"), Lessons,
        QDateTime(monday, QTime(0, 0)).toUTC().toString(Qt::ISODate).chopped(1),
        QDateTime(monday.addDays(14), QTime(0, 0)).toUTC().toString(Qt::ISODate).chopped(1) });
    // On failure the list holds only the error text, which fails the comparison and shows why.
    if (!out)
        return { server->errorText() };
    QStringList lines;
    for (const QJsonValue &value : QJsonDocument::fromJson(*out).array()) {
        const QJsonObject event = value.toObject();
        // The phone's own series is skipped so only the diary's lessons are compared.
        if (event.value("uid").toString() == QLatin1String("phone-club"))
            continue;
        // mid(11) skips "yyyy-MM-dd ", keeping the end's HH:mm, so a line reads like "2026-12-14
        // 08:30-09:15 Алгебра".
        lines.append(QStringLiteral("%1-%2 %3")
                         .arg(localText(event.value("start").toString()),
                             localText(event.value("end").toString()).mid(11), event.value("summary").toString()));
    }
    lines.sort();
    return lines;
}

QStringList tst_LessonsSync::lessonUids()
{
    QStringList uids;
    for (const QJsonValue &event : server->listEvents(Lessons))
        uids.append(event.toObject().value("uid").toString());
    uids.sort();
    return uids;
}

int tst_LessonsSync::diaryNotes()
{
    // Counts the rows in the diary's notes table.
    return diary->scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt();
}

void tst_LessonsSync::week_reachesThePhone_atItsBellTimes_overTwoWeeks()
{
    setWeek(FirstWeek);
    saveBells(commonBellTimes());
    // One note beside the lessons, so the test can tell a note from a lesson and see that no
    // lesson comes back as a note.
    diary->addNote(QStringLiteral("08:30 21.12.2026"), 1, QStringLiteral("Алгебра: № 5"));

    auto report = switchOnWithLessons();
    QVERIFY(report);
    QVERIFY2(report->success, qPrintable(describe(*report)));
    QCOMPARE(report->lessonsFailure, QString());
    // One note goes to the notes calendar and four series to the lessons calendar, one per filled
    // slot.
    QCOMPARE(report->sent, 1);
    QCOMPARE(report->lessonsSent, 4);
    QCOMPARE(engine->lessonsCalendarName(), QStringLiteral("Уроки"));
    QCOMPARE(occurrences(), expectedOccurrences(FirstWeek, commonBellTimes()));
    // The notes' calendar has the note only, and no lesson came back as a note.
    QCOMPARE(server->listEvents(Notes).size(), 1);
    QCOMPARE(diaryNotes(), 1);

    // In step: nothing goes again.
    report = syncOnce(*engine);
    // The second sync finds everything in step and writes nothing.
    QVERIFY(report && report->success);
    QCOMPARE(report->lessonsSent, 0);
    QCOMPARE(report->sent + report->received, 0);
    QCOMPARE(diaryNotes(), 1);
}

void tst_LessonsSync::change_replacesOrDeletesItsSeries_atTheNextSync_data()
{
    // written is the number of series the second sync writes, creates, replaces and deletes
    // together.
    QTest::addColumn<Week>("week");
    QTest::addColumn<BellTimes>("bells");
    QTest::addColumn<int>("written");

    Week changed = FirstWeek;
    changed[{ 1, 1 }] = QStringLiteral("Русский язык");
    // Only Monday's first slot changes, so one series is replaced.
    QTest::newRow("a slot's subject changed") << changed << commonBellTimes() << 1;
    Week emptied = FirstWeek;
    emptied.erase({ 1, 2 });
    // One series deleted.
    QTest::newRow("a slot emptied") << emptied << commonBellTimes() << 1;
    Week filled = FirstWeek;
    filled[{ 2, 4 }] = QStringLiteral("Биология");
    // Tuesday's fourth lesson is new, so one series is created.
    QTest::newRow("a slot filled") << filled << commonBellTimes() << 1;
    BellTimes later = commonBellTimes();
    // Lesson 1 has slots on Monday and on Saturday, so a new first bell rewrites two series.
    later[0] = { QTime(8, 0), QTime(8, 45) };
    // Lesson 1 stands on Monday and Saturday.
    QTest::newRow("the first lesson's bell time changed") << FirstWeek << later << 2;
    Week none;
    // All four series are deleted.
    QTest::newRow("every slot emptied") << none << commonBellTimes() << 4;
}

void tst_LessonsSync::change_replacesOrDeletesItsSeries_atTheNextSync()
{
    QFETCH(Week, week);
    QFETCH(BellTimes, bells);
    QFETCH(int, written);
    // Each row starts from the same first week in step with the server.
    setWeek(FirstWeek);
    saveBells(commonBellTimes());
    auto report = switchOnWithLessons();
    QVERIFY(report);
    QVERIFY2(report->success && report->lessonsFailure.isEmpty(), qPrintable(describe(*report)));
    const QStringList uidsBefore = lessonUids();
    QCOMPARE(uidsBefore.size(), 4);

    setWeek(week);
    saveBells(bells);
    report = syncOnce(*engine);
    QVERIFY(report);
    QVERIFY2(report->success, qPrintable(describe(*report)));
    QCOMPARE(report->lessonsFailure, QString());
    QCOMPARE(report->lessonsSent, written);
    QCOMPARE(occurrences(), expectedOccurrences(week, bells));
    // One series per filled slot: a replaced one keeps its UID, none doubles.
    const QStringList uids = lessonUids();
    // One series per filled slot after the change, with no UID twice.
    QCOMPARE(uids.size(), int(week.size()));
    QCOMPARE(distinct(uids).size(), uids.size());
    // When only subjects or times changed, the replaced series keep the UIDs they had.
    if (samePlaces(week, FirstWeek))
        QCOMPARE(uids, uidsBefore);
    // No lesson was taken into the diary as a note.
    QCOMPARE(diaryNotes(), 0);
}

void tst_LessonsSync::phoneEvent_inTheLessonsCalendar_neverTouched_norANote()
{
    // Stored before switching on, so the first sync already finds the phone's series in the
    // lessons calendar.
    QVERIFY2(server->putRaw(Lessons, QStringLiteral("phone-club.ics"), phoneEvent()), qPrintable(server->errorText()));
    const QJsonObject before = server->eventProperties(Lessons, QStringLiteral("phone-club"));
    QVERIFY(!before.isEmpty());
    // Fingerprints the phone's item by its href and size, so an unchanged result means it was
    // neither moved nor rewritten.
    const auto etagOf = [this] {
        for (const QJsonValue &event : server->listEvents(Lessons)) {
            if (event.toObject().value("uid").toString() == QLatin1String("phone-club"))
                return event.toObject().value("href").toString() + QLatin1Char(' ')
                    + QString::number(event.toObject().value("size").toInt());
        }
        return QString();
    };
    const QString hrefBefore = etagOf();
    QVERIFY(!hrefBefore.isEmpty());

    setWeek(FirstWeek);
    saveBells(commonBellTimes());
    auto report = switchOnWithLessons();
    QVERIFY(report);
    QVERIFY2(report->success && report->lessonsFailure.isEmpty(), qPrintable(describe(*report)));
    // Every lesson emptied: the diary's series go, the phone's stays.
    setWeek({});
    // The four diary series are deleted and the phone's item stays as it was.
    report = syncOnce(*engine);
    QVERIFY(report);
    QVERIFY2(report->success && report->lessonsFailure.isEmpty(), qPrintable(describe(*report)));
    QCOMPARE(report->lessonsSent, 4);
    QCOMPARE(lessonUids(), QStringList { QStringLiteral("phone-club") });
    QCOMPARE(server->eventProperties(Lessons, QStringLiteral("phone-club")), before);
    QCOMPARE(etagOf(), hrefBefore);
    QCOMPARE(diaryNotes(), 0);
    // Nothing from the lessons calendar comes into the diary.
    QCOMPARE(report->received, 0);
}

void tst_LessonsSync::notesCalendar_refusedForTheLessons()
{
    setWeek(FirstWeek);
    saveBells(commonBellTimes());
    QSignalSpy refused(engine.get(), &SyncEngine::accountChangeFailed);
    QSignalSpy switchedOn(engine.get(), &SyncEngine::switchedOn);
    // Asking for the notes calendar as the lessons calendar is refused at once: no sync runs and
    // the engine stays off.
    engine->switchOn(server->rootUrl(), server->user(), server->password(),
        { server->calendarUrl(Notes), QStringLiteral("Дневник") },
        { server->calendarUrl(Notes), QStringLiteral("Дневник") });
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.takeFirst().at(0).toString(), SyncErrors::lessonsCalendarIsNotes());
    QVERIFY(switchedOn.isEmpty());
    QVERIFY(!engine->isOn());

    // A proper switch on, so the refusal below happens on a running account.
    auto report = switchOnWithLessons();
    QVERIFY(report && report->success);
    // The same calendar written another way: with no trailing slash.
    QUrl notes = server->calendarUrl(Notes);
    // chopped(1) drops the trailing slash; the engine must still see it as the notes calendar.
    notes.setPath(notes.path().chopped(1));
    engine->chooseLessonsCalendar({ notes, QStringLiteral("Дневник") });
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.takeFirst().at(0).toString(), SyncErrors::lessonsCalendarIsNotes());
    // The refused choice leaves the earlier lessons calendar in place.
    QCOMPARE(engine->lessonsCalendarName(), QStringLiteral("Уроки"));
    report = syncOnce(*engine);
    QVERIFY(report && report->success);
    QCOMPARE(server->listEvents(Notes).size(), 0);
    QCOMPARE(lessonUids().size(), 4);
}

void tst_LessonsSync::noLessonsCalendar_nothingWrittenThere_andNotSendingLeavesWhatWasSent()
{
    setWeek(FirstWeek);
    saveBells(commonBellTimes());
    QSignalSpy switchedOn(engine.get(), &SyncEngine::finished);
    // Only the notes calendar is given, so no lessons are sent.
    engine->switchOn(server->rootUrl(), server->user(), server->password(), { server->calendarUrl(Notes), Notes });
    QVERIFY(switchedOn.wait(SyncWaitMs));
    std::optional<SyncReport> report = switchedOn.takeFirst().at(0).value<SyncReport>();
    QVERIFY(report);
    QVERIFY2(report->success, qPrintable(describe(*report)));
    QCOMPARE(report->lessonsSent, 0);
    // Neither calendar gets items: the diary has no notes and no lessons calendar is chosen.
    QCOMPARE(server->itemCount(Lessons), 0);
    QCOMPARE(server->itemCount(Notes), 0);
    QCOMPARE(engine->lessonsCalendarName(), QString());

    // Chosen later: the week goes at once.
    QSignalSpy changed(engine.get(), &SyncEngine::lessonsCalendarChanged);
    QSignalSpy finished(engine.get(), &SyncEngine::finished);
    // Choosing emits lessonsCalendarChanged at once and starts a sync that sends the week.
    engine->chooseLessonsCalendar({ server->calendarUrl(Lessons), QStringLiteral("Уроки") });
    QCOMPARE(changed.size(), 1);
    QVERIFY(finished.wait(SyncWaitMs));
    report = finished.takeFirst().at(0).value<SyncReport>();
    QVERIFY2(report->success && report->lessonsFailure.isEmpty(), qPrintable(describe(*report)));
    QCOMPARE(report->lessonsSent, 4);
    QCOMPARE(engine->lessonsCalendarUrl().path(), server->calendarUrl(Lessons).path());

    // «не отправлять»: what was sent stays there, nothing more is written.
    engine->chooseLessonsCalendar({});
    // An empty choice is announced as a change as well.
    QCOMPARE(changed.size(), 2);
    QCOMPARE(engine->lessonsCalendarName(), QString());
    // Emptying the week after choosing none must not delete what was sent.
    setWeek({});
    report = syncOnce(*engine);
    QVERIFY(report && report->success);
    QCOMPARE(report->lessonsSent, 0);
    QCOMPARE(lessonUids().size(), 4);
    // The phone still shows the first week as it was sent.
    QCOMPARE(occurrences(), expectedOccurrences(FirstWeek, commonBellTimes()));
}

void tst_LessonsSync::noBellTimes_lessonsSkipped_namedOnce()
{
    setWeek(FirstWeek);
    // No bell times saved, so lessons have no times to be placed at.
    diary->addNote(QStringLiteral("08:30 21.12.2026"), 1, QStringLiteral("Алгебра: № 5"));
    auto report = switchOnWithLessons();
    QVERIFY(report);
    QVERIFY2(report->success, qPrintable(describe(*report)));
    QCOMPARE(report->sent, 1);
    QCOMPARE(report->lessonsFailure, QString());
    // The missing bell times are named once in the skipped list, not once per lesson.
    QCOMPARE(report->skipped.count(SyncErrors::lessonsNeedBells()), 1);
    QCOMPARE(server->itemCount(Lessons), 0);

    // Once bell times exist, the next sync sends all four series.
    saveBells(commonBellTimes());
    report = syncOnce(*engine);
    QVERIFY(report && report->success);
    QVERIFY(!report->skipped.contains(SyncErrors::lessonsNeedBells()));
    QCOMPARE(report->lessonsSent, 4);
    QCOMPARE(occurrences(), expectedOccurrences(FirstWeek, commonBellTimes()));
}

void tst_LessonsSync::failedLessonsStep_notesStandSynced_nextSyncFinishesIt()
{
    setWeek(FirstWeek);
    saveBells(commonBellTimes());
    diary->addNote(QStringLiteral("08:30 21.12.2026"), 1, QStringLiteral("Алгебра: № 5"));
    // A calendar gone from the server: listing it fails.
    auto report = switchOnWithLessons(QStringLiteral("later"));
    // Notes still sync when the lessons calendar is missing: the report succeeds overall and only
    // lessonsFailure names the problem.
    QVERIFY(report);
    QVERIFY2(report->success, qPrintable(describe(*report)));
    QCOMPARE(report->failure, QString());
    QCOMPARE(report->sent, 1);
    QVERIFY2(report->lessonsFailure.startsWith(QStringLiteral("Заметки синхронизированы, а уроки в календарь «Уроки» "
                                                              "не записаны: ")),
        qPrintable(report->lessonsFailure));
    QCOMPARE(server->listEvents(Notes).size(), 1);

    // Makes the missing calendar; the next sync then writes the lessons there.
    QVERIFY2(server->makeCalendar(QStringLiteral("later"), QStringLiteral("Уроки")), qPrintable(server->errorText()));
    report = syncOnce(*engine);
    QVERIFY(report);
    QVERIFY2(report->success && report->lessonsFailure.isEmpty(), qPrintable(describe(*report)));
    // The note was already sent, so only the lessons step has work.
    QCOMPARE(report->sent, 0);
    QCOMPARE(report->lessonsSent, 4);
    QCOMPARE(server->itemCount(QStringLiteral("later")), 4);
}

void tst_LessonsSync::killedLessonsStep_nextSyncFinishesIt_withoutDoubles()
{
    // Every slot filled: a step long enough to be cut off in its middle.
    Week full;
    // 6 days of 8 slots, 48 series, so the lessons step lasts long enough to be cut off.
    for (int day = 1; day <= 6; ++day) {
        for (int slot = 1; slot <= 8; ++slot)
            full[{ day, slot }] = QStringLiteral("Предмет %1").arg(slot);
    }
    setWeek(full);
    saveBells(commonBellTimes());
    diary->addNote(QStringLiteral("08:30 21.12.2026"), 1, QStringLiteral("Алгебра: № 5"));
    QSignalSpy finished(engine.get(), &SyncEngine::finished);
    engine->switchOn(server->rootUrl(), server->user(), server->password(),
        { server->calendarUrl(Notes), QStringLiteral("Дневник") },
        { server->calendarUrl(Lessons), QStringLiteral("Уроки") });
    int written = 0;
    // Polls every 10 ms and stops waiting as soon as the first lesson item appears.
    for (int waited = 0; finished.isEmpty() && written < 1 && waited < SyncWaitMs; waited += 10) {
        QTest::qWait(10);
        written = server->itemCount(Lessons);
    }
    // The cut must fall inside the lessons step: some written, not all, and no report yet.
    QVERIFY2(finished.isEmpty() && written > 0 && written < int(full.size()),
        qPrintable(QStringLiteral("%1 lessons there when cut off").arg(written)));
    // The notes' part had ended before the lessons' began.
    QCOMPARE(server->listEvents(Notes).size(), 1);
    // Destroying the engine mid-step abandons the sync in progress.
    engine.reset();

    // The new engine is given only the database path and the password.
    engine = std::make_unique<SyncEngine>(diary->databasePath());
    engine->setPassword(server->password());
    auto report = syncOnce(*engine);
    QVERIFY(report);
    QVERIFY2(report->success && report->lessonsFailure.isEmpty(), qPrintable(describe(*report)));
    QCOMPARE(report->sent, 0);
    // At least the missing series are written; those already there may be written again.
    QVERIFY(report->lessonsSent >= int(full.size()) - written);
    const QStringList uids = lessonUids();
    // Exactly one series per slot: finishing the cut step made no doubles.
    QCOMPARE(uids.size(), int(full.size()));
    QCOMPARE(distinct(uids).size(), uids.size());
    QCOMPARE(occurrences(), expectedOccurrences(full, commonBellTimes()));
    QCOMPARE(server->listEvents(Notes).size(), 1);
    QCOMPARE(diaryNotes(), 1);
}

QTEST_GUILESS_MAIN(tst_LessonsSync)
#include "tst_lessonssync.moc"
