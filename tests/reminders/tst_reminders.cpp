// Reminders ahead of time through the window: «Дневник» → «Напоминания…»
// driven by its widgets, what the diary file keeps, undo, and the alarms
// the calendar export writes for each choice, read back by python3-icalendar
// (in the window and in plonavir-export).
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "shell/clock.h"
#include "widgettexts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <ctime>

namespace {

// A data-row value meaning no choice is made. It is compared by value, so it only has to differ
// from every entry's text for the test to skip choosing.
const QString Never = QStringLiteral("<never set>");

// Compares the diary file byte for byte through a SHA-256 of its whole content. A file that cannot
// be opened gives an empty array, so two unreadable files would compare equal.
QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The clocks of a zone for this process: Qt and the C library both.
void useZone(const QByteArray &zone)
{
    // tzset() reads TZ, so it has to come after the variable is set.
    qputenv("TZ", zone);
    tzset();
}

// Answers the export's save dialog with path once it shows, within a bounded time.
class SaveDialogAnswer : public QObject {
public:
    // It must exist before the export action is triggered, because the dialog's own event loop
    // runs inside trigger(). Polling every 10 ms from that loop is what finds and answers the
    // dialog.
    explicit SaveDialogAnswer(const QString &path)
        : path(path)
    {
        clock.start();
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(widget);
                if (!dialog || !dialog->isVisible() || dialog->objectName() != QLatin1String("exportSaveDialog"))
                    continue;
                timer.stop();
                // The answer is queued with the dialog as its context, so it runs after this timer
                // slot returns, inside the dialog's loop. It is dropped if the dialog is destroyed
                // first.
                QTimer::singleShot(0, dialog, [dialog, file = this->path] {
                    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                        name->setText(file);
                    static_cast<QDialog *>(dialog)->accept();
                });
                return;
            }
            // After 30 s the timer gives up, so a dialog that never appears leaves no timer
            // firing. The export then writes nothing and the later QFile::exists check fails.
            if (clock.elapsed() > 30000)
                timer.stop();
        });
        timer.start();
    }

private:
    // The file name typed into the dialog. The timer stops when this object is destroyed, since it
    // is a member.
    QString path;
    QTimer timer;
    QElapsedTimer clock;
};

// Each event's alarms as python3-icalendar reads them: summary -> the
// triggers, in seconds from the start ("+S" relative to the end, "@" for
// an absolute time). An empty object when the file cannot be read.
QJsonObject alarmsBySummary(const QString &path, QString *error)
{
    // Each VEVENT is keyed by its SUMMARY, so two events with the same summary leave only the one
    // walked last. A start-related trigger of minus fifteen minutes comes back as -900.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import icalendar, json, sys\n"
                           "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                           "out = {}\n"
                           "for e in cal.walk('VEVENT'):\n"
                           "    triggers = []\n"
                           "    for a in e.walk('VALARM'):\n"
                           "        t = a['TRIGGER']\n"
                           "        if t.params.get('VALUE') == 'DATE-TIME':\n"
                           "            triggers.append('@')\n"
                           "        elif t.params.get('RELATED', 'START') != 'START':\n"
                           "            triggers.append('+S')\n"
                           "        else:\n"
                           "            triggers.append(int(a.decoded('TRIGGER').total_seconds()))\n"
                           "    out[str(e['SUMMARY'])] = triggers\n"
                           "print(json.dumps(out))\n"),
            path });
    // A timeout, a process that never started or a Python error all land here with stderr in
    // error, which must not be null.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        *error = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    // Output that is not a JSON object also yields an empty object, but leaves error unchanged.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace

// Each slot runs between init() and cleanup() on a freshly created diary. The helpers share the
// dialog pointer that openDialog() sets and that choice() and press() use.
class RemindersTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dialog_fourChoices_theEveningBeforeUntilChosen();
    void cancelOrUnchanged_diaryUntouched();
    void save_storedShownAgain_oneUndoStep();
    void refusedSave_reportedAndTheDialogStays();
    void windowExport_alarmForEachChoice_data();
    void windowExport_alarmForEachChoice();
    void exportCommand_readsTheChoiceFromAReadOnlyDiary();

