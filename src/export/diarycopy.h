#ifndef PLONAVIR_DIARYCOPY_H
#define PLONAVIR_DIARYCOPY_H

class DiaryStore;
class QDate;
class QString;

namespace DiaryCopy {

// «дневник-YYYY-MM-DD.db»
QString defaultName(const QDate &today);

// Writes a consistent copy of the open diary to path: SQLite's own copy
// into a temporary file in path's folder, checked (integrity and the same
// rows as the diary had at the moment copied) and only then renamed over
// path; a failed check is tried again twice. Works while other programs
// read or write the diary. Removes what killed copies left in the folder.
// Refuses path when it is the diary itself.
// Throws ExportError naming path; the diary is never written.
void write(DiaryStore &diary, const QString &path);

} // namespace DiaryCopy

#endif
