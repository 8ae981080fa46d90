/*
 * Kills the crash driver with SIGKILL at random moments and checks the diary file it leaves
 * behind. Each row builds a fresh diary with DiaryFixture, starts the driver in its folder, reads
 * the driver's stdout to learn which presses had returned, kills it, then checks the file's
 * integrity and compares its contents with those presses. One test kills after a random delay in a
 * burst of notes and renames; the other kills just after a chosen delete has been announced.
 * Counts from every row add up in figures and are printed once, in cleanupTestCase.
 */
#include "fixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QThread>

namespace {

// Rows made by each data function.
constexpr int Runs = 20;

// Totals over all rows: returned counts presses reported before the kill, lost counts returned
// presses missing from the file, the journal counters count runs that left a rollback journal,
// halfDeleted counts diaries left between before and after a delete.
struct Figures {
    int runs = 0, returned = 0, lost = 0, hotJournals = 0;
    int deleteRuns = 0, insideDeletePress = 0, deleteHotJournals = 0, halfDeleted = 0;
} figures;

bool hotJournalLeft(const DiaryFixture &diary)
{
    // A zero-length journal is counted as none.
    const QFileInfo journal(diary.databasePath() + QStringLiteral("-journal"));
    return journal.exists() && journal.size() > 0;
}

// Starts the driver in the diary's folder and waits for its "ready".
bool startDriver(QProcess &driver, const DiaryFixture &diary, const QStringList &arguments, QByteArray &out)
{
    driver.setWorkingDirectory(diary.folder());
    // The driver's stderr goes straight to the test's stderr, so stdout carries only the driver's
    // own lines.
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QStringLiteral(PLONAVIR_CRASHDRIVER), arguments);
    if (!driver.waitForStarted(10000))
        return false;
    QElapsedTimer clock;
    clock.start();
    // out keeps all that was read, lines after "ready" included, so the caller's later parse sees
    // them.
    while (!out.contains("ready\n") && clock.elapsed() < 30000) {
        driver.waitForReadyRead(1000);
        out += driver.readAllStandardOutput();
    }
    if (out.contains("ready\n"))
        return true;
    // A driver that never got ready is killed so that it does not keep running.
    driver.kill();
    driver.waitForFinished(5000);
    return false;
}

} // namespace

// The program killed in the middle of a burst of writes: the file is whole
// and holds every operation that had returned before the kill.
class CrashSafetyTest : public QObject {
    Q_OBJECT

private slots:
    void killedMidBurst_keepsEveryReturnedOperation_data();
    void killedMidBurst_keepsEveryReturnedOperation();
    void killedInsideDelete_diaryBeforeOrAfterIt_data();
    void killedInsideDelete_diaryBeforeOrAfterIt();
    void cleanupTestCase();
};

void CrashSafetyTest::killedMidBurst_keepsEveryReturnedOperation_data()
{
    QTest::addColumn<int>("delayMs");
    // Fixed seed: delays from 20 to 499 ms, the same on every run.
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
    QByteArray out;
    if (!startDriver(driver, diary, {}, out))
        QFAIL("the driver never got ready");
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < delayMs && driver.state() == QProcess::Running) {
        // Waits at most for the time left of the delay, but never less than 1 ms.
        driver.waitForReadyRead(qMax(1, int(delayMs - clock.elapsed())));
        out += driver.readAllStandardOutput();
    }
    // The driver must still be running, so the kill lands inside the burst and not after the
    // driver has stopped on its own.
    QCOMPARE(driver.state(), QProcess::Running);
    driver.kill(); // SIGKILL
    QVERIFY(driver.waitForFinished(10000));
    out += driver.readAllStandardOutput();

    int lastNote = -1, lastSubject = -1;
    // Only the last number of each kind counts: a last "note 4" means notes 0 to 4 returned; with
    // a last "subject 3" as well, returned grows by 5 + 4 = 9.
    for (const QByteArray &line : out.split('\n')) {
        // Any message box the driver caught fails the row.
        QVERIFY2(!line.startsWith("message"), line.constData());
        if (line.startsWith("note "))
            lastNote = line.mid(5).toInt();
        else if (line.startsWith("subject "))
            lastSubject = line.mid(8).toInt();
    }
    figures.returned += (lastNote + 1) + (lastSubject + 1);
    ++figures.runs;

    // A journal left behind means the kill came inside a write.
    if (hotJournalLeft(diary))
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
    // The diary has one subject; its name must be the last rename that returned or the one under
    // way. With lastSubject -1 no rename returned, so "предмет" or "предмет 0" are accepted.
    const QString name = diary.scalar(QStringLiteral("SELECT name FROM lessons")).toString();
    const QString returnedName
        = lastSubject < 0 ? QStringLiteral("предмет") : QStringLiteral("предмет %1").arg(lastSubject);
    const QString nextName = QStringLiteral("предмет %1").arg(lastSubject + 1);
    lost += name == returnedName || name == nextName ? 0 : 1;
    // Added before the check so that a failing row still shows in the printed figures.
    figures.lost += lost;
    QVERIFY2(lost == 0,
        qPrintable(QStringLiteral("notes to %1, subject %2, file has %3 notes and %4")
                       .arg(lastNote)
                       .arg(lastSubject)
                       .arg(stored.size())
                       .arg(name)));
}

