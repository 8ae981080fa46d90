#include "faultkit.h"
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <cerrno>
#include <cstdio>

#include <sys/xattr.h>

using namespace FaultKit;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A diary of another pupil, next to the one the window opens.
void writeOtherDiary(const QString &path)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, date TEXT, day INTEGER, "
                                          "note TEXT)")));
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE lessons (id INTEGER PRIMARY KEY, name TEXT)")));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO notes (date, day, note) VALUES ('09:00 01.09.2025', 0, "
                                          "'чужая')")));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO lessons (name) VALUES ('Математика')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

bool shell(const QString &command)
{
    return QProcess::execute(QStringLiteral("sh"), { QStringLiteral("-c"), command }) == 0;
}

// A diary in the journal mode with one subject and one note.
bool makeDiary(DiaryFixture &diary, const QString &journalMode)
{
    diary.createDiary();
    diary.addSubject(QStringLiteral("Математика"));
    diary.addNote(QStringLiteral("08:05 02.09.2024"), 0, QStringLiteral("первая"));
    return diary.scalar(QStringLiteral("PRAGMA journal_mode = ") + journalMode).toString().toUpper() == journalMode;
}

// The window after one note of its own, so that its last group has left
// the file as it is now.
std::unique_ptr<MyWidget> openWrittenWindow(DiaryFixture &diary)
{
    auto window = diary.openWindow();
    window->write->setPlainText(QStringLiteral("окно, до"));
    window->added->click();
    return window;
}

} // namespace

// Another program deletes table.db, or renames another diary over it, while
// the window is open. A writing button writes nothing, neither into the file
// nobody can find any more nor over the other diary, and says why.
class ReplacedFileTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { quietOffscreenNoise(); }
    void writeAfterFileGone_writesNothingAndSaysWhy_data();
    void writeAfterFileGone_writesNothingAndSaysWhy();
    void writeAfterOverwriteInPlace_writesNothingAndSaysWhy_data();
    void writeAfterOverwriteInPlace_writesNothingAndSaysWhy();
    void commitsOfOtherConnections_areNoOverwrite_data();
    void commitsOfOtherConnections_areNoOverwrite();
    void fileEventsWithoutNewContent_writeNormally_data();
    void fileEventsWithoutNewContent_writeNormally();
    void realOverwrites_areRefused_data();
    void realOverwrites_areRefused();
    void sameBytesRenamedOver_isNoticedByIdentityAlone_data();
    void sameBytesRenamedOver_isNoticedByIdentityAlone();
};

void ReplacedFileTest::writeAfterFileGone_writesNothingAndSaysWhy_data()
{
    QTest::addColumn<QString>("journalMode");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("buttonName");

    for (const char *mode : { "WAL", "DELETE" }) {
        for (const bool replaced : { false, true }) {
            for (const char *name : { "added", "upd_but", "del_but", "add_but", "clear_but", "complete", "updat",
                     "actionUndo", "actionRedo" }) {
                QTest::addRow("%s journal, %s, %s", mode, replaced ? "replaced" : "deleted", name)
                    << mode << replaced << name;
            }
        }
    }
}

void ReplacedFileTest::writeAfterFileGone_writesNothingAndSaysWhy()
{
    QFETCH(QString, journalMode);
    QFETCH(bool, replaced);
    QFETCH(QString, buttonName);

    DiaryFixture diary;
    diary.createDiary();
    diary.addSubject(QStringLiteral("Математика"));
    diary.addNote(QStringLiteral("08:05 02.09.2024"), 0, QStringLiteral("первая"));
    QCOMPARE(diary.scalar(QStringLiteral("PRAGMA journal_mode = ") + journalMode).toString().toUpper(), journalMode);
    const QString otherPath = diary.folder() + QStringLiteral("/other.db");
    writeOtherDiary(otherPath);

    MessageCatcher catcher;
    auto window = diary.openWindow();
    QCOMPARE(catcher.lines(), QStringList());
    window->write->setPlainText(QStringLiteral("новая"));
    window->choose_obj2->setCurrentText(QStringLiteral("Математика"));
    window->upd_line->setText(QStringLiteral("Алгебра"));
    window->choose_obj3->setCurrentText(QStringLiteral("Математика"));
    window->choose_obj1->setCurrentText(QStringLiteral("Математика"));
    QAction *historyAction = window->findChild<QAction *>(buttonName);
    if (historyAction) {
        // A step to take back, or one taken back to make again.
        window->added->click();
        if (buttonName == QLatin1String("actionRedo"))
            window->findChild<QAction *>(QStringLiteral("actionUndo"))->trigger();
        QCOMPARE(catcher.lines(), QStringList());
    }

    const QString path = diary.databasePath();
    if (replaced)
        QCOMPARE(std::rename(QFile::encodeName(otherPath).constData(), QFile::encodeName(path).constData()), 0);
    else
        QVERIFY(QFile::remove(path));
    const QByteArray fileBefore = contents(path);
    const QByteArray walBefore = contents(path + QStringLiteral("-wal"));

    if (historyAction)
        historyAction->trigger();
    else
        button(*window, buttonName)->click();

    QCOMPARE(catcher.lines(), QStringList { FileReplaced });
    QCOMPARE(contents(path), fileBefore);
    // In WAL mode a write would go to the log, which the next start lays
    // over whatever table.db then is.
    QCOMPARE(contents(path + QStringLiteral("-wal")), walBefore);
    QCOMPARE(contents(path + QStringLiteral("-journal")), QByteArray("<missing>"));
}

