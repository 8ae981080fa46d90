// Sync you can trust: plonavir-sync against a real server (Radicale, or
// Xandikos with PLONAVIR_TEST_SERVER=xandikos) and the phone, each case one
// way a sync once lost or doubled notes. The diary is read back with plain
// SQL, the server through the phone (python3-caldav, python3-icalendar).
#include "caldavserver.h"
#include "fixture.h"
#include "programrun.h"
#include "synckit.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Name of the calendar that init makes on each fresh server; it is also the default calendar for
// every helper that takes one.
const QString Calendar = QStringLiteral("diary");
// Date text as the diary stores it, for example "08:30 14.12.2026". noteDate writes it with the C
// locale and phoneEventEdited parses it back with the same pattern, so both directions agree
// whatever the system locale is.
const QString NoteFormat = QStringLiteral("HH:mm dd.MM.yyyy");
// Ending of the single error line printed by a run that finds another run already holding the
// diary. In twoSyncsAtOnce, an exit code of 1 counts as expected only when this line is the run's
// one own error line.
const QString BusyLine = QStringLiteral("синхронизация этого дневника уже идёт");
// Start of the summary line printed by a run that had nothing to send, receive or merge. Most
// cases end with a syncNow that must print it, which shows the previous run left both sides
// matched with nothing pending.
const QString NoOp = QStringLiteral("отправлено 0, получено 0, изменено с обеих сторон 0");
// Longer than a waiting run's 120 s for the lease, shorter than the test's.
constexpr int SyncWaitMs = 150000;

using Run = SyncKit::ProgramRun;

// Password and a newline. startSync writes this to standard input of every run it starts, and a
// run given --password-stdin reads it from there.
QByteArray passwordLine()
{
    return QByteArray(CalDavServer::Password) + '\n';
}

// Launches the sync binary built for the tests and returns without waiting for it. Because of
// that, twoSyncsAtOnce can start two runs before it waits on either.
void startSync(QProcess &process, const QStringList &arguments)
{
    SyncKit::startProgram(process, QStringLiteral(PLONAVIR_SYNC_BINARY), arguments, passwordLine());
}

// Waits up to waitMs for the process to end and collects its exit code and output into a Run. The
// default is SyncWaitMs, 150 s, which is longer than a waiting run's 120 s for the lease.
Run finish(QProcess &process, int waitMs = SyncWaitMs)
{
    return SyncKit::finishProgram(process, waitMs);
}

// Renders a local QDateTime in the diary's format. For example, 09:00 UTC on 16 Dec 2026, on a
// machine at UTC+3, becomes "12:00 16.12.2026".
QString noteDate(const QDateTime &when)
{
    return QLocale::c().toString(when, NoteFormat);
}

// Sorts a copy, which is why the list is taken by value. Comparisons then do not depend on SQL row
// order or on the order in which the server lists events.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A server of the test's own in front of the real one that lists the
// calendar as told in its mode file: "forward", "empty" or "outside".
class ListingProxy {
public:
    // The proxy gets 5 s to exit after terminate and is killed if it has not, so it never outlives
    // the test case. Members are destroyed in reverse order, so the process is gone before the
    // temporary directory holding its files is removed.
    ~ListingProxy()
    {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // The mode file is written as "forward" before launch, so the proxy finds a mode from its
    // first request on. Only the upstream port is passed, together with the calendar path whose
    // listing is rewritten and the mode file's path. The proxy's first line on standard output
    // must be its own port. start returns false if the process does not start within 5 s, prints
    // nothing within 20 s, or prints something that does not parse as a non-zero port.
    bool start(const QUrl &upstream, const QString &calendarPath)
    {
        setMode(QStringLiteral("forward"));
        process.setStandardErrorFile(dir.filePath(QStringLiteral("proxy.log")));
        process.start(QStringLiteral("/usr/bin/python3"),
            { QStringLiteral(PLONAVIR_LISTING_PROXY), QString::number(upstream.port()), calendarPath,
                dir.filePath(QStringLiteral("mode")) });
        if (!process.waitForStarted(5000) || !process.waitForReadyRead(20000))
            return false;
        port = process.readLine().trimmed().toUShort();
        return port != 0;
    }
    // Truncates and rewrites the mode file, and the running proxy is left to pick up the new mode.
    // If the file cannot be opened, the previous mode silently stays. The cases pass "forward",
    // "empty", "outside" and "refuse-writes".
    void setMode(const QString &mode)
    {
        QFile file(dir.filePath(QStringLiteral("mode")));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(mode.toLatin1());
    }
    // Loopback address on the port the proxy reported. It is meaningful only after start returned
    // true, because port stays 0 otherwise.
    QUrl rootUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)); }

private:
    // Holds the mode file and proxy.log, so each proxy has its own and both are removed with the
    // object.
    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;
};

} // namespace

// Every test slot runs against a new server and a new diary made in init and dropped in cleanup,
// so no sync state carries over between cases.
class tst_SyncTrust : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void reconnect_sameCalendar_nothingDoubled();
    void reconnect_afterSwitchingOff_matchesWhatIsThere();
    void twoSyncsAtOnce_oneAtATime_nothingDoubled();
    void killedFirstSync_thenEditOrDelete_oneChange_data();
    void killedFirstSync_thenEditOrDelete_oneChange();
    void deletedNote_andNewPhoneEvent_inOneSync_nothingComesBack();
    void failedSyncAfterReceiving_phoneDeletesTheEvent_noteGoes();
    void titleOnlyPhoneEdit_replacesTheFirstLine_data();
    void titleOnlyPhoneEdit_replacesTheFirstLine();
    void manyDeletions_stopUntilAllowed_data();
    void manyDeletions_stopUntilAllowed();
    void noteAfterYear3000_skippedAndNamed();
    void phoneEventEdited_onlyTitleTextAndStartChange_data();
    void phoneEventEdited_onlyTitleTextAndStartChange();
    void allDayBecomesANote_recurringNamedAndLeftAlone();
    void spacesAroundTexts_keptBothWays();
    void threeConflictsInOneSync_bothSidesSurvive();

