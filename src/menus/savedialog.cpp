/*
 * Chooses where an export's save dialog opens and remembers the folder for next time. askSavePath
 * starts in the folder that rememberSavedFile last stored under FolderKey. It falls back to the
 * documents folder and then to home.
 */
#include "menus/savedialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString FolderKey = QStringLiteral("export/lastFolder");

// The program's own settings file (~/.config/plonavir/plonavir.conf).
QSettings programSettings()
{
    return QSettings(QStringLiteral("plonavir"), QStringLiteral("plonavir"));
}

QString startFolder()
{
    const QString last = programSettings().value(FolderKey).toString();
    // A stored folder that no longer exists is skipped.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace

void rememberSavedFile(const QString &path)
{
    programSettings().setValue(FolderKey, QFileInfo(path).absolutePath());
}

QString askSavePath(QWidget *parent, const QString &title, const QString &proposedName, const QString &filter)
{
    const QString folder = startFolder();

    QFileDialog dialog(parent, title, folder, filter);
    dialog.setObjectName(QStringLiteral("exportSaveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A typed name without an extension gets the proposed one: "week.ics" gives the suffix "ics".
    dialog.setDefaultSuffix(QFileInfo(proposedName).suffix());
    dialog.selectFile(QDir(folder).filePath(proposedName));
    // An empty string means the dialog was cancelled or returned no file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}
