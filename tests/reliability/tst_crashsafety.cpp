#include "fixture.h"
#include "messagecatcher.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

namespace {

constexpr int Runs = 20;

struct Figures {
    int runs = 0, returned = 0, lost = 0, hotJournals = 0;
} figures;

} // namespace

// The program killed in the middle of a burst of writes: the file is whole
// and holds every operation that had returned before the kill.
class CrashSafetyTest : public QObject {
    Q_OBJECT

private slots:
    void killedMidBurst_keepsEveryReturnedOperation_data();
    void killedMidBurst_keepsEveryReturnedOperation();
    void cleanupTestCase();
};

void CrashSafetyTest::killedMidBurst_keepsEveryReturnedOperation_data()
{
    QTest::addColumn<int>("delayMs");
    QRandomGenerator rng(7);
    for (int run = 1; run <= Runs; ++run)
        QTest::addRow("run %d", run) << 20 + int(rng.bounded(480));
}

void CrashSafetyTest::killedMidBurst_keepsEveryReturnedOperation()
{
    QFETCH(int, delayMs);
    DiaryFixture diary;
    diary.createDiary();
    diary.addSubject(QStringLiteral("предмет"));

    QProcess driver;
    driver.setWorkingDirectory(diary.folder());
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QStringLiteral(PLONAVIR_CRASHDRIVER), QStringList());
    QVERIFY(driver.waitForStarted(10000));
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains("ready\n") && clock.elapsed() < 30000) {
        driver.waitForReadyRead(1000);
        out += driver.readAllStandardOutput();
    }
    if (!out.contains("ready\n")) {
        driver.kill();
        driver.waitForFinished(5000);
        QFAIL("the driver never got ready");
    }
    clock.restart();
    while (clock.elapsed() < delayMs && driver.state() == QProcess::Running) {
        driver.waitForReadyRead(qMax(1, int(delayMs - clock.elapsed())));
        out += driver.readAllStandardOutput();
    }
    QCOMPARE(driver.state(), QProcess::Running);
    driver.kill(); // SIGKILL
    QVERIFY(driver.waitForFinished(10000));
    out += driver.readAllStandardOutput();

    int lastNote = -1, lastSubject = -1;
    for (const QByteArray &line : out.split('\n')) {
        QVERIFY2(!line.startsWith("message"), line.constData());
        if (line.startsWith("note "))
            lastNote = line.mid(5).toInt();
        else if (line.startsWith("subject "))
            lastSubject = line.mid(8).toInt();
    }
    figures.returned += (lastNote + 1) + (lastSubject + 1);
    ++figures.runs;

    // A journal left behind means the kill came inside a write.
    const QFileInfo journal(diary.databasePath() + QStringLiteral("-journal"));
    if (journal.exists() && journal.size() > 0)
        ++figures.hotJournals;
    // The fixture's connection rolls back a hot journal the kill left behind.
    QCOMPARE(diary.integrityCheck(), QStringLiteral("ok"));
    QSet<int> stored;
    for (const QVariantList &row : diary.rows(QStringLiteral("SELECT note FROM notes")))
        stored.insert(row.value(0).toString().section(QLatin1Char(' '), 1).toInt());
    int lost = 0;
    for (int i = 0; i <= lastNote; ++i)
        lost += stored.contains(i) ? 0 : 1;
    // At most the one press under way when the kill came may have committed too.
    QVERIFY2(stored.size() <= lastNote + 2, qPrintable(QString::number(stored.size())));
    const QString name = diary.scalar(QStringLiteral("SELECT name FROM lessons")).toString();
    const QString returnedName
        = lastSubject < 0 ? QStringLiteral("предмет") : QStringLiteral("предмет %1").arg(lastSubject);
    const QString nextName = QStringLiteral("предмет %1").arg(lastSubject + 1);
    lost += name == returnedName || name == nextName ? 0 : 1;
    figures.lost += lost;
    QVERIFY2(lost == 0,
        qPrintable(QStringLiteral("notes to %1, subject %2, file has %3 notes and %4")
                       .arg(lastNote)
                       .arg(lastSubject)
                       .arg(stored.size())
                       .arg(name)));
}

void CrashSafetyTest::cleanupTestCase()
{
    qInfo("crash safety: %d runs killed mid-burst (%d inside a write, leaving a journal), %d operations returned "
          "before the kill, operations lost: %d",
        figures.runs, figures.hotJournals, figures.returned, figures.lost);
}

PLONAVIR_GUI_TEST_MAIN(CrashSafetyTest)
#include "tst_crashsafety.moc"
