#ifndef PLONAVIR_SYNCERRORS_H
#define PLONAVIR_SYNCERRORS_H

#include <QString>
#include <QUrl>

struct DavAnswer;

// What the pupil is told when sync fails: one Russian sentence each.
namespace SyncErrors {

// An answer that is not the one wanted: what it means to the pupil.
QString forAnswer(const DavAnswer &answer);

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
QString alreadySyncing();
// The lessons calendar.
QString lessonsCalendarIsNotes();
QString lessonsNeedBells();
QString lessonsFailed(const QString &calendarName, const QString &reason);
// No byte from the server for a minute.
QString serverSilent(const QString &host);
QString redirectedElsewhere(const QUrl &target);
QString tooManyRedirects();
QString answerTooLarge();

} // namespace SyncErrors

#endif
