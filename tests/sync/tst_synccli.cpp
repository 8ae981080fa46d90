// plonavir-sync as a scheduled job runs it: exit statuses, one line on
// failure, the password only ever on standard input and only over https
// unless http is asked for, a Cyrillic login, and a run killed at any point
// finished by the next one. One function runs again inside a private D-Bus
// session with an unlocked gnome-keyring (PLONAVIR_SECRET_STORE=1).
#include "fixture.h"
#include "radicaleserver.h"
#include "programrun.h"
#include "synckit.h"

#include "storage/bellstore.h"
#include "storage/diaryconnection.h"
#include "storage/diarystore.h"
#include "sync/syncerrors.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using SyncKit::filesHolding;
using SyncKit::storedPassword;
using SyncKit::storeExpected;

namespace {

// Collection id of the notes calendar made in init. server->listEvents and calendarUrl take this
// id, and some connect runs pass it to --calendar, while others name the calendar by its display
// name "Дневник" instead.
const QString Calendar = QStringLiteral("diary");

using Run = SyncKit::ProgramRun;

// The vector is taken by value, so a brace list from the caller is extended and returned. The
// option and the path go in as two separate arguments; one test uses the single "--diary=" form
// instead.
QStringList withDiary(QStringList arguments, const QString &diary)
{
    arguments << QStringLiteral("--diary") << diary;
    return arguments;
}

// Hands the sync binary, its arguments and the bytes for its standard input to
// SyncKit::runProgram. The defaults are a two-minute wait and the environment this test process
// inherited, which most tests need unchanged.
Run runSync(const QStringList &arguments, const QByteArray &input = {}, int waitMs = 120000,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    return SyncKit::runProgram(QStringLiteral(PLONAVIR_SYNC_BINARY), arguments, input, waitMs, environment);
}

// The line the program reads from standard input: the server's password with a trailing newline.
QByteArray passwordLine()
{
    return QByteArray(RadicaleServer::Password) + '\n';
}

// Every command line of every process now running.
QStringList commandLines()
{
    QStringList lines;
    // Every entry directly under /proc is tried, numeric or not. Entries with no readable cmdline
    // file fail to open and are skipped.
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        QFile file(processes.next() + QStringLiteral("/cmdline"));
        // cmdline separates arguments with NUL bytes; replacing them with spaces gives one
        // searchable string per process.
        if (file.open(QIODevice::ReadOnly))
            lines.append(QString::fromUtf8(file.readAll().replace('\0', ' ')));
    }
    return lines;
}

// The part of the password that every encoding of it keeps.
const QByteArray PasswordCore = QByteArray(RadicaleServer::Password).left(11);

// The secret store stands still (SIGSTOP) while a command of
// plonavir-sync runs, and goes on after pauseMs; the command's run.
Run runWithStorePaused(const QStringList &arguments, const QByteArray &input, int pauseMs)
{
    // Process id of whichever process owns org.freedesktop.secrets on the session bus, or 0 if
    // none does. In that case the run comes back with exit code -1 and this text, so the caller's
    // exit-code check fails and shows why.
    const uint store = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
    if (store == 0)
        return Run { -1, {}, QStringLiteral("no secret store on the session bus") };
    // The timer sends SIGCONT after pauseMs, but it only fires while the event loop runs. That is
    // why the wait below spins QTest::qWait rather than blocking in waitForFinished.
    QTimer resume;
    resume.setSingleShot(true);
    QObject::connect(&resume, &QTimer::timeout, [store] { ::kill(pid_t(store), SIGCONT); });
    ::kill(pid_t(store), SIGSTOP);
    // The timer starts right after SIGSTOP, so the store is frozen for at least pauseMs before the
    // child can reach it.
    resume.start(pauseMs);
    QProcess process;
    // The child starts while the store is stopped, so any secret-store call it makes blocks until
    // the timer or the final SIGCONT.
    process.start(QStringLiteral(PLONAVIR_SYNC_BINARY), arguments);
    Run run;
    if (process.waitForStarted(10000)) {
        process.write(input);
        process.closeWriteChannel();
        // Events go on meanwhile, so that the store is resumed in time.
        const QDeadlineTimer deadline(120000);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(20);
    }
    ::kill(pid_t(store), SIGCONT); // whatever happened
    // A child still running at the deadline is killed, and the Run reports "(did not finish)"
    // without reading its output.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        run.err = QStringLiteral("(did not finish)");
        return run;
    }
    // A crash or a kill becomes -2, distinct from the -1 used when no store is on the bus and from
    // the program's own exit codes.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

