// Today at a glance through the window: lessonNow in the menu bar's corner,
// its tooltip, its minute timer, and the bar's height.
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "shell/clock.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

namespace {

// 19.12.2025 is a Friday.
QDateTime friday(int hour, int minute)
{
    return QDateTime(QDate(2025, 12, 19), QTime(hour, minute));
}

// What the tooltip reads as, without its markup.
QString plain(const QString &tip)
{
    // The tooltip is HTML; converting through QTextDocument yields the text as displayed, one
    // paragraph per line, ready to split on '\n'.
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

} // namespace

class LessonNowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void duringALesson_inTheCorner_withTodayInTheTooltip();
    void eachMinute_followsTheDay();
    void withoutBellTimes_hidden_andTheDiaryUntouched();
    void bellsSaved_shownAtOnce_barKeepsItsHeight();

private:
    void openWindow();
    // Searched by object name anywhere under the menu bar; findChild returns null if the label is
    // absent.
    QLabel *label() { return window->menuBar()->findChild<QLabel *>(QStringLiteral("lessonNow")); }
    void storeBells();

    std::unique_ptr<DiaryFixture> diary;
    std::unique_ptr<MyWidget> window;
};

void LessonNowTest::init()
{
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    const qint64 physics = diary->addSubject(QStringLiteral("Физика"));
    const qint64 chemistry = diary->addSubject(QStringLiteral("Химия"));
    // Day 5 is Friday: chemistry, physics, chemistry in slots 1 to 3. The notes fall on today
    // (index 4), tomorrow (5) and the next Monday (0).
    diary->setSlot(5, 1, chemistry);
    diary->setSlot(5, 2, physics);
    diary->setSlot(5, 3, chemistry);
    diary->addNote(QStringLiteral("18:00 19.12.2025"), 4, QStringLiteral("Физика: № 5"));
    // Markup inside a note; the tooltip test expects the tags to be displayed literally rather
    // than applied as formatting.
    diary->addNote(QStringLiteral("08:30 20.12.2025"), 5, QStringLiteral("Взять <b>форму</b>"));
    diary->addNote(QStringLiteral("08:30 22.12.2025"), 0, QStringLiteral("потом"));
    // Fixes the time the tests see at Friday 09:40; cleanup passes an invalid QDateTime to reset
    // it.
    Clock::pin(friday(9, 40));
}

void LessonNowTest::cleanup()
{
    // The window is released before the diary it was opened on.
    window.reset();
    diary.reset();
    Clock::pin(QDateTime());
}

void LessonNowTest::storeBells()
{
    // Only this helper creates bell_times; the test without bells expects the window never to
    // create it. The three bells run 08:30–09:15, 09:25–10:10 and 10:30–11:15.
    diary->exec(QStringLiteral("CREATE TABLE bell_times (id INTEGER PRIMARY KEY, start_time TEXT NOT NULL, "
                               "end_time TEXT NOT NULL)"));
    diary->exec(QStringLiteral("INSERT INTO bell_times VALUES (1, '08:30', '09:15'), (2, '09:25', '10:10'), "
                               "(3, '10:30', '11:15')"));
}