private:
    // plonavir-sync with the diary's file and the password on standard input.
    Run sync(QStringList arguments);
    // connect binds the diary to the account and calendar and, as the cases show by checking both
    // sides right after it, already performs a first sync. The password travels on standard input
    // through startSync.
    Run connectDiary(const QUrl &root, const QString &calendar = Calendar);
    // A sync of the bound diary. Extra arguments such as --allow-deletes are appended after
    // --password-stdin.
    Run syncNow(const QStringList &more = {});
    QStringList noteTexts();
    int noteCount();
    QStringList summaries(const QString &calendar = Calendar);
    // UID of the event whose summary matches. The callers check it for emptiness before they use
    // it.
    QString uidOf(const QString &summary, const QString &calendar = Calendar);
    // A first sync of n notes to a new, empty calendar, SIGKILLed once the
    // phone sees a few of them; false when it ended before.
    bool killFirstSyncPartWay(int notes, const QString &calendar);

    std::unique_ptr<CalDavServer> server;
    std::unique_ptr<DiaryFixture> diary;
};

// Each case gets a server from makeTestServer, with a calendar that accepts both VEVENT and VTODO.
// The task in allDayBecomesANote needs VTODO to be accepted so that it can be stored at all.
void tst_SyncTrust::init()
{
    server = makeTestServer();
    QVERIFY2(server->start(), qPrintable(server->errorText()));
    QVERIFY2(server->makeCalendar(Calendar, QStringLiteral("Дневник"), QStringLiteral("VEVENT,VTODO")),
        qPrintable(server->errorText()));
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
}

// The diary is dropped before the server; the two share no objects here.
void tst_SyncTrust::cleanup()
{
    diary.reset();
    server.reset();
}

// Every run gets --diary with this case's database, so callers never pass it. The arguments are
// taken by value so the extra flag can be appended.
Run tst_SyncTrust::sync(QStringList arguments)
{
    arguments << QStringLiteral("--diary") << diary->databasePath();
    QProcess process;
    startSync(process, arguments);
    return finish(process);
}

Run tst_SyncTrust::connectDiary(const QUrl &root, const QString &calendar)
{
    return sync({ QStringLiteral("connect"), root.toString(), QStringLiteral("--user"),
        QString::fromLatin1(CalDavServer::User), QStringLiteral("--calendar"), calendar });
}

Run tst_SyncTrust::syncNow(const QStringList &more)
{
    return sync(QStringList { QStringLiteral("now"), QStringLiteral("--password-stdin") } + more);
}

// Reads the note column with plain SQL rather than through the sync code, so each check sees what
// is actually on disk.
QStringList tst_SyncTrust::noteTexts()
{
    QStringList texts;
    for (const QVariantList &row : diary->rows(QStringLiteral("SELECT note FROM notes")))
        texts.append(row.value(0).toString());
    return sorted(texts);
}

int tst_SyncTrust::noteCount()
{
    return diary->scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt();
}

// Reads summaries through the server helper's listing. It is sorted so that equal sets compare
// equal as lists.
QStringList tst_SyncTrust::summaries(const QString &calendar)
{
    QStringList list;
    for (const QJsonValue &event : server->listEvents(calendar))
        list.append(event.toObject().value(QStringLiteral("summary")).toString());
    return sorted(list);
}

QString tst_SyncTrust::uidOf(const QString &summary, const QString &calendar)
{
    return SyncKit::eventBySummary(server->listEvents(calendar), summary).value(QStringLiteral("uid")).toString();
}

// Defect 1: connecting again to the same account and calendar keeps the
// sync state.
void tst_SyncTrust::reconnect_sameCalendar_nothingDoubled()
{
    // Three phone events on 15 Dec, where i fills the hour's second digit: i = 2 gives
    // "2026-12-15T12:00:00+00:00".
    diary->addNote(QStringLiteral("08:30 14.12.2026"), 0, QStringLiteral("Алгебра\n№ 5"));
    for (int i = 0; i < 3; ++i)
        QVERIFY2(server->addEvent(Calendar, QStringLiteral("phone-%1").arg(i), QStringLiteral("С телефона %1").arg(i),
                     QStringLiteral("параграф %1").arg(i), QStringLiteral("2026-12-15T1%1:00:00+00:00").arg(i)),
            qPrintable(server->errorText()));
    // The first connect sends the one note up and brings the three events down, so each side ends
    // with 4 items.
    Run run = connectDiary(server->rootUrl());
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const QStringList notes = noteTexts();
    const QStringList events = summaries();
    QCOMPARE(notes.size(), 4);
    QCOMPARE(events.size(), 4);

    // Connecting twice more to the same account and calendar must leave both sides exactly as they
    // were. Any resent note or event would show up as a duplicate in the comparison.
    for (int again = 0; again < 2; ++again) {
        run = connectDiary(server->rootUrl());
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        QCOMPARE(noteTexts(), notes);
        QCOMPARE(summaries(), events);
    }
    run = syncNow();
    QVERIFY2(run.exitCode == 0 && run.out.startsWith(NoOp), qPrintable(describe(run)));
}

// Defect 1: after «Отключить» a new connect matches by UID first, then by
// the same start and the same text.
void tst_SyncTrust::reconnect_afterSwitchingOff_matchesWhatIsThere()
{
    diary->addNote(QStringLiteral("08:30 14.12.2026"), 0, QStringLiteral("Алгебра\n№ 5"));
    QVERIFY2(server->addEvent(Calendar, QStringLiteral("phone-1"), QStringLiteral("Физика"),
                 QStringLiteral("параграф 12"), QStringLiteral("2026-12-15T10:00:00+00:00")),
        qPrintable(server->errorText()));
    Run run = connectDiary(server->rootUrl());
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(noteCount(), 2);
    // A note and an event alike that never met: the same start, the same text.
    const QDateTime start = QDateTime::fromString(QStringLiteral("2026-12-16T09:00:00Z"), Qt::ISODate).toLocalTime();
    diary->addNote(noteDate(start), 2, QStringLiteral("Химия"));
    // Same start and same summary as the Химия note but a UID the diary has never seen, so only
    // matching by start and text can pair them.
    QVERIFY(server->addEvent(
        Calendar, QStringLiteral("phone-2"), QStringLiteral("Химия"), QString(), start.toUTC().toString(Qt::ISODate)));

    // After "off", the next connect must pair phone-1 with its note by UID and the two Химия items
    // by start and text. The result is three notes and three events, not four of each.
    run = sync({ QStringLiteral("off") });
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    run = connectDiary(server->rootUrl());
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(noteTexts(),
        sorted({ QStringLiteral("Алгебра\n№ 5"), QStringLiteral("Физика\nпараграф 12"), QStringLiteral("Химия") }));
    QCOMPARE(summaries(), sorted({ QStringLiteral("Алгебра"), QStringLiteral("Физика"), QStringLiteral("Химия") }));
    run = syncNow();
    QVERIFY2(run.exitCode == 0 && run.out.startsWith(NoOp), qPrintable(describe(run)));
}

