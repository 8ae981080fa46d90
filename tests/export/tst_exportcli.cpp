// plonavir-export as a script runs it: exit statuses, one line on standard
// error, no display needed, the diary never changed, no file replaced
// without --force.
#include "exportkit.h"
#include "fixture.h"

#include "storage/bellstore.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>

#include <QDateTime>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Result of one run of the export program. An exitCode of -1 means the run timed out or did not
// end normally (for example it was killed by a signal). In the timeout case both texts are also
// left empty.
struct Run {
    int exitCode = -1;
    QString errorOutput;
    QString output;
};

// Runs the program in folder with no display at all, as a scheduled job;
// with a file size limit in KiB when one is given, a disk that fills.
Run runExport(const QStringList &arguments, const QString &folder, int fileSizeLimit = 0)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Drops every variable that would point Qt or the program at a display, so a command that
    // needed a windowing platform would fail here instead of passing on a developer's desktop.
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    // In the bash script, "$0" receives the binary path, the first word after the script, and "$@"
    // receives the test's arguments. exec then replaces the shell with the program, which inherits
    // the file size limit and the ignored XFSZ signal.
    if (fileSizeLimit > 0) {
        // Past the limit a write fails with EFBIG, once the signal that would
        // end the program is ignored (which exec keeps).
        process.start(QStringLiteral("bash"),
            QStringList { QStringLiteral("-c"),
                QStringLiteral("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"").arg(fileSizeLimit),
                QStringLiteral(PLONAVIR_EXPORT_BINARY) }
                + arguments);
    } else {
        process.start(QStringLiteral(PLONAVIR_EXPORT_BINARY), arguments);
    }
    Run run;
    // After 60 seconds the child is killed and given 5 more seconds to be reaped. The returned Run
    // keeps its defaults, so callers see exit code -1 and no output.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    // A crash counts as abnormal exit and leaves exitCode at -1. Both streams are still read, so a
    // crash message stays available for the failure text.
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.errorOutput = QString::fromLocal8Bit(process.readAllStandardError());
    run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return run;
}

// Reads each kind of output with its own reader.
bool readable(const QString &command, const QString &path)
{
    // Each branch checks a fact the fixture guarantees: the subject name in the PDF text, two
    // events for the two notes, or one recurring event for the lessons.
    if (command == QLatin1String("week-pdf"))
        return ExportKit::pdfText(path).contains(QStringLiteral("Химия"));
    if (command == QLatin1String("calendar")) {
        KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
        return KCalendarCore::ICalFormat().load(calendar, path) && calendar->rawEvents().size() == 2;
    }
    if (command == QLatin1String("lessons")) {
        // The one lesson of the fixture, weekly.
        KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
        if (!KCalendarCore::ICalFormat().load(calendar, path) || calendar->rawEvents().size() != 1)
            return false;
        const auto event = calendar->rawEvents().first();
        return event->summary() == QStringLiteral("Химия") && event->recurs();
    }
    // Skips the first three bytes of the file, then decodes the rest as UTF-8 and parses it as
    // semicolon-separated CSV. It expects exactly three parsed rows.
    if (command == QLatin1String("table")) {
        QString error;
        const auto rows
            = ExportKit::readCsv(QString::fromUtf8(ExportKit::fileBytes(path).mid(3)), QLatin1Char(';'), &error);
        return rows && rows->size() == 3;
    }
    if (command == QLatin1String("xlsx")) {
        QString error;
        const auto book = ExportKit::openpyxlRead(path, &error);
        // The cell at row index 1, column index 3 must hold the multi-line note with its line
        // break intact, so the check proves embedded newlines survive the workbook writer.
        return book && book->cells.size() == 3 && book->cells.at(1).at(3).value == QStringLiteral("старая\nзаметка");
    }
    // Any command not matched above, which among commands() is only "copy", is read as an SQLite
    // database. The copy must hold both fixture notes.
    ExportKit::Connection copy(path);
    const auto count = queryRows(copy.database(), QStringLiteral("SELECT count(*) FROM notes"));
    return count && count->value(0).value(0).toInt() == 2;
}

// Leaves a hot journal as a killed writer does: a change of every note,
// far larger than the page cache, so that changed pages already reached the
// file, and the process gone without a commit or a rollback.
bool killWriterMidWrite(const QString &diary)
{
    QProcess python;
    // isolation_level=None stops Python's module from issuing its own BEGIN or COMMIT. A cache of
    // two pages makes SQLite spill changed pages into the database file before commit. os._exit
    // ends the process without any cleanup, so neither COMMIT nor ROLLBACK ever runs.
    python.start(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import os, sqlite3, sys\n"
                           "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                           "db.execute('PRAGMA cache_size = 2')\n"
                           "db.execute('BEGIN')\n"
                           "db.execute(\"UPDATE notes SET note = 'не сохранено' || printf('%.*c', 5000, 'x')\")\n"
                           "db.execute(\"INSERT INTO notes (date, day, note) SELECT '08:00 01.09.2025', 0, "
                           "printf('%.*c', 3000, 'y') FROM (SELECT 1 UNION SELECT 2 UNION SELECT 3 UNION SELECT 4)\")\n"
                           "os._exit(0)\n"),
            diary });
    // Success needs a clean interpreter exit and a non-empty rollback journal beside the diary. An
    // empty or missing journal would leave nothing for the hot-journal tests to recover from.
    return python.waitForFinished(30000) && python.exitCode() == 0
        && QFileInfo(diary + QStringLiteral("-journal")).size() > 0;
}