void ReplacedFileTest::writeAfterOverwriteInPlace_writesNothingAndSaysWhy_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("buttonName");
    for (const char *source : { "another diary", "an older copy of this diary" }) {
        for (const char *name : { "added", "upd_but", "del_but", "complete", "actionUndo" })
            QTest::addRow("%s, %s", source, name) << source << name;
    }
}

// `cp other.db table.db` while the window is open keeps the file's inode;
// in WAL mode the next write would mix the other file's pages with the
// log's and leave a malformed file.
void ReplacedFileTest::writeAfterOverwriteInPlace_writesNothingAndSaysWhy()
{
    QFETCH(QString, source);
    QFETCH(QString, buttonName);

    DiaryFixture diary;
    diary.createDiary();
    diary.addSubject(QStringLiteral("Математика"));
    diary.addNote(QStringLiteral("08:05 02.09.2024"), 0, QStringLiteral("первая"));
    QCOMPARE(diary.scalar(QStringLiteral("PRAGMA journal_mode = WAL")).toString().toUpper(), QStringLiteral("WAL"));
    const QString path = diary.databasePath();
    const QString sourcePath = diary.folder() + QStringLiteral("/source.db");
    if (source == QLatin1String("another diary")) {
        writeOtherDiary(sourcePath);
    } else {
        QVERIFY(QFile::copy(path, sourcePath));
        // The diary moves on past the copy. A change stays in the log until a
        // checkpoint, and a copy of the file the log has not reached yet is
        // the same bytes again, which is no overwrite.
        diary.addNote(QStringLiteral("08:10 02.09.2024"), 0, QStringLiteral("после копии"));
        QCOMPARE(diary.scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).toInt(), 0);
        QVERIFY(contents(path) != contents(sourcePath));
    }

    MessageCatcher catcher;
    auto window = diary.openWindow();
    // A change first: the window has written, and it has a step to undo.
    window->write->setPlainText(QStringLiteral("до копирования"));
    window->added->click();
    window->choose_obj2->setCurrentText(QStringLiteral("Математика"));
    window->upd_line->setText(QStringLiteral("Алгебра"));
    window->choose_obj3->setCurrentText(QStringLiteral("Математика"));
    QCOMPARE(catcher.lines(), QStringList());

    // Another program, as a shell's cp does it: same file, new bytes.
    QCOMPARE(QProcess::execute(QStringLiteral("cp"), { sourcePath, path }), 0);
    const QByteArray fileBefore = contents(path);
    const QByteArray walBefore = contents(path + QStringLiteral("-wal"));
    QCOMPARE(fileBefore, contents(sourcePath));

    if (QAction *historyAction = window->findChild<QAction *>(buttonName))
        historyAction->trigger();
    else
        button(*window, buttonName)->click();

    QCOMPARE(catcher.lines(), QStringList { FileReplaced });
    QCOMPARE(contents(path), fileBefore);
    QCOMPARE(contents(path + QStringLiteral("-wal")), walBefore);
}

void ReplacedFileTest::commitsOfOtherConnections_areNoOverwrite_data()
{
    QTest::addColumn<QString>("journalMode");
    QTest::addColumn<QString>("writer");
    for (const char *mode : { "WAL", "DELETE" }) {
        for (const char *writer : { "another connection", "another connection, checkpointing", "a second window" })
            QTest::addRow("%s journal, %s", mode, writer) << mode << writer;
    }
}

