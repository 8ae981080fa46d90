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

#include <cstdio>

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
    if (source == QLatin1String("another diary"))
        writeOtherDiary(sourcePath);
    else
        QVERIFY(QFile::copy(path, sourcePath));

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

QTEST_MAIN(ReplacedFileTest)
#include "tst_replacedfile.moc"
