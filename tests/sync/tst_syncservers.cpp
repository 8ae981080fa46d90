// What real CalDAV servers do that Radicale does not, played by a scripted
// server of the tests' own (scriptedserver.py): discovery through a
// well-known address that redirects into a login, answers given anonymously
// until a login comes, Digest, a redirect loop, redirects to another origin
// and from https to http, a UID taken elsewhere, 500s, a drip and an
// oversized listing. plonavir-sync is run as a scheduled job runs it, the
// window driven as a pupil would, and the events the server kept are read
// back by KCalendarCore.
#include "fixture.h"
#include "messagecatcher.h"
#include "programrun.h"
#include "mywidget.h"
#include "scriptedserver.h"
#include "syncdialogkit.h"
#include "sync/syncengine.h"
#include "sync/syncerrors.h"

#include <KCalendarCore/Event>
#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

#include <csignal>
#include <functional>

namespace {

constexpr int RunWaitMs = 120000;
// A search that hears nothing is given up after a minute; one that loops
// must end long before.
constexpr int SearchWaitMs = 90000;

using Run = SyncKit::ProgramRun;

// plonavir-sync with arguments and standard input, waited for at most
// waitMs; its memory read every 50 ms, and the process killed should it
// pass killAboveKiB.
Run runSync(
    const QStringList &arguments, const QByteArray &input, int waitMs = RunWaitMs, qint64 killAboveKiB = 1024 * 1024)
{
    // Under AddressSanitizer freed blocks are held back (256 MB of them by
    // default), which a peak of memory would count as the program's own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
            environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=1"));
    return SyncKit::runProgram(
        QStringLiteral(PLONAVIR_SYNC_BINARY), arguments, input, waitMs, environment, killAboveKiB);
}

// The events the server keeps, read from its files: UID → summary.
QMap<QString, QString> storedEvents(const ScriptedServer &server)
{
    QMap<QString, QString> events;
    const QDir folder(server.folder());
    for (const QString &name : folder.entryList({ QStringLiteral("*.ics") }, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        auto calendar = KCalendarCore::MemoryCalendar::Ptr::create(QTimeZone::utc());
        KCalendarCore::ICalFormat format;
        if (!format.fromRawString(calendar, file.readAll()))
            continue;
        for (const KCalendarCore::Event::Ptr &event : calendar->rawEvents())
            events.insert(event->uid(), event->summary());
    }
    return events;
}

int count(const QVector<QJsonObject> &requests, const std::function<bool(const QJsonObject &)> &which)
{
    return int(std::count_if(requests.cbegin(), requests.cend(), which));
}

bool withoutLogin(const QJsonObject &request)
{
    return !request.value(QStringLiteral("valid")).toBool();
}

QString passwordLine(const QString &password)
{
    return password + QLatin1Char('\n');
}

} // namespace

class tst_SyncServers : public SyncDialogSuite {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void connect_findsTheCalendarAndSyncs_data();
    void connect_findsTheCalendarAndSyncs();
    void connect_refusedInOneLineNamingTheServer_data();
    void connect_refusedInOneLineNamingTheServer();
    void uidTakenElsewhere_noteSentUnderAnotherUid_theRestGoesOn();
    void httpsRedirectedToHttp_refused_loginNeverSentInClear();
    void window_closedDuringAnEndlessSearch_stopsIt();
    // Slow: a ctest entry of their own.
    void drip_endsWithinItsSilenceLimit_namingTheServer();
    void oversizedListing_refusedInBoundedMemory();

private:
    QStringList connectArguments(const ScriptedServer &server, const QString &path, const QString &user);
    void addNotes();

    std::unique_ptr<DiaryFixture> diary;
    const QStringList notes { QStringLiteral("Алгебра: №1, №2"), QStringLiteral("Физика: параграф 12"),
        QStringLiteral("Литература: стих") };
};

void tst_SyncServers::init()
{
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
}

void tst_SyncServers::cleanup()
{
    window.reset();
    diary.reset();
}

QStringList tst_SyncServers::connectArguments(const ScriptedServer &server, const QString &path, const QString &user)
{
    return { QStringLiteral("connect"), server.rootUrl().resolved(QUrl(path)).toString(), QStringLiteral("--user"),
        user, QStringLiteral("--diary"), diary->databasePath() };
}

void tst_SyncServers::addNotes()
{
    for (int i = 0; i < notes.size(); ++i)
        diary->addNote(QStringLiteral("08:%1 14.12.2026").arg(10 + i), 0, notes.at(i));
}

void tst_SyncServers::connect_findsTheCalendarAndSyncs_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("path"); // the address typed, on the server
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // Requests that may go without the right login: the first, which
    // cannot know what the server wants; Digest's challenge on each of the
    // few connections.
    QTest::addColumn<int>("withoutLoginAtMost");

