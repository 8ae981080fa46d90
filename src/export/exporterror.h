#ifndef PLONAVIR_EXPORTERROR_H
#define PLONAVIR_EXPORTERROR_H

#include <stdexcept>

// An export that could not be made. The text names the output file and
// the reason, ready to show to the user or print on standard error.
class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

#endif
