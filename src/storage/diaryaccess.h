#ifndef PLONAVIR_DIARYACCESS_H
#define PLONAVIR_DIARYACCESS_H

class QSqlDatabase;

// True when the open diary cannot take a write: SQLite had to open the file
// read-only, or the folder takes no journal file beside it.
bool diaryIsReadOnly(const QSqlDatabase &connection);

#endif
