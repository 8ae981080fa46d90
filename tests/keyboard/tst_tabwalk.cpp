/*
 * Checks that the diary window works without a mouse: Tab order over both main tabs, Tab and
 * arrows in the date editors, menus opened by F10 or Alt letters, and shortcut keys. init fills
 * every day's tables with rows, then shows and activates one window that the test functions drive
 * through the window member. focusedControl reports focus as the nearest listed ancestor from
 * allControls. DialogCloser rejects dialogs that a shortcut opens and records their classes.
 */
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

namespace {

// The named control that has the focus: a tab bar counts as its tab widget,
// an editor's inner part as the editor.
QString focusedControl(MyWidget &window, const QStringList &names)
{
    for (QWidget *w = QApplication::focusWidget(); w && w != &window; w = w->parentWidget()) {
        if (names.contains(w->objectName()))
            return w->objectName();
    }
    // When no listed name is on the way up, the focus widget's class name in angle brackets, or
    // «<nothing>», is returned, so a failed comparison shows where focus went.
    return QStringLiteral("<%1>").arg(
        QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
}

const QStringList Tables { "Mon_school", "Mon_note", "Tue_school", "Tue_note", "Wed_school", "Wed_note", "Thu_school",
    "Thu_note", "Fri_school", "Fri_note", "Sat_school", "Sat_note", "maintable" };

// Names that count as stops for focusedControl: the tab widgets and toolbars, all tables, then
// every input and button of both tabs.
QStringList allControls()
{
    QStringList names { "tabWidget", "Toolbar1", "Toolbar2", "tabWidget_2" };
    names << Tables;
    names << QStringList { "weekday1", "object1", "add_line", "choose_obj1", "add_but", "choose_obj3", "del_but",
        "choose_obj2", "upd_line", "upd_but", "weekday3", "object3", "clear_but", "choose_obj4", "check_but1",
        "check_but2", "check_but3", "showing", "choosedate", "complete", "choose", "added", "date_1", "write",
        "demonstr", "choose_2", "date_2", "write_2", "updat" };
    return names;
}

// Accepts or closes whatever dialog shows next, noting its class.
class DialogCloser : public QObject {
public:
    // Timers also fire inside nested event loops, so this 20 ms poll reaches a dialog that blocks
    // in its own loop. Message boxes are skipped; any other visible QDialog is rejected and its
    // class recorded.
    DialogCloser()
    {
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(widget);
                if (dialog && dialog->isVisible() && !qobject_cast<QMessageBox *>(dialog)) {
                    seen.append(QString::fromLatin1(dialog->metaObject()->className()));
                    dialog->reject();
                }
            }
        });
        timer.start();
    }
    // Class names in rejection order; promisedKeys_work compares only the first.
    QStringList seen;

private:
    QTimer timer;
};

} // namespace

// Without a mouse: Tab reaches every control of both tabs and leaves each
// in one press, tables and date editors too; the menus open from the
// keyboard; the promised keys work.
class TabWalkTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tab_walksTheWholeWindow_data();
    void tab_walksTheWholeWindow();
    void dateEditor_arrowsMoveBetweenParts_tabLeavesFromAny_data();
    void dateEditor_arrowsMoveBetweenParts_tabLeavesFromAny();
    void menus_openFromTheKeyboard_data();
    void menus_openFromTheKeyboard();
    void promisedKeys_work_data();
    void promisedKeys_work();

private:
    std::unique_ptr<MessageCatcher> catcher;
    std::unique_ptr<DiaryFixture> diary;
    // Built, shown and activated in init, and destroyed first in cleanup, before the diary it was
    // opened from.
    std::unique_ptr<MyWidget> window;
};

