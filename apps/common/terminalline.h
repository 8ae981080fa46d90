#ifndef PLONAVIR_TERMINALLINE_H
#define PLONAVIR_TERMINALLINE_H

#include <QString>

// Text from the diary, the server or the arguments reaches a terminal: a
// control character (ESC, BEL, a bare CR, a line break) is written as \xNN,
// a bidirectional override or a Unicode line or paragraph separator as
// \uNNNN, so that nothing in the line can retitle the terminal, move its
// cursor, break the line or reorder what it shows.
QString terminalSafe(const QString &text);

#endif
