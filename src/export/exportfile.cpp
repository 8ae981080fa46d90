#include "export/exportfile.h"

#include <QFileInfo>
#include <QSaveFile>

namespace ExportFile {

QString failureText(const QString &path, const QString &reason)
{
    return QStringLiteral("Не удалось сохранить файл «%1»: %2").arg(QFileInfo(path).absoluteFilePath(), reason);
}

QString unreadableDiary(const StorageError &error)
{
    return QStringLiteral("не удалось прочитать дневник (%1)").arg(QString::fromStdString(error.what()));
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
    // One whole buffer goes out: unbuffered, a failed write keeps its reason
    // (a full disk) instead of turning up at the commit as an unknown error.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(path, file.errorString());
    // A short write says nothing; writing the rest gives the reason.
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 step = file.write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            fail(path, reason);
        }
        written += step;
    }
    if (!file.commit())
        fail(path, file.errorString());
}

} // namespace ExportFile
