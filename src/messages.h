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
} // namespace Messages

#endif
