/*
 * Writes and reads note timestamps of the form "HH:mm dd.MM.yyyy". Reading goes through
 * readFields, a scanner that moves one position through the text and yields a valid date and time
 * or nothing. parse turns the fields into local time and parseWallClock turns the same fields into
 * UTC. parseOrThrow and parseWallClock throw StorageError where parse would give none.
 */
#include "notetimestamp.h"

#include "storageerror.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace {

// Reads one to maxDigits ASCII digits at pos; fails on none or on more.
std::optional<int> readNumber(const QString &text, int &pos, int minDigits, int maxDigits)
{
    int value = 0;
    int digits = 0;
    // Reading stops after maxDigits even when more digits follow: for "123:00" the hour is 12,
    // then readChar sees '3' and fails.
    while (pos < text.size() && digits < maxDigits) {
        const ushort c = text.at(pos).unicode();
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        ++digits;
        ++pos;
    }
    if (digits < minDigits)
        return std::nullopt;
    return value;
}

bool readChar(const QString &text, int &pos, QChar expected)
{
    if (pos >= text.size() || text.at(pos) != expected)
        return false;
    ++pos;
    return true;
}

bool readWhitespaceRun(const QString &text, int &pos)
{
    const int start = pos;
    while (pos < text.size() && text.at(pos).isSpace())
        ++pos;
    return pos > start;
}

struct Fields {
    QDate date;
    QTime time;
};

std::optional<Fields> readFields(const QString &text)
{
    int pos = 0;
    const auto hour = readNumber(text, pos, 1, 2);
    if (!hour || !readChar(text, pos, QLatin1Char(':')))
        return std::nullopt;
    const auto minute = readNumber(text, pos, 1, 2);
    if (!minute || !readWhitespaceRun(text, pos))
        return std::nullopt;
    const auto day = readNumber(text, pos, 1, 2);
    if (!day || !readChar(text, pos, QLatin1Char('.')))
        return std::nullopt;
    const auto month = readNumber(text, pos, 1, 2);
    if (!month || !readChar(text, pos, QLatin1Char('.')))
        return std::nullopt;
    // The year must be exactly four digits and must end the text; "0000" passes the digit count
    // and is turned away by the check against year 1.
    const auto year = readNumber(text, pos, 4, 4);
    if (!year || pos != text.size() || *year < 1)
        return std::nullopt;

    const QTime time(*hour, *minute);
    const QDate date(*year, *month, *day);
    // QTime rejects 24:00 or 12:60 and QDate rejects 31.02, so such texts give no value even
    // though their digits are well formed. "7:5  3.4.2021" is accepted and gives 07:05 on 3 April
    // 2021.
    if (!time.isValid() || !date.isValid())
        return std::nullopt;
    return Fields { date, time };
}

} // namespace

namespace NoteTimestamp {

QString write(const QDateTime &dateTime)
{
    // QDateTime::toString uses the system locale's digits, which parse()
    // (and any other reader of the file) would not accept.
    return QLocale::c().toString(dateTime, QStringLiteral("HH:mm dd.MM.yyyy"));
}

std::optional<QDateTime> parse(const QString &text)
{
    const auto fields = readFields(text);
    if (!fields)
        return std::nullopt;
    return QDateTime(fields->date, fields->time);
}

QDateTime parseOrThrow(const QString &text)
{
    const auto dateTime = parse(text);
    if (!dateTime)
        throw StorageError("not a note timestamp: " + text.toStdString());
    return *dateTime;
}

QDateTime parseWallClock(const QString &text)
{
    const auto fields = readFields(text);
    if (!fields)
        throw StorageError("not a note timestamp: " + text.toStdString());
    return QDateTime(fields->date, fields->time, Qt::UTC);
}

} // namespace NoteTimestamp

int weekdayIndex(const QDate &date)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so Monday maps to 0.
    return date.dayOfWeek() - 1;
}
