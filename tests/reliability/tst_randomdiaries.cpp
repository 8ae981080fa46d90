/*
 * Fuzzes the diary window. Each seed builds a small database whose schema and rows may be
 * malformed, opens the window on it, and clicks a random run of buttons with random inputs. Around
 * every click all three tables are read through a FileProbe and compared by rowid. The case fails
 * when a row disappears that the pressed button could not remove, a table the button does not
 * write changes, an unknown message appears, or the file fails its integrity check once the window
 * is gone. Failures print the seed and a log of presses, and counts accumulate in a file-level
 * Totals printed at the end.
 */
#include "faultkit.h"
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

using namespace FaultKit;

namespace {

#ifdef PLONAVIR_SANITIZED
// Number of seeds when PLONAVIR_FAULT_CASES is not set; smaller under PLONAVIR_SANITIZED.
constexpr int DefaultCases = 150;
#else
constexpr int DefaultCases = 300;
#endif
constexpr int CasesPerBatch = 30;

// When the variable is unset or not a number, ok stays false and the fallback is returned.
int envNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// Holds empty and blank names, SQL, emoji, Hebrew, a line break and a numbered-looking text.
// "Математика" appears twice, so it is drawn twice as often as the other entries.
const QStringList TextPool { "Математика", "Физика", "История", "", " ", "'); DROP TABLE notes; --", "📚 дз", "שלום",
    "строка\nещё", "1. не номер", "Математика" };

QString timestamp(const QDateTime &when)
{
    return QLocale::c().toString(when, QStringLiteral("HH:mm dd.MM.yyyy"));
}

// One table as rowid -> row text; no value when it cannot be read.
using TableRows = std::optional<QMap<qint64, QString>>;

// Each cell becomes "type:value" or NULL, joined with '|'. A change of storage type therefore
// counts as a change even when the text is the same, for example the integer 5 becoming the string
// "5". The rowid in column 0 is used as the key. The result is empty when the query fails, for
// example on a missing table.
TableRows tableRows(FileProbe &probe, const QString &table)
{
    const auto result = probe.rows(QStringLiteral("SELECT rowid, * FROM %1").arg(table));
    if (!result)
        return std::nullopt;
    QMap<qint64, QString> rows;
    for (const QVariantList &row : *result) {
        QStringList cells;
        for (int i = 1; i < row.size(); ++i)
            cells.append(row.at(i).isNull() ? QStringLiteral("NULL")
                                            : QString::fromLatin1(row.at(i).typeName()) + ':' + row.at(i).toString());
        rows.insert(row.at(0).toLongLong(), cells.join(QLatin1Char('|')));
    }
    return rows;
}

struct Snapshot {
    TableRows timetable, lessons, notes;
    QString integrity;
};

// Opens a new probe on each call, so the snapshot reflects what is in the file at that moment.
Snapshot snapshot(const QString &path)
{
    FileProbe probe(path);
    return { tableRows(probe, "timetable"), tableRows(probe, "lessons"), tableRows(probe, "notes"), {} };
}

// Rows of before that after lacks or holds changed, and rows after adds.
struct Difference {
    int removed = 0, changed = 0, added = 0;
    QList<qint64> addedIds;
};

// Compares by rowid. Before {1:a, 2:b} and after {2:c, 3:d} give removed 1, changed 1, added 1 and
// addedIds [3].
Difference difference(const TableRows &before, const TableRows &after)
{
    Difference d;
    if (!before || !after) {
        // If either side could not be read, one change is counted only when readability flipped.
        // Two unreadable sides count as equal.
        d.changed = before.has_value() != after.has_value() ? 1 : 0;
        return d;
    }
    for (auto it = before->cbegin(); it != before->cend(); ++it) {
        if (!after->contains(it.key()))
            ++d.removed;
        else if (after->value(it.key()) != it.value())
            ++d.changed;
    }
    for (auto it = after->cbegin(); it != after->cend(); ++it) {
        if (!before->contains(it.key())) {
            ++d.added;
            d.addedIds.append(it.key());
        }
    }
    return d;
}

// Builds one small diary, valid and invalid rows mixed; returns the number
// of faults planted in it.
int buildDiary(DiaryFixture &diary, QRandomGenerator &rng)
{
    int faults = 0;
    // bounded(100) yields 0 to 99, so chance(3) is true for 3 of the 100 values.
    const auto chance = [&](int percent) { return int(rng.bounded(100)) < percent; };
    // In these cases no schema is built at all. The case counts as one fault and the rest of the
    // builder is skipped.
    if (chance(3)) {
        QFile file(diary.databasePath());
        if (chance(50) && file.open(QIODevice::WriteOnly))
            file.close(); // empty file; otherwise none at all
        return 1;
    }

    // Kind 0 is the valid schema. Otherwise bounded(3) + 1 gives 1 to 3: 1 is the empty string (no
    // table), 2 has seven lesson columns, and 3 has an extra column x. For lessons and notes, kind
    // 1 is no table and kind 2 renames a column.
    const int timetableKind = chance(92) ? 0 : int(rng.bounded(3)) + 1;
    const int lessonsKind = chance(95) ? 0 : int(rng.bounded(2)) + 1;
    const int notesKind = chance(95) ? 0 : int(rng.bounded(2)) + 1;
    // Each bool adds 1, so every non-valid schema counts as one fault.
    faults += (timetableKind != 0) + (lessonsKind != 0) + (notesKind != 0);
    const QStringList timetableSchemas {
        "id INTEGER PRIMARY KEY, weekday TEXT, less_1, less_2, less_3, less_4, less_5, "
        "less_6, less_7, less_8",
        "", "id INTEGER PRIMARY KEY, weekday TEXT, less_1, less_2, less_3, less_4, less_5, less_6, less_7",
        "id INTEGER PRIMARY KEY, weekday TEXT, less_1, less_2, less_3, less_4, less_5, less_6, less_7, x"
    };
    const QStringList lessonsSchemas { "id INTEGER PRIMARY KEY, name TEXT", "", "id INTEGER PRIMARY KEY, title TEXT" };
    const QStringList notesSchemas { "id INTEGER PRIMARY KEY, date TEXT, day INTEGER, note TEXT", "",
        "id INTEGER PRIMARY KEY, date TEXT, text TEXT" };
    if (!timetableSchemas.at(timetableKind).isEmpty())
        diary.exec(QStringLiteral("CREATE TABLE timetable (%1)").arg(timetableSchemas.at(timetableKind)));
    if (!lessonsSchemas.at(lessonsKind).isEmpty())
        diary.exec(QStringLiteral("CREATE TABLE lessons (%1)").arg(lessonsSchemas.at(lessonsKind)));
    if (!notesSchemas.at(notesKind).isEmpty())
        diary.exec(QStringLiteral("CREATE TABLE notes (%1)").arg(notesSchemas.at(notesKind)));

    QList<qint64> lessonIds;
    // The ids are taken as 1 to count, the rowids a new table hands out in order. With no lessons
    // table, nothing is inserted and the list stays empty.
    if (lessonsKind != 1) {
        const int count = int(rng.bounded(6));
        for (int i = 0; i < count; ++i) {
            // Five percent of names are NULL. NULL and empty names count as faults, but the blank
            // " " does not.
            const QVariant name = chance(5) ? QVariant() : QVariant(TextPool.at(int(rng.bounded(TextPool.size()))));
            if (name.isNull() || name.toString().isEmpty())
                ++faults;
            diary.exec(QStringLiteral("INSERT INTO lessons VALUES (NULL, ?)"), { name });
            lessonIds.append(i + 1);
        }
    }

    if (timetableKind != 1) {
        QList<int> days { 1, 2, 3, 4, 5, 6 };
        // In 8% of cases the six normal weekday ids are replaced by up to eight distinct ids from
        // 0 to 9, possibly none. Repeated draws are skipped, so the list can be shorter.
        if (chance(8)) {
            ++faults;
            days.clear();
            for (int i = int(rng.bounded(9)); i > 0; --i) {
                const int id = int(rng.bounded(10));
                if (!days.contains(id))
                    days.append(id);
            }
        }
        // Seven slots for kind 2 and eight otherwise, so the number of values matches every
        // timetable schema that is created.
        const int slotCount = timetableKind == 2 ? 7 : 8;
        for (int id : days) {
            QVariantList values { id, QStringLiteral("день") };
            for (int slot = 0; slot < slotCount; ++slot) {
                // Values 0 to 54 give NULL. Values 55 to 87 give a real lesson id when any exist.
                // All other values, or no lessons at all, give an odd value that is counted as a
                // fault.
                const int pick = int(rng.bounded(100));
                if (pick < 55)
                    values.append(QVariant());
                else if (pick < 88 && !lessonIds.isEmpty())
                    values.append(lessonIds.at(int(rng.bounded(lessonIds.size()))));
                else {
                    ++faults;
                    const QVariantList odd { 999, 0, -5, QStringLiteral("Математика"), 2.5,
                        Q_INT64_C(9223372036854775807), QByteArray("\x00\xff", 2) };
                    values.append(odd.at(int(rng.bounded(odd.size()))));
                }
            }
            // One placeholder per value, so that every value, however odd, is bound rather than
            // spliced into the SQL.
            QStringList marks;
            for (int i = 0; i < values.size(); ++i)
                marks.append(QStringLiteral("?"));
            diary.exec(QStringLiteral("INSERT INTO timetable VALUES (%1)").arg(marks.join(',')), values);
        }
    }

    if (notesKind != 1) {
        const int count = int(rng.bounded(8));
        for (int i = 0; i < count; ++i) {
            // Mostly near today; some anywhere from year 1 to 9999, far outside the editors' range.
            const QDate calendarDay = chance(85)
                ? QDate::currentDate().addDays(int(rng.bounded(80)) - 40)
                : QDate(1 + int(rng.bounded(9999)), 1 + int(rng.bounded(12)), 1 + int(rng.bounded(28)));
            const QDateTime when(calendarDay, QTime(int(rng.bounded(24)), int(rng.bounded(60))));
            QVariant date = timestamp(when);
            // Six percent of dates are replaced by a NULL, a word, an impossible time or date,
            // loose formatting, or a number.
            if (chance(6)) {
                ++faults;
                const QVariantList odd { QVariant(), QStringLiteral("завтра"), QStringLiteral("25:61 01.01.2024"),
                    QStringLiteral("8:5   1.9.2024"), 1725177900, QStringLiteral("08:05 31.02.2024") };
                date = odd.at(int(rng.bounded(odd.size())));
            }
            QVariant day = when.date().dayOfWeek() - 1;
            // Six percent of days are out of range, NULL, text, or a value past 32 bits.
            if (chance(6)) {
                ++faults;
                const QVariantList odd { 7, -1, QVariant(), QStringLiteral("пн"), Q_INT64_C(4294967296) };
                day = odd.at(int(rng.bounded(odd.size())));
            }
            const QVariant text = TextPool.at(int(rng.bounded(TextPool.size())));
            // The kind 2 notes table has no day column, so only the date and text are inserted.
            if (notesKind == 0)
                diary.exec(QStringLiteral("INSERT INTO notes VALUES (NULL, ?, ?, ?)"), { date, day, text });
            else
                diary.exec(QStringLiteral("INSERT INTO notes VALUES (NULL, ?, ?)"), { date, text });
        }
    }

    // In 10% of cases a trigger makes one kind of statement on one table abort with 'refused', so
    // the program's writes can fail partway through.
    if (chance(10)) {
        ++faults;
        const QStringList tables { "timetable", "lessons", "notes" };
        const QStringList events { "INSERT", "UPDATE", "DELETE" };
        diary.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                       .arg(events.at(int(rng.bounded(3))), tables.at(int(rng.bounded(3)))));
    }
    return faults;
}