void TabWalkTest::init()
{
    catcher = std::make_unique<MessageCatcher>();
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    // Rows in every table, so that a table that kept Tab would show.
    const qint64 maths = diary->addSubject(QStringLiteral("Математика"));
    // Days 1 to 6 each get lesson slots 1 and 2 and two notes; day % 7 equals day in this range.
    for (int day = 1; day <= 6; ++day) {
        diary->setSlot(day, 1, maths);
        diary->setSlot(day, 2, maths);
        diary->addNote(QStringLiteral("08:00 %1.03.2024").arg(10 + day), day % 7, QStringLiteral("заметка"));
        diary->addNote(QStringLiteral("09:00 %1.03.2024").arg(10 + day), day % 7, QStringLiteral("ещё одна"));
    }
    window = diary->openWindow();
    window->show();
    QApplication::setActiveWindow(window.get());
    // init fails if the window never becomes active, as every test sends keys to the focused
    // control.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

void TabWalkTest::cleanup()
{
    window.reset();
    diary.reset();
    catcher.reset();
}

void TabWalkTest::tab_walksTheWholeWindow_data()
{
    QTest::addColumn<int>("tab"); // of tabWidget
    QTest::addColumn<int>("firstPage"); // of Toolbar1 or tabWidget_2
    QTest::addColumn<int>("secondPage"); // of Toolbar2
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QStringList>("walk");

    const QStringList days { "tabWidget", "Mon_school", "Mon_note", "Tue_school", "Tue_note", "Wed_school", "Wed_note",
        "Thu_school", "Thu_note", "Fri_school", "Fri_note", "Sat_school", "Sat_note" };
    const QStringList subject { "choose_obj4", "check_but1", "check_but2", "check_but3" };
    // Timetable walks pass the day tables, then the shown Toolbar1 page, the shown Toolbar2 page
    // and the subject controls, so firstPage and secondPage choose the middle stops.
    const QStringList addAndRename = days
        + QStringList { "Toolbar1", "weekday1", "object1", "add_line", "choose_obj1", "add_but", "Toolbar2",
              "choose_obj2", "upd_line", "upd_but" }
        + subject;
    const QStringList deleteAndClear = days
        + QStringList { "Toolbar1", "choose_obj3", "del_but", "Toolbar2", "weekday3", "object3", "clear_but" }
        + subject;
    // The same walk from its end: tabWidget, then the rest read backwards.
    const auto backwardsOf = [](const QStringList &walk) {
        // For {tabWidget, A, B, C} this gives {tabWidget, C, B, A}, the order Shift+Tab visits
        // starting from tabWidget.
        QStringList reversed { walk.first() };
        for (int i = walk.size() - 1; i > 0; --i)
            reversed.append(walk.at(i));
        return reversed;
    };
    QTest::newRow("timetable, «Добавить» and «Изменить»") << 0 << 0 << 0 << false << addAndRename;
    QTest::newRow("timetable, «Удалить» and «Убрать»") << 0 << 1 << 1 << false << deleteAndClear;
    QTest::newRow("timetable backwards") << 0 << 0 << 0 << true << backwardsOf(addAndRename);

    // Notes walks pass maintable and tabWidget_2, then only the controls on the tabWidget_2 page
    // chosen by firstPage. secondPage still goes to Toolbar2 but adds no stop here.
    const QStringList list { "tabWidget", "maintable", "tabWidget_2" };
    const QStringList addNote = list + QStringList { "added", "date_1", "write" };
    const QStringList editNote = list + QStringList { "demonstr", "choose_2", "date_2", "write_2", "updat" };
    QTest::newRow("notes, «Показать»") << 1 << 0 << 0 << false << list + QStringList { "showing", "choosedate" };
    QTest::newRow("notes, «Сделать»") << 1 << 1 << 0 << false << list + QStringList { "complete", "choose" };
    QTest::newRow("notes, «Добавить»") << 1 << 2 << 0 << false << addNote;
    QTest::newRow("notes, «Редактрировать»") << 1 << 3 << 0 << false << editNote;
    QTest::newRow("notes, «Добавить» backwards") << 1 << 2 << 0 << true << backwardsOf(addNote);
    QTest::newRow("notes, «Редактрировать» backwards") << 1 << 3 << 0 << true << backwardsOf(editNote);
}

void TabWalkTest::tab_walksTheWholeWindow()
{
    QFETCH(int, tab);
    QFETCH(int, firstPage);
    QFETCH(int, secondPage);
    QFETCH(bool, backwards);
    QFETCH(QStringList, walk);

    // firstPage picks the Toolbar1 page on the timetable tab and the tabWidget_2 page on the notes
    // tab.
    window->tabWidget->setCurrentIndex(tab);
    (tab == 0 ? window->Toolbar1 : window->tabWidget_2)->setCurrentIndex(firstPage);
    window->Toolbar2->setCurrentIndex(secondPage);
    window->tabWidget->setFocus(Qt::TabFocusReason);
    const QStringList names = allControls();
    QCOMPARE(focusedControl(*window, names), QStringLiteral("tabWidget"));

    // Each press, the control it lands on: one press leaves every control,
    // a date editor with its five parts too.
    QStringList presses;
    // 200 presses bound the loop when focus never gets back to tabWidget, in which case the check
    // on the last entry fails.
    for (int press = 0; press < 200; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        const QString now = focusedControl(*window, names);
        // A tab row too narrow for its tabs shows Qt's scroll arrows, which
        // take Tab as well.
        if (qobject_cast<QTabBar *>(QApplication::focusWidget()->parentWidget()))
            continue;
        presses.append(now);
        if (now == QLatin1String("tabWidget"))
            break;
    }
    // The closing tabWidget is dropped and the starting one put in front, so the whole walk
    // compares with the row's list. Joining with spaces prints both orders on one line on failure.
    QCOMPARE(presses.last(), QStringLiteral("tabWidget"));
    presses.removeLast();
    QCOMPARE((QStringList { "tabWidget" } + presses).join(QLatin1Char(' ')), walk.join(QLatin1Char(' ')));
    // A table that needed more than one press to leave would appear more than once in presses.
    for (const QString &table : Tables)
        QVERIFY2(presses.count(table) <= 1, qPrintable(table + QStringLiteral(" kept Tab")));
}

void TabWalkTest::dateEditor_arrowsMoveBetweenParts_tabLeavesFromAny_data()
{
    QTest::addColumn<int>("page"); // of tabWidget_2
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("next"); // after Tab
    QTest::addColumn<QString>("previous"); // after Shift+Tab

    // next and previous are the editor's neighbours in the matching walk of
    // tab_walksTheWholeWindow_data.
    QTest::newRow("date_1") << 2 << "date_1"
                            << "write"
                            << "added";
    QTest::newRow("date_2") << 3 << "date_2"
                            << "write_2"
                            << "choose_2";
}

void TabWalkTest::dateEditor_arrowsMoveBetweenParts_tabLeavesFromAny()
{
    QFETCH(int, page);
    QFETCH(QString, editor);
    QFETCH(QString, next);
    QFETCH(QString, previous);

    window->tabWidget->setCurrentIndex(1);
    window->tabWidget_2->setCurrentIndex(page);
    auto *edit = window->findChild<QDateTimeEdit *>(editor);
    QVERIFY(edit);
    const QStringList names = allControls();
    // Presses the arrow until the wanted section is current, at most 40 times, then checks that
    // focus stayed on the editor and the section was reached.
    const auto arrowTo = [&](Qt::Key arrow, int part) {
        for (int press = 0; press < 40 && edit->currentSectionIndex() != part; ++press)
            QTest::keyClick(edit, arrow);
        QCOMPARE(focusedControl(*window, names), editor);
        QCOMPARE(edit->currentSectionIndex(), part);
    };

    // Right and Left move the cursor across the parts, the focus stays.
    edit->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE_WITH_TIMEOUT(focusedControl(*window, names), editor, 2000);
    // Tab focus must start the editor at its first section, index 0.
    QCOMPARE(edit->currentSectionIndex(), 0);
    arrowTo(Qt::Key_Right, 2);
    arrowTo(Qt::Key_Left, 1);

    // Tab from section 1 must leave the editor at once rather than step to the next section.
    QTest::keyClick(edit, Qt::Key_Tab);
    QCOMPARE(focusedControl(*window, names), next);

    edit->setFocus(Qt::TabFocusReason);
    // After refocusing, Shift+Tab from section 1 must likewise leave at once, backwards.
    arrowTo(Qt::Key_Right, 1);
    QTest::keyClick(edit, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(focusedControl(*window, names), previous);
}

void TabWalkTest::menus_openFromTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text"); // what the key types
    QTest::addColumn<QString>("menu");

    // An empty text marks F10, which is sent without Alt; the other rows send the letter's key
    // code with Alt and the typed lowercase letter.
    QTest::newRow("F10") << int(Qt::Key_F10) << QString() << "menuDiary";
    QTest::newRow("Alt+Д") << int(QChar(0x0414).unicode()) << QStringLiteral("д") << "menuDiary";
    QTest::newRow("Alt+П") << int(QChar(0x041F).unicode()) << QStringLiteral("п") << "menuEdit";
    QTest::newRow("Alt+С") << int(QChar(0x0421).unicode()) << QStringLiteral("с") << "menuHelp";
}

void TabWalkTest::menus_openFromTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(QString, menu);

    window->add_line->setFocus();
    const Qt::KeyboardModifiers modifiers = text.isEmpty() ? Qt::NoModifier : Qt::AltModifier;
    // Press and release are sent as separate events that carry the row's text along with the key
    // code.
    QTest::sendKeyEvent(QTest::Press, window->add_line, Qt::Key(key), text, modifiers);
    QTest::sendKeyEvent(QTest::Release, window->add_line, Qt::Key(key), text, modifiers);
    auto *opened = window->findChild<QMenu *>(menu);
    QVERIFY(opened);
    // The menu opens asynchronously, so its visibility is polled for up to 5000 ms, and it must
    // then be the active popup.
    QTRY_VERIFY_WITH_TIMEOUT(opened->isVisible(), 5000);
    QCOMPARE(QApplication::activePopupWidget(), opened);

    // Every item has its underlined letter, none twice in the menu.
    QStringList letters;
    for (QAction *action : opened->actions()) {
        if (action->isSeparator())
            continue;
        // QKeySequence::mnemonic takes the letter after & in the text. An item without one, or
        // with a letter already used in this menu, fails with the item's text.
        const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
        QVERIFY2(!mnemonic.isEmpty(), qPrintable(action->text()));
        QVERIFY2(!letters.contains(mnemonic.toString()), qPrintable(action->text()));
        letters.append(mnemonic.toString());
    }
    // Escape must close the menu so that no popup stays open into the next row.
    QTest::keyClick(opened, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!opened->isVisible(), 5000);
}

