/*
 * Tests highlighting of a subject's lessons in the timetable window. A subject is chosen in
 * choose_obj4; check_but1 colours its cells green, check_but2 turns them white, and check_but3
 * rebuilds the tables, clearing every colour. init stores timetable slots by day and slot number,
 * and colouredCells reads the six lesson tables back as "day.slot=colour" strings. A
 * MessageCatcher records the window's messages, so each test also checks which database error
 * text, if any, was shown.
 */
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "sync/syncengine.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// These are the two backgrounds the window sets: green for a highlight and white for a cell turned
// back. Any other colour is reported by its hex name.
const QColor Highlight(0, 150, 100);
const QColor White(255, 255, 255);
// This is the one line the catcher reports when a database action fails.
const QString DatabaseFailed = QStringLiteral("Ошибка! / Не удалось выполнить действие с базой данных!");

// The tables run Monday to Saturday in order, so index + 1 is the day number that setSlot uses.
QList<QTableWidget *> lessonTables(const MyWidget &window)
{
    return { window.Mon_school, window.Tue_school, window.Wed_school, window.Thu_school, window.Fri_school,
        window.Sat_school };
}

// Every lesson cell with a background of its own, as "day id.slot=colour".
QStringList colouredCells(const MyWidget &window)
{
    QStringList cells;
    const auto tables = lessonTables(window);
    for (int day = 0; day < tables.size(); ++day) {
        for (int row = 0; row < tables[day]->rowCount(); ++row) {
            const QTableWidgetItem *cell = tables[day]->item(row, 0);
            // Missing items and items with no background of their own are skipped, so "white" is
            // reported only where the window set it.
            const QVariant background = cell ? cell->data(Qt::BackgroundRole) : QVariant();
            if (background.isNull())
                continue;
            const QColor colour = background.value<QBrush>().color();
            const QString name = colour == Highlight ? QStringLiteral("green")
                : colour == White                    ? QStringLiteral("white")
                                                     : colour.name();
            // Day and row are printed from 1: Monday's row with index 1 prints as "1.2", matching
            // setSlot(1, 2, …).
            cells.append(QStringLiteral("%1.%2=%3").arg(day + 1).arg(row + 1).arg(name));
        }
    }
    return cells;
}

void choose(QComboBox *picker, const QString &text)
{
    const int index = picker->findText(text);
    // QVERIFY2 returns only from this helper; the failure is recorded, but the caller carries on.
    QVERIFY2(index >= 0, qPrintable(text));
    picker->setCurrentIndex(index);
}

} // namespace

class HighlightingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void highlight_coloursExactlyTheSubjectsCells();
    void highlight_goesByStoredSlotsNotCellTexts();
    void highlightsStack_andUnhighlightTurnsOnlyChosenWhite();
    void duplicateName_coloursFirstSubjectOnly();
    void clearButton_rebuildsOnlyForSubjectWithLessons_data();
    void clearButton_rebuildsOnlyForSubjectWithLessons();
    void noSubjectOfChosenName_doesNothing_data();
    void noSubjectOfChosenName_doesNothing();
    void missingCell_isSkipped();
    void databaseFailure_reported_data();
    void databaseFailure_reported();
    void syncRefresh_keepsHighlightsAndChoice_yetOperationsStillClear();

private:
    std::unique_ptr<MyWidget> openWindow();
    void press(MyWidget &window, QPushButton *button, const QString &subject);

    std::unique_ptr<MessageCatcher> catcher;
    std::unique_ptr<DiaryFixture> diary;
};

void HighlightingTest::init()
{
    catcher = std::make_unique<MessageCatcher>();
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    // Maths is in three slots on Monday and Saturday, physics on Monday and Tuesday, and two
    // distinct subjects both named «История» on Wednesday. Chemistry has no lesson.
    const qint64 math = diary->addSubject(QStringLiteral("Математика"));
    const qint64 physics = diary->addSubject(QStringLiteral("Физика"));
    const qint64 historyA = diary->addSubject(QStringLiteral("История"));
    const qint64 historyB = diary->addSubject(QStringLiteral("История"));
    diary->addSubject(QStringLiteral("Химия")); // no lessons
    diary->setSlot(1, 2, math);
    diary->setSlot(1, 5, math);
    diary->setSlot(6, 1, math);
    diary->setSlot(1, 1, physics);
    diary->setSlot(2, 3, physics);
    diary->setSlot(3, 4, historyA);
    diary->setSlot(3, 5, historyB);
}

void HighlightingTest::cleanup()
{
    diary.reset();
    catcher.reset();
}

std::unique_ptr<MyWidget> HighlightingTest::openWindow()
{
    auto window = diary->openWindow();
    // Start-up messages are logged as a warning and then cleared, so each test's checks see only
    // what its own presses raised.
    if (!catcher->messages.isEmpty())
        qWarning("start-up messages: %s", qPrintable(catcher->lines().join(QStringLiteral("; "))));
    catcher->clear();
    return window;
}

