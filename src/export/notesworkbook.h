#ifndef PLONAVIR_NOTESWORKBOOK_H
#define PLONAVIR_NOTESWORKBOOK_H

class DiaryStore;
class QString;

namespace NotesWorkbook {

// Writes every note, in the notes list's order, as an Excel workbook
// (.xlsx) with one sheet: a bold header row «Дата», «Время», «День недели»,
// «Заметка», then per note its date as a date cell, its time as a time
// cell, the weekday and the text (with plain line breaks) as text cells,
// which a spreadsheet never evaluates. A date before 1900-03-01, which
// Excel cannot count, is written as text. Writes through a temporary file renamed over path. Throws
// ExportError naming path.
void write(DiaryStore &diary, const QString &path);

} // namespace NotesWorkbook

#endif
