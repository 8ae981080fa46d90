// The notes under a system locale with its own digits (Arabic-Indic): what
// is stored and listed must not depend on the user's language.

#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

// Runs with LC_ALL set to an Arabic-Indic locale in main, and checks that stored and listed dates
// still use ASCII digits.
class NoteLocaleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void addThenEdit_storesAndListsAsciiDigits_data();
    void addThenEdit_storesAndListsAsciiDigits();
};

// Stops the run if the environment did not take effect, since otherwise the ASCII checks would
// pass trivially.
void NoteLocaleTest::initTestCase()
{
    QVERIFY2(QLocale::system().zeroDigit() != QLatin1Char('0'), "the system locale was not taken up");
}

void NoteLocaleTest::addThenEdit_storesAndListsAsciiDigits_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("listed");

    // "stored" is the file's form (time first). "listed" is the list's form, date first with a
    // trailing space.
    QTest::newRow("Sunday, 10 March 2024") << QDate(2024, 3, 10) << "08:05 10.03.2024" << 6 << "10.03.2024 08:05 ";
    QTest::newRow("Monday, 11 March 2024") << QDate(2024, 3, 11) << "08:05 11.03.2024" << 0 << "11.03.2024 08:05 ";
}

void NoteLocaleTest::addThenEdit_storesAndListsAsciiDigits()
{
    QFETCH(QDate, date);
    QFETCH(QString, stored);
    QFETCH(int, day);
    QFETCH(QString, listed);

    DiaryFixture diary;
    diary.createDiary();
    MessageCatcher catcher;
    auto window = diary.openWindow();
    // Lowers the minimum so the 2024 dates fall within the editor's range.
    window->date_1->setMinimumDate(QDate(2024, 1, 1));
    window->date_1->setDateTime(QDateTime(date, QTime(8, 5)));
    window->write->setPlainText(QStringLiteral("note"));
    window->added->click();

    QCOMPARE(catcher.lines(), QStringList());
    QCOMPARE(diary.scalar("SELECT date FROM notes").toString(), stored);
    QCOMPARE(diary.scalar("SELECT day FROM notes").toInt(), day);
    QCOMPARE(window->maintable->item(0, 0)->text(), listed);
    if (day == 0) // the week view's date cell: no year
        QCOMPARE(window->Mon_note->item(0, 0)->text(), listed.left(5) + listed.mid(10));

    // Loading and storing again must leave the date unchanged, so the editor must read the ASCII
    // digits back.
    window->demonstr->click();
    window->updat->click();

    QCOMPARE(catcher.lines(), QStringList());
    QCOMPARE(diary.scalar("SELECT date FROM notes").toString(), stored);
    QCOMPARE(diary.scalar("SELECT day FROM notes").toInt(), day);
}

PLONAVIR_FAIL_ON_UNEXPECTED_MESSAGES

int main(int argc, char *argv[])
{
    // Read once, when Qt first asks for the system locale.
    qputenv("LC_ALL", "ar_EG.UTF-8");
    QApplication app(argc, argv);
    NoteLocaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_notelocale.moc"
