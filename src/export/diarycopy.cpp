#include "export/diarycopy.h"

#include "export/exportfile.h"
#include "storage/diarystore.h"
#include "storage/readonlydiary.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// SQLite leaves the copy unsynced; it must be on disk before it replaces
// an older copy.
bool syncToDisk(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return ::fsync(file.handle()) == 0;
}

void checkCopy(const QString &copy, const QByteArray &expectedContent)
{
    ReadOnlyDiary diary(copy);
    DiaryStore store = diary.store();
    const QString integrity = store.integrityCheck();
    if (integrity != QLatin1String("ok"))
        throw StorageError(("integrity check: " + integrity).toStdString());
    if (store.contentDigest() != expectedContent)
        throw StorageError("the copy's rows differ from the diary's");
}

} // namespace

namespace DiaryCopy {

QString defaultName(const QDate &today)
{
    return QStringLiteral("дневник-%1.db").arg(QLocale::c().toString(today, QStringLiteral("yyyy-MM-dd")));
}

void write(DiaryStore &diary, const QString &path)
{
    ExportFile::refuseDiaryFiles(diary, path);

    const QFileInfo target(path);
    QTemporaryFile temporary(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temporary.open())
        ExportFile::fail(path, temporary.errorString());
    // SQLite writes into the empty file by its name.
    temporary.close();

    try {
        diary.copyInto(temporary.fileName());
        const QByteArray content = diary.contentDigest();
        checkCopy(temporary.fileName(), content);
    } catch (const StorageError &error) {
        ExportFile::fail(path, QStringLiteral("копия не удалась (%1)").arg(QString::fromStdString(error.what())));
    }
    if (!syncToDisk(temporary.fileName()))
        ExportFile::fail(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        ExportFile::fail(path, QString::fromLocal8Bit(std::strerror(errno)));
    temporary.setAutoRemove(false);
}

} // namespace DiaryCopy
