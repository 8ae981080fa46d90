// Homework for the next lesson through the window: Ctrl+N, the dialog
// driven by its widgets, the note in both tabs, undo.
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "shell/clock.h"
#include "widgettexts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Types text key by key; QTest::keyClicks takes ASCII only.
void type(QWidget *widget, const QString &text)
{
    // Each character is sent as a press and a release that carry it as text; the key code is the
    // upper-cased character's code point, and the edit inserts the event's text.
    for (const QChar c : text) {
        const auto key = Qt::Key(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, widget, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, key, QString(c), Qt::NoModifier);
    }
}

} // namespace

class NextLessonDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ctrlN_opensThePickerOfTheWeeksSubjects();
    void lessonFound_inWords_data();
    void lessonFound_inWords();
    void emptyText_disablesAdd();
    void add_noteInBothTabs_undoRemovesIt();
    void withoutBellTimes_noteAtEightTheNextDay();

private:
    void openWindow();
    QDialog *openDialog();
    template <typename T>
    T *inDialog(const char *name);
    void storeBells();

    std::unique_ptr<DiaryFixture> diary;
    std::unique_ptr<MyWidget> window;
    // Set by openDialog() to the visible nextLessonDialog, or null; inDialog() looks every widget
    // up inside it.
    QDialog *dialog = nullptr;
};

void NextLessonDialogTest::init()
{
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    // Four subjects, three of them placed in the week; as the expected texts below read the slots,
    // Monday has mathematics first and chemistry second, and Friday has physics second and fourth
    // with mathematics third.
    const qint64 math = diary->addSubject(QStringLiteral("Математика"));
    const qint64 physics = diary->addSubject(QStringLiteral("Физика"));
    const qint64 chemistry = diary->addSubject(QStringLiteral("Химия"));
    diary->addSubject(QStringLiteral("Английский язык")); // in no slot
    diary->setSlot(1, 1, math);
    diary->setSlot(1, 2, chemistry);
    diary->setSlot(5, 2, physics);
    diary->setSlot(5, 4, physics);
    diary->setSlot(5, 3, math);
    // 09:30 on Friday 19.12.2025, the second lesson begun.
    Clock::pin(QDateTime(QDate(2025, 12, 19), QTime(9, 30)));
}

void NextLessonDialogTest::cleanup()
{
    window.reset();
    diary.reset();
    dialog = nullptr;
    // Pinned to an invalid date-time after each test, as init() pins a fixed one before each.
    Clock::pin(QDateTime());
}

void NextLessonDialogTest::storeBells()
{
    // The stored form: lesson number, start and end as the clock shows them.
    diary->exec(QStringLiteral("CREATE TABLE bell_times (id INTEGER PRIMARY KEY, start_time TEXT NOT NULL, "
                               "end_time TEXT NOT NULL)"));
    // Four lessons; the second starts at 09:25, so at the pinned 09:30 it has begun and Friday's
    // next physics is the fourth, at 11:35.
    const char *times[][2] = { { "08:30", "09:15" }, { "09:25", "10:10" }, { "10:30", "11:15" }, { "11:35", "12:20" } };
    // The row id is the lesson number, 1 to 4.
    for (int i = 0; i < 4; ++i)
        diary->exec(QStringLiteral("INSERT INTO bell_times VALUES (?, ?, ?)"),
            { i + 1, QLatin1String(times[i][0]), QLatin1String(times[i][1]) });
}