// Leaves an empty picker as it is.
void pickAny(QComboBox *picker, QRandomGenerator &rng)
{
    if (picker->count() > 0)
        picker->setCurrentIndex(int(rng.bounded(picker->count())));
}

QString anyText(QRandomGenerator &rng)
{
    return TextPool.at(int(rng.bounded(TextPool.size())));
}

// Any minute within 60 days either side of today.
QDateTime anyDateTime(QRandomGenerator &rng)
{
    return QDateTime(
        QDate::currentDate().addDays(int(rng.bounded(120)) - 60), QTime(int(rng.bounded(24)), int(rng.bounded(60))));
}

// Every input is set again before each press, so a press never relies on what the previous one
// left. add_line is empty half the time.
void setRandomInputs(MyWidget &window, QRandomGenerator &rng)
{
    for (QComboBox *picker :
        { window.weekday1, window.object1, window.weekday3, window.object3, window.choose_obj1, window.choose_obj2,
            window.choose_obj3, window.choose_obj4, window.choosedate, window.choose, window.choose_2 })
        pickAny(picker, rng);
    window.add_line->setText(rng.bounded(2) ? anyText(rng) : QString());
    window.upd_line->setText(anyText(rng));
    window.write->setPlainText(anyText(rng));
    window.write_2->setPlainText(anyText(rng));
    window.date_1->setDateTime(anyDateTime(rng));
    window.date_2->setDateTime(anyDateTime(rng));
}