// chattr +i, which binds root too; false where the filesystem lacks it.
bool setImmutable(const QString &path, bool on)
{
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"), { on ? QStringLiteral("+i") : QStringLiteral("-i"), path });
    // Requires a normal exit with code 0. A missing chattr, a lack of privilege or a filesystem
    // without the flag all yield false, and callers skip on that.
    return chattr.waitForFinished(10000) && chattr.exitStatus() == QProcess::NormalExit && chattr.exitCode() == 0;
}

QStringList commands()
{
    // The six command names every data-driven test iterates over. A command added here is run
    // through each of those tests and needs its own branch in readable(), or it falls through to
    // the database check.
    return { QStringLiteral("week-pdf"), QStringLiteral("calendar"), QStringLiteral("lessons"), QStringLiteral("table"),
        QStringLiteral("xlsx"), QStringLiteral("copy") };
}

} // namespace

// Runs the export program as a child process for each command and checks its exit status, its
// standard error line and the files it leaves. Before each test, init() builds a fresh diary and
// takes a snapshot of it. verifyDiaryUnchanged() compares against that snapshot, and cleanup()
// empties the shared output folder between tests.
class ExportCliTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commands_succeedWithoutADisplay_data();
    void commands_succeedWithoutADisplay();
    void commands_takeTheDiaryAfterAnEqualsSign_data();
    void commands_takeTheDiaryAfterAnEqualsSign();
    void unwritableFolder_keepsTheOlderFile_data();
    void unwritableFolder_keepsTheOlderFile();
    void existingOutput_keptWithoutForce_data();
    void existingOutput_keptWithoutForce();
    void failures_oneLineAndExitOne_data();
    void failures_oneLineAndExitOne();
    void fullDisk_keepsTheOldFile_data();
    void fullDisk_keepsTheOldFile();
    void diaryFiles_refusedByEveryCommand_data();
    void diaryFiles_refusedByEveryCommand();
    void forcedOverAPrivateFile_keepsItPrivate_data();
    void forcedOverAPrivateFile_keepsItPrivate();
    void forcedOverALink_replacesTheLinkOnly_data();
    void forcedOverALink_replacesTheLinkOnly();
    void hotJournal_rolledBackLikeTheWindow_data();
    void hotJournal_rolledBackLikeTheWindow();
    void hotJournal_unwritableFolder_saidPlainly();
    void calendar_notesAfter3000_namedOnOneLine();
    void lessons_withoutBellTimes_oneLineAndExitOne();
    void controlCharacters_escapedInTheErrorLine_data();
    void controlCharacters_escapedInTheErrorLine();

private:
    void verifyDiaryUnchanged();

    // Recreated in each init(), so a test that edits, locks or damages the diary does not affect
    // the next one.
    std::unique_ptr<DiaryFixture> diary;
    // One temporary folder for the whole test object. cleanup() removes its entries rather than
    // the folder itself.
    QTemporaryDir output;
    // Snapshot of the diary's bytes and modification time taken at the end of init(). A test that
    // changes the diary on purpose takes it again before running the program.
    QByteArray diaryBytes;
    QDateTime diaryModified;
};

void ExportCliTest::init()
{
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    diary->setSlot(2, 3, diary->addSubject(QStringLiteral("Химия")));
    // Shifts today back to Monday of the same ISO week. For a Wednesday, dayOfWeek() is 3, so
    // addDays(-2). On a Monday it adds 0.
    const QDate monday = QDate::currentDate().addDays(1 - QDate::currentDate().dayOfWeek());
    // The C locale keeps the digits ASCII whatever the machine's locale. This note carries a
    // semicolon, the CSV separator, and the second note carries a newline. Its time is unpadded
    // ("9:15 3.3.2025"), so the exports face quoting, line breaks and short date fields.
    diary->addNote(QLocale::c().toString(monday, QStringLiteral("08:00 dd.MM.yyyy")), 0, QStringLiteral("опыт; №3"));
    diary->addNote(QStringLiteral("9:15 3.3.2025"), 0, QStringLiteral("старая\nзаметка"));
    {
        // The connection lives only inside this block, so its writes are closed off before the
        // snapshot below is taken.
        ExportKit::Connection connection(diary->databasePath());
        connection.store().saveBellTimes(commonBellTimes());
    }
    // The fixture's own connection stays open, as another program's would.
    diaryBytes = ExportKit::fileBytes(diary->databasePath());
    // Together with the byte snapshot, lets verifyDiaryUnchanged() notice even a write that
    // restores the same bytes.
    diaryModified = QFileInfo(diary->databasePath()).lastModified();
}

