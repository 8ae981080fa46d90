#ifndef PLONAVIR_SYNCERRORS_H
#define PLONAVIR_SYNCERRORS_H

#include <QString>

class KJob;

// What the pupil is told when sync fails: one Russian sentence each.
namespace SyncErrors {

QString forJob(const KJob *job);
// response: the HTTP status (0 if none came); code: KIO's error code.
QString forFailure(int response, int code, const QString &text);

QString wrongPassword();
QString noNetwork();
QString serverNotFound();
QString untrustedCertificate();
QString cannotConnectHere();
QString nonsense();
QString noCalendar();
QString calendarTakesNoEvents();
QString passwordNeeded();
QString diaryFailed(const QString &reason);
QString diaryReplaced();
QString alreadySyncing();
// The lessons calendar.
QString lessonsCalendarIsNotes();
QString lessonsNeedBells();
QString lessonsFailed(const QString &calendarName, const QString &reason);
// No byte from the server for a minute.
QString serverSilent(const QString &host);

} // namespace SyncErrors

#endif
