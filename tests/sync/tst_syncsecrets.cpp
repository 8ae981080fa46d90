// The password in the desktop's secret store, and without one. Run twice by
// ctest: inside a private D-Bus session with an unlocked gnome-keyring
// (PLONAVIR_SECRET_STORE=1), and with no session bus at all.
#include "fixture.h"
#include "sync/syncsecrets.h"
#include "synckit.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace SyncKit;

namespace {

const QString Calendar = QStringLiteral("diary");

// What the store holds for the account, read by a fresh owner; empty when
// nothing is held.
QString readBack(const QString &account)
{
    SyncSecrets reader;
    QSignalSpy read(&reader, &SyncSecrets::passwordRead);
    reader.read(account);
    if (!read.wait(30000))
        return QStringLiteral("(the store did not answer)");
    return read.first().at(1).toString();
}

// Asks the store through an owner that is gone before the store answers, as
// when the window closes or plonavir-sync ends mid-request.
void throughAnOwnerSoonGone(int eventRounds, const std::function<void(SyncSecrets &)> &ask)
{
    auto *owner = new SyncSecrets;
    ask(*owner);
    for (int round = 0; round < eventRounds; ++round)
        QCoreApplication::processEvents();
    delete owner;
}

} // namespace

class tst_SyncSecrets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void password_keptWhereTheDesktopKeepsSecrets();
    void ownerGoneBeforeTheStoreAnswers_theAnswerStillLands_data();
    void ownerGoneBeforeTheStoreAnswers_theAnswerStillLands();
};

void tst_SyncSecrets::password_keptWhereTheDesktopKeepsSecrets()
{
    RadicaleServer server;
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    QVERIFY(server.makeCalendar(Calendar, QStringLiteral("Дневник")));
    DiaryFixture diary;
    diary.createDiary();
    diary.addNote(QStringLiteral("08:30 14.12.2026"), 0, QStringLiteral("Алгебра"));

    {
        SyncEngine engine(diary.databasePath());
        QSignalSpy sessionOnly(&engine, &SyncEngine::passwordKeptForSessionOnlyChanged);
        const auto report = switchOn(engine, server, Calendar);
        QVERIFY(report);
        QVERIFY2(report->success, qPrintable(describe(*report)));
        // The store's answer may come after the first sync.
        if (!storeExpected() && sessionOnly.isEmpty())
            QVERIFY(sessionOnly.wait(10000));
        QCOMPARE(engine.passwordKeptForSessionOnly(), !storeExpected());
        // Within the session the password is known either way.
        const auto again = syncOnce(engine);
        QVERIFY(again && again->success);
    }

    // The next start of the program.
    SyncEngine later(diary.databasePath());
    QSignalSpy asked(&later, &SyncEngine::passwordNeeded);
    const auto report = syncOnce(later);
    QVERIFY(report);
    if (storeExpected()) {
        QVERIFY2(report->success, qPrintable(describe(*report)));
        QCOMPARE(asked.size(), 0);
    } else {
        QVERIFY(!report->success);
        QCOMPARE(asked.size(), 1);
    }
    const QByteArray secret = QByteArray(RadicaleServer::Password).left(11);
    QCOMPARE(filesHolding(QDir::homePath(), secret), QStringList());
    QCOMPARE(filesHolding(diary.folder(), secret), QStringList());

    // Switched off, the store forgets it too.
    QSignalSpy off(&later, &SyncEngine::switchedOff);
    later.switchOff();
    QCOMPARE(off.size(), 1);
    QTest::qWait(500);
    {
        SyncEngine again(diary.databasePath());
        QVERIFY(!again.isOn());
    }
    if (storeExpected()) {
        QVERIFY(switchOn(later, server, Calendar)->success);
        later.switchOff();
        QTest::qWait(500);
        // A fresh account asks again: no password is left behind.
        SyncEngine fresh(diary.databasePath());
        QVERIFY(!fresh.isOn());
    }
}

void tst_SyncSecrets::ownerGoneBeforeTheStoreAnswers_theAnswerStillLands_data()
{
    QTest::addColumn<int>("eventRounds");
    QTest::newRow("gone at once") << 0;
    QTest::newRow("gone once the request went out") << 1;
    QTest::newRow("gone a little later") << 5;
}

void tst_SyncSecrets::ownerGoneBeforeTheStoreAnswers_theAnswerStillLands()
{
    if (!storeExpected())
        QSKIP("needs the secret store of the run inside a private D-Bus session");
    QFETCH(int, eventRounds);
    const QString account
        = SyncSecrets::accountKey(QStringLiteral("https://127.0.0.1:1/%1/").arg(eventRounds), QStringLiteral("ученик"));
    const QString password = QStringLiteral("пароль %1").arg(eventRounds);

    throughAnOwnerSoonGone(eventRounds, [&](SyncSecrets &secrets) { secrets.write(account, password); });
    QCOMPARE(readBack(account), password);
    throughAnOwnerSoonGone(eventRounds, [&](SyncSecrets &secrets) { secrets.forget(account); });
    QCOMPARE(readBack(account), QString());
    // A read whose answer nobody waits for any more.
    throughAnOwnerSoonGone(eventRounds, [&](SyncSecrets &secrets) { secrets.read(account); });
    QCOMPARE(readBack(account), QString());
}

QTEST_GUILESS_MAIN(tst_SyncSecrets)
#include "tst_syncsecrets.moc"
