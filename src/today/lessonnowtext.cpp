/*
 * Builds the menu bar's line and tooltip from the week, the bell times and the clock. Both go
 * through todayLessons, which pairs each of today's non-empty slot names with the bell at the same
 * index, so line and tip agree on which lessons exist. Times print with the C locale.
 */
#include "today/lessonnowtext.h"

#include "bells/bellrules.h"

#include <QLocale>

namespace LessonNowText {

namespace {

QString clock(const QTime &time)
{
    return QLocale::c().toString(time, QStringLiteral("HH:mm"));
}

// Today's lessons in order, each with its bell; a lesson without a bell is
// left out, since nothing says when it is.
struct TodayLesson {
    int lesson = 0;
    QString subject;
    BellTime bell;
};

QVector<TodayLesson> todayLessons(const QVector<QStringList> &week, const BellTimes &bells, const QDate &today)
{
    QVector<TodayLesson> lessons;
    // dayOfWeek gives Monday as 1, so Monday is row 0; Sunday, 7, becomes 6 and finds no row,
    // giving an empty list.
    const int day = today.dayOfWeek() - 1; // Sunday, 6, is past the week's rows
    if (day >= week.size())
        return lessons;
    const QStringList &names = week.at(day);
    // Stops at the shorter list: with 8 slots and 6 bells, lessons 7 and 8 never appear.
    for (int i = 0; i < names.size() && i < bells.size(); ++i) {
        if (!names.at(i).isEmpty())
            lessons.append({ i + 1, names.at(i), bells.at(i) });
    }
    return lessons;
}

} // namespace

QString line(const QVector<QStringList> &week, const BellTimes &bells, const QDateTime &now)
{
    const QTime time = now.time();
    for (const TodayLesson &each : todayLessons(week, bells, now.date())) {
        // A lesson counts as over from its end time on: at 10:10, a lesson ending at 10:10 is
        // skipped and the next one is reported.
        if (time >= each.bell.end)
            continue;
        // The first lesson not yet over decides: under way once it has started, otherwise it is
        // the next one.
        if (time >= each.bell.start) {
            return QStringLiteral("Сейчас: %1 (%2, до %3)")
                .arg(each.subject, BellRules::lessonName(each.lesson), clock(each.bell.end));
        }
        return QStringLiteral("Далее: %1 в %2").arg(each.subject, clock(each.bell.start));
    }
    return QString();
}

QStringList tip(
    const QVector<QStringList> &week, const BellTimes &bells, const QVector<Note> &notes, const QDateTime &now)
{
    QStringList lines;
    QStringList lessons;
    for (const TodayLesson &each : todayLessons(week, bells, now.date())) {
        // Uses the same end test as line, so the list starts with the lesson under way.
        if (now.time() < each.bell.end) {
            lessons.append(QStringLiteral("%1, %2–%3: %4")
                               .arg(BellRules::lessonName(each.lesson), clock(each.bell.start), clock(each.bell.end),
                                   each.subject));
        }
    }
    if (!lessons.isEmpty())
        lines << QStringLiteral("Сегодня:") << lessons;

    const QDate today = now.date();
    QStringList noted;
    for (const Note &note : notes) {
        const QDate date = note.when.date();
        // Notes of other dates are left out, and the kept ones stay in the order given.
        if (date == today || date == today.addDays(1)) {
            noted.append(QStringLiteral("%1 %2: %3")
                             .arg(date == today ? QStringLiteral("сегодня") : QStringLiteral("завтра"),
                                 clock(note.when.time()), note.text));
        }
    }
    if (noted.isEmpty())
        lines << QStringLiteral("Заметок на сегодня и завтра нет.");
    else
        lines << QStringLiteral("Заметки на сегодня и завтра:") << noted;
    return lines;
}

} // namespace LessonNowText
