/*
 * Drives the diary window with synthetic key events and checks which push buttons fire and what
 * the database then holds. init builds a fresh diary for every test row with one subject and one
 * note. openWindow logs and then discards start-up messages, so each later empty-catcher check
 * judges only the keys the test sends. Data rows pair an editor, a key and its modifiers with the
 * one button that must be clicked and a query whose first column must match afterwards.
 */
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <map>

namespace {

// Every name must exist in the window or the QVERIFY fails, and a key press may click only the
// button its data row names.
const char *const ButtonNames[] = { "add_but", "upd_but", "clear_but", "del_but", "check_but1", "check_but2",
    "check_but3", "showing", "complete", "added", "demonstr", "updat" };

// Makes each ancestor that sits in a QStackedWidget that stack's current page, so a widget nested
// in several pages becomes visible and can take focus.
void bringToFront(QWidget *widget)
{
    for (QWidget *child = widget; child->parentWidget(); child = child->parentWidget()) {
        if (auto *pages = qobject_cast<QStackedWidget *>(child->parentWidget()))
            pages->setCurrentWidget(child);
    }
}

// Keeps only each row's first value as a string; no rows give an empty list.
QStringList column(const QVector<QVariantList> &rows)
{
    QStringList values;
    for (const QVariantList &row : rows)
        values.append(row.value(0).toString());
    return values;
}

} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void enterKeys_pressThePanelsButton_data();
    void enterKeys_pressThePanelsButton();
    void plainEnters_inNoteEditor_startNewLines_data();
    void plainEnters_inNoteEditor_startNewLines();
    void heldCtrlEnter_pressesOnce();
    void tab_inNoteEditor_movesOnAndTypesNoTab_data();
    void tab_inNoteEditor_movesOnAndTypesNoTab();

private:
    std::unique_ptr<MyWidget> openWindow();

    std::unique_ptr<MessageCatcher> catcher;
    std::unique_ptr<DiaryFixture> diary;
};

// Every test starts from this state, so each notes query begins with the single row «Выучить
// стих».
void KeyboardTest::init()
{
    catcher = std::make_unique<MessageCatcher>();
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    diary->addSubject(QStringLiteral("Математика"));
    diary->addNote(QStringLiteral("09:00 02.03.2026"), 0, QStringLiteral("Выучить стих"));
}

void KeyboardTest::cleanup()
{
    // Resets in reverse creation order, so the catcher outlives the diary.
    diary.reset();
    catcher.reset();
}

std::unique_ptr<MyWidget> KeyboardTest::openWindow()
{
    auto window = diary->openWindow();
    // Start-up messages only produce a warning, and clearing them keeps the empty-catcher checks
    // to what the test itself sends.
    if (!catcher->messages.isEmpty())
        qWarning("start-up messages: %s", qPrintable(catcher->lines().join(QStringLiteral("; "))));
    catcher->clear();
    return window;
}

void KeyboardTest::enterKeys_pressThePanelsButton_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("rows");

    const QString subjects = QStringLiteral("SELECT name FROM lessons ORDER BY id");
    // Expected to name the subject that add_but stores, in the first lesson slot of timetable row
    // 1.
    const QString mondaySlot = QStringLiteral(
        "SELECT name FROM timetable JOIN lessons ON lessons.id = timetable.less_1 WHERE timetable.id = 1");
    const QString notes = QStringLiteral("SELECT note FROM notes ORDER BY id");
    const int ctrl = Qt::ControlModifier;
    const int ctrlKeypad = Qt::ControlModifier | Qt::KeypadModifier;
    const QStringList added = { "Выучить стих", "Сделать проект" };
    // updat replaces the note's text, which leaves one row.
    const QStringList updated = { "Выучить стих наизусть" };

    // For example, add_line holds «Информатика» when Return arrives, so add_but alone must fire
    // and the slot query must then return that subject.
    QTest::newRow("Return in add_line") << "add_line" << int(Qt::Key_Return) << 0 << "add_but" << mondaySlot
                                        << QStringList { "Информатика" };
    QTest::newRow("keypad Enter in add_line") << "add_line" << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                                              << "add_but" << mondaySlot << QStringList { "Информатика" };
    QTest::newRow("Return in upd_line") << "upd_line" << int(Qt::Key_Return) << 0 << "upd_but" << subjects
                                        << QStringList { "Алгебра" };
    QTest::newRow("keypad Enter in upd_line") << "upd_line" << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                                              << "upd_but" << subjects << QStringList { "Алгебра" };
    // Ctrl with Return or keypad Enter in a note editor submits it, and added appends «Сделать
    // проект» after the note from init.
    QTest::newRow("Ctrl+Return in write") << "write" << int(Qt::Key_Return) << ctrl << "added" << notes << added;
    QTest::newRow("Ctrl+keypad Enter in write")
        << "write" << int(Qt::Key_Enter) << ctrlKeypad << "added" << notes << added;
    // update_note stores only for the sender labelled «Обновить».
    QTest::newRow("Ctrl+Return in write_2") << "write_2" << int(Qt::Key_Return) << ctrl << "updat" << notes << updated;
    QTest::newRow("Ctrl+keypad Enter in write_2")
        << "write_2" << int(Qt::Key_Enter) << ctrlKeypad << "updat" << notes << updated;
}

