#ifndef PLONAVIR_SYNCERRORS_H
#define PLONAVIR_SYNCERRORS_H

#include <QString>

class KJob;

// What the pupil is told when sync fails: one Russian sentence each.
namespace SyncErrors {

QString forJob(const KJob *job);

QString wrongPassword();
QString noNetwork();
QString serverNotFound();
QString untrustedCertificate();
QString nonsense();
QString noCalendar();
QString calendarTakesNoEvents();
QString passwordNeeded();
QString diaryFailed(const QString &reason);
QString diaryReplaced();

} // namespace SyncErrors

#endif