void ExportCliTest::cleanup()
{
    diary.reset();
    // Uses QFile::remove on each entry, which removes files and symbolic links such as the ones
    // the link tests create.
    for (const QString &name : ExportKit::folderEntries(output.path()))
        QFile::remove(QDir(output.path()).filePath(name));
}

void ExportCliTest::verifyDiaryUnchanged()
{
    // Besides bytes and modification time, the diary's folder must hold only table.db. An export
    // that left a -journal, -wal, -shm or temporary file beside the diary fails here.
    QCOMPARE(ExportKit::fileBytes(diary->databasePath()), diaryBytes);
    QCOMPARE(QFileInfo(diary->databasePath()).lastModified(), diaryModified);
    QCOMPARE(ExportKit::folderEntries(diary->folder()), QStringList { QStringLiteral("table.db") });
}

void ExportCliTest::commands_succeedWithoutADisplay_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("namedDiary");
    for (const QString &command : commands()) {
        // Two rows per command. The first finds table.db in the working directory. The second
        // names the diary with --diary while the program runs in the output folder.
        QTest::addRow("%s, table.db here", qPrintable(command)) << command << false;
        QTest::addRow("%s, --diary", qPrintable(command)) << command << true;
    }
}

void ExportCliTest::commands_succeedWithoutADisplay()
{
    QFETCH(QString, command);
    QFETCH(bool, namedDiary);
    // The target has no extension, so each command must produce its format under any name given.
    const QString target = QDir(output.path()).filePath(QStringLiteral("выгрузка"));
    QStringList arguments { command, target };
    QString folder = diary->folder();
    if (namedDiary) {
        arguments << QStringLiteral("--diary") << diary->databasePath();
        folder = output.path();
    }
    const Run run = runExport(arguments, folder);
    QCOMPARE(run.errorOutput, QString());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(readable(command, target));
    // Only the target may remain in the output folder, so temporary files made while writing must
    // be renamed or removed.
    QCOMPARE(ExportKit::folderEntries(output.path()), QStringList { QStringLiteral("выгрузка") });
    verifyDiaryUnchanged();
}

void ExportCliTest::commands_takeTheDiaryAfterAnEqualsSign_data()
{
    QTest::addColumn<QString>("command");
    for (const QString &command : commands())
        QTest::newRow(qPrintable(command)) << command;
}

void ExportCliTest::commands_takeTheDiaryAfterAnEqualsSign()
{
    QFETCH(QString, command);
    const QString target = QDir(output.path()).filePath(QStringLiteral("выгрузка"));
    // The single-argument "--diary=path" spelling, run from the output folder so table.db cannot
    // be picked up from the working directory.
    const Run run = runExport({ command, target, QStringLiteral("--diary=") + diary->databasePath() }, output.path());
    QCOMPARE(run.errorOutput, QString());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(readable(command, target));
    verifyDiaryUnchanged();
}

void ExportCliTest::unwritableFolder_keepsTheOlderFile_data()
{
    QTest::addColumn<QString>("command");
    for (const QString &command : commands())
        QTest::newRow(qPrintable(command)) << command;
}

