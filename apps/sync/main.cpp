// plonavir-sync: the diary's calendar sync without a window, for a
// scheduled job. The password comes on standard input, never as an argument.
#include "storage/diaryschema.h"
#include "sync/serveraddress.h"
#include "sync/syncengine.h"
#include "commandline.h"
#include "terminalline.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

namespace {

// The five commands and their options, shown after every usage error and on --help.
const char Usage[] = "plonavir-sync connect URL --user NAME [--calendar NAME] [--lessons-calendar NAME] | now"
                     " [--allow-deletes] | status | off [--diary FILE] [--password-stdin]";

// The search for calendars gives up after hearing nothing for this long;
// a sync ends by itself after a minute without an answer.
constexpr int SearchLimitMs = 60 * 1000;
// A sync of the same diary under way elsewhere (the window, another job) is
// waited for this long.
constexpr int OtherSyncWaitMs = 2 * 60 * 1000;
// connect and off end only once the secret store kept or dropped the
// password: a job that exited first left the next run without it, or left
// it behind. A store that is slower than this is taken as failed.
constexpr int SecretStoreWaitMs = 30 * 1000;

// Filled by parseArguments; url and lessonsCalendar are used only by connect.
struct Options {
    QString command;
    QString url;
    QString user;
    QString calendar;
    QString lessonsCalendar;
    QString diary = diaryFileName();
    // Set by --password-stdin and forced on for connect.
    bool passwordOnStdin = false;
    bool allowDeletes = false;
};

// An empty where gives the reason alone; otherwise "where: reason". Always returns status 1.
int failWith(const QString &where, const QString &reason)
{
    const QString line = where.isEmpty() ? reason : where + QStringLiteral(": ") + reason;
    printErrorLine("plonavir-sync", line);
    return 1;
}

// Every value option reports its missing value the same way, for example "--user needs a value".
bool takeValue(const QStringList &arguments, int &i, const QString &name, QString &value)
{
    return takeOption(arguments, i, name, value, name.toStdString() + " needs a value");
}

// Value options are tried first; then --password-stdin is matched before the general --password
// prefix, so it is accepted while "--password", "--password=x" and the like are refused. The first
// positional argument is the command; only connect takes a second.
Options parseArguments(const QStringList &arguments)
{
    Options options;
    QStringList positional;
    for (int i = 1; i < arguments.size(); ++i) {
        if (takeValue(arguments, i, QStringLiteral("--diary"), options.diary)
            || takeValue(arguments, i, QStringLiteral("--user"), options.user)
            || takeValue(arguments, i, QStringLiteral("--calendar"), options.calendar)
            || takeValue(arguments, i, QStringLiteral("--lessons-calendar"), options.lessonsCalendar))
            continue;
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--password-stdin")) {
            options.passwordOnStdin = true;
        } else if (argument == QLatin1String("--allow-deletes")) {
            options.allowDeletes = true;
        } else if (argument.startsWith(QLatin1String("--password"))) {
            throw UsageError("the password is read from standard input, never from the command line");
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            throw UsageError("unknown option " + argument.toStdString());
        } else {
            positional.append(argument);
        }
    }
    if (positional.isEmpty())
        throw UsageError("a command is needed");
    options.command = positional.takeFirst();
    // connect needs exactly one more positional argument, the URL, and a user; it always reads the
    // password.
    if (options.command == QLatin1String("connect")) {
        if (positional.size() != 1)
            throw UsageError("connect needs the server's address");
        options.url = positional.takeFirst();
        if (options.user.isEmpty())
            throw UsageError("connect needs --user");
        options.passwordOnStdin = true;
    } else if (!options.lessonsCalendar.isEmpty()) {
        throw UsageError("--lessons-calendar goes with connect");
    } else if (options.command != QLatin1String("now") && options.command != QLatin1String("status")
        && options.command != QLatin1String("off")) {
        throw UsageError("unknown command " + options.command.toStdString());
    }
    // Catches a URL or stray word given to now, status or off.
    if (!positional.isEmpty())
        throw UsageError("too many arguments");
    if (options.diary.isEmpty())
        throw UsageError("empty file name");
    return options;
}

// A calendar named as --calendar names it: its display name, or the last
// part of its address.
bool namedAs(const SyncCalendar &calendar, const QString &name)
{
    // For an address ending in a slash, fileName() is empty, so the segment before the slash is
    // tried too: "/dav/calendars/home/" matches "home".
    return calendar.name == name || calendar.url.fileName() == name
        || calendar.url.path().section(QLatin1Char('/'), -2, -2) == name;
}

