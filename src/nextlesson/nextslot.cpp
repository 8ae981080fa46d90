/*
 * Pure functions over the timetable week: they keep no state and read the time only from the now
 * they are given. next walks forward from today day by day, and the first matching lesson of a day
 * wins; inWords turns its result into text.
 */
#include "nextlesson/nextslot.h"

#include "bells/bellrules.h"

#include <QLocale>

namespace NextSlot {

namespace {

// With ahead running from 0 to 7 inclusive, eight days are tried.
constexpr int DaysAhead = 7; // today's weekday again, for a lesson already begun today

const QTime NoBellStart(8, 0);

// Monday first, from the calendar alone (never the locale).
QString weekdayName(const QDate &date)
{
    static const char *const names[]
        = { "понедельник", "вторник", "среда", "четверг", "пятница", "суббота", "воскресенье" };
    // dayOfWeek runs from 1 (Monday) to 7, hence the -1 index.
    return QString::fromUtf8(names[date.dayOfWeek() - 1]);
}

} // namespace

QStringList subjectsOfWeek(const QVector<QStringList> &week)
{
    QStringList subjects;
    for (const QStringList &day : week) {
        for (const QString &name : day) {
            // Empty cells are no subject; a subject's first lesson fixes its place in the list.
            if (!name.isEmpty() && !subjects.contains(name))
                subjects.append(name);
        }
    }
    return subjects;
}

std::optional<Slot> next(
    const QVector<QStringList> &week, const BellTimes &bells, const QString &subject, const QDateTime &now)
{
    if (subject.isEmpty())
        return std::nullopt;
    const QDate today = now.date();
    for (int ahead = 0; ahead <= DaysAhead; ++ahead) {
        const QDate date = today.addDays(ahead);
        const int day = date.dayOfWeek() - 1; // Sunday, 6, is past the week's rows
        if (day >= week.size())
            continue;
        const QStringList &lessons = week.at(day);
        for (int i = 0; i < lessons.size(); ++i) {
            if (lessons.at(i) != subject)
                continue;
            // Worked case: on Friday at 10:00, with the subject only in Friday's lesson 2 ringing
            // at 09:25, today skips it as begun, Saturday lacks it, and ahead 7 gives next Friday,
            // lesson 2, 09:25.
            const bool rung = i < bells.size();
            // Without a bell nothing tells whether today's lesson has begun.
            if (ahead == 0 && (!rung || bells.at(i).start <= now.time()))
                continue;
            return Slot { date, i + 1, QDateTime(date, rung ? bells.at(i).start : NoBellStart), rung };
        }
    }
    return std::nullopt;
}

QString inWords(const Slot &slot)
{
    QString words = QStringLiteral("%1, %2, %3")
                        .arg(weekdayName(slot.date), QLocale::c().toString(slot.date, QStringLiteral("dd.MM")),
                            BellRules::lessonName(slot.lesson));
    if (slot.rung)
        words += QStringLiteral(", ") + QLocale::c().toString(slot.start.time(), QStringLiteral("HH:mm"));
    return words;
}

} // namespace NextSlot