// Another window, or any other SQLite connection in this program or
// another, commits between two writes of the window: no overwrite.
void ReplacedFileTest::commitsOfOtherConnections_areNoOverwrite()
{
    QFETCH(QString, journalMode);
    QFETCH(QString, writer);

    DiaryFixture diary;
    diary.createDiary();
    diary.addNote(QStringLiteral("08:05 02.09.2024"), 0, QStringLiteral("первая"));
    QCOMPARE(diary.scalar(QStringLiteral("PRAGMA journal_mode = ") + journalMode).toString().toUpper(), journalMode);
    MessageCatcher catcher;
    auto window = diary.openWindow();
    window->write->setPlainText(QStringLiteral("окно 1, раз"));
    window->added->click();

    for (int round = 0; round < 3; ++round) {
        const QString text = QStringLiteral("другая запись %1").arg(round);
        if (writer == QLatin1String("a second window")) {
            auto second = diary.openWindow();
            second->write->setPlainText(text);
            second->added->click();
        } else {
            if (writer.endsWith(QLatin1String("checkpointing")))
                diary.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 1"));
            diary.addNote(QStringLiteral("09:00 03.09.2024"), 1, text);
        }
        window->write->setPlainText(QStringLiteral("окно 1, ход %1").arg(round));
        window->added->click();
        QCOMPARE(catcher.lines(), QStringList());
    }
    QCOMPARE(diary.scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 8);
    QCOMPARE(diary.integrityCheck(), QStringLiteral("ok"));
}

void ReplacedFileTest::fileEventsWithoutNewContent_writeNormally_data()
{
    QTest::addColumn<QString>("journalMode");
    QTest::addColumn<QString>("event");
    for (const char *mode : { "WAL", "DELETE" }) {
        for (const char *event : { "touch", "touch back to 2020", "chmod 600", "hard link made and removed",
                 "extended attribute set", "identical copy over it", "a writer killed in the middle of a write" })
            QTest::addRow("%s journal, %s", mode, event) << mode << event;
    }
}

// What backup, restore and file manager tools do to a file without changing
// a byte of it, while the window is open: every later write goes through.
void ReplacedFileTest::fileEventsWithoutNewContent_writeNormally()
{
    QFETCH(QString, journalMode);
    QFETCH(QString, event);

    DiaryFixture diary;
    QVERIFY(makeDiary(diary, journalMode));
    MessageCatcher catcher;
    auto window = openWrittenWindow(diary);
    QCOMPARE(catcher.lines(), QStringList());
    const QString path = diary.databasePath();
    const QByteArray fileBefore = contents(path);

    if (event == QLatin1String("touch")) {
        QVERIFY(shell(QStringLiteral("touch table.db")));
    } else if (event == QLatin1String("touch back to 2020")) {
        QVERIFY(shell(QStringLiteral("touch -d '2020-01-01 10:00' table.db")));
    } else if (event == QLatin1String("chmod 600")) {
        QVERIFY(shell(QStringLiteral("chmod 600 table.db")));
    } else if (event == QLatin1String("hard link made and removed")) {
        QVERIFY(shell(QStringLiteral("ln table.db .snap && rm .snap")));
    } else if (event == QLatin1String("extended attribute set")) {
        const QByteArray tag("красный");
        const int set
            = ::setxattr(QFile::encodeName(path).constData(), "user.xdg.tags", tag.constData(), size_t(tag.size()), 0);
        if (set != 0 && errno == ENOTSUP)
            QSKIP("this file system keeps no extended attributes");
        QCOMPARE(set, 0);
    } else if (event == QLatin1String("identical copy over it")) {
        QVERIFY(shell(QStringLiteral("cp table.db same.db && cp same.db table.db")));
    } else {
        // Its pages spill into the file before the commit it never makes; the
        // journal it leaves is rolled back by the window's next write.
        QVERIFY(shell(
            QStringLiteral("python3 -c \"import os, sqlite3\n"
                           "db = sqlite3.connect('table.db', isolation_level=None)\n"
                           "db.execute('PRAGMA cache_size = 1')\n"
                           "db.execute('BEGIN')\n"
                           "for i in range(200): db.execute('INSERT INTO notes (note) VALUES (?)', ('x' * 4000,))\n"
                           "os._exit(0)\"")));
        if (journalMode == QLatin1String("DELETE"))
            QVERIFY(QFile::exists(path + QStringLiteral("-journal")));
    }
    if (!event.startsWith(QLatin1String("a writer killed")))
        QCOMPARE(contents(path), fileBefore);

    for (int round = 0; round < 2; ++round) {
        window->write->setPlainText(QStringLiteral("окно, после %1").arg(round));
        window->added->click();
        QCOMPARE(catcher.lines(), QStringList());
    }
    window.reset();
    FileProbe probe(path);
    QCOMPARE(probe.count(QStringLiteral("notes")), std::optional<qint64>(4));
    QCOMPARE(probe.integrityCheck(), QStringLiteral("ok"));
}