// A user who may not write the folder but may write an older file in it:
// the export fails and the older file keeps its bytes, since nothing is
// ever written in place. Root writes any folder, so the program runs as
// nobody.
void ExportCliTest::unwritableFolder_keepsTheOlderFile()
{
    QFETCH(QString, command);
    // setpriv can switch the real and effective user only when the test itself runs as root.
    if (::geteuid() != 0)
        QSKIP("needs root to run the program as another user");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("setpriv is not installed");
    // A fresh folder under /tmp that is separate from the test's own output folder. Below, it is
    // made readable and traversable by every user.
    QTemporaryDir shared(QStringLiteral("/tmp/plonavir-shared-XXXXXX"));
    QVERIFY(shared.isValid());
    const QString diaryCopy = QDir(shared.path()).filePath(QStringLiteral("table.db"));
    QVERIFY(QFile::copy(diary->databasePath(), diaryCopy));
    const QString folder = QDir(shared.path()).filePath(QStringLiteral("только чтение"));
    QVERIFY(QDir(shared.path()).mkdir(QStringLiteral("только чтение")));
    const QString target = QDir(folder).filePath(QStringLiteral("старое"));
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("keep me");
    }
    // Gives read and search permission to everyone. The owner (root) gets write only on the shared
    // folder, the diary copy is read-only for all, and the inner folder is 555. The older target
    // is 666, so the program run as nobody may write into that file but may not create, rename or
    // remove anything beside it.
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther
        | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(shared.path(), everyone | QFileDevice::WriteOwner));
    QVERIFY(QFile::setPermissions(diaryCopy, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QVERIFY(QFile::setPermissions(folder, everyone)); // 555
    QVERIFY(QFile::setPermissions(target,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::WriteOther
            | QFileDevice::ReadGroup | QFileDevice::WriteGroup));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME points into the shared folder and XDG_RUNTIME_DIR is dropped, so no environment value
    // the program might look up points into root's own directories.
    environment.insert(QStringLiteral("HOME"), shared.path());
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(shared.path());
    // --force is passed so the run cannot stop at the existing-file check. Any failure must then
    // come from the folder being unwritable.
    process.start(QStringLiteral("setpriv"),
        { QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
            QStringLiteral(PLONAVIR_EXPORT_BINARY), command, target, QStringLiteral("--diary"), diaryCopy,
            QStringLiteral("--force") });
    QVERIFY(process.waitForFinished(60000));
    const QString errorOutput = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 1, qPrintable(errorOutput));
    QCOMPARE(errorOutput.count(QLatin1Char('\n')), 1);
    QVERIFY2(errorOutput.contains(target), qPrintable(errorOutput));
    QCOMPARE(ExportKit::fileBytes(target), QByteArray("keep me"));
    // Besides its bytes, the folder must hold no stray temporary file, which could only appear if
    // something had been created there.
    QCOMPARE(ExportKit::folderEntries(folder), QStringList { QStringLiteral("старое") });
    // Gives the owner write back on the inner folder before the temporary folder is removed.
    QVERIFY(QFile::setPermissions(folder, everyone | QFileDevice::WriteOwner));
}

void ExportCliTest::existingOutput_keptWithoutForce_data()
{
    QTest::addColumn<QString>("command");
    for (const QString &command : commands())
        QTest::newRow(qPrintable(command)) << command;
}

void ExportCliTest::existingOutput_keptWithoutForce()
{
    QFETCH(QString, command);
    const QString target = QDir(output.path()).filePath(QStringLiteral("старое"));
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("keep me");
    }
    const QStringList arguments { command, target, QStringLiteral("--diary"), diary->databasePath() };
    // The first run, without --force, must refuse the existing file with one line naming it and
    // leave its seven bytes as they were.
    const Run refused = runExport(arguments, output.path());
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.errorOutput.count(QLatin1Char('\n')), 1);
    QVERIFY2(refused.errorOutput.contains(target), qPrintable(refused.errorOutput));
    QCOMPARE(ExportKit::fileBytes(target), QByteArray("keep me"));

    // The same arguments plus --force must then replace the file under its own name, and no other
    // entry may appear beside it.
    const Run forced = runExport(arguments + QStringList { QStringLiteral("--force") }, output.path());
    QCOMPARE(forced.errorOutput, QString());
    QCOMPARE(forced.exitCode, 0);
    QVERIFY(readable(command, target));
    QCOMPARE(ExportKit::folderEntries(output.path()), QStringList { QStringLiteral("старое") });
    verifyDiaryUnchanged();
}

void ExportCliTest::failures_oneLineAndExitOne_data()
{
    QTest::addColumn<QStringList>("arguments"); // %D the diary, %O the output folder
    QTest::addColumn<QString>("named"); // what the line names
    // Each row gives the arguments and the text the error line must contain. For a database that
    // fails to open, some commands name the output and others name the diary, and each row records
    // the name that command reports.
    QTest::newRow("no diary here") << QStringList { "table", "%O/x.csv", "--diary", "%O/нет.db" } << "%O/нет.db";
    QTest::newRow("not a database") << QStringList { "calendar", "%O/x.ics", "--diary", "%O/garbage.db" } << "%O/x.ics";
    QTest::newRow("week-pdf, not a database")
        << QStringList { "week-pdf", "%O/x.pdf", "--diary", "%O/garbage.db" } << "%O/garbage.db";
    QTest::newRow("lessons, not a database")
        << QStringList { "lessons", "%O/x.ics", "--diary", "%O/garbage.db" } << "%O/x.ics";
    QTest::newRow("table, not a database")
        << QStringList { "table", "%O/x.csv", "--diary", "%O/garbage.db" } << "%O/x.csv";
    QTest::newRow("copy, not a database") << QStringList { "copy", "%O/x.db", "--diary", "%O/garbage.db" } << "%O/x.db";
    QTest::newRow("missing folder") << QStringList { "week-pdf", "%O/нет/x.pdf", "--diary", "%D" } << "%O/нет/x.pdf";
    QTest::newRow("folder is a file") << QStringList { "copy", "%O/garbage.db/x.db", "--diary", "%D" }
                                      << "%O/garbage.db/x.db";
    QTest::newRow("copy onto the diary") << QStringList { "copy", "%D", "--diary", "%D", "--force" } << "%D";
    QTest::newRow("unknown command") << QStringList { "print", "%O/x", "--diary", "%D" } << "print";
    QTest::newRow("no output") << QStringList { "table" } << "usage";
    QTest::newRow("unknown option") << QStringList { "table", "%O/x", "--diray", "%D" } << "--diray";
    QTest::newRow("--diary without a file") << QStringList { "table", "%O/x", "--diary" } << "--diary";
}