    const QString cyrillicUser = QStringLiteral("ученик");
    const QString cyrillicPassword = QStringLiteral("пароль-Ёж 7");
    QTest::newRow("server root, Cyrillic login") << "normal"
                                                 << "/" << cyrillicUser << cyrillicPassword << 1;
    QTest::newRow("well-known address") << "normal"
                                        << "/.well-known/caldav" << cyrillicUser << cyrillicPassword << 1;
    QTest::newRow("the calendar's own address")
        << "normal" << ScriptedServer::CalendarPath << cyrillicUser << cyrillicPassword << 1;
    // DAViCal and Cyrus: the redirect leads to a login, the login to the principal.
    QTest::newRow("well-known → 301 → 401, typed") << "wellknown-loop"
                                                   << "/.well-known/caldav" << cyrillicUser << cyrillicPassword << 1;
    QTest::newRow("well-known → 301 → 401, server root") << "wellknown-loop"
                                                         << "/" << cyrillicUser << cyrillicPassword << 1;
    // Cyrus at its root answers anonymously and never asks.
    QTest::newRow("anonymous answers until the login comes") << "anonymous"
                                                             << "/" << cyrillicUser << cyrillicPassword << 1;
    QTest::newRow("Digest") << "digest"
                            << "/"
                            << "pupil"
                            << "S3cret-Pa55" << 7;
    // charset=UTF-8 in the challenge: the name and password hashed as UTF-8.
    QTest::newRow("Digest, Cyrillic login") << "digest"
                                            << "/" << cyrillicUser << cyrillicPassword << 7;
}

// One calendar on the server: found without --calendar, switched on, the
// notes sent; the login right in every request but the first few, and the
// requests a few more than one per note and per refused login.
void tst_SyncServers::connect_findsTheCalendarAndSyncs()
{
    QFETCH(QString, scenario);
    QFETCH(QString, path);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, withoutLoginAtMost);
    ScriptedServer server(scenario, user, password);
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    addNotes();

    const Run run = runSync(connectArguments(server, path, user), passwordLine(password).toUtf8());
    const QVector<QJsonObject> requests = server.requests();
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run) + QLatin1Char('\n') + server.describeRequests()));
    QVERIFY2(run.out.startsWith(QStringLiteral("отправлено 3,")), qPrintable(run.out));
    const QMap<QString, QString> events = storedEvents(server);
    QCOMPARE(QSet<QString>(events.cbegin(), events.cend()), QSet<QString>(notes.cbegin(), notes.cend()));

    QVERIFY2(count(requests, withoutLogin) <= withoutLoginAtMost, qPrintable(server.describeRequests()));
    for (const QJsonObject &request : requests) {
        if (request.value(QStringLiteral("auth")).toBool())
            QCOMPARE(request.value(QStringLiteral("user")).toString(), user);
    }
    // Each request refused for its login goes again once.
    QVERIFY2(requests.size() <= notes.size() + 10 + withoutLoginAtMost, qPrintable(server.describeRequests()));
}

void tst_SyncServers::connect_refusedInOneLineNamingTheServer_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("said"); // what the line holds, if anything in particular
    QTest::addColumn<int>("requestsAtMost");
    QTest::newRow("redirect loop") << "redirect-loop" << QStringLiteral("перенаправлял") << 12;
    QTest::newRow("redirect to another port") << "other-origin" << QStringLiteral("на другой адрес") << 12;
    QTest::newRow("500 after discovery") << "error500" << QStringLiteral("Сервер не смог ответить (ошибка 500)") << 30;
}

// The search or the first sync fails: one line that names the server and
// says what happened, not a wrong password; the requests bounded; nothing
// ever sent to another origin.
void tst_SyncServers::connect_refusedInOneLineNamingTheServer()
{
    QFETCH(QString, scenario);
    QFETCH(QString, said);
    QFETCH(int, requestsAtMost);
    ScriptedServer server(scenario);
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    addNotes();

    const Run run = runSync(connectArguments(server, QStringLiteral("/"), QStringLiteral("pupil")),
        passwordLine(QStringLiteral("S3cret-Pa55")).toUtf8(), SearchWaitMs);
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run) + QLatin1Char('\n') + server.describeRequests()));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("plonavir-sync: ")) && run.err.contains(server.authority()),
        qPrintable(run.err));
    QVERIFY2(!run.err.contains(diary->databasePath()), qPrintable(run.err));
    QVERIFY2(!run.err.contains(SyncErrors::wrongPassword()), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QStringLiteral("не ответил вовремя")), qPrintable(run.err));
    if (!said.isEmpty())
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
    QVERIFY2(server.requests(QStringLiteral("main")).size() <= requestsAtMost, qPrintable(server.describeRequests()));
    QVERIFY2(server.requests(QStringLiteral("other")).isEmpty(), qPrintable(server.describeRequests()));
    QCOMPARE(storedEvents(server).size(), 0);
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt(), notes.size());
}

