#ifndef PLONAVIR_STORAGEERROR_H
#define PLONAVIR_STORAGEERROR_H

#include <stdexcept>

// Any failure of the diary file: a refused statement, a missing table, or
// stored content the program cannot read. Carries the database's own text.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

#endif
