#ifndef PLONAVIR_SAVEDIALOG_H
#define PLONAVIR_SAVEDIALOG_H

#include <QString>

class QWidget;

// The one save dialog of the exports: Qt's own (not the platform's, so
// that scripts and tests can fill it), modal on parent, in the folder of
// the last export (the documents folder the first time) with the proposed
// name, confirming before it replaces a file. Returns the chosen path, or
// nothing when the user cancels.
QString askSavePath(QWidget *parent, const QString &title, const QString &proposedName, const QString &filter);

// Remembers the folder of a file an export has written, for the next dialog.
void rememberSavedFile(const QString &path);

#endif