// Builds the failure text, seed and presses, only when the check fails.
#define CHECK(condition, what)                                                                                         \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            QFAIL(failure(QStringLiteral(what)).constData());                                                          \
    } while (false)

// Kept at file level so the counts add up across all data rows. cleanupTestCase prints them.
struct Totals {
    int cases = 0, presses = 0, faults = 0, crashes = 0, rowsLost = 0;
};
Totals totals;

} // namespace

// Many small random diaries, each driven by a random run of button presses:
// whatever the file holds, no press may crash, hang, or lose a row that it
// could not have removed.
class RandomDiariesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { quietOffscreenNoise(); }
    void randomDiaries_loseNothing_data();
    void randomDiaries_loseNothing();
    void cleanupTestCase();
};

// Each row covers up to CasesPerBatch consecutive seeds. With base 1 and 75 cases, the rows are
// seeds 1 to 30, 31 to 60 and 61 to 75.
void RandomDiariesTest::randomDiaries_loseNothing_data()
{
    QTest::addColumn<quint32>("firstSeed");
    QTest::addColumn<int>("cases");
    const quint32 base = quint32(envNumber("PLONAVIR_FAULT_SEED", 1));
    const int all = envNumber("PLONAVIR_FAULT_CASES", DefaultCases);
    // Batches keep each test function well inside the per-function time-out.
    for (int first = 0; first < all; first += CasesPerBatch) {
        const int cases = qMin(CasesPerBatch, all - first);
        QTest::addRow("seeds %u to %u", base + first, base + first + cases - 1) << base + quint32(first) << cases;
    }
}

