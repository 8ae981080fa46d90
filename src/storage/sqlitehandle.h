#ifndef PLONAVIR_SQLITEHANDLE_H
#define PLONAVIR_SQLITEHANDLE_H

class QSqlDriver;
struct sqlite3;

// SQLite's own connection under Qt's driver, for what Qt does not offer
// (limits, file controls, backups); null for a driver of another kind or
// one that is not open.
sqlite3 *sqliteHandle(const QSqlDriver *driver);

#endif