// Defect 2: one sync per diary at a time; the later one waits, or says so.
void tst_SyncTrust::twoSyncsAtOnce_oneAtATime_nothingDoubled()
{
    diary->addNote(QStringLiteral("07:00 14.12.2026"), 0, QStringLiteral("первая"));
    Run run = connectDiary(server->rootUrl());
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // Built with --diary itself, because these runs go through startSync directly and not through
    // sync().
    const QStringList now { QStringLiteral("now"), QStringLiteral("--password-stdin"), QStringLiteral("--diary"),
        diary->databasePath() };
    // A few rounds: how far two runs overlap varies from one to the next.
    int total = 1;
    for (int round = 0; round < 3; ++round) {
        // Work both ways: three phone events, two notes.
        for (int i = 0; i < 3; ++i)
            QVERIFY2(server->addEvent(Calendar, QStringLiteral("phone-%1-%2").arg(round).arg(i),
                         QStringLiteral("С телефона %1.%2").arg(round).arg(i), QString(),
                         QStringLiteral("2026-12-1%1T0%2:00:00+00:00").arg(6 + round).arg(5 + i)),
                qPrintable(server->errorText()));
        for (int i = 0; i < 2; ++i)
            diary->addNote(QStringLiteral("09:%1 15.12.2026").arg(round * 2 + i, 2, 10, QLatin1Char('0')), 1,
                QStringLiteral("заметка %1.%2").arg(round).arg(i));
        // Five new items per round: three events come down as notes and two notes go up as events,
        // so both sides grow by 5.
        total += 5;

        QProcess first;
        QProcess second;
        // Both runs start before either is waited on, so they overlap. How far they overlap
        // varies, which is why there are three rounds.
        startSync(first, now);
        startSync(second, now);
        const Run one = finish(first);
        const Run two = finish(second);
        // At least one run must succeed. Otherwise nothing was synced, and the counts below would
        // fail for an unclear reason.
        QVERIFY2(one.exitCode == 0 || two.exitCode == 0, qPrintable(describe(one) + " / " + describe(two)));
        // Each run either succeeded, possibly after waiting for the other, or stopped at once with
        // exit code 1 and exactly one own error line ending in BusyLine.
        for (const Run &each : { one, two })
            QVERIFY2(each.exitCode == 0
                    || (each.exitCode == 1 && each.ownErrorLines().size() == 1
                        && each.ownErrorLines().first().endsWith(BusyLine)),
                qPrintable(describe(each)));

        const QStringList notes = noteTexts();
        // A list size equal to its set size means no note and no event was created twice by the
        // overlapping runs.
        QCOMPARE(notes.size(), total);
        QCOMPARE(QSet<QString>(notes.begin(), notes.end()).size(), total);
        const QStringList events = summaries();
        QCOMPARE(events.size(), total);
        QCOMPARE(QSet<QString>(events.begin(), events.end()).size(), total);
    }
    run = syncNow();
    QVERIFY2(run.exitCode == 0 && run.out.startsWith(NoOp), qPrintable(describe(run)));
}

// Creates a separate calendar for the attempt and switches the diary off, without checking whether
// anything was bound. It then empties the diary, so that connect binds an empty diary to an empty
// calendar. The notes added afterwards are therefore first sent by the run that gets killed.
bool tst_SyncTrust::killFirstSyncPartWay(int notes, const QString &calendar)
{
    if (!server->makeCalendar(calendar, calendar))
        return false;
    sync({ QStringLiteral("off") });
    diary->exec(QStringLiteral("DELETE FROM notes"));
    const Run run = connectDiary(server->rootUrl(), calendar);
    if (run.exitCode != 0) {
        qWarning("connect: %s", qPrintable(describe(run)));
        return false;
    }
    for (int i = 0; i < notes; ++i)
        diary->addNote(QStringLiteral("%1:%2 15.12.2026").arg(8 + i / 60).arg(i % 60, 2, 10, QLatin1Char('0')), 1,
            QStringLiteral("заметка %1").arg(i));
    QProcess process;
    startSync(process,
        { QStringLiteral("now"), QStringLiteral("--password-stdin"), QStringLiteral("--diary"),
            diary->databasePath() });
    QElapsedTimer waited;
    waited.start();
    // Polls every 20 ms for up to 60 s. The run is killed only while it is still running and the
    // server already holds 3 items, so some events are up but the run has not finished.
    while (process.state() == QProcess::Running && waited.elapsed() < 60000) {
        if (server->itemCount(calendar) >= 3 && process.state() == QProcess::Running) {
            ::kill(pid_t(process.processId()), SIGKILL);
            process.waitForFinished(10000);
            // Returns true only for a crash exit. If the run exited normally between the check and
            // the kill, the attempt does not count.
            return process.exitStatus() == QProcess::CrashExit;
        }
        process.waitForFinished(20);
    }
    // The run ended before three items were up, or 60 s passed. It is stopped anyway and the
    // caller tries a larger note count.
    process.kill();
    process.waitForFinished(10000);
    return false;
}

void tst_SyncTrust::killedFirstSync_thenEditOrDelete_oneChange_data()
{
    QTest::addColumn<bool>("deleting");
    QTest::newRow("edited after the kill") << false;
    QTest::newRow("deleted after the kill") << true;
}

