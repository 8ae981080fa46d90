/*
 * Shared helpers for the command-line tools: spotting a help request, reading an option given as a
 * separate argument or after an equals sign, and writing one escaped error line. takeOption moves
 * the caller's index past a value it reads from the following argument, so a parsing loop must go
 * on from the index it leaves.
 */
#include "commandline.h"

#include "terminalline.h"

#include <cstdio>

bool printUsageIfAsked(const QStringList &arguments, const char *usage)
{
    if (!arguments.contains(QLatin1String("--help")) && !arguments.contains(QLatin1String("-h")))
        return false;
    std::printf("usage: %s\n", usage);
    return true;
}

bool takeOption(const QStringList &arguments, int &i, const QString &name, QString &value, const std::string &missing)
{
    const QString &argument = arguments.at(i);
    if (argument == name) {
        // The index is advanced before the bounds check, so on success it points at the consumed
        // value and the loop's own increment skips it.
        if (++i == arguments.size())
            throw UsageError(missing);
        value = arguments.at(i);
        return true;
    }
    // Matching on name plus '=' keeps "--diaryX" from being taken as "--diary"; "--diary=" yields
    // an empty value.
    if (argument.startsWith(name + QLatin1Char('='))) {
        value = argument.mid(name.size() + 1);
        return true;
    }
    return false;
}

void printErrorLine(const char *program, const QString &line)
{
    std::fprintf(stderr, "%s: %s\n", program, terminalSafe(line).toLocal8Bit().constData());
}

QString withUsage(const QString &reason, const char *usage)
{
    return QStringLiteral("%1; usage: %2").arg(reason, QLatin1String(usage));
}