void KeyboardTest::enterKeys_pressThePanelsButton()
{
    QFETCH(QString, editor);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, button);
    QFETCH(QString, query);
    QFETCH(QStringList, rows);

    // Every editor gets text first, so a wrong button firing would also change the database and
    // fail the query check.
    auto window = openWindow();
    window->add_line->setText(QStringLiteral("Информатика"));
    window->upd_line->setText(QStringLiteral("Алгебра"));
    window->write->setPlainText(QStringLiteral("Сделать проект"));
    window->write_2->setPlainText(QStringLiteral("Выучить стих наизусть"));
    std::map<QString, std::unique_ptr<QSignalSpy>> spies;
    for (const char *name : ButtonNames) {
        auto *pushButton = window->findChild<QPushButton *>(QString::fromLatin1(name));
        QVERIFY(pushButton);
        spies[QString::fromLatin1(name)] = std::make_unique<QSignalSpy>(pushButton, &QPushButton::clicked);
    }
    QWidget *target = window->findChild<QWidget *>(editor);
    QVERIFY(target);

    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(catcher->lines(), QStringList());
    for (const auto &spy : spies)
        QCOMPARE(qMakePair(spy.first, spy.second->count()), qMakePair(spy.first, spy.first == button ? 1 : 0));
    QCOMPARE(column(diary->rows(query)), rows);
}

void KeyboardTest::plainEnters_inNoteEditor_startNewLines_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    QTest::newRow("Return in write") << "write" << int(Qt::Key_Return) << 0;
    QTest::newRow("Shift+Return in write") << "write" << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    QTest::newRow("keypad Enter in write_2") << "write_2" << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Return in write_2") << "write_2" << int(Qt::Key_Return) << 0;
}

void KeyboardTest::plainEnters_inNoteEditor_startNewLines()
{
    QFETCH(QString, editor);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    auto window = openWindow();
    auto *target = window->findChild<QPlainTextEdit *>(editor);
    QVERIFY(target);
    target->setPlainText(QStringLiteral("первая"));
    // Moving to the end makes the expected text «первая\n» wherever setPlainText left the cursor.
    target->moveCursor(QTextCursor::End);
    QSignalSpy added(window->added, &QPushButton::clicked);
    QSignalSpy updated(window->updat, &QPushButton::clicked);

    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    // Without Ctrl, neither note button may fire, and the notes table must keep only the note from
    // init.
    QCOMPARE(added.count() + updated.count(), 0);
    QCOMPARE(target->toPlainText(), QStringLiteral("первая\n"));
    QCOMPARE(column(diary->rows(QStringLiteral("SELECT note FROM notes"))), QStringList { "Выучить стих" });
}

void KeyboardTest::heldCtrlEnter_pressesOnce()
{
    auto window = openWindow();
    window->write->setPlainText(QStringLiteral("Сделать проект"));
    QSignalSpy added(window->added, &QPushButton::clicked);

    // Sends one first press and two auto-repeat presses, with the last QKeyEvent argument marking
    // auto-repeat, then one release. Only the first press may click added, so exactly one new note
    // is stored.
    for (const bool repeated : { false, true, true }) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier, QString(), repeated);
        QApplication::sendEvent(window->write, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::ControlModifier);
    QApplication::sendEvent(window->write, &release);

    QCOMPARE(added.count(), 1);
    QCOMPARE(column(diary->rows(QStringLiteral("SELECT note FROM notes ORDER BY id"))),
        QStringList({ "Выучить стих", "Сделать проект" }));
    QCOMPARE(window->write->toPlainText(), QStringLiteral("Сделать проект"));
}

void KeyboardTest::tab_inNoteEditor_movesOnAndTypesNoTab_data()
{
    QTest::addColumn<QString>("editor");
    QTest::newRow("write") << "write";
    QTest::newRow("write_2") << "write_2";
}

void KeyboardTest::tab_inNoteEditor_movesOnAndTypesNoTab()
{
    QFETCH(QString, editor);
    auto window = openWindow();
    auto *edit = window->findChild<QPlainTextEdit *>(editor);
    QVERIFY(edit);
    edit->setPlainText(QStringLiteral("Сделать проект"));
    bringToFront(edit);
    // Tab moves focus only in a shown, active window, so the window is shown and activated and the
    // editor's focus is polled for up to 2000 ms.
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    edit->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(edit), 2000);
    // With the cursor at the end, a typed tab would change the text that is checked after the
    // press.
    edit->moveCursor(QTextCursor::End);

    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != edit);
    QCOMPARE(edit->toPlainText(), QStringLiteral("Сделать проект"));
}

PLONAVIR_GUI_TEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
