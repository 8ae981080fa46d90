#ifndef PLONAVIR_COMMANDLINE_H
#define PLONAVIR_COMMANDLINE_H

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string>

// A command line that cannot be run; its text goes before the usage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Prints the usage on standard output when the arguments ask for help.
bool printUsageIfAsked(const QStringList &arguments, const char *usage);

// An option with a value, as "--name VALUE" or "--name=VALUE", at argument i:
// false when argument i is no such option. A name last on the line throws
// UsageError with `missing`.
bool takeOption(const QStringList &arguments, int &i, const QString &name, QString &value, const std::string &missing);

// "program: line" on standard error, terminal-safe.
void printErrorLine(const char *program, const QString &line);

// "reason; usage: USAGE": the line for a command line that cannot be run.
QString withUsage(const QString &reason, const char *usage);

// The options parse reads from arguments. Nothing when they ask for the
// usage (printed; status 0) or cannot be run (fail gets the reason with
// the usage; status is what it returns).
template <typename Options, typename Parse, typename Fail>
std::optional<Options> readOptions(const QStringList &arguments, const char *usage, Parse parse, Fail fail, int &status)
{
    status = 0;
    if (printUsageIfAsked(arguments, usage))
        return std::nullopt;
    try {
        return parse(arguments);
    } catch (const UsageError &error) {
        status = fail(withUsage(QString::fromStdString(error.what()), usage));
        return std::nullopt;
    }
}

#endif