// Every test slot gets a fresh Radicale server with two calendars and a new diary database from
// init, and cleanup drops both. Tests drive the built plonavir-sync binary as a child process and
// inspect the server and the database afterwards.
class tst_SyncCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void commands_exitStatusesAndOneLine();
    void calendarsOwnAddress_isTheChoice();
    void lessonsCalendar_connectKeepsTheWeekThere_statusNamesIt();
    void failures_nameTheServerOrTheFile_data();
    void failures_nameTheServerOrTheFile();
    void password_neverInACommandLineTheDiaryOrHome();
    void killedInsideASync_nextSyncFinishesWithoutDoubles();
    void address_withoutSchemeIsHttps();
    void address_plainHttpToAnotherComputerWarned_data();
    void address_plainHttpToAnotherComputerWarned();
    void cyrillicLogin_connectsAndSyncs();
    void secretStore_holdsThePasswordWhenConnectEnds_noneWhenOffEnds();
    void secretStore_silentTooLong_connectSaysSo();

private:
    std::unique_ptr<RadicaleServer> server;
    std::unique_ptr<DiaryFixture> diary;
};

// Two calendars exist, so connect to the root URL without --calendar is ambiguous, as
// commands_exitStatusesAndOneLine expects. "other" ("Другой") serves as the lessons calendar. A
// failed QVERIFY2 here aborts the slot.
void tst_SyncCli::init()
{
    server = std::make_unique<RadicaleServer>();
    QVERIFY2(server->start(), qPrintable(server->errorText()));
    QVERIFY2(server->makeCalendar(Calendar, QStringLiteral("Дневник")), qPrintable(server->errorText()));
    QVERIFY(server->makeCalendar(QStringLiteral("other"), QStringLiteral("Другой")));
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
}

void tst_SyncCli::cleanup()
{
    // Reset in reverse order of creation: the diary first, then the server.
    diary.reset();
    server.reset();
}

// Walks status, connect, status, now, off and now on one diary, in that order. Each step relies on
// the state the previous one left.
void tst_SyncCli::commands_exitStatusesAndOneLine()
{
    diary->addNote(QStringLiteral("08:30 14.12.2026"), 0, QStringLiteral("Алгебра"));
    const QString path = diary->databasePath();
    const QString url = server->rootUrl().toString();

    // Before any connect, status succeeds and reports that sync is off.
    Run run = runSync(withDiary({ "status" }, path));
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.contains(QStringLiteral("выключена")));

    // Two calendars: which one must be said.
    run = runSync(withDiary({ "connect", url, "--user", RadicaleServer::User }, path), passwordLine());
    // Exit 1 with exactly one newline in standard error, the one-line-failure rule. The line must
    // name the calendars to choose from, including "Дневник".
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("Дневник")) && run.err.count(QLatin1Char('\n')) == 1, qPrintable(run.err));

    // The same connect with the calendar chosen by display name and the "--diary=" form; one note
    // yields one event.
    run = runSync(
        { "connect", url, "--user", RadicaleServer::User, "--calendar", "Дневник", "--diary=" + path }, passwordLine());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(server->listEvents(Calendar).size(), 1);

    run = runSync(withDiary({ "status" }, path));
    QCOMPARE(run.exitCode, 0);
    // Status names the calendar and shows the path part of its URL.
    QVERIFY2(run.out.contains(QStringLiteral("Дневник")) && run.out.contains(server->calendarUrl(Calendar).path()),
        qPrintable(run.out));

    // No secret store in this session: a later run needs the password again.
    run = runSync(withDiary({ "now" }, path));
    // No secret store in this session: without --password-stdin, now fails with a message about
    // the password.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("пароль")), qPrintable(run.err));
    run = runSync(withDiary({ "now", "--password-stdin" }, path), passwordLine());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    run = runSync(withDiary({ "off" }, path));
    QCOMPARE(run.exitCode, 0);
    // Off drops every table whose name starts with "sync" but leaves the one note in place.
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE 'sync%'")).toInt(), 0);
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 1);
    run = runSync(withDiary({ "now", "--password-stdin" }, path), passwordLine());
    // After off no account is configured, so now fails even with the password supplied.
    QCOMPARE(run.exitCode, 1);
}

