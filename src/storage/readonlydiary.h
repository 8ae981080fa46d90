#ifndef PLONAVIR_READONLYDIARY_H
#define PLONAVIR_READONLYDIARY_H

#include "diaryconnection.h"
#include "diarystore.h"

#include <QSqlQuery>
#include <QString>

// A diary file opened for reading only, on a connection of its own: the
// file is never created, written or locked for writing through it. A
// journal that a killed writer left is first rolled back, as SQLite does
// when the window opens the file; where that cannot be done, the
// constructor says so, naming the journal.
class ReadOnlyDiary {
public:
    // Throws StorageError when the file cannot be opened.
    explicit ReadOnlyDiary(const QString &path);
    ~ReadOnlyDiary();

    DiaryStore store() { return DiaryStore(cursor); }

private:
    Q_DISABLE_COPY(ReadOnlyDiary)
    DiaryConnection connection;
    QSqlQuery cursor;
};

#endif