void LessonNowTest::openWindow()
{
    window = diary->openWindow();
    // Shown and waited for, because isVisible is false for any child of a hidden window and the
    // visibility checks would mean nothing.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void LessonNowTest::duringALesson_inTheCorner_withTodayInTheTooltip()
{
    storeBells();
    openWindow();
    QVERIFY(label());
    QCOMPARE(label()->parentWidget()->objectName(), QStringLiteral("menuCorner"));
    QVERIFY(label()->isVisible());
    // 09:40 falls within bell 2, 09:25–10:10, and Friday's slot 2 is physics.
    QCOMPARE(label()->text(), QStringLiteral("Сейчас: Физика (2-й урок, до 10:10)"));
    // Lesson 1 ended at 09:15 and is left out. Only notes of today and tomorrow appear, so
    // Monday's is dropped, and the tags in Saturday's note stay as text.
    QCOMPARE(plain(label()->toolTip()).split(QLatin1Char('\n')),
        QStringList({ QStringLiteral("Сегодня:"), QStringLiteral("2-й урок, 09:25–10:10: Физика"),
            QStringLiteral("3-й урок, 10:30–11:15: Химия"), QStringLiteral("Заметки на сегодня и завтра:"),
            QStringLiteral("сегодня 18:00: Физика: № 5"), QStringLiteral("завтра 08:30: Взять <b>форму</b>") }));
}

void LessonNowTest::eachMinute_followsTheDay()
{
    storeBells();
    openWindow();
    auto *timer = label()->findChild<QTimer *>(QStringLiteral("lessonNowTimer"));
    QVERIFY(timer);
    QVERIFY(timer->isActive());

    // The timer's next round, brought forward.
    const auto nextMinute = [&](const QDateTime &when) {
        Clock::pin(when);
        timer->start(0);
        QTRY_VERIFY_WITH_TIMEOUT(timer->remainingTime() > 1000, 5000);
    };
    // Half-way through a minute, it waits for the next one, no longer.
    nextMinute(QDateTime(QDate(2025, 12, 19), QTime(9, 41, 30, 500)));
    // From 09:41:30.500 the next whole minute is 29.5 s away; the check allows up to one second of
    // slack.
    QVERIFY2(timer->interval() > 29500 && timer->interval() <= 30500, qPrintable(QString::number(timer->interval())));
    nextMinute(friday(10, 15));
    // 10:15 lies between bell 2's end and bell 3's start, so the label names the next lesson.
    QCOMPARE(label()->text(), QStringLiteral("Далее: Химия в 10:30"));
    nextMinute(friday(11, 15));
    // 11:15 is the last bell's end; that minute already counts as after school and hides the
    // label.
    QVERIFY(!label()->isVisible());
    // 22.12.2025 is a Monday, and no Monday slots are set here, so the label stays hidden.
    nextMinute(QDateTime(QDate(2025, 12, 22), QTime(7, 0)));
    QVERIFY(!label()->isVisible());
    nextMinute(friday(7, 59));
    QCOMPARE(label()->text(), QStringLiteral("Далее: Химия в 08:30"));
}

void LessonNowTest::withoutBellTimes_hidden_andTheDiaryUntouched()
{
    openWindow();
    QVERIFY(label());
    QVERIFY(!label()->isVisible());
    // Opening a diary without bell times must not add the table.
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'bell_times'")).toInt(), 0);
}

void LessonNowTest::bellsSaved_shownAtOnce_barKeepsItsHeight()
{
    openWindow();
    const int barHeight = window->menuBar()->height();
    const QRect central = window->centralWidget()->geometry();
    // The action opens the dialog as a top-level widget, so it is found among the application's
    // visible top-level widgets by object name.
    window->findChild<QAction *>(QStringLiteral("actionBells"))->trigger();
    QDialog *dialog = nullptr;
    for (QWidget *each : QApplication::topLevelWidgets()) {
        if (each->objectName() == QLatin1String("bellsDialog") && each->isVisible())
            dialog = qobject_cast<QDialog *>(each);
    }
    QVERIFY(dialog);
    // Fill in typical times, then save; the label must update at once without waiting for the
    // timer.
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("bellsTypical")), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("bellsSave")), Qt::LeftButton);
    QVERIFY(label()->isVisible());
    QCOMPARE(label()->text(), QStringLiteral("Сейчас: Физика (2-й урок, до 10:10)"));
    // The label sits in the menu bar's corner, and showing it must not grow the bar or move the
    // central widget.
    QCOMPARE(window->menuBar()->height(), barHeight);
    QCOMPARE(window->centralWidget()->geometry(), central);

    // Undone, the bell times are gone and so is the word.
    window->findChild<QAction *>(QStringLiteral("actionUndo"))->trigger();
    QVERIFY(!label()->isVisible());
}

PLONAVIR_GUI_TEST_MAIN(LessonNowTest)
#include "tst_lessonnow.moc"