QString readPassword()
{
    // Reads one line; at end of input the line stays empty, which gives an empty password.
    std::string line;
    std::getline(std::cin, line);
    // A trailing CR is dropped so input with Windows line ends gives the same password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

QString reportLine(const SyncReport &report)
{
    // One summary line with four counts, then each skipped item and any lessons failure on its own
    // indented, escaped line.
    QString line = QStringLiteral("отправлено %1, получено %2, изменено с обеих сторон %3, пропущено %4")
                       .arg(report.sent)
                       .arg(report.received)
                       .arg(report.bothChanged)
                       .arg(report.skipped.size());
    for (const QString &skipped : report.skipped)
        line += QStringLiteral("\n  пропущено: ") + terminalSafe(skipped);
    if (!report.lessonsFailure.isEmpty())
        line += QStringLiteral("\n  ") + terminalSafe(report.lessonsFailure);
    return line;
}

// The secret store's answer to the password kept or dropped, waited for a
// bounded time.
class StoreAnswer {
public:
    // The timer is single-shot; on timeout silent is called and the pending call is left unrun.
    explicit StoreAnswer(const std::function<void()> &silent)
    {
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, silent);
    }

    // The answer is recorded even when nobody waits, so a later then() gets it at once.
    // std::exchange clears pending before the call, so a second answer cannot run it again.
    void arrive(bool ok)
    {
        answer = ok;
        limit.stop();
        if (pending)
            std::exchange(pending, {})(ok);
    }

    // end(ok) once the answer is in: now, or when it comes.
    void then(std::function<void(bool ok)> end)
    {
        // With the answer already in, end runs right away and no timer starts.
        if (answer) {
            end(*answer);
            return;
        }
        pending = std::move(end);
        // The wait starts only once somebody waits, so the limit counts from then, not from
        // construction.
        limit.start(SecretStoreWaitMs);
    }

private:
    // Empty until arrive; then holds whether the store succeeded.
    std::optional<bool> answer;
    std::function<void(bool)> pending;
    QTimer limit;
};

// Standard error carries the one line of a failure only, not Qt's notes
// about a missing desktop session.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Only fatal messages reach standard error; everything else Qt reports is dropped.
    if (type == QtFatalMsg)
        printErrorLine("plonavir-sync", message);
}

} // namespace

