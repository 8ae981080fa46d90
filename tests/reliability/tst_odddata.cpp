/*
 * Drives the diary window with unusual typed text and with large amounts of data, and checks that
 * what the user enters reaches the database byte for byte and comes back unchanged in each table
 * and picker that shows it. Before each test function and each data row, init creates a fresh
 * diary and message catcher, and cleanup destroys them afterwards. One data function supplies the
 * odd texts to both the note test and the subject test. Each test checks that no message was
 * reported, walks through add, edit or rename, and removal, and ends with an integrity check of
 * the file.
 */
#include "faultkit.h"
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace FaultKit;

namespace {

// Collects every item text of a picker in order, so that a whole list can be compared in one
// QCOMPARE.
QStringList entries(const QComboBox *picker)
{
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i)
        texts.append(picker->itemText(i));
    return texts;
}

QStringList column(const QTableWidget *table, int col)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, col) ? table->item(row, col)->text() : QStringLiteral("<none>"));
    return texts;
}

// Uses the C locale, so the text matches the stored date column whatever the system locale is. An
// hour of 8 and a minute of 5 give "08:05", followed by the day, month and year with two-digit day
// and month.
QString timestamp(const QDateTime &when)
{
    return QLocale::c().toString(when, QStringLiteral("HH:mm dd.MM.yyyy"));
}

// The next Monday, inside the date editors' range, so that the note shows
// in Mon_note.
const QDateTime Monday(QDate::currentDate().addDays(8 - QDate::currentDate().dayOfWeek()), QTime(8, 5));

} // namespace

// Texts the user may type that a careless program would mangle or execute,
// and more data than a pupil would ever keep.
class OddDataTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { quietOffscreenNoise(); }
    void init();
    void cleanup();

    // One data table feeds both typed-text tests. The two forwarding data functions below call it,
    // so each row runs once as a note and once as a subject.
    void typedText_storedAndShownExactly_data();
    void typedNote_storedAndShownExactly();
    void typedSubject_storedAndShownExactly();
    void typedSubject_storedAndShownExactly_data() { typedText_storedAndShownExactly_data(); }
    void typedNote_storedAndShownExactly_data() { typedText_storedAndShownExactly_data(); }

    void megabyteNote_storedAndShownWhole();
    void tenThousandNotes_listedAndEditable();

private:
    // Held through unique_ptr so that init can replace them for every test function and data row,
    // and cleanup can destroy them in a chosen order.
    std::unique_ptr<MessageCatcher> catcher;
    std::unique_ptr<DiaryFixture> diary;
};

// Runs before each test function and each data row, so every row starts from a newly created diary
// and an empty catcher.
void OddDataTest::init()
{
    catcher = std::make_unique<MessageCatcher>();
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
}

// Destroys the diary first and the catcher second, the reverse of the order in which init made
// them.
void OddDataTest::cleanup()
{
    diary.reset();
    catcher.reset();
}

// Each row is a string that breaks naive quoting, SQL built by concatenation, text layout, or
// handling that stops at a zero character.
void OddDataTest::typedText_storedAndShownExactly_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << QStringLiteral("It's \"quoted\" `back` 'single'");
    QTest::newRow("semicolons") << QStringLiteral("a; b;; c;");
    QTest::newRow("SQL that drops notes") << QStringLiteral("'); DROP TABLE notes; --");
    QTest::newRow("SQL that drops lessons") << QStringLiteral("\"); DROP TABLE lessons; DELETE FROM timetable; --");
    QTest::newRow("SQL words and wildcards") << QStringLiteral("SELECT * FROM timetable WHERE 1=1 OR '%'='_'");
    QTest::newRow("line breaks") << QStringLiteral("первая строка\nвторая\n\nчетвёртая\n");
    QTest::newRow("emoji") << QStringLiteral("📚 домашка 🦄👨‍👩‍👧 ✅");
    QTest::newRow("right-to-left") << QStringLiteral("שלום עולם مرحبا بالعالم");
    QTest::newRow("mixed direction") << QStringLiteral("Урок \u202Eавтсебо\u202C и עברית 123");
    QTest::newRow("combining marks") << QStringLiteral("e\u0301 й й Z\u0351\u0352");
    QTest::newRow("backslashes and format marks") << QStringLiteral("C:\\дз\\%1 %n %s \\0");
    // Built by concatenation so that the NUL sits in the middle, with text on both sides whose
    // survival the byte comparison then checks.
    QTest::newRow("a NUL character") << QStringLiteral("до") + QChar(0) + QStringLiteral("после");
    QTest::newRow("spaces around") << QStringLiteral("  \t отступ  ");
    QTest::newRow("a dot and space like an entry") << QStringLiteral("3. не номер");
}

