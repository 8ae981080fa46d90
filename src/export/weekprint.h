#ifndef PLONAVIR_WEEKPRINT_H
#define PLONAVIR_WEEKPRINT_H

#include <QDate>
#include <QString>

class DiaryStore;
class QWidget;

// The school week on paper: Monday to Saturday with the lessons and the
// notes dated on those days.
namespace WeekPrint {

// Monday of the printed week (on a Sunday, the next one).
QDate weekStart(const QDate &today);

// Writes the week as an A4 landscape PDF through a temporary file renamed
// over path. Throws ExportError (or StorageError on a diary it cannot read).
void writePdf(DiaryStore &diary, const QString &path, const QDate &today);

// Shows the week in a QPrintPreviewDialog (printing through the system's
// printers), modal on parent.
void printWithPreview(DiaryStore &diary, QWidget *parent, const QDate &today);

} // namespace WeekPrint

#endif
