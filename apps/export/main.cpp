// plonavir-export: the diary's exports without a window, for scripts and
// scheduled backups. Reads the diary read-only and never changes it.
#include "export/diarycopy.h"
#include "export/exporterror.h"
#include "export/lessonscalendar.h"
#include "export/notescalendar.h"
#include "export/notestable.h"
#include "export/notesworkbook.h"
#include "export/weekprint.h"
#include "storage/diaryschema.h"
#include "storage/readonlydiary.h"
#include "storage/storageerror.h"
#include "commandline.h"

#include <QGuiApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <map>

namespace {

const char Usage[] = "plonavir-export week-pdf|calendar|lessons|table|xlsx|copy OUTPUT [--diary FILE] [--force]";

// Filled by parseArguments; the diary defaults to the schema's file name, a relative name that
// main resolves against the current folder.
struct Options {
    QString command;
    QString output;
    QString diary = diaryFileName();
    bool force = false;
};

void printError(const QString &message)
{
    // One line, whatever the reason's own text holds.
    QString line = message;
    // The CRLF pair is replaced before lone LFs, so a Windows line break becomes one space rather
    // than two.
    line.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    printErrorLine("plonavir-export", line);
}

// Returns the process exit status, so callers can write return failWith(...).
int failWith(const QString &message)
{
    printError(message);
    return 1;
}

// A note on standard error about work that was done all the same.
void remark(const QString &message)
{
    // It names notes and a path: escaped like an error line.
    printErrorLine("plonavir-export", message);
}

// Starts at 1 to skip the program name; takeOption may move i past an option's value. Anything
// else that is not "--force" or a dash option counts as positional.
Options parseArguments(const QStringList &arguments)
{
    Options options;
    QStringList positional;
    for (int i = 1; i < arguments.size(); ++i) {
        if (takeOption(arguments, i, QStringLiteral("--diary"), options.diary, "--diary needs a file"))
            continue;
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--force")) {
            options.force = true;
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            throw UsageError("unknown option " + argument.toStdString());
        } else {
            positional.append(argument);
        }
    }
    // Exactly two positional arguments, the command and the output, are required; their order is
    // fixed.
    if (positional.size() != 2)
        throw UsageError(positional.size() < 2 ? "a command and an output file are needed" : "too many arguments");
    options.command = positional.at(0);
    options.output = positional.at(1);
    // Catches "--diary=" or an empty quoted argument, which would otherwise pass the count check.
    if (options.output.isEmpty() || options.diary.isEmpty())
        throw UsageError("empty file name");
    return options;
}

using Export = std::function<void(DiaryStore &, const QString &)>;

// Built once on the first call and shared afterwards; the keys are the command names the usage
// lists, and each entry runs one export into the given path.
const std::map<QString, Export> &exports()
{
    static const std::map<QString, Export> table {
        { QStringLiteral("week-pdf"),
            [](DiaryStore &diary, const QString &path) { WeekPrint::writePdf(diary, path, QDate::currentDate()); } },
        { QStringLiteral("calendar"),
            [](DiaryStore &diary, const QString &path) {
                // The calendar writer hands back the notes it could not place; the export still
                // counts as done and they are only reported.
                const QVector<Note> leftOut = NotesCalendar::write(diary, path);
                if (!leftOut.isEmpty()) {
                    remark(QStringLiteral("%1: left out %2 note(s) dated after the year 3000, which a calendar file "
                                          "cannot hold: %3")
                               .arg(path)
                               .arg(leftOut.size())
                               .arg(NotesCalendar::describe(leftOut)));
                }
            } },
        { QStringLiteral("lessons"),
            [](DiaryStore &diary, const QString &path) { LessonsCalendar::write(diary, path, QDate::currentDate()); } },
        { QStringLiteral("table"), [](DiaryStore &diary, const QString &path) { NotesTable::write(diary, path); } },
        { QStringLiteral("xlsx"), [](DiaryStore &diary, const QString &path) { NotesWorkbook::write(diary, path); } },
        { QStringLiteral("copy"), [](DiaryStore &diary, const QString &path) { DiaryCopy::write(diary, path); } },
    };
    return table;
}

// Standard error carries the one line of a failure only, not Qt's notes
// about the environment (a missing runtime folder in a scheduled job).
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Only critical and fatal messages reach standard error, flattened to one line; debug, info
    // and warning messages are dropped.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        printError(message);
}

} // namespace

// Order: parse the options, check the command, refuse to overwrite without --force, check the
// diary is a file, then run the export, turning export and storage failures into one error line
// and status 1.
int main(int argc, char *argv[])
{
    // A scheduled job has no display; the PDF is drawn offscreen then.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before the application object so messages from platform setup are filtered too.
    qInstallMessageHandler(quietMessages);
    QGuiApplication app(argc, argv);

    int usageStatus = 0;
    // Returns nothing both for --help (status 0) and for a usage error (status 1 from failWith);
    // usageStatus tells them apart.
    const auto read = readOptions<Options>(QGuiApplication::arguments(), Usage, parseArguments, failWith, usageStatus);
    if (!read)
        return usageStatus;
    const Options &options = *read;
    // The command is checked after parsing, so an unknown one is reported with the usage like any
    // other bad command line.
    const auto found = exports().find(options.command);
    if (found == exports().end())
        return failWith(withUsage(QStringLiteral("unknown command ") + options.command, Usage));

    // Made absolute so every message names the full path.
    const QString output = QFileInfo(options.output).absoluteFilePath();
    const QFileInfo existing(output);
    // isSymLink is checked as well because exists() is false for a link whose target is gone; such
    // a link still needs --force.
    if ((existing.exists() || existing.isSymLink()) && !options.force)
        return failWith(QStringLiteral("%1: the file exists; --force replaces it").arg(output));

    const QString diaryPath = QFileInfo(options.diary).absoluteFilePath();
    // Opening read-only never creates the file; a missing one is said plainly.
    if (!QFileInfo(diaryPath).isFile()) {
        // A folder and a missing path get different reasons; anything else that is not a regular
        // file falls under "no such file".
        const QString reason
            = QFileInfo(diaryPath).isDir() ? QStringLiteral("it is a folder") : QStringLiteral("no such file");
        return failWith(QStringLiteral("%1: cannot open the diary: %2").arg(diaryPath, reason));
    }
    try {
        ReadOnlyDiary diary(diaryPath);
        // The store is taken from the read-only diary, so the export reads through a connection
        // that cannot write.
        DiaryStore store = diary.store();
        found->second(store, output);
    } catch (const ExportError &error) {
        // An export error's own text is shown as it is; storage errors below get the diary path in
        // front.
        return failWith(QString::fromStdString(error.what()));
    } catch (const StorageError &error) {
        return failWith(
            QStringLiteral("%1: cannot read the diary: %2").arg(diaryPath, QString::fromStdString(error.what())));
    }
    return 0;
}