// Defect 3: events already on the server, their state not yet written.
void tst_SyncTrust::killedFirstSync_thenEditOrDelete_oneChange()
{
    QFETCH(bool, deleting);
    int notes = 0;
    QString calendar;
    // Few notes, for a server slow to store them; more where it is quick.
    for (const int tried : { 15, 40, 120 }) {
        calendar = QStringLiteral("first%1").arg(tried);
        if (killFirstSyncPartWay(tried, calendar)) {
            notes = tried;
            break;
        }
    }
    QVERIFY2(notes > 0, "every first sync ended before it could be killed");
    // The diary file must still pass SQLite's integrity check after its writer was killed mid-run.
    QCOMPARE(diary->integrityCheck(), QStringLiteral("ok"));
    // The notes whose events went up before the kill.
    QStringList upBeforeTheKill = summaries(calendar).mid(0, 5);
    QVERIFY(!upBeforeTheKill.isEmpty());
    for (const QString &text : upBeforeTheKill) {
        if (deleting)
            QVERIFY(diary->exec(QStringLiteral("DELETE FROM notes WHERE note = ?"), { text }));
        else
            QVERIFY(diary->exec(QStringLiteral("UPDATE notes SET note = note || ', правка' WHERE note = ?"), { text }));
    }

    // The killed run's lease is no hindrance: its process is gone.
    Run run = syncNow();
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // For example, with 40 notes and 5 deleted, 35 remain; when editing, all 40 remain.
    const int left = deleting ? notes - upBeforeTheKill.size() : notes;
    QCOMPARE(noteCount(), left);
    const QStringList events = summaries(calendar);
    QCOMPARE(events.size(), left);
    // The distinct count equal to the total means the resumed sync did not upload a second copy of
    // any event that went up before the kill.
    QCOMPARE(QSet<QString>(events.begin(), events.end()).size(), left);
    for (const QString &text : upBeforeTheKill) {
        QVERIFY2(!events.contains(text), qPrintable(text));
        // Every pre-kill event was either removed or now carries the ", правка" edit; none kept
        // its old text.
        QCOMPARE(events.contains(text + QStringLiteral(", правка")), !deleting);
    }
    // Diary texts and event summaries must be the same set, which holds because every note here is
    // a single line.
    QCOMPARE(sorted(noteTexts()), events);
    run = syncNow();
    QVERIFY2(run.exitCode == 0 && run.out.startsWith(NoOp), qPrintable(describe(run)));
}

// Defect 4: the new phone note must not take over the deleted note's state.
void tst_SyncTrust::deletedNote_andNewPhoneEvent_inOneSync_nothingComesBack()
{
    diary->addNote(QStringLiteral("08:30 14.12.2026"), 0, QStringLiteral("Алгебра"));
    diary->addNote(QStringLiteral("09:30 14.12.2026"), 0, QStringLiteral("Физика"));
    Run run = connectDiary(server->rootUrl());
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(server->itemCount(Calendar), 2);
    // The last note: the next one added gets its id again.
    QVERIFY(diary->exec(QStringLiteral("DELETE FROM notes WHERE id = (SELECT max(id) FROM notes)")));
    // The new phone event arrives in the same sync that must delete Физика from the server.
    QVERIFY(server->addEvent(Calendar, QStringLiteral("phone-new"), QStringLiteral("Химия"), QString(),
        QStringLiteral("2026-12-16T10:00:00+00:00")));

    run = syncNow();
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // Физика must not come back, and Химия must appear as a new note.
    QCOMPARE(noteTexts(), sorted({ QStringLiteral("Алгебра"), QStringLiteral("Химия") }));
    QCOMPARE(summaries(), sorted({ QStringLiteral("Алгебра"), QStringLiteral("Химия") }));
    run = syncNow();
    QVERIFY2(run.exitCode == 0 && run.out.startsWith(NoOp), qPrintable(describe(run)));
    QCOMPARE(noteTexts(), sorted({ QStringLiteral("Алгебра"), QStringLiteral("Химия") }));
}

// A run that took a phone event into the diary and then failed left the
// calendar's tag of the sync before it; the phone deleting that event put
// the server back as that tag describes, and the note stayed for good.
void tst_SyncTrust::failedSyncAfterReceiving_phoneDeletesTheEvent_noteGoes()
{
    // Every run goes through the proxy, so its mode decides what the runs see and which writes
    // reach the server.
    ListingProxy proxy;
    // The proxy is told the calendar's path on the real server, so it knows which listing its mode
    // applies to.
    QVERIFY(proxy.start(server->rootUrl(), server->calendarUrl(Calendar).path()));
    diary->addNote(QStringLiteral("08:30 14.12.2026"), 0, QStringLiteral("Алгебра"));
    Run run = connectDiary(proxy.rootUrl());
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // A sync with nothing to do keeps the calendar's tag.
    run = syncNow();
    QVERIFY2(run.exitCode == 0 && run.out.startsWith(NoOp), qPrintable(describe(run)));

    QVERIFY(server->addEvent(Calendar, QStringLiteral("phone-new"), QStringLiteral("Химия"), QString(),
        QStringLiteral("2026-12-16T10:00:00+00:00")));
    diary->addNote(QStringLiteral("09:30 14.12.2026"), 0, QStringLiteral("Физика"));
    // In this mode the run can still receive Химия into the diary, but the sync then ends with
    // exit code 1, which is checked below.
    proxy.setMode(QStringLiteral("refuse-writes"));
    run = syncNow();
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    QCOMPARE(noteTexts(), sorted({ QStringLiteral("Алгебра"), QStringLiteral("Физика"), QStringLiteral("Химия") }));

    proxy.setMode(QStringLiteral("forward"));
    // Deleting the event on the phone side must now reach the diary, even though the failed run
    // had already taken it in.
    QVERIFY(server->deleteEvent(Calendar, QStringLiteral("phone-new")));
    run = syncNow();
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // Химия is gone from the diary, and Физика, which the failed run could not send, is now on the
    // server.
    QCOMPARE(noteTexts(), sorted({ QStringLiteral("Алгебра"), QStringLiteral("Физика") }));
    QCOMPARE(summaries(), sorted({ QStringLiteral("Алгебра"), QStringLiteral("Физика") }));
    run = syncNow();
    QVERIFY2(run.exitCode == 0 && run.out.startsWith(NoOp), qPrintable(describe(run)));
}