void HighlightingTest::press(MyWidget &window, QPushButton *button, const QString &subject)
{
    choose(window.choose_obj4, subject);
    button->click();
}

void HighlightingTest::highlight_coloursExactlyTheSubjectsCells()
{
    auto window = openWindow();

    press(*window, window->check_but1, QStringLiteral("Математика"));

    QCOMPARE(catcher->lines(), QStringList());
    // Exactly the three stored maths slots are coloured, and the chosen subject stays selected.
    QCOMPARE(colouredCells(*window), QStringList({ "1.2=green", "1.5=green", "6.1=green" }));
    QCOMPARE(window->choose_obj4->currentText(), QStringLiteral("Математика"));
}

void HighlightingTest::highlight_goesByStoredSlotsNotCellTexts()
{
    auto window = openWindow();
    // Cell texts are changed on screen only; colouring follows the database, and the typed-over
    // text is left as it is.
    window->Mon_school->item(1, 0)->setText(QStringLiteral("typed over"));
    window->Tue_school->item(0, 0)->setText(QStringLiteral("Математика"));

    press(*window, window->check_but1, QStringLiteral("Математика"));

    QCOMPARE(colouredCells(*window), QStringList({ "1.2=green", "1.5=green", "6.1=green" }));
    QCOMPARE(window->Mon_school->item(1, 0)->text(), QStringLiteral("typed over"));
}

void HighlightingTest::highlightsStack_andUnhighlightTurnsOnlyChosenWhite()
{
    auto window = openWindow();

    press(*window, window->check_but1, QStringLiteral("Математика"));
    press(*window, window->check_but1, QStringLiteral("Физика"));
    // The second highlight adds to the first instead of clearing it.
    QCOMPARE(colouredCells(*window), QStringList({ "1.1=green", "1.2=green", "1.5=green", "2.3=green", "6.1=green" }));

    press(*window, window->check_but2, QStringLiteral("Математика"));
    QCOMPARE(catcher->lines(), QStringList());
    // Unhighlighting maths turns its three cells white, while physics stays green.
    QCOMPARE(colouredCells(*window), QStringList({ "1.1=green", "1.2=white", "1.5=white", "2.3=green", "6.1=white" }));
}

void HighlightingTest::duplicateName_coloursFirstSubjectOnly()
{
    auto window = openWindow();

    press(*window, window->check_but1, QStringLiteral("История"));

    // Of the two subjects named «История», only the first one stored (Wednesday, slot 4) is
    // coloured.
    QCOMPARE(colouredCells(*window), QStringList { "3.4=green" });
}

void HighlightingTest::clearButton_rebuildsOnlyForSubjectWithLessons_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("rebuilds");

    QTest::newRow("subject with lessons") << "Физика" << true;
    QTest::newRow("subject without lessons") << "Химия" << false;
}

void HighlightingTest::clearButton_rebuildsOnlyForSubjectWithLessons()
{
    QFETCH(QString, subject);
    QFETCH(bool, rebuilds);

    auto window = openWindow();
    press(*window, window->check_but1, QStringLiteral("Математика"));
    const QStringList highlighted = colouredCells(*window);
    // Wednesday's first cell is empty in the timetable, so whether this marker survives shows
    // whether the tables were rebuilt.
    window->Wed_school->item(0, 0)->setText(QStringLiteral("mark"));

    press(*window, window->check_but3, subject);

    QCOMPARE(catcher->lines(), QStringList());
    // A rebuild clears every colour and the marker and resets the picker to its first entry,
    // «Математика»; a subject without lessons leaves colours, text and choice as they were.
    QCOMPARE(colouredCells(*window), rebuilds ? QStringList() : highlighted);
    QCOMPARE(window->Wed_school->item(0, 0)->text(), rebuilds ? QString() : QStringLiteral("mark"));
    QCOMPARE(window->choose_obj4->currentText(), rebuilds ? QStringLiteral("Математика") : subject);
}

void HighlightingTest::noSubjectOfChosenName_doesNothing_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("pickerEmpty");

    for (int button = 1; button <= 3; ++button) {
        // Each button gets two cases: an empty picker, and a name whose subject row is deleted
        // from the database after the window has listed it.
        QTest::addRow("button %d, picker empty", button) << button << true;
        QTest::addRow("button %d, subject deleted by another program", button) << button << false;
    }
}

