#ifndef PLONAVIR_EVENTEDIT_H
#define PLONAVIR_EVENTEDIT_H

#include <QByteArray>
#include <QString>
#include <QTimeZone>

// An event the diary did not make, changed the way its note changed: the
// title, the description and the start, the end moved with the start, and
// nothing else. Everything the diary does not know (a location, attendees,
// alarms, properties of other programs) stays as the server had it.
namespace EventEdit {

// The server's copy with its event at the note's stored date (wall clock in
// zone) and text. An all-day event stays all-day while the note's time is
// 00:00. Empty when copy holds no event.
QByteArray apply(const QByteArray &copy, const QString &date, const QString &text, const QTimeZone &zone);

} // namespace EventEdit

#endif