void tst_SyncTrust::titleOnlyPhoneEdit_replacesTheFirstLine_data()
{
    QTest::addColumn<bool>("deletedHere");
    QTest::newRow("note still here") << false;
    QTest::newRow("note deleted here") << true;
}

// Defect 5: the same rule whether or not the note is still in the diary.
void tst_SyncTrust::titleOnlyPhoneEdit_replacesTheFirstLine()
{
    QFETCH(bool, deletedHere);
    diary->addNote(QStringLiteral("08:30 14.12.2026"), 0, QStringLiteral("Алгебра\nномер 5"));
    Run run = connectDiary(server->rootUrl());
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const QString uid = uidOf(QStringLiteral("Алгебра"));
    QVERIFY(!uid.isEmpty());
    // In this row the note is deleted locally before the phone edits its event's title.
    if (deletedHere)
        QVERIFY(diary->exec(QStringLiteral("DELETE FROM notes")));
    // Only SUMMARY changes; the description still holds "номер 5".
    QVERIFY2(server->editEvent(Calendar, uid, { QStringLiteral("SUMMARY"), QStringLiteral("Геометрия") }),
        qPrintable(server->errorText()));

    run = syncNow();
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // In both rows the result is the same: the first line is replaced and the rest is kept. In the
    // deleted row that means the note comes back with the phone's title.
    QCOMPARE(noteTexts(), QStringList { QStringLiteral("Геометрия\nномер 5") });
    QCOMPARE(summaries(), QStringList { QStringLiteral("Геометрия") });
    run = syncNow();
    QVERIFY2(run.exitCode == 0 && run.out.startsWith(NoOp), qPrintable(describe(run)));
}

void tst_SyncTrust::manyDeletions_stopUntilAllowed_data()
{
    QTest::addColumn<QString>("listing"); // how the proxy lists the calendar
    QTest::addColumn<bool>("deletedHere");
    QTest::newRow("the pupil deleted them all") << QStringLiteral("forward") << true;
    QTest::newRow("a listing with no items") << QStringLiteral("empty") << false;
    QTest::newRow("items listed outside the calendar") << QStringLiteral("outside") << false;
}

// Defect 6: a sync that would delete most of the bound notes deletes none.
void tst_SyncTrust::manyDeletions_stopUntilAllowed()
{
    QFETCH(QString, listing);
    QFETCH(bool, deletedHere);
    ListingProxy proxy;
    QVERIFY(proxy.start(server->rootUrl(), server->calendarUrl(Calendar).path()));
    // Twelve notes, from 09:00 to 09:11 on 15 Dec.
    constexpr int Notes = 12;
    for (int i = 0; i < Notes; ++i)
        diary->addNote(
            QStringLiteral("09:%1 15.12.2026").arg(i, 2, 10, QLatin1Char('0')), 1, QStringLiteral("заметка %1").arg(i));
    // Connected while the proxy forwards unchanged, so all 12 notes go up as events.
    Run run = connectDiary(proxy.rootUrl());
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const QStringList notes = noteTexts();
    QCOMPARE(server->itemCount(Calendar), Notes);

    if (deletedHere)
        QVERIFY(diary->exec(QStringLiteral("DELETE FROM notes")));
    // In the "empty" and "outside" rows the calendar now looks empty to the runs although the
    // server still holds all 12 items.
    proxy.setMode(listing);
    // Two runs in a row, so that a stopped run is shown to leave nothing behind that would let the
    // next one go ahead.
    for (int again = 0; again < 2; ++again) {
        run = syncNow();
        // Items listed outside the calendar are not its items: whether the
        // run stops on them or not, nothing is deleted.
        if (listing != QLatin1String("outside")) {
            // In the forward and empty rows, each run must stop with exit code 1 and a single own
            // error line saying nothing was deleted.
            QVERIFY2(run.exitCode == 1 && run.ownErrorLines().size() == 1, qPrintable(describe(run)));
            QVERIFY2(
                run.ownErrorLines().first().contains(QStringLiteral("ничего не удалено")), qPrintable(describe(run)));
        }
        QCOMPARE(server->itemCount(Calendar), Notes);
        // The server still holds 12 items, and the diary is either empty, where the pupil deleted
        // everything, or unchanged.
        QCOMPARE(noteTexts(), deletedHere ? QStringList() : notes);
    }

    proxy.setMode(QStringLiteral("forward"));
    // With the true listing back, --allow-deletes lets the pupil's deletions through and removes
    // all 12 events. In the other rows nothing is deleted, because the listing is whole again.
    run = syncNow({ QStringLiteral("--allow-deletes") });
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(server->itemCount(Calendar), deletedHere ? 0 : Notes);
    QCOMPARE(noteTexts(), deletedHere ? QStringList() : notes);
    run = syncNow();
    QVERIFY2(run.exitCode == 0 && run.out.startsWith(NoOp), qPrintable(describe(run)));
}

// Defect 7: what the server cannot hold is skipped and named, never sent.
void tst_SyncTrust::noteAfterYear3000_skippedAndNamed()
{
    diary->addNote(QStringLiteral("08:30 14.12.2026"), 0, QStringLiteral("Алгебра"));
    // This note's date is in the year 3001.
    diary->addNote(QStringLiteral("08:00 01.01.3001"), 0, QStringLiteral("Летопись"));
    for (int run = 0; run < 2; ++run) {
        // Pass 0 is the connect and pass 1 a plain sync, so the skip is checked on both paths.
        const Run sent = run == 0 ? connectDiary(server->rootUrl()) : syncNow();
        QVERIFY2(sent.exitCode == 0, qPrintable(describe(sent)));
        const QStringList lines = sent.out.trimmed().split(QLatin1Char('\n'));
        // Sent is 1 on connect (Алгебра) and 0 after that. "пропущено 1" (skipped 1) appears on
        // both passes, so the skipped note is reported again rather than being recorded as sent.
        QVERIFY2(lines.first().startsWith(QStringLiteral("отправлено %1, получено 0").arg(run == 0 ? 1 : 0))
                && lines.first().endsWith(QStringLiteral("пропущено 1")),
            qPrintable(describe(sent)));
        // Exactly two lines: the counts, then one indented line naming the skipped note by its
        // text or its year.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("  пропущено: "))
                && (lines.at(1).contains(QStringLiteral("Летопись")) || lines.at(1).contains(QStringLiteral("3001"))),
            qPrintable(describe(sent)));
        QCOMPARE(summaries(), QStringList { QStringLiteral("Алгебра") });
        // The skipped note stays in the diary; only Алгебра is on the server.
        QCOMPARE(noteCount(), 2);
    }
}