void ReplacedFileTest::realOverwrites_areRefused_data()
{
    QTest::addColumn<QString>("journalMode");
    QTest::addColumn<QString>("overwrite");
    for (const char *mode : { "WAL", "DELETE" }) {
        for (const char *overwrite :
            { "another diary copied over it", "an older copy copied over it", "a .dump rebuild renamed over it" })
            QTest::addRow("%s journal, %s", mode, overwrite) << mode << overwrite;
    }
}

// In both journal modes, what does change the file under the window keeps
// the window from writing, press after press, and the file keeps its bytes.
void ReplacedFileTest::realOverwrites_areRefused()
{
    QFETCH(QString, journalMode);
    QFETCH(QString, overwrite);

    DiaryFixture diary;
    const QString path = diary.databasePath();
    const QString sourcePath = diary.folder() + QStringLiteral("/source.db");
    QVERIFY(makeDiary(diary, journalMode));
    if (overwrite == QLatin1String("an older copy copied over it")) {
        QVERIFY(QFile::copy(path, sourcePath));
        diary.addNote(QStringLiteral("08:10 02.09.2024"), 0, QStringLiteral("после копии"));
    } else if (overwrite == QLatin1String("another diary copied over it")) {
        writeOtherDiary(sourcePath);
    }
    // Everything in table.db itself before the window opens: the copy is
    // older than the file, not only than the log.
    if (journalMode == QLatin1String("WAL"))
        QCOMPARE(diary.scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).toInt(), 0);
    MessageCatcher catcher;
    auto window = openWrittenWindow(diary);
    QCOMPARE(catcher.lines(), QStringList());

    if (overwrite == QLatin1String("a .dump rebuild renamed over it")) {
        QVERIFY(shell(QStringLiteral("sqlite3 table.db .dump | sqlite3 rebuilt.db && mv rebuilt.db table.db")));
    } else {
        QVERIFY(contents(path) != contents(sourcePath));
        QVERIFY(shell(QStringLiteral("cp source.db table.db")));
    }
    const QByteArray fileBefore = contents(path);
    const QByteArray walBefore = contents(path + QStringLiteral("-wal"));

    for (int round = 0; round < 2; ++round) {
        window->write->setPlainText(QStringLiteral("окно, после %1").arg(round));
        window->added->click();
        QCOMPARE(catcher.lines(), QStringList { FileReplaced });
        catcher.clear();
    }
    QCOMPARE(contents(path), fileBefore);
    QCOMPARE(contents(path + QStringLiteral("-wal")), walBefore);
}

void ReplacedFileTest::sameBytesRenamedOver_isNoticedByIdentityAlone_data()
{
    QTest::addColumn<QString>("journalMode");
    for (const char *mode : { "WAL", "DELETE" })
        QTest::addRow("%s journal", mode) << mode;
}

// A copy of the very bytes renamed over table.db: what SQLite's descriptor
// reads is unchanged, so only the device and inode tell that the path now
// names another file.
void ReplacedFileTest::sameBytesRenamedOver_isNoticedByIdentityAlone()
{
    QFETCH(QString, journalMode);

    DiaryFixture diary;
    QVERIFY(makeDiary(diary, journalMode));
    MessageCatcher catcher;
    auto window = openWrittenWindow(diary);
    QCOMPARE(catcher.lines(), QStringList());
    const QString path = diary.databasePath();
    const QByteArray fileBefore = contents(path);
    QVERIFY(shell(QStringLiteral("cp table.db twin.db && mv twin.db table.db")));
    QCOMPARE(contents(path), fileBefore);
    const QByteArray walBefore = contents(path + QStringLiteral("-wal"));

    window->write->setPlainText(QStringLiteral("окно, после"));
    window->added->click();
    QCOMPARE(catcher.lines(), QStringList { FileReplaced });
    QCOMPARE(contents(path), fileBefore);
    QCOMPARE(contents(path + QStringLiteral("-wal")), walBefore);
}

QTEST_MAIN(ReplacedFileTest)
#include "tst_replacedfile.moc"