int main(int argc, char *argv[])
{
    // Installed before the application object so messages during its setup are filtered too.
    qInstallMessageHandler(quietMessages);
    // Libraries' own notes go nowhere near the one line a failure prints.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=false");
    QCoreApplication app(argc, argv);
    // The run ends when its answers are in, not when the last request is
    // gone: the secret store may still be writing then.
    QCoreApplication::setQuitLockEnabled(false);
    int usageStatus = 0;
    // Usage errors print without a where prefix; --help returns status 0 with nothing run.
    const auto read = readOptions<Options>(
        QCoreApplication::arguments(), Usage, parseArguments,
        [](const QString &line) { return failWith(QString(), line); }, usageStatus);
    if (!read)
        return usageStatus;
    const Options &options = *read;
    // Checked before any engine is made, for every command including status.
    if (!QFileInfo(options.diary).isFile())
        return failWith(options.diary, QStringLiteral("файла дневника нет"));
    // Read before the engine starts, so standard input is consumed even if the command then fails.
    const QString password = options.passwordOnStdin ? readPassword() : QString();

    SyncEngine engine(options.diary);
    engine.setWaitForOtherSync(OtherSyncWaitMs);
    QUrl server;
    // Stays 1 unless done() sets it, so a loop that ends some other way reports failure.
    int status = 1;
    // The prefix for error lines; connect replaces it with the server address.
    QString where = options.diary;
    // Records the code and asks the loop to exit; main returns the last code recorded before exec
    // returns.
    auto done = [&](int code) {
        status = code;
        QCoreApplication::exit(code);
    };
    QObject::connect(&engine, &SyncEngine::accountChangeFailed, &app,
        [&](const QString &reason) { done(failWith(options.diary, reason)); });

    // The store wait's timeout ends the run with the limit given in seconds, here 30.
    StoreAnswer store([&] {
        done(failWith(where, QStringLiteral("хранилище паролей не ответило за %1 с").arg(SecretStoreWaitMs / 1000)));
    });
    const bool connecting = options.command == QLatin1String("connect");
    // For connect the end waits for the secret store's answer; other commands end at once as if
    // the password were kept.
    QObject::connect(&engine, &SyncEngine::finished, &app, [&](const SyncReport &report) {
        // The report is copied into end because for connect end may run later from the store's
        // answer, after the signal's argument is gone.
        auto end = [&, report](bool stored) {
            // A failed sync is reported first, under the server address; a store failure only
            // matters after a successful sync.
            if (!report.success) {
                done(failWith(engine.serverUrl().toDisplayString(), report.failure));
            } else if (!stored) {
                done(failWith(where,
                    QStringLiteral("хранилище паролей не сохранило пароль, следующий запуск без --password-stdin "
                                   "его не найдёт")));
            } else {
                std::printf("%s\n", reportLine(report).toLocal8Bit().constData());
                done(0);
            }
        };
        if (connecting)
            store.then(end);
        else
            end(true);
    });

    // status reads the engine's saved settings and returns before the event loop, so nothing is
    // sent.
    if (options.command == QLatin1String("status")) {
        if (!engine.isOn()) {
            std::printf("синхронизация выключена\n");
            return 0;
        }
        std::printf("сервер %s, пользователь %s, календарь «%s» (%s)\n",
            terminalSafe(engine.serverUrl().toDisplayString()).toLocal8Bit().constData(),
            terminalSafe(engine.userName()).toLocal8Bit().constData(),
            terminalSafe(engine.calendarName()).toLocal8Bit().constData(),
            terminalSafe(engine.calendarUrl().toDisplayString()).toLocal8Bit().constData());
        if (!engine.lessonsCalendarName().isEmpty())
            std::printf("уроки: календарь %s\n", terminalSafe(engine.lessonsCalendarName()).toLocal8Bit().constData());
        return 0;
    }
    if (options.command == QLatin1String("off")) {
        // The store's answer may come before or after switchedOff; StoreAnswer handles both
        // orders.
        QObject::connect(&engine, &SyncEngine::passwordForgotten, &app, [&](bool ok) { store.arrive(ok); });
        QObject::connect(&engine, &SyncEngine::switchedOff, &app, [&] {
            store.then([&](bool dropped) {
                done(dropped ? 0 : failWith(where, QStringLiteral("хранилище паролей не удалило пароль")));
            });
        });
        // Deferred to the event loop so the connections above are in place before switching off
        // begins.
        QTimer::singleShot(0, &engine, &SyncEngine::switchOff);
    } else if (options.command == QLatin1String("now")) {
        // now refuses to run before connect has switched sync on.
        if (!engine.isOn())
            return failWith(options.diary, QStringLiteral("синхронизация не включена, сначала plonavir-sync connect"));
        // An empty password leaves setPassword uncalled.
        if (!password.isEmpty())
            engine.setPassword(password);
        // --allow-deletes picks the sync that may delete; otherwise the plain sync runs.
        QTimer::singleShot(0, &engine, options.allowDeletes ? &SyncEngine::syncAllowingDeletes : &SyncEngine::syncNow);
    } else {
        // The typed address is normalised first; when that gives nothing, messages show the text
        // as typed.
        server = ServerAddress::fromTyped(options.url);
        where = server.isEmpty() ? options.url : server.toDisplayString();
        // A plain-http address only prints a warning; the connect goes ahead.
        if (ServerAddress::sendsPasswordInClear(server))
            printErrorLine("plonavir-sync",
                where + QStringLiteral(": пароль уйдёт на сервер незашифрованным (http), безопаснее https"));
        QObject::connect(&engine, &SyncEngine::passwordStored, &app, [&](bool ok) { store.arrive(ok); });
        QObject::connect(&engine, &SyncEngine::calendarSearchFailed, &app,
            [&](const QString &reason) { done(failWith(where, reason)); });
        // First pass: collect all names for the error text and take the first calendar matching
        // --lessons-calendar.
        QObject::connect(&engine, &SyncEngine::calendarsFound, &app, [&](const QVector<SyncCalendar> &calendars) {
            QStringList names;
            SyncCalendar lessons;
            for (const SyncCalendar &calendar : calendars) {
                names.append(calendar.name);
                if (!options.lessonsCalendar.isEmpty() && lessons.url.isEmpty()
                    && namedAs(calendar, options.lessonsCalendar))
                    lessons = calendar;
            }
            // A named lessons calendar that the server lacks ends the run before any calendar is
            // switched on.
            if (!options.lessonsCalendar.isEmpty() && lessons.url.isEmpty()) {
                done(failWith(where,
                    QStringLiteral("календаря для уроков «%1» нет, есть: ").arg(options.lessonsCalendar)
                        + names.join(QStringLiteral(", "))));
                return;
            }
            // With --calendar the first name match wins; without it the single calendar or the one
            // marked typed is chosen. Two calendars, neither typed and no --calendar, match
            // nothing and lead to the error below.
            for (const SyncCalendar &calendar : calendars) {
                // A calendar's own address typed is the choice; --calendar
                // is needed only where the address holds several.
                if (options.calendar.isEmpty() ? calendars.size() == 1 || calendar.typed
                                               : namedAs(calendar, options.calendar)) {
                    // Only the first chosen calendar is used; the handler returns right away.
                    engine.switchOn(server, options.user, password, calendar, lessons);
                    return;
                }
            }
            // The message differs between a missing choice and a name that matched nothing; both
            // list the names found.
            done(failWith(where,
                (options.calendar.isEmpty() ? QStringLiteral("календарей несколько, выберите --calendar: ")
                                            : QStringLiteral("такого календаря нет, есть: "))
                    + names.join(QStringLiteral(", "))));
        });
        // Deferred to the event loop so every handler is connected before the search starts.
        QTimer::singleShot(0, &engine, [&] { engine.findCalendars(server, options.user, password); });
    }
    // Bounds only the calendar search: it is started for connect alone and stopped when calendars
    // are found, so the switch-on that follows is not limited by it.
    QTimer searchLimit;
    searchLimit.setSingleShot(true);
    QObject::connect(&searchLimit, &QTimer::timeout, &app,
        [&] { done(failWith(where, QStringLiteral("сервер не ответил вовремя"))); });
    if (options.command == QLatin1String("connect")) {
        QObject::connect(&engine, &SyncEngine::calendarsFound, &searchLimit, &QTimer::stop);
        searchLimit.start(SearchLimitMs);
    }
    // Runs until done() is called.
    app.exec();
    return status;
}