private:
    bool openDialog();
    QComboBox *choice();
    void press(const char *name);
    bool choose(const QString &text); // through the dialog, saved
    QStringList stored();

    // diary owns the database fixture the window is opened from. dialog is not owned; it points at
    // the top-level widget openDialog() found.
    std::unique_ptr<DiaryFixture> diary;
    std::unique_ptr<MyWidget> window;
    QDialog *dialog = nullptr;
};

void RemindersTest::init()
{
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    window = diary->openWindow();
    window->show();
    // The window has to be exposed before QTest mouse and key events reach its widgets.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void RemindersTest::cleanup()
{
    // The window goes first, while the fixture it was opened from still exists. dialog is cleared
    // because it may have gone with the window.
    window.reset();
    diary.reset();
    dialog = nullptr;
    // This undoes the pinned time and the zone a test set, so the next slot starts on the
    // process's own clock. tzset() runs again so the C library drops the zone too.
    Clock::pin(QDateTime());
    qunsetenv("TZ");
    tzset();
}

bool RemindersTest::openDialog()
{
    dialog = nullptr;
    auto *action = window ? window->findChild<QAction *>(QStringLiteral("actionReminders")) : nullptr;
    if (!action)
        return false;
    // The dialog is looked up after trigger() returns, so this only works if the action shows it
    // without blocking. If several visible widgets match, the last one wins.
    action->trigger();
    for (QWidget *each : QApplication::topLevelWidgets()) {
        if (each->objectName() == QLatin1String("remindersDialog") && each->isVisible())
            dialog = qobject_cast<QDialog *>(each);
    }
    return dialog;
}

QComboBox *RemindersTest::choice()
{
    auto *found = dialog ? dialog->findChild<QComboBox *>(QStringLiteral("remindersChoice")) : nullptr;
    // qFatal ends the whole run rather than one slot, because callers dereference the result
    // directly.
    if (!found)
        qFatal("no remindersChoice in the dialog");
    return found;
}

void RemindersTest::press(const char *name)
{
    auto *button = dialog ? dialog->findChild<QPushButton *>(QLatin1String(name)) : nullptr;
    if (!button)
        qFatal("no %s in the dialog", name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Returns false when the dialog does not open, when the text is not an entry, or when the dialog
// stays open after Save, as it does when the save is refused.
bool RemindersTest::choose(const QString &text)
{
    if (!openDialog())
        return false;
    const int index = choice()->findText(text);
    if (index < 0)
        return false;
    choice()->setCurrentIndex(index);
    press("remindersSave");
    return !dialog->isVisible();
}

QStringList RemindersTest::stored()
{
    // "<no table>" tells a diary that never had diary_settings apart from one whose table exists
    // but is empty, which gives an empty list.
    if (diary->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'diary_settings'")).toInt() == 0)
        return { QStringLiteral("<no table>") };
    QStringList rows;
    for (const QVariantList &row : diary->rows(QStringLiteral("SELECT name, value FROM diary_settings ORDER BY id")))
        rows.append(row.at(0).toString() + QLatin1Char('=') + row.at(1).toString());
    return rows;
}

void RemindersTest::dialog_fourChoices_theEveningBeforeUntilChosen()
{
    auto *action = window->findChild<QAction *>(QStringLiteral("actionReminders"));
    QVERIFY(action);
    QCOMPARE(withoutMnemonic(action->text()), QStringLiteral("Напоминания…"));
    QVERIFY(openDialog());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Напоминания"));
    QCOMPARE(entries(choice()), QStringList({ "в момент заметки", "за 15 минут", "за час", "накануне в 19:00" }));
    QCOMPARE(choice()->currentText(), QStringLiteral("накануне в 19:00"));
    QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("remindersSave"))->text(), QStringLiteral("Сохранить"));
    QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("remindersCancel"))->text(), QStringLiteral("Отмена"));
    // The keyboard alone picks a choice.
    choice()->setFocus();
    // From the default last entry, Up moves one place, to "за час". Return then saves, as the Save
    // button would.
    QTest::keyClick(choice(), Qt::Key_Up);
    QCOMPARE(choice()->currentText(), QStringLiteral("за час"));
    QTest::keyClick(choice(), Qt::Key_Return);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(stored(), QStringList { QStringLiteral("reminder=hour") });
}