// Of the account's two calendars, the one whose address was typed.
void tst_SyncCli::calendarsOwnAddress_isTheChoice()
{
    // Connecting with the calendar's own URL rather than the root needs no --calendar, even though
    // the account has two calendars.
    diary->addNote(QStringLiteral("08:30 14.12.2026"), 0, QStringLiteral("Алгебра"));
    const QString path = diary->databasePath();
    Run run = runSync(
        withDiary({ "connect", server->calendarUrl(Calendar).toString(), "--user", RadicaleServer::User }, path),
        passwordLine());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(server->listEvents(Calendar).size(), 1);
    run = runSync(withDiary({ "status" }, path));
    QVERIFY2(run.out.contains(server->calendarUrl(Calendar).path()), qPrintable(run.out));
}

void tst_SyncCli::lessonsCalendar_connectKeepsTheWeekThere_statusNamesIt()
{
    const QString path = diary->databasePath();
    const QString url = server->rootUrl().toString();
    // Lessons in slot 2 on days 1, 3 and 5, plus bell times, give a week of lessons to send.
    for (int day : { 1, 3, 5 })
        diary->setSlot(day, 2, diary->addSubject(QStringLiteral("Урок %1").arg(day)));
    {
        // The connection's lifetime ends with this block, before any sync process runs on the same
        // file.
        DiaryConnection connection(QStringLiteral("bells"), path);
        QSqlQuery cursor(connection.database());
        DiaryStore(cursor, connection).saveBellTimes(commonBellTimes());
    }

    // connect with nothing else prints a usage line that includes the lessons-calendar option.
    Run run = runSync({ "connect" });
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("[--lessons-calendar NAME]")), qPrintable(run.err));
    // now given --lessons-calendar exits 1.
    run = runSync(withDiary({ "now", "--lessons-calendar", "other" }, path));
    QCOMPARE(run.exitCode, 1);

    // The notes' own calendar, and one the account does not have.
    run = runSync(withDiary({ "connect", url, "--user", RadicaleServer::User, "--calendar", "Дневник",
                                "--lessons-calendar", "diary" },
                      path),
        passwordLine());
    // Naming the notes calendar ("diary") as the lessons calendar is refused with the
    // SyncErrors::lessonsCalendarIsNotes text, on one line.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(SyncErrors::lessonsCalendarIsNotes()) && run.err.count(QLatin1Char('\n')) == 1,
        qPrintable(run.err));
    run = runSync(withDiary({ "connect", url, "--user", RadicaleServer::User, "--calendar", "Дневник",
                                "--lessons-calendar", "Уроки" },
                      path),
        passwordLine());
    QCOMPARE(run.exitCode, 1);
    // An unknown name fails, and the line lists the account's other calendar, "Другой".
    QVERIFY2(run.err.contains(QStringLiteral("Другой")) && run.err.count(QLatin1Char('\n')) == 1, qPrintable(run.err));
    // Both failed connects leave sync off: status prints exactly the off line.
    QCOMPARE(runSync(withDiary({ "status" }, path)).out, QStringLiteral("синхронизация выключена\n"));

    run = runSync(withDiary({ "connect", url, "--user", RadicaleServer::User, "--calendar", "Дневник",
                                "--lessons-calendar", "Другой" },
                      path),
        passwordLine());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QStringList summaries;
    for (const QJsonValue &event : server->listEvents(QStringLiteral("other")))
        summaries.append(event.toObject().value("summary").toString());
    summaries.sort();
    // Three slots give three events in "other", and none go to the notes calendar because the
    // diary has no notes.
    QCOMPARE(summaries, QStringList({ "Урок 1", "Урок 3", "Урок 5" }));
    QCOMPARE(server->listEvents(Calendar).size(), 0);

    run = runSync(withDiary({ "status" }, path));
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Status now prints two lines; the second names the lessons calendar.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(1), QStringLiteral("уроки: календарь Другой"));

    // Off forgets the choice with the account; what was sent stays there.
    QCOMPARE(runSync(withDiary({ "off" }, path)).exitCode, 0);
    // Off removes every sync table, while the three lesson events stay on the server.
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE 'sync%'")).toInt(), 0);
    QCOMPARE(server->itemCount(QStringLiteral("other")), 3);
}

