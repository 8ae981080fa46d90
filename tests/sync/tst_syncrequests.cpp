// What a sync costs the server, counted by a proxy of the test's own in
// front of a real one (Radicale, or Xandikos with PLONAVIR_TEST_SERVER=
// xandikos): a first sync one PUT per note and a few more, a sync with
// nothing to do one request, one change a few; never a request answered
// 401 first and sent again, never an event fetched back after its PUT.
#include "caldavserver.h"
#include "fixture.h"
#include "synckit.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace SyncKit;

namespace {

const QString Calendar = QStringLiteral("diary");
constexpr int Notes = 12;

class CountingProxy {
public:
    ~CountingProxy()
    {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // With a user, the proxy asks for that login itself.
    bool start(const QUrl &upstream, const QString &user = QString(), const QString &password = QString())
    {
        const QStringList arguments { QStringLiteral(PLONAVIR_COUNTING_PROXY), QString::number(upstream.port()),
            logPath() };
        // Not on its command line: any process may read those.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!user.isEmpty()) {
            environment.insert(QStringLiteral("PROXY_USER"), user);
            environment.insert(QStringLiteral("PROXY_PASSWORD"), password);
        }
        process.setProcessEnvironment(environment);
        process.setStandardErrorFile(dir.filePath(QStringLiteral("proxy.err")));
        process.start(QStringLiteral("/usr/bin/python3"), arguments);
        if (!process.waitForStarted(5000) || !process.waitForReadyRead(20000))
            return false;
        port = process.readLine().trimmed().toUShort();
        return port != 0;
    }
    QUrl rootUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)); }
    QUrl through(const QUrl &url) const
    {
        QUrl moved = url;
        moved.setPort(port);
        return moved;
    }
    // "METHOD PATH STATUS" of each request since the last call.
    QStringList takeRequests()
    {
        QFile log(logPath());
        QStringList lines;
        if (log.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        log.close();
        log.remove();
        return lines;
    }

private:
    QString logPath() const { return dir.filePath(QStringLiteral("requests.log")); }
    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;
};

int count(const QStringList &requests, const QString &method, int status = 0)
{
    return int(std::count_if(requests.cbegin(), requests.cend(), [&](const QString &line) {
        const QStringList parts = line.split(QLatin1Char(' '));
        return (method.isEmpty() || parts.first() == method) && (status == 0 || parts.last().toInt() == status);
    }));
}

QString shown(const QStringList &requests)
{
    return requests.join(QStringLiteral("; "));
}

} // namespace

class tst_SyncRequests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstSync_onePutPerNote_thenNothingToDoIsOneRequest_oneChangeAFew();
    void cyrillicLogin_takenAtTheFirstRequest();

private:
    // The server, the proxy in front of it and an engine switched on with
    // the diary's notes; the first sync's requests in firstSync.
    bool switchOn(const QString &user, const QString &password, bool proxyAsks);

    std::unique_ptr<CalDavServer> server;
    std::unique_ptr<CountingProxy> proxy;
    std::unique_ptr<DiaryFixture> diary;
    std::unique_ptr<SyncEngine> engine;
    QStringList firstSync;
};

void tst_SyncRequests::init()
{
    server = makeTestServer();
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    proxy = std::make_unique<CountingProxy>();
}

void tst_SyncRequests::cleanup()
{
    engine.reset();
    proxy.reset();
    diary.reset();
    server.reset();
}

bool tst_SyncRequests::switchOn(const QString &user, const QString &password, bool proxyAsks)
{
    if (!server->start() || !server->makeCalendar(Calendar, QStringLiteral("Дневник"))) {
        qWarning("%s", qPrintable(server->errorText()));
        return false;
    }
    if (!(proxyAsks ? proxy->start(server->rootUrl(), user, password) : proxy->start(server->rootUrl())))
        return false;
    engine = std::make_unique<SyncEngine>(diary->databasePath());
    QSignalSpy finished(engine.get(), &SyncEngine::finished);
    engine->switchOn(
        proxy->rootUrl(), user, password, { proxy->through(server->calendarUrl(Calendar)), QStringLiteral("Дневник") });
    if (finished.isEmpty() && !finished.wait(SyncWaitMs))
        return false;
    const SyncReport report = finished.takeFirst().at(0).value<SyncReport>();
    if (!report.success)
        qWarning("%s", qPrintable(describe(report)));
    firstSync = proxy->takeRequests();
    return report.success;
}

