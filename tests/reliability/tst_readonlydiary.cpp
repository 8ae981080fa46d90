#include "faultkit.h"
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>

#include <unistd.h>

using namespace FaultKit;

namespace {

enum class Locked { Nothing, File, Folder, FolderOfWalDiary, EmptyJournal };

// Makes a file or folder refuse writes in a way that holds for the user
// running the test. Root passes every mode check, so for root the file gets
// the immutable flag (chattr +i), which the kernel enforces even against
// root; anyone else gets its write bits taken away. Undone on destruction.
class WriteLock {
public:
    explicit WriteLock(const QString &path)
        : path(path)
    {
    }
    ~WriteLock() { release(); }

    // Whether the lock holds; when it does not, why not.
    bool apply(QString *why)
    {
        if (::geteuid() == 0) {
            QProcess chattr;
            chattr.start(QStringLiteral("chattr"), { QStringLiteral("+i"), path });
            immutable = chattr.waitForFinished(10000) && chattr.exitStatus() == QProcess::NormalExit
                && chattr.exitCode() == 0;
            if (!immutable) {
                *why
                    = QStringLiteral("chattr +i failed here: ") + QString::fromLocal8Bit(chattr.readAllStandardError());
                return false;
            }
        } else {
            const QFileDevice::Permissions old = QFile::permissions(path);
            permissions = old;
            const auto writeBits
                = QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther;
            QFile::setPermissions(path, old & ~writeBits);
        }
        if (writable()) {
            *why = QStringLiteral("%1 can still be written").arg(path);
            return false;
        }
        return true;
    }

private:
    bool writable() const
    {
        if (QFileInfo(path).isDir()) {
            QFile probe(QDir(path).filePath(QStringLiteral("probe")));
            const bool created = probe.open(QIODevice::WriteOnly);
            probe.remove();
            return created;
        }
        QFile file(path);
        return file.open(QIODevice::ReadWrite);
    }

    void release()
    {
        if (immutable) {
            QProcess chattr;
            chattr.start(QStringLiteral("chattr"), { QStringLiteral("-i"), path });
            chattr.waitForFinished(10000);
            immutable = false;
        } else if (permissions) {
            QFile::setPermissions(path, *permissions);
            permissions.reset();
        }
    }

    QString path;
    bool immutable = false;
    std::optional<QFileDevice::Permissions> permissions;
};

} // namespace

Q_DECLARE_METATYPE(Locked)

// A diary that cannot be written opens with its views filled and one notice
// that says so; every write then fails with the usual message and leaves
// the file as it was.
class ReadOnlyDiaryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { quietOffscreenNoise(); }
    void unwritableDiary_saysSoOnceAndShowsEverything_data();
    void unwritableDiary_saysSoOnceAndShowsEverything();
};

void ReadOnlyDiaryTest::unwritableDiary_saysSoOnceAndShowsEverything_data()
{
    QTest::addColumn<Locked>("locked");
    QTest::newRow("writable") << Locked::Nothing;
    QTest::newRow("file refuses writes") << Locked::File;
    QTest::newRow("folder refuses new files (no journal)") << Locked::Folder;
    // Writes go to the log and its index, which are there and take them.
    QTest::newRow("WAL diary, its folder refuses new files") << Locked::FolderOfWalDiary;
    // An empty journal nobody can write: every write needs it.
    QTest::newRow("empty journal that refuses writes") << Locked::EmptyJournal;
}

void ReadOnlyDiaryTest::unwritableDiary_saysSoOnceAndShowsEverything()
{
    QFETCH(Locked, locked);

    DiaryFixture diary;
    diary.createDiary();
    const qint64 subject = diary.addSubject(QStringLiteral("Физика"));
    diary.setSlot(1, 1, subject);
    diary.addNote(QStringLiteral("08:30 05.01.2026"), 0, QStringLiteral("старая заметка"));
    const auto stored = [&] {
        return diary.rows(QStringLiteral("SELECT * FROM lessons"))
            + diary.rows(QStringLiteral("SELECT * FROM timetable")) + diary.rows(QStringLiteral("SELECT * FROM notes"));
    };
    if (locked == Locked::FolderOfWalDiary) {
        // The fixture's connection stays open, so the log stays beside the file.
        QCOMPARE(diary.scalar(QStringLiteral("PRAGMA journal_mode = WAL")).toString(), QStringLiteral("wal"));
        QVERIFY(diary.exec(QStringLiteral("UPDATE notes SET note = note")));
        QVERIFY(QFile::exists(diary.databasePath() + QStringLiteral("-wal")));
        QVERIFY(QFile::exists(diary.databasePath() + QStringLiteral("-shm")));
    }
    const QString journal = diary.databasePath() + QStringLiteral("-journal");
    if (locked == Locked::EmptyJournal)
        QVERIFY(QFile(journal).open(QIODevice::WriteOnly));
    const QVector<QVariantList> before = stored();

    const bool folderLocked = locked == Locked::Folder || locked == Locked::FolderOfWalDiary;
    WriteLock lock(folderLocked ? diary.folder() : locked == Locked::EmptyJournal ? journal : diary.databasePath());
    QString why;
    if (locked != Locked::Nothing && !lock.apply(&why))
        QSKIP(qPrintable(why));

    MessageCatcher catcher;
    auto window = diary.openWindow();
    const bool writable = locked == Locked::Nothing || locked == Locked::FolderOfWalDiary;
    const QStringList notice = writable ? QStringList() : QStringList { ReadOnlyNotice };
    QCOMPARE(catcher.lines(), notice);
    QCOMPARE(window->Mon_school->item(0, 0)->text(), QStringLiteral("Физика"));
    QCOMPARE(window->choose_obj1->findText(QStringLiteral("Физика")) >= 0, true);
    QCOMPARE(window->choose->count(), 1);

    catcher.clear();
    window->choose_obj1->setCurrentText(QStringLiteral("Физика"));
    window->add_but->click();
    window->write->setPlainText(QStringLiteral("новая"));
    window->added->click();
    const QStringList failures = writable ? QStringList() : QStringList { DatabaseFailed, DatabaseFailed };
    QCOMPARE(catcher.lines(), failures);

    window.reset();
    if (!writable) {
        QCOMPARE(stored(), before);
        QCOMPARE(diary.integrityCheck(), QStringLiteral("ok"));
    } else {
        QCOMPARE(stored().size(), before.size() + 1); // the new note
    }
}

PLONAVIR_GUI_TEST_MAIN(ReadOnlyDiaryTest)
#include "tst_readonlydiary.moc"