void ExportCliTest::failures_oneLineAndExitOne()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    {
        // 4096 bytes of 'x' form a file that exists but is no SQLite database. The "folder is a
        // file" row also uses it as a path component.
        QFile garbage(QDir(output.path()).filePath(QStringLiteral("garbage.db")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
    }
    // Takes its argument by value and replaces %D before %O. The same expansion applies to the
    // expected text, so both refer to the same absolute paths.
    auto expand = [&](QString text) {
        return text.replace(QLatin1String("%D"), diary->databasePath()).replace(QLatin1String("%O"), output.path());
    };
    for (QString &argument : arguments)
        argument = expand(argument);
    // Taken after garbage.db exists, so the comparison below only catches files the failing run
    // itself creates.
    const QStringList outputBefore = ExportKit::folderEntries(output.path());

    const Run run = runExport(arguments, output.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errorOutput.count(QLatin1Char('\n')), 1);
    QVERIFY2(run.errorOutput.startsWith(QStringLiteral("plonavir-export: ")), qPrintable(run.errorOutput));
    QVERIFY2(run.errorOutput.contains(expand(named)), qPrintable(run.errorOutput));
    // Nothing may go to standard output on failure, which keeps a script's captured output empty.
    QCOMPARE(run.output, QString());
    QCOMPARE(ExportKit::folderEntries(output.path()), outputBefore);
    verifyDiaryUnchanged();
}

// A diary without bell times has no hour for a lesson: nothing is written
// and the line says what is missing.
void ExportCliTest::lessons_withoutBellTimes_oneLineAndExitOne()
{
    // Dropping the table changes the diary, so both snapshots are taken again before the export
    // runs.
    QVERIFY(diary->exec(QStringLiteral("DROP TABLE bell_times")));
    diaryBytes = ExportKit::fileBytes(diary->databasePath());
    diaryModified = QFileInfo(diary->databasePath()).lastModified();
    const QString target = QDir(output.path()).filePath(QStringLiteral("уроки.ics"));
    const Run run = runExport(
        { QStringLiteral("lessons"), target, QStringLiteral("--diary"), diary->databasePath() }, output.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errorOutput.count(QLatin1Char('\n')), 1);
    QVERIFY2(run.errorOutput.contains(target) && run.errorOutput.contains(QStringLiteral("звонков")),
        qPrintable(run.errorOutput));
    // The output folder must stay empty: no partial calendar is written when the bell times are
    // missing.
    QCOMPARE(ExportKit::folderEntries(output.path()), QStringList());
    verifyDiaryUnchanged();
}

void ExportCliTest::fullDisk_keepsTheOldFile_data()
{
    QTest::addColumn<QString>("command");
    for (const QString &command : commands())
        QTest::newRow(qPrintable(command)) << command;
}

// The output outgrows what the disk takes: the export fails with its line,
// the older file stays as it was, and no half file is left.
void ExportCliTest::fullDisk_keepsTheOldFile()
{
    QFETCH(QString, command);
    const QDate monday = QDate::currentDate().addDays(1 - QDate::currentDate().dayOfWeek());
    // Letters in no order, which no compression (a workbook is a zip) shrinks much.
    QString filler;
    // A fixed seed gives the same 20000 letters on every run, far over the 8 KiB limit given
    // below, so every format overflows the limit.
    QRandomGenerator letters(7);
    for (int i = 0; i < 20000; ++i)
        filler += QChar('a' + letters.bounded(26));
    // Dated this week's Monday, like the first fixture note, and added through the fixture, which
    // changes the diary before the snapshot below is taken again.
    diary->addNote(QLocale::c().toString(monday, QStringLiteral("10:00 dd.MM.yyyy")), 0, filler);
    // The lessons' calendar holds no notes: the filler is a subject there.
    if (command == QLatin1String("lessons"))
        diary->setSlot(3, 1, diary->addSubject(filler));
    diaryBytes = ExportKit::fileBytes(diary->databasePath());
    diaryModified = QFileInfo(diary->databasePath()).lastModified();
    const QString target = QDir(output.path()).filePath(QStringLiteral("старое"));
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("keep me");
    }
    const QStringList arguments { command, target, QStringLiteral("--diary"), diary->databasePath(),
        QStringLiteral("--force") };
    // The 8 KiB file size limit makes the program's writes fail with EFBIG once its output grows
    // past it. The --force flag puts the old file in the way of that write.
    const Run run = runExport(arguments, output.path(), 8);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errorOutput.count(QLatin1Char('\n')), 1);
    QVERIFY2(run.errorOutput.contains(target), qPrintable(run.errorOutput));
    // The reason is the disk's, not a shrug.
    QVERIFY2(!run.errorOutput.contains(QStringLiteral("Unknown error")), qPrintable(run.errorOutput));
    QCOMPARE(ExportKit::fileBytes(target), QByteArray("keep me"));
    QCOMPARE(ExportKit::folderEntries(output.path()), QStringList { QStringLiteral("старое") });
    verifyDiaryUnchanged();
}

