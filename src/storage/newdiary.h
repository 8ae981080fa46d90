#ifndef PLONAVIR_NEWDIARY_H
#define PLONAVIR_NEWDIARY_H

#include "storageerror.h"

#include <QString>
#include <QStringList>
#include <QVector>

// What a new diary starts with besides its tables.
struct FirstRows {
    struct Note {
        QString timestamp; // as stored (NoteTimestamp::write)
        int day = 0; // stored weekday index
        QString text;
    };

    QStringList subjects; // get the ids 1, 2, … in this order
    // Per day (1 to 6) and slot (1 to 8) a subject id; 0 leaves the slot empty.
    QVector<QVector<int>> week;
    QVector<Note> notes;
};

// The file could not be made at all; what() is SQLite's text.
class DiaryNotCreated : public StorageError {
public:
    using StorageError::StorageError;
};

// Makes the diary file at path, which must not exist yet: the schema's
// statements and the first rows, in one group. Throws DiaryNotCreated, or
// StorageError naming the statement that failed.
void writeNewDiary(const QString &path, const QStringList &schemaStatements, const FirstRows &rows = {});

#endif
