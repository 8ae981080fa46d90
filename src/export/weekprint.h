#ifndef PLONAVIR_WEEKPRINT_H
#define PLONAVIR_WEEKPRINT_H

#include <QDate>
#include <QString>

class DiaryStore;

// The school week on paper: Monday to Saturday with the lessons and the
// notes dated on those days.
namespace WeekPrint {

// Monday of the printed week (on a Sunday, the next one).
QDate weekStart(const QDate &today);

// Writes the week as an A4 landscape PDF through a temporary file renamed
// over path. Throws ExportError (or StorageError on a diary it cannot read).
void writePdf(DiaryStore &diary, const QString &path, const QDate &today);

} // namespace WeekPrint

#endif
