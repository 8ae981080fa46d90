/*
 * Checks the rows of the bells dialog, turns sound rows into the diary's list of bell times, and
 * names lessons in the two Russian forms the messages use.
 */
#include "bells/bellrules.h"

namespace BellRules {

QString lessonName(int lesson)
{
    return QStringLiteral("%1-й урок").arg(lesson);
}

QString lessonNameOf(int lesson)
{
    return QStringLiteral("%1-го урока").arg(lesson);
}

std::optional<Problem> firstProblem(const QVector<BellRow> &rows)
{
    // Lesson number of the first empty row, or 0 while none has been met.
    int firstEmpty = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const int lesson = i + 1;
        const BellRow &row = rows.at(i);
        if (!row) {
            if (!firstEmpty)
                firstEmpty = lesson;
            continue;
        }
        // A filled row after an empty one: for rows [times, empty, times] the problem is lesson 3,
        // and the message names lesson 2.
        if (firstEmpty) {
            return Problem { lesson,
                QStringLiteral("%1: звонки заданы, а у %2 их нет — пустыми могут быть только последние уроки.")
                    .arg(lessonName(lesson), lessonNameOf(firstEmpty)) };
        }
        if (row->end <= row->start)
            return Problem { lesson, QStringLiteral("%1: конец должен быть позже начала.").arg(lessonName(lesson)) };
        // Row i-1 is filled here, because an empty row before this one would already have returned
        // at the gap check above.
        if (i > 0 && row->start < rows.at(i - 1)->end) {
            return Problem { lesson,
                QStringLiteral("%1: начало раньше конца %2.").arg(lessonName(lesson), lessonNameOf(lesson - 1)) };
        }
    }
    return std::nullopt;
}

BellTimes toBellTimes(const QVector<BellRow> &rows)
{
    BellTimes times;
    // Stops at the first empty row. Once firstProblem has passed, no filled row follows an empty
    // one, so no times are dropped.
    for (const BellRow &row : rows) {
        if (!row)
            break;
        times.append(*row);
    }
    return times;
}

} // namespace BellRules
