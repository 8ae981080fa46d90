#ifndef PLONAVIR_STORAGEERROR_H
#define PLONAVIR_STORAGEERROR_H

#include <stdexcept>

// Any failure of the diary file: a refused statement, a missing table, or
// stored content the program cannot read. Carries the database's own text.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file at the diary's path is no longer the one that was opened: it was
// deleted, or another file took its place. Nothing was written.
class DiaryFileReplaced : public StorageError {
public:
    using StorageError::StorageError;
};

// The timetable holds fewer rows than the school week has days.
class ShortTimetable : public StorageError {
public:
    ShortTimetable()
        : StorageError("timetable has fewer than six rows")
    {
    }
};

#endif
