#include "faultkit.h"
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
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
};

void ReplacedFileTest::writeAfterFileGone_writesNothingAndSaysWhy_data()
{
    QTest::addColumn<QString>("journalMode");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("buttonName");

    for (const char *mode : { "WAL", "DELETE" }) {
        for (const bool replaced : { false, true }) {
            for (const char *name : { "added", "upd_but", "del_but" }) {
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

    const QString path = diary.databasePath();
    if (replaced)
        QCOMPARE(std::rename(QFile::encodeName(otherPath).constData(), QFile::encodeName(path).constData()), 0);
    else
        QVERIFY(QFile::remove(path));
    const QByteArray fileBefore = contents(path);
    const QByteArray walBefore = contents(path + QStringLiteral("-wal"));

    button(*window, buttonName)->click();

    QCOMPARE(catcher.lines(), QStringList { FileReplaced });
    QCOMPARE(contents(path), fileBefore);
    // In WAL mode a write would go to the log, which the next start lays
    // over whatever table.db then is.
    QCOMPARE(contents(path + QStringLiteral("-wal")), walBefore);
    QCOMPARE(contents(path + QStringLiteral("-journal")), QByteArray("<missing>"));
}

QTEST_MAIN(ReplacedFileTest)
#include "tst_replacedfile.moc"