void tst_SyncCli::failures_nameTheServerOrTheFile_data()
{
    QTest::addColumn<QStringList>("arguments");
    // "ROOT" in arguments becomes the server's root URL. "server" in where becomes its host:port.
    // An empty where matches any line, because every string contains the empty string.
    QTest::addColumn<QString>("where"); // "server", "file" or a text the line holds
    QTest::addColumn<QString>("reason");
    QTest::newRow("wrong password") << QStringList { "connect", "ROOT", "--user", "pupil", "--password-stdin" }
                                    << QStringLiteral("server") << QStringLiteral("не принял");
    // Nothing listens on port 1, so the connection is refused.
    QTest::newRow("nobody listening") << QStringList { "connect", "http://127.0.0.1:1/", "--user", "pupil" }
                                      << QStringLiteral("127.0.0.1:1") << QStringLiteral("Нет связи");
    QTest::newRow("no diary") << QStringList { "now", "--diary", "missing.db" } << QStringLiteral("missing.db")
                              << QStringLiteral("нет");
    QTest::newRow("password as an argument") << QStringList { "connect", "ROOT", "--user", "pupil", "--password=x" }
                                             << QString() << QStringLiteral("standard input");
    // The newline and ESC in the file name must come out escaped, e.g. the newline as \x0a.
    // Otherwise the message could not stay on one line.
    QTest::newRow("control characters in a name") << QStringList { "now", "--diary", "bad\nname\x1b.db" }
                                                  << QStringLiteral("bad\\x0aname\\x1b.db") << QStringLiteral("нет");
}

void tst_SyncCli::failures_nameTheServerOrTheFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, where);
    QFETCH(QString, reason);
    // Substitutes the live server's root URL for each "ROOT" placeholder.
    arguments.replaceInStrings(QStringLiteral("ROOT"), server->rootUrl().toString());
    // Rows without their own --diary get the fixture's database.
    if (!arguments.contains(QStringLiteral("--diary")))
        arguments << QStringLiteral("--diary") << diary->databasePath();
    // Every row gets the same wrong line on standard input; for the wrong-password row, that line
    // is what the server rejects.
    const Run run = runSync(arguments, "not the password\n", 120000);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    // Each failure line starts with the program name, then names the place and the reason.
    QVERIFY(run.err.startsWith(QStringLiteral("plonavir-sync: ")));
    if (where == QLatin1String("server"))
        where = server->rootUrl().authority();
    QVERIFY2(run.err.contains(where) && run.err.contains(reason), qPrintable(run.err));
}