void tst_SyncTrust::phoneEventEdited_onlyTitleTextAndStartChange_data()
{
    QTest::addColumn<QByteArray>("times"); // the phone's DTSTART and DTEND or DURATION lines
    QTest::addColumn<QString>("newStart"); // DTSTART's value after the note moved an hour on
    QTest::addColumn<QString>("newEnd"); // DTEND's value, or DURATION's
    QTest::addColumn<QString>("zone"); // DTSTART's TZID
    // UTC row: the note moves from 07:00Z to 08:00Z, so the end moves from 07:30Z to 08:30Z and
    // the event keeps its 30 minutes.
    QTest::newRow("UTC, with an end") << QByteArray("DTSTART:20261216T070000Z\r\nDTEND:20261216T073000Z\r\n")
                                      << "20261216T080000Z"
                                      << "20261216T083000Z" << QString();
    // Zoned row: 10:00 becomes 11:00 and 10:30 becomes 11:30 in Europe/Moscow local time, and TZID
    // must stay as it was.
    QTest::newRow("a zone, with an end") << QByteArray(
        "DTSTART;TZID=Europe/Moscow:20261216T100000\r\nDTEND;TZID=Europe/Moscow:20261216T103000\r\n")
                                         << "20261216T110000"
                                         << "20261216T113000"
                                         << "Europe/Moscow";
    // Floating row: the start has no zone, so only it moves, to 11:00. PT45M must stay a DURATION
    // and must not turn into DTEND.
    QTest::newRow("floating, with a duration")
        << QByteArray("DTSTART:20261216T100000\r\nDURATION:PT45M\r\n") << "20261216T110000"
        << "PT45M" << QString();
}

// Defect 8: an edit of an event the diary did not make changes only what
// the note holds.
void tst_SyncTrust::phoneEventEdited_onlyTitleTextAndStartChange()
{
    QFETCH(QByteArray, times);
    QFETCH(QString, newStart);
    QFETCH(QString, newEnd);
    QFETCH(QString, zone);
    // The event carries properties the diary has no place for: location, organizer, attendee,
    // categories, an X- property, color and an alarm. It also includes a VTIMEZONE for the zone
    // named in the zoned row.
    const QByteArray event = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Plonavir tests//Phone//EN\r\n"
                             "BEGIN:VTIMEZONE\r\nTZID:Europe/Moscow\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                             "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nTZNAME:MSK\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
                             "BEGIN:VEVENT\r\nUID:phone-rich\r\nDTSTAMP:20261201T000000Z\r\n"
        + times
        + "SUMMARY:Физика\r\nDESCRIPTION:параграф 12\r\nLOCATION:Кабинет 21\r\n"
          "ORGANIZER;CN=Учитель:mailto:teacher@example.org\r\n"
          "ATTENDEE;CN=Аня;PARTSTAT=ACCEPTED:mailto:anya@example.org\r\n"
          "CATEGORIES:Уроки,Физика\r\nX-PLONAVIR-MOOD:бодрое\r\nCOLOR:turquoise\r\n"
          "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Скоро физика\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
          "END:VEVENT\r\nEND:VCALENDAR\r\n";
    // Stored verbatim under the given resource name, bypassing the server helper's usual event
    // builder.
    QVERIFY2(server->putRaw(Calendar, QStringLiteral("phone-rich.ics"), event), qPrintable(server->errorText()));
    Run run = connectDiary(server->rootUrl());
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // The note is the summary and the description joined by a newline.
    QCOMPARE(noteTexts(), QStringList { QStringLiteral("Физика\nпараграф 12") });

    const QDateTime stored
        = QDateTime::fromString(diary->scalar(QStringLiteral("SELECT date FROM notes")).toString(), NoteFormat);
    QVERIFY(stored.isValid());
    // The first line stays as it is while the second line and the time change, so SUMMARY must
    // stay and DESCRIPTION and the times must change.
    QVERIFY(diary->exec(QStringLiteral("UPDATE notes SET note = ?, date = ?"),
        { QStringLiteral("Физика\nпараграф 14"), noteDate(stored.addSecs(3600)) }));
    run = syncNow();
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));

    const QJsonObject read = server->eventProperties(Calendar, QStringLiteral("phone-rich"));
    // Keyed by property name. For a repeated name, value() returns the most recently inserted
    // entry; each checked name occurs once in this event.
    QMultiMap<QString, QJsonObject> properties;
    for (const QJsonValue &property : read.value(QStringLiteral("properties")).toArray())
        properties.insert(property.toObject().value(QStringLiteral("name")).toString(), property.toObject());
    // Returns an empty string for a property that is absent.
    const auto value = [&](const char *name) {
        return properties.value(QString::fromLatin1(name)).value(QStringLiteral("value")).toString();
    };
    QCOMPARE(value("SUMMARY"), QStringLiteral("Физика"));
    // The description is replaced, not appended to: the new paragraph is present and the old one
    // is gone.
    QVERIFY2(value("DESCRIPTION").contains(QStringLiteral("параграф 14"))
            && !value("DESCRIPTION").contains(QStringLiteral("параграф 12")),
        qPrintable(value("DESCRIPTION")));
    QCOMPARE(value("DTSTART"), newStart);
    QCOMPARE(properties.value(QStringLiteral("DTSTART"))
                 .value(QStringLiteral("params"))
                 .toObject()
                 .value(QStringLiteral("TZID"))
                 .toString(),
        zone);
    // A newEnd starting with P marks the duration row. Whichever of DTEND or DURATION the phone
    // wrote must be the only one present afterwards.
    if (newEnd.startsWith(QLatin1Char('P'))) {
        QCOMPARE(value("DURATION"), newEnd);
        QVERIFY(!properties.contains(QStringLiteral("DTEND")));
    } else {
        QCOMPARE(value("DTEND"), newEnd);
        QVERIFY(!properties.contains(QStringLiteral("DURATION")));
    }
    // The remaining properties must come back exactly as the phone wrote them, including
    // ORGANIZER's CN parameter.
    QCOMPARE(value("LOCATION"), QStringLiteral("Кабинет 21"));
    QCOMPARE(value("ORGANIZER"), QStringLiteral("mailto:teacher@example.org"));
    QCOMPARE(properties.value(QStringLiteral("ORGANIZER"))
                 .value(QStringLiteral("params"))
                 .toObject()
                 .value(QStringLiteral("CN"))
                 .toString(),
        QStringLiteral("Учитель"));
    QCOMPARE(value("ATTENDEE"), QStringLiteral("mailto:anya@example.org"));
    QCOMPARE(value("CATEGORIES"), QStringLiteral("Уроки,Физика"));
    QCOMPARE(value("X-PLONAVIR-MOOD"), QStringLiteral("бодрое"));
    QCOMPARE(value("COLOR"), QStringLiteral("turquoise"));
    const QJsonArray inner = read.value(QStringLiteral("subcomponents")).toArray();
    // The alarm survives as the event's only subcomponent, with its trigger intact.
    QCOMPARE(inner.size(), 1);
    QCOMPARE(inner.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("VALARM"));
    QVERIFY(QJsonDocument(inner.at(0).toObject()).toJson().contains("-PT15M"));
    run = syncNow();
    QVERIFY2(run.exitCode == 0 && run.out.startsWith(NoOp), qPrintable(describe(run)));
}