// The first UID sent is one another calendar of the account holds (403,
// no-uid-conflict): that note goes under a UID of its own, the others as
// they are, and the next sync sends nothing again.
void tst_SyncServers::uidTakenElsewhere_noteSentUnderAnotherUid_theRestGoesOn()
{
    ScriptedServer server(QStringLiteral("uid-conflict"));
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    addNotes();
    const QByteArray password = "S3cret-Pa55\n";

    Run run = runSync(connectArguments(server, QStringLiteral("/"), QStringLiteral("pupil")), password);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run) + QLatin1Char('\n') + server.describeRequests()));
    const QMap<QString, QString> events = storedEvents(server);
    QCOMPARE(QSet<QString>(events.cbegin(), events.cend()), QSet<QString>(notes.cbegin(), notes.cend()));
    QStringList refused;
    for (const QJsonObject &request : server.requests()) {
        if (request.value(QStringLiteral("status")).toInt() == 403)
            refused.append(request.value(QStringLiteral("path")).toString());
    }
    QCOMPARE(refused.size(), 1);
    // The taken UID is the file's name (less .ics) the diary chose for it.
    const QString taken = QUrl(refused.first()).fileName().chopped(4);
    QVERIFY2(!events.contains(taken), qPrintable(taken));

    const int before = server.requests().size();
    run = runSync(
        { QStringLiteral("now"), QStringLiteral("--password-stdin"), QStringLiteral("--diary"), diary->databasePath() },
        password);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY2(run.out.startsWith(QStringLiteral("отправлено 0,")), qPrintable(run.out));
    QCOMPARE(storedEvents(server), events);
    for (const QJsonObject &request : server.requests().mid(before))
        QVERIFY2(request.value(QStringLiteral("method")).toString() != QLatin1String("PUT"),
            qPrintable(server.describeRequests()));
}

// https whose certificate this process trusts, redirecting to the same
// host and port over plain http: refused, and not one request goes there.
void tst_SyncServers::httpsRedirectedToHttp_refused_loginNeverSentInClear()
{
    ScriptedServer server(QStringLiteral("https-to-http"));
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificates(QSslCertificate::fromPath(server.certificateFile()));
    QSslConfiguration::setDefaultConfiguration(trusting);
    struct Restore {
        QSslConfiguration configuration;
        ~Restore() { QSslConfiguration::setDefaultConfiguration(configuration); }
    } restore { before };

    SyncEngine engine(diary->databasePath());
    QSignalSpy found(&engine, &SyncEngine::calendarsFound);
    QSignalSpy failed(&engine, &SyncEngine::calendarSearchFailed);
    engine.findCalendars(server.rootUrl(), QStringLiteral("pupil"), QStringLiteral("S3cret-Pa55"));
    QTRY_VERIFY_WITH_TIMEOUT(!found.isEmpty() || !failed.isEmpty(), SearchWaitMs);
    QVERIFY2(found.isEmpty(), qPrintable(server.describeRequests()));
    const QString reason = failed.first().at(0).toString();
    QVERIFY2(
        reason.contains(QStringLiteral("на другой адрес")) && reason.endsWith(QLatin1Char('.')), qPrintable(reason));
    QVERIFY2(!server.requests(QStringLiteral("main")).isEmpty(), "nothing reached the https server");
    QVERIFY2(server.requests(QStringLiteral("other")).isEmpty(), qPrintable(server.describeRequests()));
}

