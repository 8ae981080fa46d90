#ifndef PLONAVIR_BELLRULES_H
#define PLONAVIR_BELLRULES_H

#include "storage/bellstore.h"

#include <QString>
#include <QVector>

#include <optional>

// What makes a day's bell times sound, as the dialog's rows hold them.
namespace BellRules {

// One row of the dialog: a lesson's times, or none (the row left empty).
using BellRow = std::optional<BellTime>;

// The first row that cannot be saved, named in one sentence.
struct Problem {
    int lesson = 0; // 1 for the first row
    QString text;
};

// Rows may be left empty only from some lesson on; each end comes after
// its start, each start at or after the previous lesson's end.
std::optional<Problem> firstProblem(const QVector<BellRow> &rows);

// The rows before the first empty one, as the diary keeps them.
BellTimes toBellTimes(const QVector<BellRow> &rows);

// "2-й урок", "2-го урока".
QString lessonName(int lesson);
QString lessonNameOf(int lesson);

} // namespace BellRules

#endif
