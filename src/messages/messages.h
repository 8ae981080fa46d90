#ifndef PLONAVIR_MESSAGES_H
#define PLONAVIR_MESSAGES_H

#include <exception>

class QString;
class QWidget;

// Every report to the user: a modal box with one OK button and the
// window's icon; returns once the user has closed it.
void showMessage(QWidget *parent, const QString &title, const QString &text);

namespace Messages {
// A refresh could not read the diary.
void tableNotFound(QWidget *parent);
// An operation's statement was refused by the database.
void databaseFailed(QWidget *parent);
// The diary file was deleted or replaced while the window was open.
void diaryFileReplaced(QWidget *parent);
// At start: the diary cannot be written, so no change will be kept.
void diaryReadOnly(QWidget *parent);
// An operation stopped by a failure of the diary: one of the two above.
void operationFailed(QWidget *parent, const std::exception_ptr &failure);
// Undo or redo found its rows changed by another program since.
void changedElsewhere(QWidget *parent);
// After a calendar export: the notes (named in one line) that are not in
// the file, since it cannot hold their dates.
void notesLeftOut(QWidget *parent, const QString &notes);

// The timetable's operations.
void nothingToAdd(QWidget *parent);
void dayFull(QWidget *parent);
void noRoomAfterLastLesson(QWidget *parent);
void noNewName(QWidget *parent);
void nothingToDelete(QWidget *parent);

// The notes' operations.
void noteNotFound(QWidget *parent);
void noNoteToComplete(QWidget *parent);
void noNoteToEdit(QWidget *parent);
void noteTextMissing(QWidget *parent);
void timeNotShown(QWidget *parent);
void noNotesInPeriod(QWidget *parent);

// The menu «Дневник»: an export's own failure text, and a failed print.
void exportFailed(QWidget *parent, const QString &text);
void printFailed(QWidget *parent, const QString &diaryFile, const QString &reason);
// The lessons' calendar needs the bell times; true when the user chose to
// set them («Звонки…») rather than close the box.
bool lessonsNeedBellTimes(QWidget *parent);
} // namespace Messages

#endif
