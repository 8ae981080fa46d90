// A CalDAV server behind a certificate this system does not trust (a
// throwaway self-signed one): refused in one sentence, at once, without a
// question to anybody, and nothing is written on either side: a question
// about the certificate would show and wait for a click.
#include "fixture.h"
#include "messagecatcher.h"
#include "synckit.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace SyncKit;

namespace {

const QString Calendar = QStringLiteral("diary");
const QString Refused = QStringLiteral("Сертификату сервера эта система не доверяет, поэтому соединение отклонено.");
// A refused handshake answers in well under a second; a question waiting
// for an answer, or a worker retrying, would not.
constexpr int AnswerWaitMs = 30000;

QString visibleWindows()
{
    QStringList names;
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            names.append(
                QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->windowTitle());
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

class tst_SyncTls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void findCalendars_untrustedCertificate_refusedInOneSentence_data();
    void findCalendars_untrustedCertificate_refusedInOneSentence();
    void switchedOnDiary_untrustedCertificate_nothingWrittenOnEitherSide();

private:
    std::unique_ptr<RadicaleServer> server;
};

void tst_SyncTls::initTestCase()
{
    server = std::make_unique<RadicaleServer>(RadicaleServer::Transport::Tls);
    QVERIFY2(server->start(), qPrintable(server->errorText()));
    QCOMPARE(server->rootUrl().scheme(), QStringLiteral("https"));
    // The phone trusts the certificate: the calendar is there to be found.
    QVERIFY2(server->makeCalendar(Calendar, QStringLiteral("Дневник")), qPrintable(server->errorText()));
}

void tst_SyncTls::cleanupTestCase()
{
    server.reset();
}

void tst_SyncTls::cleanup()
{
    // A question left open would stay on screen: refused here.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            dialog->reject();
    }
}

void tst_SyncTls::findCalendars_untrustedCertificate_refusedInOneSentence_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("server root") << QStringLiteral("/");
    QTest::newRow("the calendar's own address") << QStringLiteral("/pupil/diary/");
}

void tst_SyncTls::findCalendars_untrustedCertificate_refusedInOneSentence()
{
    QFETCH(QString, path);
    DiaryFixture diary;
    diary.createDiary();
    SyncEngine engine(diary.databasePath());
    QSignalSpy found(&engine, &SyncEngine::calendarsFound);
    QSignalSpy failed(&engine, &SyncEngine::calendarSearchFailed);
    QElapsedTimer clock;
    clock.start();
    engine.findCalendars(server->rootUrl().resolved(QUrl(path)), QLatin1String(RadicaleServer::User),
        QString::fromUtf8(RadicaleServer::Password));
    QVERIFY2(failed.wait(AnswerWaitMs) || !found.isEmpty(), "no answer in time");
    QVERIFY2(found.isEmpty(), "the calendars were listed through an untrusted certificate");
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toString(), Refused);
    qInfo("refused after %lld ms", clock.elapsed());
    QVERIFY2(visibleWindows().isEmpty(), qPrintable(visibleWindows()));
}

void tst_SyncTls::switchedOnDiary_untrustedCertificate_nothingWrittenOnEitherSide()
{
    DiaryFixture diary;
    diary.createDiary();
    diary.addNote(QStringLiteral("08:30 14.12.2026"), 0, QStringLiteral("Алгебра: №1, №2"));
    diary.addNote(QStringLiteral("10:00 15.12.2026"), 1, QStringLiteral("Физика\nпараграф 12"));
    const QString notes = QStringLiteral("SELECT id, date, day, note FROM notes ORDER BY id");
    const QVector<QVariantList> before = diary.rows(notes);
    const int requestsBefore = server->requestLog().size();

    SyncEngine engine(diary.databasePath());
    // The account as the dialog keeps it; its first sync is refused, and so
    // is the next one, on demand or scheduled.
    const auto first = switchOn(engine, *server, Calendar, QStringLiteral("Дневник"));
    QVERIFY2(first, "the first sync did not end in time");
    QVERIFY2(!first->success, qPrintable(describe(*first)));
    QCOMPARE(first->failure, Refused);
    QVERIFY(engine.isOn());
    QCOMPARE(engine.calendarUrl().scheme(), QStringLiteral("https"));
    const auto again = syncOnce(engine, AnswerWaitMs);
    QVERIFY2(again, "the second sync did not end in time");
    QVERIFY2(!again->success, qPrintable(describe(*again)));
    QCOMPARE(again->failure, Refused);
    QCOMPARE(again->sent + again->received + again->bothChanged, 0);
    QVERIFY2(visibleWindows().isEmpty(), qPrintable(visibleWindows()));

    // No request got past the handshake: the server logged none, and its
    // calendar, read by the phone, is still empty.
    const QStringList requests = server->requestLog().mid(requestsBefore);
    QVERIFY2(requests.isEmpty(), qPrintable(requests.join(QStringLiteral(", "))));
    QCOMPARE(server->listEvents(Calendar).size(), 0);
    QCOMPARE(diary.rows(notes), before);
}

PLONAVIR_GUI_TEST_MAIN(tst_SyncTls)
#include "tst_synctls.moc"
