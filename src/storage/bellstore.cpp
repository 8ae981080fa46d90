// DiaryStore's statements on the bell times. They live in a table of their
// own, bell_times, made by the first save: a diary that never keeps bell
// times has none.
#include "bellstore.h"

#include "diarystore.h"
#include "diarystore_p.h"

#include <QSqlQuery>

namespace {

// Stored as the clock shows them, whatever the locale.
const QString TimeFormat = QStringLiteral("HH:mm");

} // namespace

BellTimes commonBellTimes()
{
    const int minutes[][2] = { { 8 * 60 + 30, 9 * 60 + 15 }, { 9 * 60 + 25, 10 * 60 + 10 },
        { 10 * 60 + 30, 11 * 60 + 15 }, { 11 * 60 + 35, 12 * 60 + 20 }, { 12 * 60 + 30, 13 * 60 + 15 },
        { 13 * 60 + 25, 14 * 60 + 10 }, { 14 * 60 + 20, 15 * 60 + 5 }, { 15 * 60 + 15, 16 * 60 } };
    BellTimes times;
    for (const auto &lesson : minutes)
        times.append({ QTime(0, 0).addSecs(lesson[0] * 60), QTime(0, 0).addSecs(lesson[1] * 60) });
    return times;
}

bool DiaryStore::hasBellTable()
{
    exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE `type` = 'table' AND `name` = 'bell_times'"));
    const bool found = cursor.next() && cursor.value(0).toInt() > 0;
    cursor.finish();
    return found;
}

// Lessons 1, 2, … as long as each has a row of readable times: a row
// another program broke ends the schedule there.
BellTimes DiaryStore::bellTimes()
{
    Transaction transaction(*this, Transaction::Read);
    BellTimes times;
    if (hasBellTable()) {
        const QString statement = QStringLiteral("SELECT `id`, `start_time`, `end_time` FROM `bell_times` "
                                                 "WHERE `id` BETWEEN 1 AND ? ORDER BY `id`");
        exec(statement, { SlotsPerDay });
        bool complete = true;
        while (cursor.next()) {
            const BellTime time { QTime::fromString(cursor.value(1).toString(), TimeFormat),
                QTime::fromString(cursor.value(2).toString(), TimeFormat) };
            if (cursor.value(0).toLongLong() != times.size() + 1 || !time.start.isValid() || !time.end.isValid()) {
                complete = false;
                break;
            }
            times.append(time);
        }
        if (complete)
            requireAllRowsRead(statement);
        cursor.finish();
    }
    transaction.commit();
    return times;
}

void DiaryStore::saveBellTimes(const BellTimes &times)
{
    if (times.size() > SlotsPerDay)
        throw StorageError("more bell times than lessons in a day");
    Transaction transaction(*this, Transaction::Write);
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS `bell_times` (`id` INTEGER PRIMARY KEY, "
                        "`start_time` TEXT NOT NULL, `end_time` TEXT NOT NULL)"));
    for (int lesson = 1; lesson <= SlotsPerDay; ++lesson)
        transaction.record(DiaryTable::Bells, lesson);
    exec(QStringLiteral("DELETE FROM `bell_times` WHERE `id` BETWEEN 1 AND ?"), { SlotsPerDay });
    for (int i = 0; i < times.size(); ++i) {
        exec(QStringLiteral("INSERT INTO `bell_times` (`id`, `start_time`, `end_time`) VALUES(?,?,?)"),
            { i + 1, times.at(i).start.toString(TimeFormat), times.at(i).end.toString(TimeFormat) });
    }
    transaction.commit();
}