void NextLessonDialogTest::openWindow()
{
    window = diary->openWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

QDialog *NextLessonDialogTest::openDialog()
{
    // keySequence returns with the dialog still open, so it is then found among top-level widgets
    // by object name; if several are visible the last one wins, and dialog stays null when none
    // is.
    QTest::keySequence(window.get(), QKeySequence(QStringLiteral("Ctrl+N")));
    dialog = nullptr;
    for (QWidget *each : QApplication::topLevelWidgets()) {
        if (each->objectName() == QLatin1String("nextLessonDialog") && each->isVisible())
            dialog = qobject_cast<QDialog *>(each);
    }
    return dialog;
}

template <typename T>
T *NextLessonDialogTest::inDialog(const char *name)
{
    // A missing widget aborts the whole run with qFatal, because QVERIFY can only return from a
    // void function; a null dialog counts as missing.
    T *found = dialog ? dialog->findChild<T *>(QLatin1String(name)) : nullptr;
    if (!found)
        qFatal("no %s in the dialog", name);
    return found;
}

void NextLessonDialogTest::ctrlN_opensThePickerOfTheWeeksSubjects()
{
    storeBells();
    openWindow();
    auto *action = window->findChild<QAction *>(QStringLiteral("actionNextLesson"));
    QVERIFY(action);
    QCOMPARE(withoutMnemonic(action->text()), QStringLiteral("Задание к следующему уроку…"));
    QVERIFY(openDialog());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Задание к следующему уроку"));
    // Example: mathematics and chemistry come from Monday's first and second lessons, physics only
    // from Friday's second; English, in no slot, is left out.
    auto *subject = inDialog<QComboBox>("nextLessonSubject");
    // In the order of their first lesson; a subject with no lesson is not there.
    QCOMPARE(entries(subject),
        QStringList({ QStringLiteral("Математика"), QStringLiteral("Химия"), QStringLiteral("Физика") }));
    QVERIFY(!subject->isEditable());
    QCOMPARE(inDialog<QPushButton>("nextLessonAdd")->text(), QStringLiteral("Добавить"));
}

void NextLessonDialogTest::lessonFound_inWords_data()
{
    QTest::addColumn<bool>("withBells");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("words");
    // At 09:30 on Friday, physics' second lesson has begun, so the fourth at 11:35 is found;
    // chemistry's next is Monday's second; without bell times the search starts on Saturday, so
    // Friday's physics is a week later and shown with no time.
    QTest::newRow("later today") << true << "Физика" << QStringLiteral("пятница, 19.12, 4-й урок, 11:35");
    QTest::newRow("Monday") << true << "Химия" << QStringLiteral("понедельник, 22.12, 2-й урок, 09:25");
    QTest::newRow("no bell times: from tomorrow") << false << "Физика" << QStringLiteral("пятница, 26.12, 2-й урок");
}

void NextLessonDialogTest::lessonFound_inWords()
{
    QFETCH(bool, withBells);
    QFETCH(QString, subject);
    QFETCH(QString, words);
    if (withBells)
        storeBells();
    openWindow();
    QVERIFY(openDialog());
    auto *picker = inDialog<QComboBox>("nextLessonSubject");
    picker->setCurrentIndex(picker->findText(subject));
    QCOMPARE(inDialog<QLabel>("nextLessonWhen")->text(), words);
}

void NextLessonDialogTest::emptyText_disablesAdd()
{
    openWindow();
    QVERIFY(openDialog());
    auto *add = inDialog<QPushButton>("nextLessonAdd");
    auto *text = inDialog<QPlainTextEdit>("nextLessonText");
    // Add stays disabled for an empty or whitespace-only text, and again after clear().
    QVERIFY(!add->isEnabled());
    type(text, QStringLiteral("  "));
    QVERIFY(!add->isEnabled());
    type(text, QStringLiteral("упр. 5"));
    QVERIFY(add->isEnabled());
    text->clear();
    QVERIFY(!add->isEnabled());
}

void NextLessonDialogTest::add_noteInBothTabs_undoRemovesIt()
{
    storeBells();
    // An earlier note at 18:00 that Friday; the new one must sort before it in both tables, and
    // undo must leave it in place.
    const qint64 earlier = diary->addNote(QStringLiteral("18:00 19.12.2025"), 4, QStringLiteral("раньше"));
    openWindow();
    QVERIFY(openDialog());
    auto *picker = inDialog<QComboBox>("nextLessonSubject");
    picker->setCurrentIndex(picker->findText(QStringLiteral("Физика")));
    type(inDialog<QPlainTextEdit>("nextLessonText"), QStringLiteral("упр. 5"));
    QTest::mouseClick(inDialog<QPushButton>("nextLessonAdd"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());

    // The note is stored at its lesson's start, 11:35 that Friday, with day 4 (the Monday note in
    // the last test has 0), and with the subject in front of the text.
    QCOMPARE(diary->rows(QStringLiteral("SELECT date, day, note FROM notes WHERE id <> ?"), { earlier }),
        QVector<QVariantList>({ { QStringLiteral("11:35 19.12.2025"), 4, QStringLiteral("Физика: упр. 5") } }));
    // Rows run by time: 11:35 before 18:00.
    QCOMPARE(column(window->maintable, 1), QStringList({ QStringLiteral("Физика: упр. 5"), QStringLiteral("раньше") }));
    QCOMPARE(column(window->maintable, 0).first(), QStringLiteral("19.12.2025 11:35 "));
    QCOMPARE(column(window->Fri_note, 1), QStringList({ QStringLiteral("Физика: упр. 5"), QStringLiteral("раньше") }));
    QVERIFY(entries(window->choose).contains(QStringLiteral("1. Физика: упр. 5")));

    auto *undo = window->findChild<QAction *>(QStringLiteral("actionUndo"));
    QCOMPARE(withoutMnemonic(undo->text()), QStringLiteral("Отменить добавление заметки"));
    // Undo removes only the added note; the earlier one is the single row left.
    undo->trigger();
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 1);
    QCOMPARE(column(window->maintable, 1), QStringList { QStringLiteral("раньше") });
    QCOMPARE(column(window->Fri_note, 1), QStringList { QStringLiteral("раньше") });
}

void NextLessonDialogTest::withoutBellTimes_noteAtEightTheNextDay()
{
    openWindow();
    QVERIFY(openDialog());
    auto *picker = inDialog<QComboBox>("nextLessonSubject");
    picker->setCurrentIndex(picker->findText(QStringLiteral("Химия")));
    // Without bell times the label names the weekday, date and lesson but no time.
    QCOMPARE(inDialog<QLabel>("nextLessonWhen")->text(), QStringLiteral("понедельник, 22.12, 2-й урок"));
    type(inDialog<QPlainTextEdit>("nextLessonText"), QStringLiteral("таблица"));
    // Ctrl+Enter in the text, as in the notes tab.
    QTest::keyClick(inDialog<QPlainTextEdit>("nextLessonText"), Qt::Key_Return, Qt::ControlModifier);
    // Ctrl+Enter added the note and closed the dialog, as the Add button does.
    QVERIFY(!dialog->isVisible());
    // With no bell time, the note goes to 08:00 on the lesson's day, Monday 22.12, stored with day
    // 0.
    QCOMPARE(diary->rows(QStringLiteral("SELECT date, day, note FROM notes")),
        QVector<QVariantList>({ { QStringLiteral("08:00 22.12.2025"), 0, QStringLiteral("Химия: таблица") } }));
    QCOMPARE(column(window->Mon_note, 1), QStringList { QStringLiteral("Химия: таблица") });
}

PLONAVIR_GUI_TEST_MAIN(NextLessonDialogTest)
#include "tst_nextlessondialog.moc"