void RemindersTest::cancelOrUnchanged_diaryUntouched()
{
    // The window is closed while the reference digest is taken, and closed again before the last
    // one. Both digests are of the file with no window open.
    window.reset();
    const QByteArray before = fileDigest(diary->databasePath());
    window = diary->openWindow();
    QVERIFY(openDialog());
    // A change that is then cancelled must leave nothing behind.
    choice()->setCurrentIndex(0);
    press("remindersCancel");
    QVERIFY(!dialog->isVisible());
    // Saved as shown: no change to keep, no step to undo.
    QVERIFY(openDialog());
    QCOMPARE(choice()->currentText(), QStringLiteral("накануне в 19:00"));
    press("remindersSave");
    QVERIFY(!dialog->isVisible());
    // A disabled Undo shows that saving the choice unchanged pushed no step.
    QVERIFY(!window->findChild<QAction *>(QStringLiteral("actionUndo"))->isEnabled());
    window.reset();
    QCOMPARE(fileDigest(diary->databasePath()), before);
}

void RemindersTest::save_storedShownAgain_oneUndoStep()
{
    auto *undo = window->findChild<QAction *>(QStringLiteral("actionUndo"));
    auto *redo = window->findChild<QAction *>(QStringLiteral("actionRedo"));
    QVERIFY(choose(QStringLiteral("за 15 минут")));
    QCOMPARE(stored(), QStringList { QStringLiteral("reminder=15-minutes") });
    QCOMPARE(withoutMnemonic(undo->text()), QStringLiteral("Отменить Напоминания"));
    QVERIFY(choose(QStringLiteral("в момент заметки")));
    QCOMPARE(stored(), QStringList { QStringLiteral("reminder=at-start") });
    QVERIFY(openDialog());
    QCOMPARE(choice()->currentText(), QStringLiteral("в момент заметки"));
    press("remindersCancel");

    // Each save is its own step. The first undo returns to the first save, and the second removes
    // the row, leaving an empty but existing table.
    undo->trigger();
    QCOMPARE(stored(), QStringList { QStringLiteral("reminder=15-minutes") });
    undo->trigger();
    QCOMPARE(stored(), QStringList());
    QVERIFY(!undo->isEnabled());
    QVERIFY(openDialog());
    QCOMPARE(choice()->currentText(), QStringLiteral("накануне в 19:00"));
    press("remindersCancel");
    // Redo restores the first save, "за 15 минут", not the second one.
    redo->trigger();
    QVERIFY(openDialog());
    QCOMPARE(choice()->currentText(), QStringLiteral("за 15 минут"));
    press("remindersCancel");
}