void ExportCliTest::diaryFiles_refusedByEveryCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("how");
    // Nine ways of naming the diary or its companion files, crossed with the six commands, give 54
    // rows. The branches in the test match these texts by prefix, so a new entry must fit one of
    // those prefixes or it lands in the final dangling-link branch.
    const QStringList ways { QStringLiteral("its name, in its folder"), QStringLiteral("its full path"),
        QStringLiteral("a path through a linked folder"), QStringLiteral("a link to it"),
        QStringLiteral("a second name (hard link)"), QStringLiteral("its -wal"), QStringLiteral("its -shm"),
        QStringLiteral("its -journal"), QStringLiteral("a dangling link to its -journal") };
    for (const QString &command : commands()) {
        for (const QString &how : ways)
            QTest::addRow("%s, %s", qPrintable(command), qPrintable(how)) << command << how;
    }
}

// No export replaces the diary or the files SQLite keeps beside it, however
// the output is named, --force or not.
void ExportCliTest::diaryFiles_refusedByEveryCommand()
{
    QFETCH(QString, command);
    QFETCH(QString, how);
    const QString diaryPath = diary->databasePath();
    QString target;
    QString folder = output.path();
    // A bare relative name, resolved against the diary's folder because that folder becomes the
    // working directory.
    if (how.startsWith(QLatin1String("its name"))) {
        target = QStringLiteral("table.db");
        folder = diary->folder();
    } else if (how.startsWith(QLatin1String("its full"))) {
        target = diaryPath;
    } else if (how.startsWith(QLatin1String("a path through"))) {
        // A symbolic link in the output folder points to the diary's folder, so the target reaches
        // table.db through a different directory name.
        QVERIFY(QFile::link(diary->folder(), QDir(output.path()).filePath(QStringLiteral("папка"))));
        target = QDir(output.path()).filePath(QStringLiteral("папка/table.db"));
    } else if (how == QLatin1String("a link to it")) {
        target = QDir(output.path()).filePath(QStringLiteral("ссылка.db"));
        QVERIFY(QFile::link(diaryPath, target));
    } else if (how.startsWith(QLatin1String("a second name"))) {
        target = QDir(output.path()).filePath(QStringLiteral("второе имя.db"));
        // A hard link gives the same file a second name. Comparing path strings cannot catch it,
        // only comparing the file itself. ::link returns 0 on success.
        QCOMPARE(::link(QFile::encodeName(diaryPath).constData(), QFile::encodeName(target).constData()), 0);
    } else if (how.startsWith(QLatin1String("its -"))) {
        // Strips the four characters "its ", so "its -wal" becomes "-wal" and the target is the
        // diary path followed by "-wal". None of these files exists at this point.
        target = diaryPath + how.mid(4);
    } else {
        target = QDir(output.path()).filePath(QStringLiteral("журнал"));
        // The journal does not exist, so this link dangles, and following it on write would create
        // the diary's journal.
        QVERIFY(QFile::link(diaryPath + QStringLiteral("-journal"), target));
    }
    const QStringList outputBefore = ExportKit::folderEntries(output.path());

    const Run run
        = runExport({ command, target, QStringLiteral("--diary"), diaryPath, QStringLiteral("--force") }, folder);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errorOutput.count(QLatin1Char('\n')), 1);
    // Relative targets are expected in the message as absolute paths resolved against the working
    // folder. An absolute target passes through QDir::absoluteFilePath unchanged.
    QVERIFY2(run.errorOutput.contains(QDir(folder).absoluteFilePath(target)), qPrintable(run.errorOutput));
    QVERIFY2(run.errorOutput.contains(QStringLiteral("открытый дневник")), qPrintable(run.errorOutput));
    QCOMPARE(ExportKit::folderEntries(output.path()), outputBefore);
    verifyDiaryUnchanged();
}

void ExportCliTest::forcedOverAPrivateFile_keepsItPrivate_data()
{
    QTest::addColumn<QString>("command");
    for (const QString &command : commands())
        QTest::newRow(qPrintable(command)) << command;
}

