#ifndef PLONAVIR_DIARYACCESS_H
#define PLONAVIR_DIARYACCESS_H

class QSqlDatabase;

// True when the open diary cannot take a write: a trial write, rolled back,
// was refused by the file, its journal or log, or its folder.
bool diaryIsReadOnly(const QSqlDatabase &connection);

#endif
