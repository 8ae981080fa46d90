// The week on paper: the PDF read back with poppler's pdftotext and pdfinfo,
// the save's failures, and the print preview.

#include "export/exporterror.h"
#include "export/weekprint.h"
#include "menus/weekpreview.h"
#include "fixture.h"
#include "storage/diarystore.h"
#include "storage/storageerror.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Monday 14.12.2026 to Saturday 19.12.2026 is the printed week of every
// date from 14.12 to 19.12.
const QDate Today(2026, 12, 16);

// A connection of its own to the fixture's diary, as the window has.
class OpenDiary {
public:
    // Every instance registers its SQLite connection under the same name, so each test builds one
    // OpenDiary and lets it go out of scope before the fixture is torn down. The store is built
    // over the query, which is built over the connection, and the destructor releases them in the
    // reverse order.
    explicit OpenDiary(const QString &path)
    {
        // Under its own connection name this connection stays apart from the fixture's, though
        // both open the same diary file.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        db.setDatabaseName(path);
        db.open();
        // The DiaryStore is constructed over *cursor, so the query must be created first and must
        // outlive the store.
        cursor = std::make_unique<QSqlQuery>(db);
        store = std::make_unique<DiaryStore>(*cursor);
    }
    // Qt's removeDatabase expects no QSqlQuery or QSqlDatabase to be using the connection any
    // more, so the store and query go first; database(name(), false) fetches the handle without
    // opening it again.
    ~OpenDiary()
    {
        store.reset();
        cursor.reset();
        QSqlDatabase::database(name(), false).close();
        QSqlDatabase::removeDatabase(name());
    }
    // The reference is valid only while this OpenDiary lives.
    DiaryStore &diary() { return *store; }

private:
    static QString name() { return QStringLiteral("weekprint"); }
    std::unique_ptr<QSqlQuery> cursor;
    std::unique_ptr<DiaryStore> store;
};

