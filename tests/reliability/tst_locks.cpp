#include "faultkit.h"
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"

#include <QComboBox>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace FaultKit;

namespace {

enum class Kind { Refresh, TimetableWrite, SubjectDelete, NoteWrite };

// Another program holding a lock on the diary: exclusive, a reader's, or a
// writer's (see lockholder.cpp).
class LockHolder {
public:
    ~LockHolder()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Returns once the helper holds the lock, false when it never did.
    bool start(const QString &path, int holdMs, const QString &mode)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList arguments { path, QString::number(holdMs), mode };
        process.start(QStringLiteral(PLONAVIR_LOCKHOLDER), arguments);
        if (!process.waitForStarted(10000))
            return false;
        QByteArray out;
        while (!out.contains("locked\n")) {
            if (!process.waitForReadyRead(10000))
                return false;
            out += process.readAllStandardOutput();
        }
        return true;
    }

    bool finish()
    {
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(5000);
            return false;
        }
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

private:
    QProcess process;
};

} // namespace

Q_DECLARE_METATYPE(Kind)

// A lock another program holds is waited for up to the busy time-out; past
// it the press fails with its message, and the next one after the lock is
// gone goes through.
class LocksTest : public QObject {
    Q_OBJECT

private slots:
    void lockedFile_waitsThenFails_data();
    void lockedFile_waitsThenFails();
};

void LocksTest::lockedFile_waitsThenFails_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<QString>("message"); // when the hold outlasts the time-out
    QTest::addColumn<QString>("mode"); // how the other program holds its lock

    const QString exclusive = QStringLiteral("exclusive");
    QTest::newRow("refresh, short lock") << Kind::Refresh << 1000 << "" << exclusive;
    QTest::newRow("refresh, long lock") << Kind::Refresh << 7000 << TableNotFound << exclusive;
    QTest::newRow("lesson add, short lock") << Kind::TimetableWrite << 1000 << "" << exclusive;
    QTest::newRow("lesson add, long lock") << Kind::TimetableWrite << 7000 << DatabaseFailed << exclusive;
    QTest::newRow("note add, short lock") << Kind::NoteWrite << 1000 << "" << exclusive;
    QTest::newRow("note add, long lock") << Kind::NoteWrite << 7000 << DatabaseFailed << exclusive;
    // The insert runs, the commit waits for the reader and is rolled back.
    QTest::newRow("note add, reader holds on") << Kind::NoteWrite << 7000 << DatabaseFailed << QStringLiteral("shared");
    // Another writer's lock lets reads through, so a group that reads before
    // it writes must still wait for it rather than fail at its first write.
    const QString writer = QStringLiteral("immediate");
    QTest::newRow("subject delete, writer's lock") << Kind::SubjectDelete << 1000 << "" << writer;
    QTest::newRow("subject delete, writer holds on") << Kind::SubjectDelete << 7000 << DatabaseFailed << writer;
    QTest::newRow("lesson add, writer's lock") << Kind::TimetableWrite << 1000 << "" << writer;
    QTest::newRow("note add, writer's lock") << Kind::NoteWrite << 1000 << "" << writer;
}

void LocksTest::lockedFile_waitsThenFails()
{
    QFETCH(Kind, kind);
    QFETCH(int, holdMs);
    QFETCH(QString, message);
    QFETCH(QString, mode);

    DiaryFixture diary;
    diary.createDiary();
    const qint64 physics = diary.addSubject(QStringLiteral("Физика"));
    if (kind == Kind::SubjectDelete)
        diary.setSlot(2, 3, physics);
    MessageCatcher catcher;
    auto window = diary.openWindow();
    QCOMPARE(catcher.lines(), QStringList());
    // Written behind the window's back, so that only a refresh shows it.
    const QDateTime soon(QDate::currentDate().addDays(1), QTime(8, 5));
    diary.addNote(QLocale::c().toString(soon, QStringLiteral("HH:mm dd.MM.yyyy")), soon.date().dayOfWeek() - 1,
        QStringLiteral("из другой программы"));

    QPushButton *pressed = nullptr;
    std::function<bool()> landed;
    switch (kind) {
    case Kind::Refresh:
        // The month view: one read, reported like every refresh.
        window->choosedate->setCurrentIndex(1);
        pressed = window->showing;
        landed = [&] { return window->maintable->rowCount() == 1; };
        break;
    case Kind::TimetableWrite:
        window->choose_obj1->setCurrentText(QStringLiteral("Физика"));
        pressed = window->add_but;
        landed = [&] { return !diary.scalar(QStringLiteral("SELECT less_1 FROM timetable WHERE id = 1")).isNull(); };
        break;
    case Kind::SubjectDelete:
        window->choose_obj3->setCurrentText(QStringLiteral("Физика"));
        pressed = window->del_but;
        landed = [&] {
            return diary.scalar(QStringLiteral("SELECT count(*) FROM lessons")).toInt() == 0
                && diary.scalar(QStringLiteral("SELECT less_3 FROM timetable WHERE id = 2")).isNull();
        };
        break;
    case Kind::NoteWrite:
        window->write->setPlainText(QStringLiteral("новая"));
        pressed = window->added;
        landed = [&] {
            return diary.scalar(QStringLiteral("SELECT count(*) FROM notes WHERE note = 'новая'")).toInt() == 1;
        };
        break;
    }

    LockHolder holder;
    QVERIFY(holder.start(diary.databasePath(), holdMs, mode));
    pressed->click();
    const QStringList duringLock = catcher.lines();
    QVERIFY(holder.finish());

    if (message.isEmpty()) {
        QCOMPARE(duringLock, QStringList());
        QVERIFY(landed());
    } else {
        QCOMPARE(duringLock, QStringList { message });
        QVERIFY(!landed());
        // The lock is gone: the same press now goes through.
        catcher.clear();
        if (kind == Kind::NoteWrite)
            window->write->setPlainText(QStringLiteral("новая"));
        pressed->click();
        QCOMPARE(catcher.lines(), QStringList());
        QVERIFY(landed());
    }
    QCOMPARE(diary.integrityCheck(), QStringLiteral("ok"));
}

PLONAVIR_GUI_TEST_MAIN(LocksTest)
#include "tst_locks.moc"