void HighlightingTest::noSubjectOfChosenName_doesNothing()
{
    QFETCH(int, button);
    QFETCH(bool, pickerEmpty);

    auto window = openWindow();
    press(*window, window->check_but1, QStringLiteral("Математика"));
    window->Wed_school->item(0, 0)->setText(QStringLiteral("mark"));
    if (pickerEmpty)
        window->choose_obj4->clear();
    else
        choose(window->choose_obj4, QStringLiteral("Физика"));
    // Physics is deleted under the window, so the picker may still show the name while the
    // database has no subject of it.
    QVERIFY(diary->exec(QStringLiteral("DELETE FROM lessons WHERE name = 'Физика'")));

    QPushButton *const buttons[] = { window->check_but1, window->check_but2, window->check_but3 };
    buttons[button - 1]->click();

    QCOMPARE(catcher->lines(), QStringList());
    // The earlier maths highlight, the marker and the silence of the catcher are all unchanged.
    QCOMPARE(colouredCells(*window), QStringList({ "1.2=green", "1.5=green", "6.1=green" }));
    QCOMPARE(window->Wed_school->item(0, 0)->text(), QStringLiteral("mark"));
}

void HighlightingTest::missingCell_isSkipped()
{
    auto window = openWindow();
    window->Sat_school->setRowCount(0); // as if the last rebuild stopped before Saturday

    press(*window, window->check_but1, QStringLiteral("Математика"));

    QCOMPARE(catcher->lines(), QStringList());
    // Saturday's maths cell is absent and is skipped without a message, while the Monday cells are
    // still coloured.
    QCOMPARE(colouredCells(*window), QStringList({ "1.2=green", "1.5=green" }));
}

void HighlightingTest::databaseFailure_reported_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<int>("button");
    QTest::addColumn<QStringList>("coloured");

    QTest::newRow("timetable missing") << "DROP TABLE timetable" << 1 << QStringList();
    // With Thursday's timetable row deleted, highlighting colours the days before it and then
    // reports the failure, while the rebuild button colours nothing.
    QTest::newRow("Thursday row missing, days before it coloured")
        << "DELETE FROM timetable WHERE id = 4" << 1 << QStringList({ "1.2=green", "1.5=green" });
    QTest::newRow("Thursday row missing, no rebuild") << "DELETE FROM timetable WHERE id = 4" << 3 << QStringList();
    QTest::newRow("lessons missing") << "DROP TABLE lessons" << 2 << QStringList();
}

void HighlightingTest::databaseFailure_reported()
{
    QFETCH(QString, breakage);
    QFETCH(int, button);
    QFETCH(QStringList, coloured);

    auto window = openWindow();
    window->Wed_school->item(0, 0)->setText(QStringLiteral("mark"));
    choose(window->choose_obj4, QStringLiteral("Математика"));
    QVERIFY(diary->exec(breakage));

    QPushButton *const buttons[] = { window->check_but1, window->check_but2, window->check_but3 };
    buttons[button - 1]->click();

    // Every breakage shows the database message exactly once, and Wednesday's marker survives each
    // case.
    QCOMPARE(catcher->lines(), QStringList { DatabaseFailed });
    QCOMPARE(colouredCells(*window), coloured);
    QCOMPARE(window->Wed_school->item(0, 0)->text(), QStringLiteral("mark"));
}

void HighlightingTest::syncRefresh_keepsHighlightsAndChoice_yetOperationsStillClear()
{
    auto window = openWindow();
    press(*window, window->check_but1, QStringLiteral("Физика"));
    press(*window, window->check_but1, QStringLiteral("Математика"));
    press(*window, window->check_but2, QStringLiteral("Математика"));
    const QStringList before = colouredCells(*window);
    QCOMPARE(before, QStringList({ "1.1=green", "1.2=white", "1.5=white", "2.3=green", "6.1=white" }));

    // A note from the phone, written by a sync; the window refreshes as the
    // engine tells it to.
    diary->addNote(QStringLiteral("07:30 11.03.2024"), 0, QStringLiteral("с телефона"));
    auto *engine = window->findChild<SyncEngine *>();
    QVERIFY(engine);
    // Emitting the engine's signal directly starts the window's refresh without any server.
    emit engine->notesChanged();

    QCOMPARE(catcher->lines(), QStringList());
    // The note shows in Monday's notes table, while the highlights and the chosen subject stay as
    // they were.
    QCOMPARE(window->Mon_note->rowCount(), 1);
    QCOMPARE(window->Mon_note->item(0, 1)->text(), QStringLiteral("с телефона"));
    QCOMPARE(colouredCells(*window), before);
    QCOMPARE(window->choose_obj4->currentText(), QStringLiteral("Математика"));
    // Still the same subject's cells: «Выделить» again colours them.
    window->check_but1->click();
    QCOMPARE(colouredCells(*window), QStringList({ "1.1=green", "1.2=green", "1.5=green", "2.3=green", "6.1=green" }));

    // The pupil's own rebuild clears them all, as always.
    window->check_but3->click();
    QCOMPARE(colouredCells(*window), QStringList());
    // The picker goes back to its first entry after the rebuild.
    QCOMPARE(window->choose_obj4->currentIndex(), 0);
}

PLONAVIR_GUI_TEST_MAIN(HighlightingTest)
#include "tst_highlighting.moc"
