#include "faultkit.h"
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace FaultKit;

namespace {

QString refuse(const QString &event, const QString &table, const QString &when = QString())
{
    return QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2 %3 BEGIN SELECT RAISE(ABORT, 'refused'); END")
        .arg(event, table, when);
}

// Every row of the three tables, for comparing two states of a file.
QStringList dump(const QString &path)
{
    FileProbe probe(path);
    QStringList lines;
    for (const char *table : { "lessons", "timetable", "notes" }) {
        const auto result = probe.rows(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(QLatin1String(table)));
        if (!result) {
            lines.append(QLatin1String(table) + QStringLiteral(": unreadable"));
            continue;
        }
        for (const QVariantList &row : *result) {
            QStringList cells;
            for (const QVariant &cell : row)
                cells.append(cell.isNull() ? QStringLiteral("NULL") : cell.toString());
            lines.append(QLatin1String(table) + QStringLiteral(": ") + cells.join(QLatin1Char('|')));
        }
    }
    return lines;
}

} // namespace

// A write the database refuses: the operation reports it, its group is rolled
// back, every group committed before stays, and the next press works.
class RefusedWritesTest : public QObject {
    Q_OBJECT

private slots:
    void refusedWrite_rollsBackItsGroupOnly_data();
    void refusedWrite_rollsBackItsGroupOnly();
};

void RefusedWritesTest::refusedWrite_rollsBackItsGroupOnly_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QString>("trigger");
    // Applied to the file as it was, gives what the operation committed before
    // the refused group; empty when nothing was.
    QTest::addColumn<QString>("committed");

    QTest::newRow("add, new subject refused") << "add_but" << refuse("INSERT", "lessons") << "";
    QTest::newRow("add, slot refused") << "add_but" << refuse("UPDATE", "timetable") << "";
    QTest::newRow("add, new subject kept, slot refused")
        << "add_but" << refuse("UPDATE", "timetable") << "INSERT INTO lessons (name) VALUES ('Химия')";
    QTest::newRow("upd, rename refused") << "upd_but" << refuse("UPDATE", "lessons") << "";
    QTest::newRow("clear, first slot refused") << "clear_but" << refuse("UPDATE", "timetable") << "";
    QTest::newRow("clear, Wednesday refused")
        << "clear_but" << refuse("UPDATE", "timetable", "WHEN OLD.id = 3")
        << "UPDATE timetable SET less_1 = NULL, less_2 = NULL, less_3 = NULL, less_4 = NULL, less_5 = NULL, "
           "less_6 = NULL, less_7 = NULL, less_8 = NULL WHERE id < 3";
    QTest::newRow("delete, subject refused") << "del_but" << refuse("DELETE", "lessons") << "";
    // The subject and the emptying of its slots are one group.
    QTest::newRow("delete, emptying its slots refused") << "del_but" << refuse("UPDATE", "timetable") << "";
    QTest::newRow("delete, Wednesday's slot refused")
        << "del_but" << refuse("UPDATE", "timetable", "WHEN OLD.id = 3") << "";
    QTest::newRow("check_note, delete refused") << "complete" << refuse("DELETE", "notes") << "";
    QTest::newRow("add_note, insert refused") << "added" << refuse("INSERT", "notes") << "";
    QTest::newRow("update_note, update refused") << "updat" << refuse("UPDATE", "notes") << "";
}

void RefusedWritesTest::refusedWrite_rollsBackItsGroupOnly()
{
    QFETCH(QString, buttonName);
    QFETCH(QString, trigger);
    QFETCH(QString, committed);

    DiaryFixture diary;
    diary.createDiary();
    const qint64 math = diary.addSubject(QStringLiteral("Математика"));
    diary.addSubject(QStringLiteral("Физика"));
    diary.setSlot(1, 1, math);
    diary.setSlot(3, 2, math);
    diary.addNote(QStringLiteral("08:05 02.09.2024"), 0, QStringLiteral("первая"));
    diary.addNote(QStringLiteral("10:00 03.09.2024"), 1, QStringLiteral("вторая"));
    QVERIFY(diary.exec(trigger));

    // The expected file: the original with the committed part applied.
    const QString expectedPath = diary.folder() + QStringLiteral("/expected.db");
    QVERIFY(QFile::copy(diary.databasePath(), expectedPath));
    if (!committed.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("expected"));
        db.setDatabaseName(expectedPath);
        QVERIFY(db.open());
        for (const QString &statement : committed.split(QStringLiteral("; "))) {
            QSqlQuery query(db);
            QVERIFY2(query.exec(statement), qPrintable(statement));
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("expected"));
    }

    MessageCatcher catcher;
    auto window = diary.openWindow();
    QCOMPARE(catcher.lines(), QStringList());
    const bool typesNewSubject = QByteArray(QTest::currentDataTag()).contains("new subject");
    // The retry deletes the other subject: the first may be gone already.
    const auto setInputs = [&](const QString &toDelete) {
        window->add_line->setText(typesNewSubject ? QStringLiteral("Химия") : QString());
        window->choose_obj1->setCurrentText(QStringLiteral("Физика"));
        window->choose_obj2->setCurrentText(QStringLiteral("Математика"));
        window->upd_line->setText(QStringLiteral("Алгебра"));
        window->choose_obj3->setCurrentText(toDelete);
        window->write->setPlainText(QStringLiteral("новая"));
        window->write_2->setPlainText(QStringLiteral("исправленная"));
    };
    setInputs(QStringLiteral("Математика"));
    QPushButton *pressed = button(*window, buttonName);

    pressed->click();

    QCOMPARE(catcher.lines(), QStringList { DatabaseFailed });
    QCOMPARE(diary.integrityCheck(), QStringLiteral("ok"));
    const QStringList afterFault = dump(diary.databasePath());
    QCOMPARE(afterFault, dump(expectedPath));

    // Nothing was left open: without the trigger the same press goes through.
    QVERIFY(diary.exec(QStringLiteral("DROP TRIGGER refuse")));
    catcher.clear();
    setInputs(QStringLiteral("Физика"));
    pressed->click();
    QVERIFY2(!catcher.lines().contains(DatabaseFailed), qPrintable(catcher.lines().join("; ")));
    QVERIFY(dump(diary.databasePath()) != afterFault);
    QCOMPARE(diary.integrityCheck(), QStringLiteral("ok"));
}

QTEST_MAIN(RefusedWritesTest)
#include "tst_refusedwrites.moc"
