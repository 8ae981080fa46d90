// What the pupil is told for each kind of failure the server or KIO reports.
#include "sync/syncerrors.h"

#include <KIO/Global>

#include <QTest>

class tst_SyncErrors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void forFailure_data();
    void forFailure();
    void lessonsFailed_theReasonEndsOneSentence_data();
    void lessonsFailed_theReasonEndsOneSentence();
};

void tst_SyncErrors::forFailure_data()
{
    QTest::addColumn<int>("response");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("401: the password") << 401 << 0 << SyncErrors::wrongPassword();
    QTest::newRow("404: no calendar there") << 404 << 0 << SyncErrors::noCalendar();
    // The server's own fault: said as such, with its number, and retried later.
    QTest::newRow("500") << 500 << int(KIO::ERR_INTERNAL_SERVER)
                         << QStringLiteral("Сервер не смог ответить (ошибка 500), синхронизация повторится позже.");
    QTest::newRow("503") << 503 << 0
                         << QStringLiteral("Сервер не смог ответить (ошибка 503), синхронизация повторится позже.");
    QTest::newRow("no worker here") << 0 << int(KIO::ERR_CANNOT_CREATE_WORKER) << SyncErrors::cannotConnectHere();
    QTest::newRow("connection refused") << 0 << int(KIO::ERR_CANNOT_CONNECT) << SyncErrors::noNetwork();
}

void tst_SyncErrors::forFailure()
{
    QFETCH(int, response);
    QFETCH(int, code);
    QFETCH(QString, sentence);
    QCOMPARE(SyncErrors::forFailure(response, code, QString()), sentence);
}

void tst_SyncErrors::lessonsFailed_theReasonEndsOneSentence_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("sentence");
    const QString start = QStringLiteral("Заметки синхронизированы, а уроки в календарь «Уроки» не записаны: ");
    QTest::newRow("a sentence of its own")
        << SyncErrors::noNetwork() << start + QStringLiteral("нет связи с сервером: проверьте подключение к сети.");
    QTest::newRow("a name first keeps its capitals")
        << QStringLiteral("KIO не запустился") << start + QStringLiteral("KIO не запустился.");
}

void tst_SyncErrors::lessonsFailed_theReasonEndsOneSentence()
{
    QFETCH(QString, reason);
    QFETCH(QString, sentence);
    QCOMPARE(SyncErrors::lessonsFailed(QStringLiteral("Уроки"), reason), sentence);
}

QTEST_GUILESS_MAIN(tst_SyncErrors)
#include "tst_syncerrors.moc"
