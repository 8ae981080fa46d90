#ifndef PLONAVIR_MESSAGES_H
#define PLONAVIR_MESSAGES_H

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
} // namespace Messages

#endif
