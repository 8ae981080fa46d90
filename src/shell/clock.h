#ifndef PLONAVIR_CLOCK_H
#define PLONAVIR_CLOCK_H

#include <QDateTime>

// The one reading of the wall clock for the window's date rules (the notes
// of the next days, the week printed, the copy's name): each operation reads
// it once and passes the time down, so that a test can pin the date.
namespace Clock {

// The system's local time, or the pinned one.
QDateTime now();
// For tests: now() answers when from here on; an invalid when lets the
// system clock answer again.
void pin(const QDateTime &when);

} // namespace Clock

#endif