// Defect 9: all-day events become notes at 00:00 and go back as all-day
// events; recurring ones and tasks are left alone and counted.
void tst_SyncTrust::allDayBecomesANote_recurringNamedAndLeftAlone()
{
    // An all-day event on 28 Dec, with a start given without a zone.
    QVERIFY(server->addEvent(Calendar, QStringLiteral("phone-allday"), QStringLiteral("Каникулы"), QString(),
        QStringLiteral("2026-12-28T00:00:00"), { QStringLiteral("allday") }));
    QVERIFY(server->addEvent(Calendar, QStringLiteral("phone-weekly"), QStringLiteral("Кружок"), QString(),
        QStringLiteral("2026-12-15T15:00:00+00:00"), { QStringLiteral("weekly") }));
    QVERIFY2(server->putRaw(Calendar, QStringLiteral("phone-task.ics"),
                 "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Plonavir tests//Phone//EN\r\nBEGIN:VTODO\r\n"
                 "UID:phone-task\r\nDTSTAMP:20261201T000000Z\r\nSUMMARY:Купить тетради\r\nEND:VTODO\r\n"
                 "END:VCALENDAR\r\n"),
        qPrintable(server->errorText()));
    Run run = connectDiary(server->rootUrl());
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // Nothing to send from an empty diary, one item received (the all-day event) and two skipped:
    // the weekly event and the task.
    QVERIFY2(run.out.startsWith(QStringLiteral("отправлено 0, получено 1, изменено с обеих сторон 0, пропущено 2\n")),
        qPrintable(describe(run)));
    // The recurring message appears exactly once, on the skipped line that names Кружок.
    QCOMPARE(run.out.count(QStringLiteral("повторяющееся событие — в дневник не переносится")), 1);
    QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral("  пропущено: [^\n]*Кружок[^\n]*повторяющееся"))),
        qPrintable(describe(run)));
    // The all-day event becomes the diary's only note, at 00:00 of its date.
    QCOMPARE(diary->rows(QStringLiteral("SELECT date, note FROM notes")),
        (QVector<QVariantList> { { QStringLiteral("00:00 28.12.2026"), QStringLiteral("Каникулы") } }));

    // The time still 00:00: an all-day event on that date.
    QVERIFY(diary->exec(QStringLiteral("UPDATE notes SET note = 'Каникулы\nотдыхать'")));
    // The note is still at 00:00, so the event stays all-day with the date-only start
    // "2026-12-28". Its description gains the new second line.
    run = syncNow();
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QJsonObject event = SyncKit::eventBySummary(server->listEvents(Calendar), QStringLiteral("Каникулы"));
    QVERIFY2(event.value(QStringLiteral("allday")).toBool(), qPrintable(QJsonDocument(event).toJson()));
    QCOMPARE(event.value(QStringLiteral("start")).toString(), QStringLiteral("2026-12-28"));
    QVERIFY(event.value(QStringLiteral("description")).toString().contains(QStringLiteral("отдыхать")));

    // Moved to another time: a timed event at that time.
    QVERIFY(diary->exec(QStringLiteral("UPDATE notes SET date = '10:00 28.12.2026'")));
    // At 10:00 the event becomes a timed one. Its start is compared in local time, because diary
    // times are local.
    run = syncNow();
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    event = SyncKit::eventBySummary(server->listEvents(Calendar), QStringLiteral("Каникулы"));
    QVERIFY2(!event.value(QStringLiteral("allday")).toBool(), qPrintable(QJsonDocument(event).toJson()));
    QCOMPARE(QDateTime::fromString(event.value(QStringLiteral("start")).toString(), Qt::ISODate).toLocalTime(),
        QDateTime(QDate(2026, 12, 28), QTime(10, 0)));

    // The recurring event is left as it was, under its own UID.
    const QJsonObject weekly = SyncKit::eventBySummary(server->listEvents(Calendar), QStringLiteral("Кружок"));
    QVERIFY(weekly.value(QStringLiteral("recurring")).toBool());
    QCOMPARE(weekly.value(QStringLiteral("uid")).toString(), QStringLiteral("phone-weekly"));
    // Three items on the server: the former all-day event, the weekly event and the task. Only one
    // note is in the diary.
    QCOMPARE(server->itemCount(Calendar), 3);
    QCOMPARE(noteCount(), 1);
    run = syncNow();
    QVERIFY2(run.exitCode == 0 && run.out.startsWith(NoOp), qPrintable(describe(run)));
}

