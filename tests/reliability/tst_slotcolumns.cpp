/*
 * Checks that the window reads and writes timetable slots by column name when the timetable table
 * is rebuilt with an extra column or with the less_* columns in another order. Each data row
 * rebuilds the table in its layout and fills some slots. It then copies the file and applies the
 * expected change to the copy by SQL through runAll. Next it presses one button in the window on
 * the original. Last, it compares both files with dump and each day's table widget with storedDay.
 * The helpers open their own connections, so they see what the window committed, not what it
 * shows.
 */
#include "faultkit.h"
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "widgettexts.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>

using namespace FaultKit;

namespace {

// The eight slot columns in their usual order; the layouts put columns around them or reorder
// them.
const QString SlotColumns
    = QStringLiteral("less_1 INTEGER, less_2 INTEGER, less_3 INTEGER, less_4 INTEGER, less_5 INTEGER, "
                     "less_6 INTEGER, less_7 INTEGER, less_8 INTEGER");

// Every row of timetable and lessons, every column, for comparing two files.
QStringList dump(const QString &path)
{
    // Rows are ordered by id, so two files with the same content give the same lines whatever
    // order the rows were written in.
    FileProbe probe(path);
    QStringList lines;
    for (const char *table : { "timetable", "lessons" }) {
        const auto result = probe.rows(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(QLatin1String(table)));
        // A table that cannot be read gives one marker line, so the two dumps still differ instead
        // of the helper stopping.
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

// The subject names a day's slots 1 to 8 hold in the file, looked up by
// column name; empty for an empty slot.
QStringList storedDay(const QString &path, int dayId)
{
    FileProbe probe(path);
    QStringList names;
    // One query per slot names less_N in the SQL, so the column is found by name wherever it
    // stands in the table.
    for (int slot = 1; slot <= 8; ++slot) {
        const auto result = probe.rows(QStringLiteral("SELECT lessons.name FROM timetable LEFT JOIN lessons "
                                                      "ON lessons.id = timetable.less_%1 WHERE timetable.id = ?")
                                           .arg(slot),
            { dayId });
        names.append(result && !result->isEmpty() ? result->first().value(0).toString() : QStringLiteral("<none>"));
    }
    return names;
}

void runAll(const QString &path, const QString &statements)
{
    // A separate named connection, so it does not clash with any default connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("expected"));
    db.setDatabaseName(path);
    QVERIFY(db.open());
    // Statements are split on "; " exactly: the delete change becomes three UPDATEs and one
    // DELETE, each of which must succeed.
    for (const QString &statement : statements.split(QStringLiteral("; "))) {
        QSqlQuery query(db);
        QVERIFY2(query.exec(statement), qPrintable(statement));
    }
    db.close();
    // The handle is dropped before removeDatabase, so the connection is no longer in use when it
    // is removed.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("expected"));
}

} // namespace

// Diaries made by other programs keep the timetable's columns in another
// order. Slots are read by the names they are written by: each operation
// changes the slot the week view shows, and the week view shows each slot's
// subject in its row.
class SlotColumnsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { quietOffscreenNoise(); }
    void operation_changesTheSlotItShows_data();
    void operation_changesTheSlotItShows();
};

void SlotColumnsTest::operation_changesTheSlotItShows_data()
{
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("buttonName");
    // Applied to the file as it was, by column names, gives the file expected.
    QTest::addColumn<QString>("change");

    // With a column in front, every slot sits one place later than a reader by position would
    // expect.
    const QList<QPair<QString, QString>> layouts {
        { "standard", QStringLiteral("id INTEGER PRIMARY KEY, weekday TEXT, ") + SlotColumns },
        { "extra column in front",
            QStringLiteral("extra INTEGER, id INTEGER PRIMARY KEY, weekday TEXT, ") + SlotColumns },
        { "column after less_8",
            QStringLiteral("id INTEGER PRIMARY KEY, weekday TEXT, ") + SlotColumns
                + QStringLiteral(", extra INTEGER") },
        { "less_* reordered",
            QStringLiteral("id INTEGER PRIMARY KEY, weekday TEXT, less_8 INTEGER, less_3 INTEGER, less_1 INTEGER, "
                           "less_6 INTEGER, less_2 INTEGER, less_7 INTEGER, less_4 INTEGER, less_5 INTEGER") },
    };
    // Each layout gets the same three operations, so a failure points to the layout.
    for (const auto &[layout, columns] : layouts) {
        // Tuesday holds slots 1 and 2: "След." is slot 3.
        QTest::addRow("%s, add", qPrintable(layout))
            << columns << "add_but"
            << "UPDATE timetable SET less_3 = (SELECT id FROM lessons WHERE name = 'История') WHERE id = 2";
        QTest::addRow("%s, clear", qPrintable(layout)) << columns << "clear_but"
                                                       << "UPDATE timetable SET less_2 = NULL WHERE id = 1";
        QTest::addRow("%s, delete", qPrintable(layout))
            << columns << "del_but"
            << "UPDATE timetable SET less_1 = NULL WHERE id = 1; UPDATE timetable SET less_2 = NULL WHERE id = 2; "
               "UPDATE timetable SET less_3 = NULL WHERE id = 3; DELETE FROM lessons WHERE name = 'Математика'";
    }
}

void SlotColumnsTest::operation_changesTheSlotItShows()
{
    QFETCH(QString, columns);
    QFETCH(QString, buttonName);
    QFETCH(QString, change);

    DiaryFixture diary;
    diary.createDiary();
    const bool hasExtra = columns.contains(QLatin1String("extra"));
    // Rebuilding copies only id and weekday, so every slot starts NULL in the new layout.
    QVERIFY(diary.exec(QStringLiteral("CREATE TABLE t2 (%1)").arg(columns)));
    QVERIFY(diary.exec(QStringLiteral("INSERT INTO t2 (id, weekday) SELECT id, weekday FROM timetable")));
    QVERIFY(diary.exec(QStringLiteral("DROP TABLE timetable")));
    QVERIFY(diary.exec(QStringLiteral("ALTER TABLE t2 RENAME TO timetable")));
    const qint64 math = diary.addSubject(QStringLiteral("Математика"));
    const qint64 physics = diary.addSubject(QStringLiteral("Физика"));
    const qint64 history = diary.addSubject(QStringLiteral("История"));
    // Arguments are day, slot and subject: the clear change empties less_2 of day 1, where physics
    // was put.
    diary.setSlot(1, 1, math);
    diary.setSlot(1, 2, physics);
    diary.setSlot(1, 8, history);
    diary.setSlot(2, 1, physics);
    diary.setSlot(2, 2, math);
    diary.setSlot(3, 3, math);
    diary.setSlot(6, 5, history);
    // A subject's id where a reader by position would take it for a slot.
    if (hasExtra)
        QVERIFY(diary.exec(QStringLiteral("UPDATE timetable SET extra = ?"), { physics }));

    // The expected file is made before the window opens, from the same starting content.
    const QString expectedPath = diary.folder() + QStringLiteral("/expected.db");
    QVERIFY(QFile::copy(diary.databasePath(), expectedPath));
    runAll(expectedPath, change);

    MessageCatcher catcher;
    auto window = diary.openWindow();
    QCOMPARE(catcher.lines(), QStringList());
    window->choose_obj1->setCurrentText(QStringLiteral("История"));
    window->weekday1->setCurrentIndex(1); // Tuesday
    window->object1->setCurrentIndex(0); // "След."
    window->weekday3->setCurrentIndex(1); // Monday
    window->object3->setCurrentIndex(2); // slot 2
    window->choose_obj3->setCurrentText(QStringLiteral("Математика"));

    // Only the row's button is pressed; the other selections stay set but unused.
    button(*window, buttonName)->click();

    QCOMPARE(catcher.lines(), QStringList());
    // Comparing whole files also catches a write into the wrong column, the extra one included.
    QCOMPARE(dump(diary.databasePath()), dump(expectedPath));
    const std::array<QTableWidget *, 6> tables { window->Mon_school, window->Tue_school, window->Wed_school,
        window->Thu_school, window->Fri_school, window->Sat_school };
    // Day ids 1 to 6 map to Monday to Saturday through the array's order.
    for (int dayId = 1; dayId <= 6; ++dayId)
        QCOMPARE(column(tables[dayId - 1]), storedDay(diary.databasePath(), dayId));
}

QTEST_MAIN(SlotColumnsTest)
#include "tst_slotcolumns.moc"