void RemindersTest::refusedSave_reportedAndTheDialogStays()
{
    // The table is created beforehand with a trigger that aborts every insert, so the save fails
    // inside the database.
    QVERIFY(diary->exec(QStringLiteral("CREATE TABLE diary_settings (id INTEGER PRIMARY KEY, "
                                       "name TEXT NOT NULL UNIQUE, value TEXT NOT NULL)")));
    QVERIFY(diary->exec(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON diary_settings BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    MessageCatcher catcher;
    QVERIFY(openDialog());
    choice()->setCurrentIndex(choice()->findText(QStringLiteral("за час")));
    press("remindersSave");
    QTRY_COMPARE_WITH_TIMEOUT(catcher.messages.size(), 1, 10000);
    QCOMPARE(
        catcher.lines(), QStringList { QStringLiteral("Ошибка! / Не удалось выполнить действие с базой данных!") });
    QVERIFY(dialog->isVisible());
    // The refused insert left the table without rows.
    QCOMPARE(stored(), QStringList());
    press("remindersCancel");
}

// Seconds from each note's start to its alarm; no alarm on a past note, and
// one at the start where the chosen moment is already past.
void RemindersTest::windowExport_alarmForEachChoice_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("now"); // on the zone's clock
    QTest::addColumn<QStringList>("notes"); // "date|summary"
    QTest::addColumn<QJsonObject>("alarms");

    // 14.12.2026 is a Monday. Each row's "now" is read on its own zone's clock.
    const QString mondayNoon = QStringLiteral("12:00 14.12.2026");
    // From noon: one note tomorrow, one already past this morning, one ten minutes ahead, and one
    // years away.
    const QStringList week { "08:30 15.12.2026|завтра", "08:00 14.12.2026|утром", "12:10 14.12.2026|через 10 минут",
        "08:00 1.9.2031|не скоро" };
    // "через 10 минут" gets 0 for every choice, because each chosen moment is already past at
    // noon. For example, an hour before 12:10 is 11:10, so the alarm falls at the start.
    const auto alarms = [](int tomorrow, int soon, int farAway) {
        return QJsonObject { { "завтра", QJsonArray { tomorrow } }, { "утром", QJsonArray() },
            { "через 10 минут", QJsonArray { soon } }, { "не скоро", QJsonArray { farAway } } };
    };
    // 19:00 the evening before 08:30 is 13 h 30 min ahead; before 08:00, 13 h.
    QTest::newRow("never chosen: the evening before at 19:00")
        << Never << QByteArray("Europe/Moscow") << mondayNoon << week << alarms(-48600, 0, -46800);
    QTest::newRow("в момент заметки") << QStringLiteral("в момент заметки") << QByteArray("Europe/Moscow") << mondayNoon
                                      << week << alarms(0, 0, 0);
    QTest::newRow("за 15 минут") << QStringLiteral("за 15 минут") << QByteArray("Europe/Moscow") << mondayNoon << week
                                 << alarms(-900, 0, -900);
    QTest::newRow("за час") << QStringLiteral("за час") << QByteArray("Europe/Moscow") << mondayNoon << week
                            << alarms(-3600, 0, -3600);
    // The triggers are relative to the start, so UTC gives the same seconds as Moscow.
    QTest::newRow("за час, in UTC") << QStringLiteral("за час") << QByteArray("UTC") << mondayNoon << week
                                    << alarms(-3600, 0, -3600);
    // Saturday 19:00 is 14 hours before Sunday 10:00 when the clocks go
    // forward that night, 16 when they go back.
    QTest::newRow("накануне в 19:00 over a change of the clocks")
        << QStringLiteral("накануне в 19:00") << QByteArray("Europe/Berlin") << QStringLiteral("12:00 01.03.2026")
        << QStringList { "10:00 29.03.2026|весной", "10:00 25.10.2026|осенью", "10:00 2.3.2026|завтра" }
        << QJsonObject { { "весной", QJsonArray { -14 * 3600 } }, { "осенью", QJsonArray { -16 * 3600 } },
               { "завтра", QJsonArray { -15 * 3600 } } };
    // Homework set in the evening for the next morning still rings.
    QTest::newRow("накануне в 19:00, set later that evening")
        << QStringLiteral("накануне в 19:00") << QByteArray("Europe/Moscow") << QStringLiteral("20:00 14.12.2026")
        << QStringList { "08:30 15.12.2026|завтра" } << QJsonObject { { "завтра", QJsonArray { 0 } } };
}

void RemindersTest::windowExport_alarmForEachChoice()
{
    QFETCH(QString, chosen);
    QFETCH(QByteArray, zone);
    QFETCH(QString, now);
    QFETCH(QStringList, notes);
    QFETCH(QJsonObject, alarms);

    useZone(zone);
    for (const QString &note : notes)
        diary->addNote(note.section(QLatin1Char('|'), 0, 0), 0, note.section(QLatin1Char('|'), 1));
    // Chosen once more after another choice: what the export reads is the last.
    if (chosen != Never) {
        // The row's value is saved over a different earlier choice. For "за час" the earlier one
        // is "за 15 минут"; for every other row it is "за час".
        QVERIFY(choose(chosen == QStringLiteral("за час") ? QStringLiteral("за 15 минут") : QStringLiteral("за час")));
        QVERIFY(choose(chosen));
    }
    // The pin comes after the choices are saved. fromString without a zone gives local time, read
    // in the zone useZone set above.
    Clock::pin(QDateTime::fromString(now, QStringLiteral("HH:mm dd.MM.yyyy")));
    QTemporaryDir output;
    const QString path = output.filePath(QStringLiteral("заметки.ics"));
    {
        // The scope ends once trigger() returns, which stops the polling timer.
        const SaveDialogAnswer answer(path);
        window->findChild<QAction *>(QStringLiteral("actionExportCalendar"))->trigger();
    }
    QVERIFY(QFile::exists(path));
    QString error;
    const QJsonObject read = alarmsBySummary(path, &error);
    // An export with no events would also read as empty and fail here.
    QVERIFY2(!read.isEmpty(), qPrintable(error));
    QCOMPARE(read, alarms);
}

// plonavir-export opens the diary read-only: the choice is read, nothing
// written, and a diary that never chose rings the evening before.
void RemindersTest::exportCommand_readsTheChoiceFromAReadOnlyDiary()
{
    // One note far ahead and one long past. The past note must get no alarm.
    diary->addNote(QStringLiteral("08:30 15.12.2037"), 1, QStringLiteral("не скоро"));
    diary->addNote(QStringLiteral("08:30 15.12.2020"), 1, QStringLiteral("давно"));
    const QString file = diary->databasePath();
    QTemporaryDir output;
    // Failures come back as an object with a "failed" or "unreadable" key, so the QCOMPARE below
    // shows the reason in its diff.
    const auto exportCalendar = [&](const QString &name) {
        QProcess process;
        process.start(QStringLiteral(PLONAVIR_EXPORT_BINARY),
            { QStringLiteral("calendar"), output.filePath(name), QStringLiteral("--diary"), file });
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return QJsonObject { { "failed", QString::fromLocal8Bit(process.readAllStandardError()) } };
        QString error;
        const QJsonObject read = alarmsBySummary(output.filePath(name), &error);
        return read.isEmpty() ? QJsonObject { { "unreadable", error } } : read;
    };
    useZone("Europe/Moscow");
    // The file is made read-only before the export runs. The scope guard gives the owner write
    // access back however the slot ends.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const auto writable = qScopeGuard([&] { QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner); });
    const QByteArray before = fileDigest(file);
    // No choice is made yet: 19:00 the evening before 08:30 is 13 h 30 min ahead.
    QCOMPARE(exportCalendar(QStringLiteral("before.ics")),
        (QJsonObject { { "не скоро", QJsonArray { -(13 * 3600 + 30 * 60) } }, { "давно", QJsonArray() } }));
    QCOMPARE(fileDigest(file), before);

    // The file is writable again so the window can save. The window is then closed before the file
    // turns read-only and the command reads it.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(choose(QStringLiteral("за 15 минут")));
    window.reset();
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // Fifteen minutes is -900, and the past note still has no alarm.
    QCOMPARE(exportCalendar(QStringLiteral("after.ics")),
        (QJsonObject { { "не скоро", QJsonArray { -900 } }, { "давно", QJsonArray() } }));
}

PLONAVIR_GUI_TEST_MAIN(RemindersTest)
#include "tst_reminders.moc"