// An output the user made readable by no one else (0600) stays so when an
// export replaces it, although a new file would get 0644.
void ExportCliTest::forcedOverAPrivateFile_keepsItPrivate()
{
    QFETCH(QString, command);
    const QString target = QDir(output.path()).filePath(QStringLiteral("личное"));
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The child process inherits this umask. Under 022 a newly created file gets 0644 from 0666,
    // so a resulting 0600 shows the program copied the old file's mode. The guard restores the
    // test's own umask on any exit.
    const mode_t savedMask = ::umask(022);
    const auto restoreMask = qScopeGuard([savedMask] { ::umask(savedMask); });
    const Run run
        = runExport({ command, target, QStringLiteral("--diary"), diary->databasePath(), QStringLiteral("--force") },
            output.path());
    QCOMPARE(run.errorOutput, QString());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(readable(command, target));
    struct stat written { };
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &written), 0);
    // The mask 07777 keeps the permission bits and the setuid, setgid and sticky bits and drops
    // the file-type bits.
    QCOMPARE(written.st_mode & 07777, mode_t(0600));
    QCOMPARE(ExportKit::folderEntries(output.path()), QStringList { QStringLiteral("личное") });
}

void ExportCliTest::forcedOverALink_replacesTheLinkOnly_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("dangling");
    for (const QString &command : commands()) {
        QTest::addRow("%s, a link to another file", qPrintable(command)) << command << false;
        QTest::addRow("%s, a dangling link", qPrintable(command)) << command << true;
    }
}

// --force replaces the name in its folder: a link there becomes the export,
// and the file it pointed to is neither written nor created.
void ExportCliTest::forcedOverALink_replacesTheLinkOnly()
{
    QFETCH(QString, command);
    QFETCH(bool, dangling);
    QTemporaryDir elsewhere;
    // In the dangling case the link points into an existing but empty cron.d folder, so following
    // the link on write could really create the file there.
    const QString victim = QDir(elsewhere.path()).filePath(dangling ? QStringLiteral("cron.d/evil") : "passwd");
    QVERIFY(QDir(elsewhere.path()).mkdir(QStringLiteral("cron.d")));
    // Written only when the link is not dangling. Afterwards those bytes must be unchanged,
    // showing the export did not write through the link.
    const QByteArray victimBytes("root:x:0:0:root:/root:/bin/bash\n");
    if (!dangling) {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(victimBytes);
    }
    const QString target = QDir(output.path()).filePath(QStringLiteral("o.csv"));
    QVERIFY(QFile::link(victim, target));

    const Run run
        = runExport({ command, target, QStringLiteral("--diary"), diary->databasePath(), QStringLiteral("--force") },
            output.path());
    QCOMPARE(run.errorOutput, QString());
    QCOMPARE(run.exitCode, 0);
    // The name in the output folder must now be a regular file holding the export, not the link.
    QVERIFY(!QFileInfo(target).isSymLink());
    QVERIFY(readable(command, target));
    if (dangling)
        QVERIFY(!QFileInfo::exists(victim));
    else
        QCOMPARE(ExportKit::fileBytes(victim), victimBytes);
    QCOMPARE(ExportKit::folderEntries(output.path()), QStringList { QStringLiteral("o.csv") });
    verifyDiaryUnchanged();
}

void ExportCliTest::hotJournal_rolledBackLikeTheWindow_data()
{
    QTest::addColumn<QString>("command");
    for (const QString &command : commands())
        QTest::newRow(qPrintable(command)) << command;
}

// A writer killed mid-write leaves its journal: every export still works, on
// the diary as it was last committed (two notes), and the journal is gone.
void ExportCliTest::hotJournal_rolledBackLikeTheWindow()
{
    QFETCH(QString, command);
    // Read before the writer is killed, so it holds the last committed notes to compare against
    // after recovery.
    const QVector<QVariantList> committed = diary->rows(QStringLiteral("SELECT * FROM notes ORDER BY id"));
    QVERIFY(killWriterMidWrite(diary->databasePath()));

    const QString target = QDir(output.path()).filePath(QStringLiteral("выгрузка"));
    const Run run = runExport({ command, target, QStringLiteral("--diary"), diary->databasePath() }, output.path());
    QCOMPARE(run.errorOutput, QString());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(readable(command, target));
    // Reading the diary with a hot journal makes SQLite roll it back and remove the journal. The
    // rollback writes the diary file, so this test compares rows and integrity instead of calling
    // verifyDiaryUnchanged().
    QVERIFY(!QFile::exists(diary->databasePath() + QStringLiteral("-journal")));
    QCOMPARE(diary->rows(QStringLiteral("SELECT * FROM notes ORDER BY id")), committed);
    QCOMPARE(diary->integrityCheck(), QStringLiteral("ok"));
}