void tst_SyncRequests::firstSync_onePutPerNote_thenNothingToDoIsOneRequest_oneChangeAFew()
{
    QList<qint64> ids;
    for (int i = 0; i < Notes; ++i)
        ids.append(
            diary->addNote(QStringLiteral("08:%1 14.12.2026").arg(10 + i), 0, QStringLiteral("Задание %1").arg(i + 1)));
    // The login only a proxy asks for stands in for a server's own on Xandikos.
    const bool xandikos = server->kind() == QLatin1String("Xandikos");
    QVERIFY(switchOn(server->user(), server->password(), xandikos));
    QCOMPARE(server->listEvents(Calendar).size(), Notes);
    QVERIFY2(count(firstSync, {}, 401) == 0, qPrintable(shown(firstSync)));
    QVERIFY2(count(firstSync, QStringLiteral("PUT")) == Notes, qPrintable(shown(firstSync)));
    QVERIFY2(count(firstSync, QStringLiteral("GET")) == 0, qPrintable(shown(firstSync)));
    QVERIFY2(firstSync.size() <= Notes + 4, qPrintable(shown(firstSync)));

    std::optional<SyncReport> report = syncOnce(*engine);
    QVERIFY(report && report->success);
    QStringList requests = proxy->takeRequests();
    QVERIFY2(requests.size() == 1, qPrintable(shown(requests)));

    // A note changed here: its PUT and the calendar's questions.
    QVERIFY(diary->exec(QStringLiteral("UPDATE notes SET note = ? WHERE id = ?"),
        { QStringLiteral("Задание 1, с графиком"), ids.first() }));
    report = syncOnce(*engine);
    QVERIFY(report && report->success && report->sent == 1);
    requests = proxy->takeRequests();
    QVERIFY2(requests.size() <= 3 && count(requests, QStringLiteral("PUT")) == 1, qPrintable(shown(requests)));

    // Its own write asks for nothing again.
    report = syncOnce(*engine);
    QVERIFY(report && report->success && report->sent == 0);
    requests = proxy->takeRequests();
    QVERIFY2(requests.size() == 1, qPrintable(shown(requests)));

    // An event changed on the phone: only that one is fetched.
    const QJsonObject event = eventBySummary(server->listEvents(Calendar), QStringLiteral("Задание 2"));
    QVERIFY(server->editEvent(Calendar, event.value(QStringLiteral("uid")).toString(),
        { QStringLiteral("summary"), QStringLiteral("Задание 2, переписать") }));
    report = syncOnce(*engine);
    QVERIFY(report && report->success && report->received == 1);
    requests = proxy->takeRequests();
    QVERIFY2(requests.size() <= 3, qPrintable(shown(requests)));
    QCOMPARE(diary->scalar(QStringLiteral("SELECT note FROM notes WHERE id = ?"), { ids.at(1) }).toString(),
        QStringLiteral("Задание 2, переписать"));
}

void tst_SyncRequests::cyrillicLogin_takenAtTheFirstRequest()
{
    const QString user = QStringLiteral("ученик");
    const QString password = QStringLiteral("пароль-Ёж");
    const bool xandikos = server->kind() == QLatin1String("Xandikos");
    if (!xandikos)
        server->setLogin(user, password);
    diary->addNote(QStringLiteral("08:30 14.12.2026"), 0, QStringLiteral("Алгебра"));
    QVERIFY(switchOn(user, password, xandikos));
    QCOMPARE(server->listEvents(Calendar).size(), 1);
    QVERIFY2(count(firstSync, {}, 401) == 0, qPrintable(shown(firstSync)));

    const Search search = findCalendars(*engine, proxy->rootUrl(), user, password);
    QVERIFY2(search.failure.isEmpty(), qPrintable(search.failure));
    QVERIFY(!search.calendars.isEmpty());
    const QStringList requests = proxy->takeRequests();
    QVERIFY2(count(requests, {}, 401) == 0, qPrintable(shown(requests)));
}

QTEST_GUILESS_MAIN(tst_SyncRequests)
#include "tst_syncrequests.moc"