// Runs a poppler tool and returns its standard output. After 30 seconds it kills the process and
// returns an empty string. A failed exit only warns and still returns whatever was printed, so the
// assertions that follow can show it.
QString runPoppler(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // After the kill, the short wait lets the process finish before QProcess is destroyed.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        qWarning("%s did not finish", qPrintable(program));
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// pdftotext breaks lines where the layout wrapped a text, inside a word when
// the word is wider than its column, so texts are compared with all white
// space taken out.
QString withoutSpace(QString text)
{
    // For example "Русский язык", broken over two lines as "Русский\nязык", compares equal to the
    // subject's own text once both read "Русскийязык".
    return text.remove(QRegularExpression(QStringLiteral("\\s+")));
}

// The text of every page, without the page numbers that end each page, so
// that a text running on to the next page reads as one.
QString pdfText(const QString &path)
{
    // "-enc UTF-8" keeps the Cyrillic text intact, and "-" sends the text to standard output
    // instead of to a file.
    QString text = runPoppler(
        QStringLiteral("pdftotext"), { QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-") });
    // pdftotext ends each page with a form feed; the pattern takes out the line break, the page
    // number and the form feed, e.g. "…\n2\n\f", so a note that runs on to the next page joins up
    // with its continuation.
    text.remove(QRegularExpression(QStringLiteral("\\n\\d+\\s*\\f")));
    return withoutSpace(text);
}

// Finds the line "Field: value" in pdfinfo's output; MultilineOption lets ^ and $ match at each
// line. A field that is absent gives an empty string. The field goes into the pattern as it is, so
// callers pass plain words such as "Pages".
QString pdfInfo(const QString &path, const QString &field)
{
    const QString info = runPoppler(QStringLiteral("pdfinfo"), { path });
    const QRegularExpression line(
        QStringLiteral("^") + field + QStringLiteral(":\\s*(.*)$"), QRegularExpression::MultilineOption);
    return line.match(info).captured(1).trimmed();
}

// Words of school subjects up to 200 characters, so that it has to wrap.
QString longName()
{
    // Words are appended in turn (i % 5) until there are at least 200 characters, and the result
    // is cut to exactly 200, possibly inside a word.
    QString name = QStringLiteral("Основы");
    const QStringList words = { QStringLiteral("безопасности"), QStringLiteral("жизнедеятельности"),
        QStringLiteral("и"), QStringLiteral("защиты"), QStringLiteral("Родины") };
    for (int i = 0; name.size() < 200; ++i)
        name += QLatin1Char(' ') + words.at(i % words.size());
    return name.left(200);
}

} // namespace

// Each test builds its own DiaryFixture and output file, so no state passes from one slot to the
// next.
class TestWeekPrint : public QObject {
    Q_OBJECT

private slots:
    void weekStart_data();
    void weekStart();
    void pdfHoldsTheWeek();
    void oddTextsPrintAsTheyRead();
    void manyNotesGoOnToASecondPage();
    void tallNoteIsCutWithASay();
    void failedSaveLeavesNothing_data();
    void failedSaveLeavesNothing();
    void unreadableDiaryThrows();
    void previewShowsTheWeek();
};

// Every day from Monday 14.12.2026 to Saturday 19.12.2026 maps to that Monday; the other rows
// cover Sunday, the ends of years and a leap day.
void TestWeekPrint::weekStart_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("monday");
    const QDate monday(2026, 12, 14);
    const char *names[] = { "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" };
    // names[day] labels the row for monday.addDays(day), e.g. day 2 is Wednesday 16.12.
    for (int day = 0; day < 6; ++day)
        QTest::newRow(names[day]) << monday.addDays(day) << monday;
    // Sunday belongs to no printed week, so it looks ahead: 20.12.2026 gives Monday 21.12.
    QTest::newRow("Sunday: the next week") << QDate(2026, 12, 20) << QDate(2026, 12, 21);
    // 1 January 2027 is a Friday, so its Monday, 28.12.2026, falls in the year before.
    QTest::newRow("Friday across the new year") << QDate(2027, 1, 1) << QDate(2026, 12, 28);
    QTest::newRow("Sunday before a new year's Monday") << QDate(2028, 12, 31) << QDate(2029, 1, 1);
    QTest::newRow("leap day") << QDate(2028, 2, 29) << QDate(2028, 2, 28);
}

void TestWeekPrint::weekStart()
{
    QFETCH(QDate, today);
    QFETCH(QDate, monday);
    QCOMPARE(WeekPrint::weekStart(today), monday);
}

// Uses subjects with markup characters and a 200-character name, notes on each day and notes just
// outside the week, then reads the PDF back.
void TestWeekPrint::pdfHoldsTheWeek()
{
    DiaryFixture fixture;
    fixture.createDiary();
    const QStringList subjects = { QStringLiteral("Алгебра"), QStringLiteral("Русский язык"),
        QStringLiteral("Физика <опыты> & \"задачи\""), longName() };
    // Subject i goes on weekday 1 + i at lesson 1 + 2i: Monday 1, Tuesday 3, Wednesday 5, Thursday
    // 7.
    for (int i = 0; i < subjects.size(); ++i)
        fixture.setSlot(1 + i, 1 + 2 * i, fixture.addSubject(subjects.at(i)));
    // A slot holding 0 is empty, as on the week view (no subject has id 0:
    // looking it up would fail the print).
    fixture.setSlot(6, 8, 0);

    // One note per weekday, at the ends of the day (00:00, 23:59) and with an hour lacking its
    // leading zero ("9:05").
    const QStringList inWeek = { QStringLiteral("08:30 14.12.2026"), QStringLiteral("12:00 15.12.2026"),
        QStringLiteral("00:00 16.12.2026"), QStringLiteral("17:45 17.12.2026"), QStringLiteral("9:05 18.12.2026"),
        QStringLiteral("23:59 19.12.2026") };
    const QString tagged = QStringLiteral("Выучить <b>теги</b> & «кавычки»; a\\b");
    const QString multiline = QStringLiteral("Первая строка\nвторая строка\n\nпосле пустой");
    QString longNote;
    // Each sentence carries the current length, e.g. "параграф 0", then "параграф 44", so no two
    // sentences read alike; the note stops at 2000 or more characters.
    while (longNote.size() < 2000)
        longNote += QStringLiteral("Прочитать параграф %1 и ответить на вопросы. ").arg(longNote.size());
    QStringList noteTexts;
    // The second argument is the weekday index, 0 for Monday, matching the date here.
    for (int day = 0; day < inWeek.size(); ++day) {
        noteTexts << QStringLiteral("Заметка дня %1").arg(day + 1);
        fixture.addNote(inWeek.at(day), day, noteTexts.last());
    }
    fixture.addNote(inWeek.at(0), 0, tagged);
    fixture.addNote(inWeek.at(1), 1, multiline);
    fixture.addNote(inWeek.at(2), 2, longNote);
    noteTexts << tagged << multiline << longNote;
    // Only the note's date counts, never its stored weekday index.
    fixture.addNote(QStringLiteral("10:00 19.12.2026"), 0, QStringLiteral("Суббота по дате"));
    noteTexts << QStringLiteral("Суббота по дате");
    // Sunday 20.12, 23:59 on Sunday 13.12, 00:00 on Monday 21.12 and the same date a year earlier
    // all lie outside the week and must not print.
    fixture.addNote(QStringLiteral("10:00 20.12.2026"), 6, QStringLiteral("Воскресная заметка"));
    fixture.addNote(QStringLiteral("23:59 13.12.2026"), 6, QStringLiteral("Прошлая неделя"));
    fixture.addNote(QStringLiteral("00:00 21.12.2026"), 0, QStringLiteral("Следующая неделя"));
    fixture.addNote(QStringLiteral("10:00 15.12.2025"), 0, QStringLiteral("Год назад"));

    const QString path = fixture.folder() + QStringLiteral("/неделя.pdf");
    {
        // The braces close the connection before poppler reads the file.
        OpenDiary open(fixture.databasePath());
        WeekPrint::writePdf(open.diary(), path, Today);
    }

    // A4 landscape: "842 x 595 pts (A4)", rounded as poppler likes.
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("^([\\d.]+) x ([\\d.]+) pts \\(A4\\)$"))
                                             .match(pdfInfo(path, QStringLiteral("Page size")));
    QVERIFY2(size.hasMatch(), qPrintable(pdfInfo(path, QStringLiteral("Page size"))));
    // Width above height means landscape.
    QVERIFY(size.captured(1).toDouble() > size.captured(2).toDouble());
    const QString text = pdfText(path);
    QVERIFY(text.contains(withoutSpace(QStringLiteral("Расписание на 14.12–19.12.2026"))));
    const QStringList days = { QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"), QStringLiteral("Чт"),
        QStringLiteral("Пт"), QStringLiteral("Сб") };
    for (int day = 0; day < days.size(); ++day) {
        // Day 2 gives "16.12". Each heading must appear in both forms, "Ср 16.12" and "Ср, 16.12",
        // so the day is shown twice.
        const QString date = QDate(2026, 12, 14 + day).toString(QStringLiteral("dd.MM"));
        QVERIFY2(text.contains(days.at(day) + date), qPrintable(days.at(day)));
        QVERIFY2(text.contains(days.at(day) + QLatin1Char(',') + date), qPrintable(days.at(day)));
    }
    for (const QString &subject : subjects)
        QVERIFY2(text.contains(withoutSpace(subject)), qPrintable(subject.left(40)));
    for (const QString &note : noteTexts)
        QVERIFY2(text.contains(withoutSpace(note)), qPrintable(note.left(40)));
    // "09:05" comes from the note stored as "9:05", and "10:00" from the Saturday note.
    for (const char *time : { "08:30", "12:00", "00:00", "17:45", "09:05", "23:59", "10:00" })
        QVERIFY2(text.contains(QLatin1String(time)), time);
    for (const QString &absent : { QStringLiteral("Воскресная заметка"), QStringLiteral("Прошлая неделя"),
             QStringLiteral("Следующая неделя"), QStringLiteral("Год назад") })
        QVERIFY2(!text.contains(withoutSpace(absent)), qPrintable(absent));
}