// Where the folder takes no writes the journal cannot be rolled back: the
// export fails with one line that names the journal.
void ExportCliTest::hotJournal_unwritableFolder_saidPlainly()
{
    // The journal is made first. Then the folder is made immutable, so the journal can be neither
    // removed nor rewritten there, and SQLite cannot roll it back.
    QVERIFY(killWriterMidWrite(diary->databasePath()));
    if (!setImmutable(diary->folder(), true))
        QSKIP("chattr +i is not available here");
    // Removes the flag on every exit from the test, so the fixture can delete the folder
    // afterwards.
    const auto release = qScopeGuard([&] { setImmutable(diary->folder(), false); });

    const QString target = QDir(output.path()).filePath(QStringLiteral("x.csv"));
    const Run run = runExport(
        { QStringLiteral("table"), target, QStringLiteral("--diary"), diary->databasePath() }, output.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errorOutput.count(QLatin1Char('\n')), 1);
    QVERIFY2(run.errorOutput.contains(diary->databasePath() + QStringLiteral("-journal")), qPrintable(run.errorOutput));
    QVERIFY2(run.errorOutput.contains(QStringLiteral("cannot be written")), qPrintable(run.errorOutput));
    // The export stops before writing anything, so no output file is created.
    QVERIFY(!QFile::exists(target));
}

// The rest of the calendar is written: exit 0, and one line names the notes
// left out.
void ExportCliTest::calendar_notesAfter3000_namedOnOneLine()
{
    // The stored text puts the time first. The message below shows the date first ("01.01.3001
    // 08:00") with the note in guillemets. readable() still expects two events, so this note is
    // the one left out.
    diary->addNote(QStringLiteral("08:00 01.01.3001"), 3, QStringLiteral("после 3000"));
    const QString target = QDir(output.path()).filePath(QStringLiteral("заметки.ics"));
    const Run run = runExport(
        { QStringLiteral("calendar"), target, QStringLiteral("--diary"), diary->databasePath() }, output.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.errorOutput.count(QLatin1Char('\n')), 1);
    QVERIFY2(run.errorOutput.startsWith(QStringLiteral("plonavir-export: ")), qPrintable(run.errorOutput));
    QVERIFY2(run.errorOutput.contains(QStringLiteral("01.01.3001 08:00 «после 3000»")), qPrintable(run.errorOutput));
    QVERIFY(readable(QStringLiteral("calendar"), target));

    // The line names the output as typed: a terminal's colour sequence in
    // the name is shown escaped.
    const QString coloured = QDir(output.path()).filePath(QStringLiteral("заметки\x1b[31m.ics"));
    const Run again = runExport(
        { QStringLiteral("calendar"), coloured, QStringLiteral("--diary"), diary->databasePath() }, output.path());
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.errorOutput.contains(QStringLiteral("заметки\\x1b[31m.ics")), qPrintable(again.errorOutput));
    // No raw ESC may reach standard error anywhere in the line.
    QVERIFY(!again.errorOutput.contains(QChar(0x1b)));
}

void ExportCliTest::controlCharacters_escapedInTheErrorLine_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("table") << QStringLiteral("table");
    QTest::newRow("calendar") << QStringLiteral("calendar");
}

// A stored date that is no date, holding a terminal's title sequence and
// a bare CR: the error line shows them escaped, on one line.
void ExportCliTest::controlCharacters_escapedInTheErrorLine()
{
    QFETCH(QString, command);
    // Stored as a note's date. It holds ESC, BEL, CR, DEL and U+202E around text that looks like a
    // time and date, so parsing it fails and the error line must quote it.
    diary->addNote(QStringLiteral("\x1b]0;взломано\x07\r25:00 1.1.2027\x7f\u202e"), 4, QStringLiteral("x"));
    diaryBytes = ExportKit::fileBytes(diary->databasePath());
    diaryModified = QFileInfo(diary->databasePath()).lastModified();
    const QString target = QDir(output.path()).filePath(QStringLiteral("x"));

    // Started directly rather than through runExport, so the raw bytes of standard error are
    // checked without any decoding.
    QProcess process;
    process.setWorkingDirectory(output.path());
    process.start(
        QStringLiteral(PLONAVIR_EXPORT_BINARY), { command, target, QStringLiteral("--diary"), diary->databasePath() });
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    const QByteArray line = process.readAllStandardError();
    // Shown percent-encoded, so that a failure does not retitle the terminal either.
    const QByteArray shown = line.toPercentEncoding(" ;:/()");
    QVERIFY2(line.endsWith('\n') && line.count('\n') == 1, shown.constData());
    // Checks every byte except the final newline. Bytes from 0x80 up pass, so UTF-8 Cyrillic text
    // stays allowed, while C0 controls and DEL do not.
    for (int i = 0; i + 1 < line.size(); ++i)
        QVERIFY2(uchar(line.at(i)) >= 0x20 && uchar(line.at(i)) != 0x7f, shown.constData());
    QVERIFY2(!line.contains("\xe2\x80\xae"), shown.constData()); // U+202E itself
    for (const char *escaped : { "\\x1b]0;", "\\x07", "\\x0d25:00", "\\x7f", "\\u202e" })
        QVERIFY2(line.contains(escaped), shown.constData());
    QVERIFY2(line.contains(QFile::encodeName(target)), shown.constData());
    verifyDiaryUnchanged();
}

// Builds a main() with QCoreApplication, so the test binary itself needs no display either.
QTEST_GUILESS_MAIN(ExportCliTest)
#include "tst_exportcli.moc"