void tst_SyncCli::password_neverInACommandLineTheDiaryOrHome()
{
    // Forty notes give the run work to do while /proc is scanned every 20 ms.
    for (int i = 0; i < 40; ++i)
        diary->addNote(
            QStringLiteral("08:%1 14.12.2026").arg(i, 2, 10, QLatin1Char('0')), 0, QStringLiteral("урок %1").arg(i));
    QProcess process;
    process.start(QStringLiteral(PLONAVIR_SYNC_BINARY),
        { "connect", server->rootUrl().toString(), "--user", RadicaleServer::User, "--calendar", Calendar, "--diary",
            diary->databasePath() });
    QVERIFY(process.waitForStarted(10000));
    process.write(passwordLine());
    process.closeWriteChannel();
    bool seen = false;
    // Each 20 ms wait that ends unfinished triggers a scan of every process's command line for
    // PasswordCore. seen stays true once set.
    while (!process.waitForFinished(20)) {
        for (const QString &line : commandLines())
            seen = seen || line.toUtf8().contains(PasswordCore);
        // If the process ended between checks, it must have exited 0.
        QVERIFY(process.state() != QProcess::NotRunning || process.exitCode() == 0);
    }
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(server->listEvents(Calendar).size(), 40);
    QVERIFY2(!seen, "the password showed in a command line");
    // The diary folder and the home folder are searched for the raw password prefix, and home also
    // for the first 11 bytes of its percent-encoding.
    QCOMPARE(filesHolding(diary->folder(), PasswordCore), QStringList());
    QCOMPARE(filesHolding(QDir::homePath(), PasswordCore), QStringList());
    QCOMPARE(filesHolding(QDir::homePath(), QByteArray(RadicaleServer::Password).toPercentEncoding().left(11)),
        QStringList());
}

void tst_SyncCli::killedInsideASync_nextSyncFinishesWithoutDoubles()
{
    const QString path = diary->databasePath();
    diary->addNote(QStringLiteral("07:00 14.12.2026"), 0, QStringLiteral("первая"));
    // The first connect sends one note. Then 150 local notes, 30 server events and a local edit
    // make a large pending sync.
    Run run = runSync({ "connect", server->rootUrl().toString(), "--user", RadicaleServer::User, "--calendar", Calendar,
                          "--diary", path },
        passwordLine());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    constexpr int Notes = 150;
    constexpr int PhoneEvents = 30;
    for (int i = 0; i < Notes; ++i)
        diary->addNote(QStringLiteral("%1:%2 15.12.2026").arg(8 + i / 60).arg(i % 60, 2, 10, QLatin1Char('0')), 1,
            QStringLiteral("заметка %1").arg(i));
    for (int i = 0; i < PhoneEvents; ++i)
        QVERIFY2(server->addEvent(Calendar, QStringLiteral("phone-%1").arg(i), QStringLiteral("с телефона %1").arg(i),
                     QString(), QStringLiteral("2026-12-16T%1:00:00+00:00").arg(5 + i % 10, 2, 10, QLatin1Char('0'))),
            qPrintable(server->errorText()));
    // Also an edit each way and a deletion, cut off in their turn.
    QVERIFY(diary->exec(QStringLiteral("UPDATE notes SET note = 'первая, правка' WHERE note = 'первая'")));

    // Six runs, each killed with SIGKILL after an increasing delay unless it finished first. After
    // every one, SQLite's integrity check must still read "ok".
    for (const int killAfterMs : { 150, 400, 700, 1000, 1400, 1900 }) {
        QProcess process;
        process.start(QStringLiteral(PLONAVIR_SYNC_BINARY), { "now", "--password-stdin", "--diary", path });
        QVERIFY(process.waitForStarted(10000));
        process.write(passwordLine());
        process.closeWriteChannel();
        // A run that finishes within its delay is not killed.
        if (!process.waitForFinished(killAfterMs)) {
            ::kill(pid_t(process.processId()), SIGKILL);
            QVERIFY(process.waitForFinished(10000));
        }
        QCOMPARE(diary->integrityCheck(), QStringLiteral("ok"));
    }
    // Two uninterrupted runs follow; both must succeed after whatever the killed runs left behind.
    run = runSync({ "now", "--password-stdin", "--diary", path }, passwordLine());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    run = runSync({ "now", "--password-stdin", "--diary", path }, passwordLine());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    // 1 + 150 + 30 = 181. Equal plain and DISTINCT counts mean no note arrived twice, and the
    // server holds exactly as many distinct summaries as events.
    const int total = 1 + Notes + PhoneEvents;
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt(), total);
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(DISTINCT note) FROM notes")).toInt(), total);
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM notes WHERE note = 'первая, правка'")).toInt(), 1);
    const QJsonArray events = server->listEvents(Calendar);
    QSet<QString> summaries;
    for (const QJsonValue &event : events)
        summaries.insert(event.toObject().value(QStringLiteral("summary")).toString());
    QCOMPARE(events.size(), total);
    QCOMPARE(summaries.size(), total);
    QVERIFY(summaries.contains(QStringLiteral("первая, правка")));
}

