#include "export/exportfile.h"

#include <QFileInfo>
#include <QSaveFile>

namespace ExportFile {

QString failureText(const QString &path, const QString &reason)
{
    return QStringLiteral("Не удалось сохранить файл «%1»: %2").arg(QFileInfo(path).absoluteFilePath(), reason);
}

void fail(const QString &path, const QString &reason)
{
    throw ExportError(failureText(path, reason).toStdString());
}

void save(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // The folder itself is never written through: the rename must replace
    // the file, and a failed write must leave the old one.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        fail(path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        fail(path, reason);
    }
    if (!file.commit())
        fail(path, file.errorString());
}

} // namespace ExportFile