// Defect 10: spaces at either end are part of the text.
void tst_SyncTrust::spacesAroundTexts_keptBothWays()
{
    // Spaces on both sides of the summary and of the description.
    QVERIFY(server->addEvent(Calendar, QStringLiteral("phone-spaces"), QStringLiteral("  Физика  "),
        QStringLiteral(" параграф 12 "), QStringLiteral("2026-12-16T10:00:00+00:00")));
    QVERIFY(server->addEvent(Calendar, QStringLiteral("phone-title"), QStringLiteral(" Химия "), QString(),
        QStringLiteral("2026-12-16T11:00:00+00:00")));
    const QString mine = QStringLiteral("  Литература: стих  \n  до пятницы ");
    diary->addNote(QStringLiteral("08:30 14.12.2026"), 0, mine);
    Run run = connectDiary(server->rootUrl());
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // A phone event becomes summary, newline, description, with every space kept. A title-only
    // event becomes its summary alone.
    const QStringList expected
        = sorted({ QStringLiteral("  Физика  \n параграф 12 "), QStringLiteral(" Химия "), mine });
    QCOMPARE(noteTexts(), expected);
    bool found = false;
    // The diary's own note is found by a description equal to its whole text. Its summary is
    // compared trimmed, so only the first line's words are checked there, not its spaces.
    for (const QJsonValue &event : server->listEvents(Calendar)) {
        const QJsonObject object = event.toObject();
        if (object.value(QStringLiteral("description")).toString() == mine)
            found = object.value(QStringLiteral("summary")).toString().trimmed() == QStringLiteral("Литература: стих");
    }
    QVERIFY2(found, qPrintable(summaries().join(QStringLiteral(" | "))));
    run = syncNow();
    QVERIFY2(run.exitCode == 0 && run.out.startsWith(NoOp), qPrintable(describe(run)));
    QCOMPARE(noteTexts(), expected);
    // After a sync with nothing to do, the phone event's description still has its spaces at both
    // ends.
    QCOMPARE(SyncKit::eventBySummary(server->listEvents(Calendar), QStringLiteral("  Физика  "))
                 .value(QStringLiteral("description"))
                 .toString(),
        QStringLiteral(" параграф 12 "));
}

// Defect 11: three kinds of conflict at once; where both sides changed,
// both survive.
void tst_SyncTrust::threeConflictsInOneSync_bothSidesSurvive()
{
    diary->addNote(QStringLiteral("08:00 14.12.2026"), 0, QStringLiteral("Общая\nв обоих"));
    diary->addNote(QStringLiteral("09:00 14.12.2026"), 0, QStringLiteral("Удалена на телефоне"));
    diary->addNote(QStringLiteral("10:00 14.12.2026"), 0, QStringLiteral("Удалена здесь"));
    Run run = connectDiary(server->rootUrl());
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const QString both = uidOf(QStringLiteral("Общая"));
    const QString phoneDeleted = uidOf(QStringLiteral("Удалена на телефоне"));
    const QString hereDeleted = uidOf(QStringLiteral("Удалена здесь"));
    QVERIFY(!both.isEmpty() && !phoneDeleted.isEmpty() && !hereDeleted.isEmpty());

    // The diary and the phone both change Общая.
    QVERIFY(diary->exec(QStringLiteral("UPDATE notes SET note = 'Общая\nправка здесь' WHERE note = 'Общая\nв обоих'")));
    QVERIFY(server->editEvent(Calendar, both,
        { QStringLiteral("SUMMARY"), QStringLiteral("Общая с телефона"), QStringLiteral("DESCRIPTION"),
            QStringLiteral("правка телефона") }));
    // The phone deletes this event while the diary edits its note.
    QVERIFY(server->deleteEvent(Calendar, phoneDeleted));
    QVERIFY(diary->exec(QStringLiteral(
        "UPDATE notes SET note = 'Удалена на телефоне\nправка здесь' WHERE note = 'Удалена на телефоне'")));
    // The diary deletes this note while the phone edits its event and clears the description.
    QVERIFY(diary->exec(QStringLiteral("DELETE FROM notes WHERE note = 'Удалена здесь'")));
    QVERIFY(server->editEvent(Calendar, hereDeleted,
        { QStringLiteral("SUMMARY"), QStringLiteral("Удалена здесь, правка телефона"), QStringLiteral("DESCRIPTION"),
            QString() }));

    run = syncNow();
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // Both versions of Общая survive as separate notes. The note deleted on the phone survives
    // because it was edited here. The note deleted here comes back as the phone's text, which is
    // just the summary because the description was emptied.
    const QStringList notes
        = sorted({ QStringLiteral("Общая\nправка здесь"), QStringLiteral("Общая с телефона\nправка телефона"),
            QStringLiteral("Удалена на телефоне\nправка здесь"), QStringLiteral("Удалена здесь, правка телефона") });
    QCOMPARE(noteTexts(), notes);
    // The server keeps the diary's Общая, the phone's copy, a re-sent "Удалена на телефоне" and
    // the phone-edited fourth event.
    const QStringList events = sorted({ QStringLiteral("Общая"), QStringLiteral("Общая с телефона"),
        QStringLiteral("Удалена на телефоне"), QStringLiteral("Удалена здесь, правка телефона") });
    QCOMPARE(summaries(), events);
    // The re-sent event carries the local edit in its description.
    QVERIFY(SyncKit::eventBySummary(server->listEvents(Calendar), QStringLiteral("Удалена на телефоне"))
                .value(QStringLiteral("description"))
                .toString()
                .contains(QStringLiteral("правка здесь")));
    // A further sync changes nothing and leaves both sides exactly as they are.
    run = syncNow();
    QVERIFY2(run.exitCode == 0 && run.out.startsWith(NoOp), qPrintable(describe(run)));
    QCOMPARE(noteTexts(), notes);
    QCOMPARE(summaries(), events);
}

// Runs without a GUI application, since the cases use only child processes, SQL and the server's
// listings.
QTEST_GUILESS_MAIN(tst_SyncTrust)
#include "tst_synctrust.moc"