void CrashSafetyTest::killedInsideDelete_diaryBeforeOrAfterIt_data()
{
    QTest::addColumn<int>("deletesBefore");
    QTest::addColumn<int>("delayUs");
    QRandomGenerator rng(11);
    // Fixed seed: deletesBefore from 0 to 3 picks which delete is hit, delayUs up to 59999 moves
    // the kill within or past that press.
    for (int run = 1; run <= Runs; ++run)
        QTest::addRow("run %d", run) << int(rng.bounded(4)) << int(rng.bounded(60000));
}

// Killed while "Удалить" runs, the diary holds the subject with every one of
// its lessons, or neither: no slot is left pointing at a deleted subject.
void CrashSafetyTest::killedInsideDelete_diaryBeforeOrAfterIt()
{
    QFETCH(int, deletesBefore);
    QFETCH(int, delayUs);
    DiaryFixture diary;
    diary.createDiary();
    // The same layout the driver expects: "урок n" in slot n + 1 of days 1 to 6.
    for (int n = 0; n < 8; ++n) {
        const qint64 id = diary.addSubject(QStringLiteral("урок %1").arg(n));
        for (int day = 1; day <= 6; ++day)
            diary.setSlot(day, n + 1, id);
    }

    QProcess driver;
    QByteArray out;
    if (!startDriver(driver, diary, { QStringLiteral("delete") }, out))
        QFAIL("the driver never got ready");
    // Kill just after the driver announces a delete, while it runs.
    QElapsedTimer clock;
    clock.start();
    // Waits until deletesBefore + 1 "deleting" lines have arrived: with deletesBefore 2, until
    // "deleting 2", for 30 s at most.
    while (out.count("deleting ") <= deletesBefore && driver.state() == QProcess::Running && clock.elapsed() < 30000) {
        driver.waitForReadyRead(100);
        out += driver.readAllStandardOutput();
    }
    // The random pause moves the kill to a different point of the press on each row.
    QThread::usleep(delayUs);
    QCOMPARE(driver.state(), QProcess::Running);
    driver.kill(); // SIGKILL
    QVERIFY(driver.waitForFinished(10000));
    out += driver.readAllStandardOutput();

    int deleting = -1, deleted = -1;
    for (const QByteArray &line : out.split('\n')) {
        QVERIFY2(!line.startsWith("message"), line.constData());
        if (line.startsWith("deleting "))
            deleting = line.mid(9).toInt();
        else if (line.startsWith("deleted "))
            deleted = line.mid(8).toInt();
    }
    // The kill came no earlier than the chosen delete was announced.
    QVERIFY(deleting >= deletesBefore);
    ++figures.deleteRuns;
    // No "deleted" for the last announced delete: as far as the output shows, the kill came inside
    // the click.
    if (deleted < deleting)
        ++figures.insideDeletePress;
    if (hotJournalLeft(diary))
        ++figures.deleteHotJournals;

    QCOMPARE(diary.integrityCheck(), QStringLiteral("ok"));
    QSet<qint64> subjects;
    for (const QVariantList &row : diary.rows(QStringLiteral("SELECT id FROM lessons")))
        subjects.insert(row.value(0).toLongLong());
    QStringList dangling;
    // Every slot of every day is checked, the refilled subjects included; an id missing from
    // lessons is dangling.
    for (int slot = 1; slot <= 8; ++slot) {
        for (const QVariantList &row :
            diary.rows(QStringLiteral("SELECT id, less_%1 FROM timetable WHERE less_%1 IS NOT NULL").arg(slot))) {
            if (!subjects.contains(row.value(1).toLongLong()))
                dangling.append(QStringLiteral("day %1 slot %2").arg(row.value(0).toInt()).arg(slot));
        }
    }
    // The delete under way: its subject stands with all six lessons, or is
    // gone with all of them; one that had returned is gone.
    const QVariant id = diary.scalar(
        QStringLiteral("SELECT id FROM lessons WHERE name = ?"), { QStringLiteral("урок %1").arg(deleting) });
    const bool present = !id.isNull();
    // The subject sits in slot deleting % 8 + 1: "урок 11" was put into slot 4 by the refill after
    // delete 3.
    const int lessonsLeft = present
        ? diary.scalar(QStringLiteral("SELECT count(*) FROM timetable WHERE less_%1 = ?").arg(deleting % 8 + 1), { id })
              .toInt()
        : 0;
    // Counted before the checks so that a failing row still shows in the figures.
    if (!dangling.isEmpty() || (present && lessonsLeft != 6))
        ++figures.halfDeleted;
    QVERIFY2(dangling.isEmpty(), qPrintable(QStringLiteral("slots of a deleted subject: ") + dangling.join(", ")));
    QVERIFY2(!present || lessonsLeft == 6, qPrintable(QStringLiteral("%1 lessons left").arg(lessonsLeft)));
    // A subject still present after its "deleted" line was printed means a returned delete did not
    // last.
    QVERIFY2(!present || deleted < deleting, "a delete that had returned is not in the file");
}

void CrashSafetyTest::cleanupTestCase()
{
    // Printed once, after all rows of both tests.
    qInfo("crash safety: %d runs killed mid-burst (%d inside a write, leaving a journal), %d operations returned "
          "before the kill, operations lost: %d",
        figures.runs, figures.hotJournals, figures.returned, figures.lost);
    qInfo("crash safety: %d runs killed just after a delete began (%d inside the press, %d inside a write, leaving "
          "a journal), diaries left between before and after a delete: %d",
        figures.deleteRuns, figures.insideDeletePress, figures.deleteHotJournals, figures.halfDeleted);
}

QTEST_MAIN(CrashSafetyTest)
#include "tst_crashsafety.moc"
