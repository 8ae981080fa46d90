// What the pupil is told for each kind of failure the server or the network reports.
#include "sync/syncerrors.h"

#include "dav/davclient.h"

#include <QTest>

class tst_SyncErrors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void forFailure_data();
    void forFailure();
    void redirectElsewhere_namesTheAddress();
};

void tst_SyncErrors::forFailure_data()
{
    QTest::addColumn<int>("response");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("401: the password") << 401 << int(DavAnswer::None) << SyncErrors::wrongPassword();
    QTest::newRow("404: no calendar there") << 404 << int(DavAnswer::None) << SyncErrors::noCalendar();
    // The server's own fault: said as such, with its number, and retried later.
    QTest::newRow("500") << 500 << int(DavAnswer::None)
                         << QStringLiteral("Сервер не смог ответить (ошибка 500), синхронизация повторится позже.");
    QTest::newRow("503") << 503 << int(DavAnswer::None)
                         << QStringLiteral("Сервер не смог ответить (ошибка 503), синхронизация повторится позже.");
    QTest::newRow("connection refused") << 0 << int(DavAnswer::Network) << SyncErrors::noNetwork();
    QTest::newRow("unknown host") << 0 << int(DavAnswer::HostNotFound) << SyncErrors::serverNotFound();
    QTest::newRow("untrusted certificate") << 0 << int(DavAnswer::Tls) << SyncErrors::untrustedCertificate();
    QTest::newRow("redirect loop") << 0 << int(DavAnswer::TooManyRedirects) << SyncErrors::tooManyRedirects();
    QTest::newRow("oversized answer") << 0 << int(DavAnswer::TooLarge) << SyncErrors::answerTooLarge();
}

void tst_SyncErrors::forFailure()
{
    QFETCH(int, response);
    QFETCH(int, failure);
    QFETCH(QString, sentence);
    DavAnswer answer;
    answer.status = response;
    answer.failure = DavAnswer::Failure(failure);
    QCOMPARE(SyncErrors::forAnswer(answer), sentence);
}

void tst_SyncErrors::redirectElsewhere_namesTheAddress()
{
    DavAnswer answer;
    answer.status = 301;
    answer.failure = DavAnswer::RedirectElsewhere;
    answer.redirectTarget = QUrl(QStringLiteral("https://user:secret@calendar.example.org/dav/?x=1"));
    const QString sentence = SyncErrors::forAnswer(answer);
    QVERIFY2(sentence.contains(QLatin1String("https://calendar.example.org/dav/")), qPrintable(sentence));
    QVERIFY2(!sentence.contains(QLatin1String("secret")), qPrintable(sentence));
}

QTEST_GUILESS_MAIN(tst_SyncErrors)
#include "tst_syncerrors.moc"