void TabWalkTest::promisedKeys_work_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("outcome");

    // outcome is either the class name DialogCloser must see first or one of guide, undo and
    // closed, each checked by its own branch.
    QTest::newRow("Ctrl+P") << QKeySequence(QStringLiteral("Ctrl+P")) << "QPrintPreviewDialog";
    QTest::newRow("Ctrl+Shift+S") << QKeySequence(QStringLiteral("Ctrl+Shift+S")) << "QFileDialog";
    QTest::newRow("F1") << QKeySequence(QStringLiteral("F1")) << "guide";
    QTest::newRow("Ctrl+Z, Ctrl+Shift+Z") << QKeySequence(QStringLiteral("Ctrl+Z")) << "undo";
    QTest::newRow("Ctrl+Q") << QKeySequence(QStringLiteral("Ctrl+Q")) << "closed";
}

void TabWalkTest::promisedKeys_work()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, outcome);

    window->add_line->setFocus();
    if (outcome == QLatin1String("undo")) {
        window->add_line->setText(QStringLiteral("Химия"));
        window->add_but->click();
        // E.g. after init's subject and «Химия» the count is 2; Ctrl+Z must bring it to 1 and
        // Ctrl+Shift+Z back to 2.
        const int subjects = diary->scalar(QStringLiteral("SELECT count(*) FROM lessons")).toInt();
        QTest::keySequence(window.get(), keys);
        QTRY_COMPARE_WITH_TIMEOUT(
            diary->scalar(QStringLiteral("SELECT count(*) FROM lessons")).toInt(), subjects - 1, 5000);
        QTest::keySequence(window.get(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
        QTRY_COMPARE_WITH_TIMEOUT(
            diary->scalar(QStringLiteral("SELECT count(*) FROM lessons")).toInt(), subjects, 5000);
        return;
    }
    if (outcome == QLatin1String("closed")) {
        QTest::keySequence(window.get(), keys);
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
        return;
    }
    if (outcome == QLatin1String("guide")) {
        QTest::keySequence(window.get(), keys);
        // The guide counts as shown once the first QDialog found among the window's children is
        // visible.
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QDialog *>() && window->findChild<QDialog *>()->isVisible(), 5000);
        return;
    }
    DialogCloser closer;
    // The keys are sent from a zero-delay timer inside the event loop that QTRY spins. A modal
    // dialog they open then does not block the test, and DialogCloser can reject it.
    QTimer::singleShot(0, window.get(), [&] { QTest::keySequence(window.get(), keys); });
    QTRY_VERIFY_WITH_TIMEOUT(!closer.seen.isEmpty(), 10000);
    // Only the first dialog seen must have the expected class.
    QCOMPARE(closer.seen.first(), outcome);
}

PLONAVIR_GUI_TEST_MAIN(TabWalkTest)
#include "tst_tabwalk.moc"
