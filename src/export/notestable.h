#ifndef PLONAVIR_NOTESTABLE_H
#define PLONAVIR_NOTESTABLE_H

class DiaryStore;
class QDate;
class QString;

namespace NotesTable {

// «Понедельник» … «Воскресенье», as the exported tables name the day.
QString weekdayName(const QDate &date);

// Writes every note, in the notes list's order, as a spreadsheet table:
// «Дата»;«Время»;«День недели»;«Заметка», UTF-8 with a byte-order mark,
// CRLF line ends, fields quoted by RFC 4180 rules. Writes through a
// temporary file renamed over path. Throws ExportError naming path.
void write(DiaryStore &diary, const QString &path);

} // namespace NotesTable

#endif