// Adds the text as a note dated next Monday. It is then read back as raw bytes from the database,
// and as shown in the main table, in the Monday table and in the choose picker. The note is then
// edited, shown and completed.
void OddDataTest::typedNote_storedAndShownExactly()
{
    QFETCH(QString, text);
    auto window = diary->openWindow();
    QCOMPARE(catcher->lines(), QStringList());

    window->date_1->setDateTime(Monday);
    window->write->setPlainText(text);
    // Confirms that the editor kept the text unchanged, so a later mismatch points at the program
    // rather than at the widget.
    const QString typed = window->write->toPlainText();
    QCOMPARE(typed, text);
    window->added->click();

    QCOMPARE(catcher->lines(), QStringList());
    // The CAST to BLOB makes SQLite return the stored bytes, so the comparison is on exact UTF-8
    // rather than on a string conversion.
    QCOMPARE(diary->scalar(QStringLiteral("SELECT CAST(note AS BLOB) FROM notes")).toByteArray(), text.toUtf8());
    QCOMPARE(diary->scalar(QStringLiteral("SELECT date FROM notes")).toString(), timestamp(Monday));
    QCOMPARE(column(window->maintable, 1), QStringList { text });
    QCOMPARE(column(window->Mon_note, 1), QStringList { text });
    // The picker entry carries the prefix "1. ". This is why the "3. не номер" row matters: its
    // own text looks like such a prefix.
    QCOMPARE(entries(window->choose), QStringList { QStringLiteral("1. ") + text });

    // The entry is turned back into the note it shows, odd text and all.
    window->choose_2->setCurrentIndex(0);
    // Doubling the text makes the update distinguishable from the original while keeping every odd
    // character.
    window->write_2->setPlainText(text + text);
    window->updat->click();
    QCOMPARE(catcher->lines(), QStringList());
    QCOMPARE(
        diary->scalar(QStringLiteral("SELECT CAST(note AS BLOB) FROM notes")).toByteArray(), (text + text).toUtf8());
    QCOMPARE(column(window->maintable, 1), QStringList { text + text });

    // After demonstr is pressed, the editor must still hold exactly the stored note.
    window->demonstr->click();
    QCOMPARE(window->write_2->toPlainText(), text + text);

    window->complete->click();
    QCOMPARE(catcher->lines(), QStringList());
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 0);
    QCOMPARE(diary->integrityCheck(), QStringLiteral("ok"));
    // Exactly three tables must remain, so none of the DROP TABLE rows took effect.
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")).toInt(), 3);
}

// First stores a note that no subject operation may touch. The odd text is then added as a
// subject, renamed by appending "2", highlighted and deleted, and each step selects the subject by
// its odd name.
void OddDataTest::typedSubject_storedAndShownExactly()
{
    QFETCH(QString, text);
    diary->addNote(timestamp(Monday), 0, QStringLiteral("не трогать"));
    auto window = diary->openWindow();

    window->add_line->setText(text);
    QCOMPARE(window->add_line->text(), text);
    window->add_but->click();

    QCOMPARE(catcher->lines(), QStringList());
    QCOMPARE(diary->scalar(QStringLiteral("SELECT CAST(name AS BLOB) FROM lessons")).toByteArray(), text.toUtf8());
    QCOMPARE(window->Mon_school->item(0, 0)->text(), text);
    // choose_obj1 lists "Новый предмет" before the subjects, while choose_obj4 lists only the
    // subjects.
    QCOMPARE(entries(window->choose_obj1), (QStringList { QStringLiteral("Новый предмет"), text }));
    QCOMPARE(entries(window->choose_obj4), QStringList { text });

    // Renamed and highlighted by the odd name, then deleted by it.
    window->choose_obj2->setCurrentText(text);
    window->upd_line->setText(text + QStringLiteral("2"));
    window->upd_but->click();
    QCOMPARE(catcher->lines(), QStringList());
    QCOMPARE(diary->scalar(QStringLiteral("SELECT CAST(name AS BLOB) FROM lessons")).toByteArray(),
        (text + QStringLiteral("2")).toUtf8());
    QCOMPARE(window->Mon_school->item(0, 0)->text(), text + QStringLiteral("2"));

    window->choose_obj4->setCurrentText(text + QStringLiteral("2"));
    window->check_but1->click();
    // The highlight colour on the Monday cell shows that looking up the subject by its odd name
    // found the right one.
    QCOMPARE(window->Mon_school->item(0, 0)->background().color(), QColor(0, 150, 100));

    window->choose_obj3->setCurrentText(text + QStringLiteral("2"));
    window->del_but->click();
    QCOMPARE(catcher->lines(), QStringList());
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM lessons")).toInt(), 0);
    // Deleting the subject also empties the first slot of timetable row 1, not only its lessons
    // row.
    QVERIFY(diary->scalar(QStringLiteral("SELECT less_1 FROM timetable WHERE id = 1")).isNull());
    QCOMPARE(diary->scalar(QStringLiteral("SELECT note FROM notes")).toString(), QStringLiteral("не трогать"));
    QCOMPARE(diary->integrityCheck(), QStringLiteral("ok"));
}