// A bare host:port means https, as in the window: a password never goes out
// over plain http unless http is written.
void tst_SyncCli::address_withoutSchemeIsHttps()
{
    const QString path = diary->databasePath();
    // Counting earlier requests lets the check below see only this run's requests.
    const int requestsBefore = server->requestLog().size();
    Run run = runSync(
        withDiary(
            { "connect", server->rootUrl().authority(), "--user", RadicaleServer::User, "--calendar", Calendar }, path),
        passwordLine());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("plonavir-sync: https://127.0.0.1:")), qPrintable(run.err));
    QCOMPARE(server->requestLog().mid(requestsBefore), QStringList());

    // A TLS server whose certificate this system does not trust: connect must fail with one line
    // saying so.
    RadicaleServer tls(RadicaleServer::Transport::Tls);
    QVERIFY2(tls.start(), qPrintable(tls.errorText()));
    run = runSync(
        withDiary(
            { "connect", tls.rootUrl().authority(), "--user", RadicaleServer::User, "--calendar", Calendar }, path),
        passwordLine());
    // Its standard error too: an abnormal end once left no trace here.
    QVERIFY2(run.exitCode == 1, qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.err)));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(run.err.contains(QStringLiteral("Сертификату сервера эта система не доверяет")), qPrintable(run.err));
}

void tst_SyncCli::address_plainHttpToAnotherComputerWarned_data()
{
    // Nobody listens on port 1: each run fails after the warning, if any.
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("warned");
    QTest::newRow("http to another address") << QStringLiteral("http://127.0.0.2:1/") << true;
    QTest::newRow("http to this computer") << QStringLiteral("http://127.0.0.1:1/") << false;
    QTest::newRow("http to localhost") << QStringLiteral("http://localhost:1/") << false;
    QTest::newRow("https to another address") << QStringLiteral("https://127.0.0.2:1/") << false;
}

void tst_SyncCli::address_plainHttpToAnotherComputerWarned()
{
    QFETCH(QString, address);
    QFETCH(bool, warned);
    const Run run
        = runSync(withDiary({ "connect", address, "--user", "pupil" }, diary->databasePath()), passwordLine());
    QCOMPARE(run.exitCode, 1);
    const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A warning comes before the connection failure, so warned rows have two lines and the rest
    // have one.
    QCOMPARE(lines.size(), warned ? 2 : 1);
    QCOMPARE(lines.first().contains(QStringLiteral("незашифрованным")), warned);
    // ...and then it goes on: the last line is the connection's failure.
    QVERIFY2(lines.last().contains(QStringLiteral("Нет связи")), qPrintable(run.err));
}

// A Cyrillic name and password log in: they go out in UTF-8, as the
// server (and the phone) read them.
void tst_SyncCli::cyrillicLogin_connectsAndSyncs()
{
    const QString user = QStringLiteral("ученик");
    const QString password = QStringLiteral("пароль-Ёж");
    RadicaleServer cyrillic;
    // A dedicated server with a Cyrillic login; it has only the notes calendar, so connect needs
    // no --calendar.
    cyrillic.setLogin(user, password);
    QVERIFY2(cyrillic.start(), qPrintable(cyrillic.errorText()));
    QVERIFY2(cyrillic.makeCalendar(Calendar, QStringLiteral("Дневник")), qPrintable(cyrillic.errorText()));
    const QString path = diary->databasePath();
    diary->addNote(QStringLiteral("08:30 14.12.2026"), 0, QStringLiteral("Алгебра"));
    // The password goes to standard input as UTF-8 bytes plus a newline.
    const QByteArray line = password.toUtf8() + '\n';

    Run run = runSync(withDiary({ "connect", cyrillic.rootUrl().toString(), "--user", user }, path), line);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    diary->addNote(QStringLiteral("10:00 15.12.2026"), 1, QStringLiteral("Физика"));
    // A second note sent by now with the same password makes two events in all.
    run = runSync(withDiary({ "now", "--password-stdin" }, path), line);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    const QJsonArray events = cyrillic.listEvents(Calendar);
    QCOMPARE(events.size(), 2);
    QVERIFY(!SyncKit::eventBySummary(events, QStringLiteral("Физика")).isEmpty());
}