// «Закрыть» while the search hangs on a server that never finishes its
// answer: the request ends with the dialog, no other follows, and the
// dialog opened again is not left connecting.
void tst_SyncServers::window_closedDuringAnEndlessSearch_stopsIt()
{
    ScriptedServer server(QStringLiteral("slow-search"));
    server.addArguments({ QStringLiteral("--drip-seconds"), QStringLiteral("120") });
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    window = diary->openWindow();
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QDialog *dialog = openDialog();
    QVERIFY(dialog);
    inDialog<QLineEdit>("syncServer")->setText(server.rootUrl().toString());
    inDialog<QLineEdit>("syncUser")->setText(QStringLiteral("pupil"));
    inDialog<QLineEdit>("syncPassword")->setText(QStringLiteral("S3cret-Pa55"));
    QTest::mouseClick(inDialog<QPushButton>("syncConnect"), Qt::LeftButton);
    QVERIFY(inDialog<QLabel>("syncStatus")->text().startsWith(QStringLiteral("Подключение к ")));
    QTRY_VERIFY2_WITH_TIMEOUT(server.dripsBegun() == 1, qPrintable(server.describeRequests()), 30000);

    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Close), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    const double closedAt = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    // The server sees the connection go within a couple of its drips.
    const auto dripEnded = [&] {
        return count(server.requests(), [&](const QJsonObject &request) {
            return request.value(QStringLiteral("status")).toInt() == 207
                && request.value(QStringLiteral("end")).toDouble() >= closedAt;
        }) == 1;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(dripEnded(), "the search went on after «Закрыть»", 10000);
    QTest::qWait(2000);
    QCOMPARE(server.dripsBegun(), 1);
    for (const QJsonObject &request : server.requests())
        QVERIFY2(request.value(QStringLiteral("start")).toDouble() < closedAt, qPrintable(server.describeRequests()));

    QVERIFY(openDialog());
    QVERIFY2(!inDialog<QLabel>("syncStatus")->text().startsWith(QStringLiteral("Подключение к ")),
        qPrintable(inDialog<QLabel>("syncStatus")->text()));
    QVERIFY(inDialog<QPushButton>("syncConnect")->isEnabled());
}

// A listing that comes a byte a second, then stops short: the run waits
// while bytes come, gives up within a minute of the last one, and its line
// names the server.
void tst_SyncServers::drip_endsWithinItsSilenceLimit_namingTheServer()
{
    constexpr int DripSeconds = 20;
    constexpr int SilenceLimitSeconds = 60;
    ScriptedServer server(QStringLiteral("drip"));
    server.addArguments({ QStringLiteral("--drip-seconds"), QString::number(DripSeconds) });
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    addNotes();

    const Run run = runSync(connectArguments(server, QStringLiteral("/"), QStringLiteral("pupil")), "S3cret-Pa55\n",
        (DripSeconds + 2 * SilenceLimitSeconds + 30) * 1000);
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run) + QLatin1Char('\n') + server.describeRequests()));
    QVERIFY2(server.dripsBegun() >= 1, qPrintable(server.describeRequests()));
    QVERIFY2(run.elapsedMs >= DripSeconds * 1000, qPrintable(describe(run)));
    QVERIFY2(run.elapsedMs <= (DripSeconds + SilenceLimitSeconds + 30) * 1000, qPrintable(describe(run)));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("plonavir-sync: ")) && run.err.contains(server.authority())
            && !run.err.contains(diary->databasePath()),
        qPrintable(run.err));
    QCOMPARE(storedEvents(server).size(), 0);
}

// A valid listing of over 200 MB: refused with a sentence, the process
// never near its size, and the diary as it was.
void tst_SyncServers::oversizedListing_refusedInBoundedMemory()
{
#ifdef PLONAVIR_SANITIZED
    // AddressSanitizer's shadow and allocator add to every block, more on a
    // loaded machine (139 to 215 MB seen); the plain build is held to 200.
    constexpr qint64 PeakAtMostKiB = 320 * 1024;
#else
    constexpr qint64 PeakAtMostKiB = 200 * 1024;
#endif
    ScriptedServer server(QStringLiteral("oversized"));
    server.addArguments({ QStringLiteral("--oversize-mb"), QStringLiteral("210") });
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    addNotes();
    const QString notesQuery = QStringLiteral("SELECT id, date, day, note FROM notes ORDER BY id");
    const QVector<QVariantList> before = diary->rows(notesQuery);

    const Run run = runSync(connectArguments(server, QStringLiteral("/"), QStringLiteral("pupil")), "S3cret-Pa55\n",
        180000, 2 * PeakAtMostKiB);
    qInfo("peak %lld KiB after %lld ms", run.peakKiB, run.elapsedMs);
    QVERIFY2(run.peakKiB > 0 && run.peakKiB < PeakAtMostKiB, qPrintable(describe(run)));
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run) + QLatin1Char('\n') + server.describeRequests()));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("plonavir-sync: ")) && run.err.contains(server.authority())
            && run.err.contains(QStringLiteral("64 МБ")),
        qPrintable(run.err));
    QCOMPARE(diary->rows(notesQuery), before);
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM sync_items WHERE note_id IS NULL")).toInt(), 0);
}

PLONAVIR_GUI_TEST_MAIN(tst_SyncServers)
#include "tst_syncservers.moc"