// Grows the text by 1024 copies of a mixed line at a time until its UTF-8 size reaches 1 << 20.
// The encoded size is measured rather than the character count, because Cyrillic and emoji take
// several bytes each.
void OddDataTest::megabyteNote_storedAndShownWhole()
{
    QString text;
    text.reserve(1 << 20);
    const QString piece = QStringLiteral("Задача №1: решить; 'уравнение' 📐\n");
    while (text.toUtf8().size() < (1 << 20))
        text += piece.repeated(1024);
    auto window = diary->openWindow();

    window->date_1->setDateTime(Monday);
    window->write->setPlainText(text);
    window->added->click();

    QCOMPARE(catcher->lines(), QStringList());
    const QByteArray stored = diary->scalar(QStringLiteral("SELECT CAST(note AS BLOB) FROM notes")).toByteArray();
    // Sizes are compared first so that a mismatch reports two numbers. The byte and text checks
    // below use QVERIFY with == so that a failure does not print a megabyte of text.
    QCOMPARE(stored.size(), text.toUtf8().size());
    QVERIFY(stored == text.toUtf8());
    QVERIFY(window->maintable->item(0, 1)->text() == text);
    QVERIFY(window->Mon_note->item(0, 1)->text() == text);
    QCOMPARE(diary->integrityCheck(), QStringLiteral("ok"));
    qInfo("odd data: one note of %d bytes stored and shown whole", int(stored.size()));
}

// Inserts 10000 notes one hour apart from next Monday inside one transaction. Zero-padding makes
// the texts fixed width: i = 42 gives "заметка 00042" and the last one is "заметка 09999".
void OddDataTest::tenThousandNotes_listedAndEditable()
{
    constexpr int Count = 10000;
    QVERIFY(diary->exec(QStringLiteral("BEGIN")));
    for (int i = 0; i < Count; ++i) {
        // Steps of 3600 seconds: i = 24 lands on the following Tuesday at 08:05.
        const QDateTime when = Monday.addSecs(qint64(i) * 3600);
        diary->addNote(
            timestamp(when), when.date().dayOfWeek() - 1, QStringLiteral("заметка %1").arg(i, 5, 10, QLatin1Char('0')));
    }
    QVERIFY(diary->exec(QStringLiteral("COMMIT")));
    // day holds dayOfWeek - 1, so Monday is 0 and Sunday 6. day < 6 counts the notes from Monday
    // to Saturday, which the six day tables cover. The expected count is taken from the database
    // rather than predicted.
    const int onSchoolDays = diary->scalar(QStringLiteral("SELECT count(*) FROM notes WHERE day < 6")).toInt();

    auto window = diary->openWindow();
    QCOMPARE(catcher->lines(), QStringList());
    QCOMPARE(window->maintable->rowCount(), Count);
    QCOMPARE(window->choose->count(), Count);
    int shownInDays = 0;
    for (QTableWidget *table :
        { window->Mon_note, window->Tue_note, window->Wed_note, window->Thu_note, window->Fri_note, window->Sat_note })
        shownInDays += table->rowCount();
    QCOMPARE(shownInDays, onSchoolDays);
    QCOMPARE(window->maintable->item(Count - 1, 1)->text(), QStringLiteral("заметка 09999"));

    // The last entry is the last note, and completing it takes only that one.
    window->choose->setCurrentIndex(Count - 1);
    window->complete->click();
    QCOMPARE(catcher->lines(), QStringList());
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt(), Count - 1);
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM notes WHERE note = 'заметка 09999'")).toInt(), 0);
    QCOMPARE(window->maintable->rowCount(), Count - 1);
    QCOMPARE(diary->integrityCheck(), QStringLiteral("ok"));
    qInfo("odd data: %d notes listed, the last one completed", Count);
}

PLONAVIR_GUI_TEST_MAIN(OddDataTest)
#include "tst_odddata.moc"