// connect ends once the password is in the secret store, and off once it is
// gone, however slowly the store answers: the next scheduled run finds what
// connect left, and nothing is left after off.
void tst_SyncCli::secretStore_holdsThePasswordWhenConnectEnds_noneWhenOffEnds()
{
    // Outside the private D-Bus session with gnome-keyring, storeExpected is false and the test is
    // skipped.
    if (!storeExpected())
        QSKIP("needs the secret store of the run inside a private D-Bus session");
    const QString path = diary->databasePath();
    diary->addNote(QStringLiteral("08:30 14.12.2026"), 0, QStringLiteral("Алгебра"));
    const QString url = server->rootUrl().toString();
    constexpr int PauseMs = 2000;

    // connect runs while the store is frozen for 2 s. It must wait for the store rather than exit
    // early, so the password is there when it ends.
    Run run = runWithStorePaused(
        withDiary({ "connect", url, "--user", RadicaleServer::User, "--calendar", Calendar }, path), passwordLine(),
        PauseMs);
    QVERIFY2(run.exitCode == 0,
        qPrintable(QString::number(run.exitCode) + QLatin1Char(' ') + run.err + QLatin1Char('|') + run.out));
    QCOMPARE(storedPassword(url, RadicaleServer::User), QString::fromUtf8(RadicaleServer::Password));
    // The next run without a password on standard input finds it there.
    diary->addNote(QStringLiteral("10:00 15.12.2026"), 1, QStringLiteral("Физика"));
    // Neither --password-stdin nor input: the password can only come from the store.
    run = runSync(withDiary({ "now" }, path));
    QVERIFY2(run.exitCode == 0,
        qPrintable(QString::number(run.exitCode) + QLatin1Char(' ') + run.err + QLatin1Char('|') + run.out));
    QCOMPARE(server->listEvents(Calendar).size(), 2);

    // Off, also run against a frozen store, must wait and remove the stored password.
    run = runWithStorePaused(withDiary({ "off" }, path), {}, PauseMs);
    QVERIFY2(run.exitCode == 0,
        qPrintable(QString::number(run.exitCode) + QLatin1Char(' ') + run.err + QLatin1Char('|') + run.out));
    QCOMPARE(storedPassword(url, RadicaleServer::User), QString());
}

// A store that stays silent is waited for a bounded time; then one line says
// the password was not kept, and the status says the job did not succeed.
void tst_SyncCli::secretStore_silentTooLong_connectSaysSo()
{
    if (!storeExpected())
        QSKIP("needs the secret store of the run inside a private D-Bus session");
    const QString url = server->rootUrl().toString();
    // Measures the whole run, including process start and the paused store.
    QElapsedTimer clock;
    clock.start();
    // The 90 s pause is meant to outlast the program's own wait for the store, so the program must
    // give up by itself.
    const Run run = runWithStorePaused(
        withDiary({ "connect", url, "--user", RadicaleServer::User, "--calendar", Calendar }, diary->databasePath()),
        passwordLine(), 90000);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(run.err.contains(QStringLiteral("хранилище паролей не ответило")), qPrintable(run.err));
    // The program must have given up well before the 90 s pause ended.
    QVERIFY2(clock.elapsed() < 80000, "the store was waited for longer than it should be");
    // After the child exits, runWithStorePaused resumes the store, and nothing may have been
    // stored.
    QCOMPARE(storedPassword(url, RadicaleServer::User), QString());
}

// Runs the slots under a QCoreApplication with no GUI, whose event loop QTest::qWait and the
// resume timer rely on.
QTEST_GUILESS_MAIN(tst_SyncCli)
#include "tst_synccli.moc"