void RandomDiariesTest::randomDiaries_loseNothing()
{
    QFETCH(quint32, firstSeed);
    QFETCH(int, cases);

    // A fresh generator per seed makes both the diary and the presses repeatable, so the seed
    // printed on failure replays the case by itself.
    for (quint32 seed = firstSeed; seed < firstSeed + quint32(cases); ++seed) {
        QRandomGenerator rng(seed);
        DiaryFixture diary;
        totals.faults += buildDiary(diary, rng);
        ++totals.cases;

        MessageCatcher catcher;
        auto window = diary.openWindow();
        // The log starts with the messages shown on opening, followed by one line per press.
        QStringList log { QStringLiteral("start: ") + catcher.lines().join(QStringLiteral("; ")) };
        // The failure text is built only when a check fails, and it quotes the environment
        // settings that replay this seed alone.
        const auto failure = [&](const QString &what) -> QByteArray {
            return QStringLiteral("seed %1 (PLONAVIR_FAULT_SEED=%1 PLONAVIR_FAULT_CASES=1): %2\n%3")
                .arg(seed)
                .arg(what, log.join(QLatin1Char('\n')))
                .toUtf8();
        };
        CHECK(unknownMessages(catcher.lines()).isEmpty(), "unknown message");

        // Between 3 and 10 presses per diary.
        const int presses = 3 + int(rng.bounded(8));
        for (int p = 0; p < presses; ++p) {
            setRandomInputs(*window, rng);
            const QString name = buttonNames().at(int(rng.bounded(buttonNames().size())));
            // Captured before the click, since the press may change the editor.
            const QString typedNote = window->write->toPlainText();
            // The before snapshot is taken ahead of clearing the catcher and clicking, so that
            // only this press's effects are measured.
            const Snapshot before = snapshot(diary.databasePath());
            catcher.clear();
            button(*window, name)->click();
            ++totals.presses;
            const Snapshot after = snapshot(diary.databasePath());
            log.append(name + QStringLiteral(": ") + catcher.lines().join(QStringLiteral("; ")));
            CHECK(unknownMessages(catcher.lines()).isEmpty(), "unknown message");
            const bool failed = catcher.lines().contains(DatabaseFailed);

            const Difference days = difference(before.timetable, after.timetable);
            const Difference lessons = difference(before.lessons, after.lessons);
            const Difference notes = difference(before.notes, after.notes);
            const bool writesDays = name == "add_but" || name == "clear_but" || name == "del_but";
            const bool writesLessons = name == "add_but" || name == "upd_but" || name == "del_but";
            const bool writesNotes = name == "added" || name == "complete" || name == "updat";

            // Rows no press of this button could have removed are all there.
            const int lost = days.removed + days.added
                + (name == "del_but" ? qMax(0, lessons.removed - 1) : lessons.removed)
                + (name == "complete" ? qMax(0, notes.removed - 1) : notes.removed);
            totals.rowsLost += lost;
            CHECK(lost == 0, "rows lost");
            CHECK(writesDays || days.changed == 0, "timetable changed");
            CHECK(writesLessons || (lessons.changed == 0 && lessons.added == 0), "lessons changed");
            CHECK(writesNotes || (notes.changed == 0 && notes.added == 0), "notes changed");
            CHECK(lessons.added <= (name == "add_but" ? 1 : 0), "lessons added");
            CHECK(notes.added <= (name == "added" ? 1 : 0), "notes added");
            CHECK(notes.changed <= (name == "updat" ? 1 : 0), "notes changed");
            // A rename that reports a failure must leave every lesson row unchanged.
            if (name == "upd_but" && failed)
                CHECK(lessons.changed == 0, "refused rename kept");
            if (name == "added") {
                // Reported failure: nothing stored; no report: the note is stored as typed.
                if (failed || typedNote.isEmpty())
                    CHECK(notes.added == 0, "refused note kept");
                else if (before.notes) {
                    CHECK(notes.added == 1, "note lost");
                    FileProbe probe(diary.databasePath());
                    // Reads the row by the rowid that difference reported as added.
                    const auto stored = probe.rows(
                        QStringLiteral("SELECT note FROM notes WHERE rowid = ?"), { notes.addedIds.value(0) });
                    CHECK(stored && stored->value(0).value(0).toString() == typedNote, "note stored wrongly");
                }
            }
            // A complete press that reports a failure must not have removed any note.
            if (name == "complete" && failed)
                QVERIFY2(notes.removed == 0, "refused delete kept");
        }
        // The window is closed and destroyed before the integrity check, so the check reads the
        // file after the window is gone.
        window->close();
        window.reset();
        // A missing file reports size 0, so both a missing and an empty file skip the integrity
        // check.
        if (QFile(diary.databasePath()).size() > 0) {
            FileProbe probe(diary.databasePath());
            CHECK(probe.integrityCheck() == QStringLiteral("ok"), "integrity");
        }
    }
}

void RandomDiariesTest::cleanupTestCase()
{
    // Prints the accumulated counts once after all batches.
    qInfo("random diaries: %d cases tried, %d presses, %d faults injected, crashes: %d, rows lost: %d", totals.cases,
        totals.presses, totals.faults, totals.crashes, totals.rowsLost);
}

PLONAVIR_GUI_TEST_MAIN(RandomDiariesTest)
#include "tst_randomdiaries.moc"