// Windows line ends, a lone carriage return and a NUL character inside a note, plus a
// 200-character word with no spaces.
void TestWeekPrint::oddTextsPrintAsTheyRead()
{
    DiaryFixture fixture;
    fixture.createDiary();
    // Five letters repeated 40 times: 200 characters with no break point.
    const QString word = QStringLiteral("Слово").repeated(40); // wider than its column
    fixture.setSlot(2, 1, fixture.addSubject(word));
    fixture.addNote(QStringLiteral("08:30 16.12.2026"), 2,
        QStringLiteral("Набрано в Windows\r\nвторая строка\rтретья") + QChar(0) + QStringLiteral("после нуля"));
    const QString path = fixture.folder() + QStringLiteral("/week.pdf");
    {
        OpenDiary open(fixture.databasePath());
        WeekPrint::writePdf(open.diary(), path, Today);
    }
    // The text is read with its line breaks kept, since here the breaks themselves are checked.
    const QString raw = runPoppler(
        QStringLiteral("pdftotext"), { QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-") });
    // One line break for each line end, no empty line for "\r\n".
    QVERIFY2(raw.contains(QStringLiteral("Windows\nвторая строка\nтретья")), qPrintable(raw));
    // The NUL, which has no glyph, is left out.
    QVERIFY2(raw.contains(QStringLiteral("третьяпосле нуля")), qPrintable(raw));
    // The word wraps anywhere, all of it on the page.
    QVERIFY(pdfText(path).contains(word));
}

// 80 notes of two lines' width spread over the week, plus one note taller than a page, must all
// appear across two or more pages.
void TestWeekPrint::manyNotesGoOnToASecondPage()
{
    DiaryFixture fixture;
    fixture.createDiary();
    QStringList notes;
    for (int i = 0; i < 80; ++i) {
        notes << QStringLiteral("Домашнее задание номер %1: упражнения на странице %2").arg(i).arg(100 + i);
        // For i = 13 this gives "11:13 15.12.2026" with index 1: the hour cycles from 8 to 17, and
        // the day and the index both follow i % 6.
        fixture.addNote(
            QStringLiteral("%1:%2 %3.12.2026").arg(8 + i % 10).arg(i % 60, 2, 10, QLatin1Char('0')).arg(14 + i % 6),
            i % 6, notes.last());
    }
    // Taller than a page by itself.
    QString huge;
    // Numbered lines until at least 10 000 characters.
    for (int line = 0; huge.size() < 10000; ++line)
        huge += QStringLiteral("Строка %1 длинной заметки\n").arg(line);
    notes << huge;
    fixture.addNote(QStringLiteral("07:00 18.12.2026"), 4, huge);
    const QString path = fixture.folder() + QStringLiteral("/week.pdf");
    {
        OpenDiary open(fixture.databasePath());
        WeekPrint::writePdf(open.diary(), path, Today);
    }
    QVERIFY(pdfInfo(path, QStringLiteral("Pages")).toInt() >= 2);
    const QString text = pdfText(path);
    for (const QString &note : notes)
        QVERIFY2(text.contains(withoutSpace(note)), qPrintable(note));
}

// A note of 44 000 lines beside ordinary ones: the week prints in seconds
// (benchmarked; here a generous bound), the note cut after its 500th line
// with «…» and a line that says the whole text is in the diary.
void TestWeekPrint::tallNoteIsCutWithASay()
{
    // The 44 000 lines are numbered from 0, so the text shows exactly where the cut falls.
    DiaryFixture fixture;
    fixture.createDiary();
    QString tall;
    for (int line = 0; line < 44000; ++line)
        tall += QStringLiteral("строка %1\n").arg(line);
    fixture.addNote(QStringLiteral("08:00 16.12.2026"), 2, tall);
    fixture.addNote(QStringLiteral("09:00 16.12.2026"), 2, QStringLiteral("обычная заметка"));
    const QString path = fixture.folder() + QStringLiteral("/week.pdf");
    // The timer covers both the writing and the closing of the connection.
    QElapsedTimer timer;
    timer.start();
    {
        OpenDiary open(fixture.databasePath());
        WeekPrint::writePdf(open.diary(), path, Today);
    }
    QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
    const QString text = pdfText(path);
    QVERIFY(text.contains(QStringLiteral("строка0строка1строка2")));
    QVERIFY(text.contains(QStringLiteral("строка498строка499…Заметкадлиннее,весьеётекст—вдневнике.")));
    QVERIFY(!text.contains(QStringLiteral("строка500строка501")));
    QVERIFY(!text.contains(QStringLiteral("строка43999")));
    QVERIFY(text.contains(QStringLiteral("обычнаязаметка")));
}

void TestWeekPrint::failedSaveLeavesNothing_data()
{
    // The folder is joined below the fixture's folder: one row passes through a regular file, the
    // other through folders that do not exist.
    QTest::addColumn<QString>("folder"); // below the fixture's folder
    QTest::newRow("folder is a regular file") << QStringLiteral("plain.txt");
    QTest::newRow("folder does not exist") << QStringLiteral("missing/deeper");
}

void TestWeekPrint::failedSaveLeavesNothing()
{
    QFETCH(QString, folder);
    DiaryFixture fixture;
    fixture.createDiary();
    fixture.addNote(QStringLiteral("08:30 14.12.2026"), 0, QStringLiteral("Заметка"));
    // The empty plain.txt is made for both rows: it is the obstacle in the first, and its size of
    // 0 at the end shows nothing was written into it.
    QFile plain(fixture.folder() + QStringLiteral("/plain.txt"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Hidden entries are listed too, so a leftover temporary file would also show.
    const QStringList before = QDir(fixture.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    const QString path = fixture.folder() + QLatin1Char('/') + folder + QStringLiteral("/week.pdf");
    OpenDiary open(fixture.databasePath());
    try {
        WeekPrint::writePdf(open.diary(), path, Today);
        // QFAIL returns from the test function instead of throwing, so the catch does not swallow
        // it.
        QFAIL("no ExportError");
    } catch (const ExportError &error) {
        const QString message = QString::fromStdString(error.what());
        QVERIFY2(message.contains(path), qPrintable(message));
        // The reason follows the file name.
        QVERIFY2(message.size() > message.indexOf(path) + path.size() + 3, qPrintable(message));
    }
    QCOMPARE(QDir(fixture.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    QCOMPARE(QFileInfo(plain).size(), 0);
}

void TestWeekPrint::unreadableDiaryThrows()
{
    DiaryFixture fixture;
    fixture.createDiary();
    // A note whose time is not a date makes reading the week throw StorageError before any file
    // appears.
    fixture.addNote(QStringLiteral("не дата"), 0, QStringLiteral("Заметка"));
    const QString path = fixture.folder() + QStringLiteral("/week.pdf");
    OpenDiary open(fixture.databasePath());
    QVERIFY_EXCEPTION_THROWN(WeekPrint::writePdf(open.diary(), path, Today), StorageError);
    QVERIFY(!QFile::exists(path));

    // With the bad note gone, the second throw can only come from the missing timetable table.
    QVERIFY(fixture.exec(QStringLiteral("DELETE FROM notes")));
    QVERIFY(fixture.exec(QStringLiteral("DROP TABLE timetable")));
    QVERIFY_EXCEPTION_THROWN(WeekPrint::writePdf(open.diary(), path, Today), StorageError);
    QVERIFY(!QFile::exists(path));
}

void TestWeekPrint::previewShowsTheWeek()
{
    DiaryFixture fixture;
    fixture.createDiary();
    fixture.setSlot(1, 1, fixture.addSubject(QStringLiteral("Алгебра")));
    OpenDiary open(fixture.databasePath());

    QWidget parent;
    // The parent is shown so the dialog has a visible window to be modal over.
    parent.show();
    QString title;
    int pages = -1;
    bool modal = false;
    int tries = 0;
    // A timer of its own finds the dialog while exec() runs, then rejects it.
    QTimer finder;
    // Every 50 ms while the modal loop runs; after 200 ticks (about 10 seconds) it gives up.
    QObject::connect(&finder, &QTimer::timeout, [&] {
        if (++tries > 200) {
            // Bounded: whatever dialog is open closes, and the test fails below.
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                    dialog->reject();
            }
            return;
        }
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QPrintPreviewDialog *>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            auto *preview = dialog->findChild<QPrintPreviewWidget *>();
            // The preview is not painted yet, so it waits for the next tick.
            if (!preview || preview->pageCount() == 0)
                return; // not yet painted
            title = dialog->windowTitle();
            pages = preview->pageCount();
            // Passes only if the dialog is modal and its parent is the test's widget.
            modal = dialog->isModal() && dialog->parentWidget() == &parent;
            finder.stop();
            dialog->reject();
        }
    });
    finder.start(50);
    // Blocks until the timer rejects the dialog.
    WeekPreview::show(open.diary(), &parent, Today);
    finder.stop();

    // The dialog title matches the PDF's heading for the same week.
    QCOMPARE(title, QStringLiteral("Расписание на 14.12–19.12.2026"));
    // One subject and no notes fit on a single page.
    QCOMPARE(pages, 1);
    QVERIFY(modal);
}

QTEST_MAIN(TestWeekPrint)
#include "tst_weekprint.moc"
