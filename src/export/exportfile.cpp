#include "export/exportfile.h"

#include "storage/diarystore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The diary and the files SQLite keeps beside it while it is open or
// after a crash; replacing any of them loses or breaks the diary.
const char *const DiaryFileSuffixes[] = { "", "-wal", "-shm", "-journal" };

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The path with every link in its folders resolved; the last part stays as
// written, since it may not exist yet or may be a link itself.
QString resolvedName(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return QDir::cleanPath(info.absoluteFilePath());
    return QDir(folder).filePath(info.fileName());
}

// The names a path leads to: its own, then each link's target in turn,
// also when the last target does not exist.
QStringList namesLeadingFrom(const QString &path)
{
    QStringList names { resolvedName(path) };
    QString current = path;
    for (int hop = 0; hop < 40 && QFileInfo(current).isSymLink(); ++hop) {
        current = QFileInfo(current).symLinkTarget();
        if (current.isEmpty())
            break;
        names.append(resolvedName(current));
    }
    return names;
}

bool sameFile(const struct stat &a, const QString &path)
{
    struct stat b { };
    return ::stat(QFile::encodeName(path).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file made by this call, never one that was there or a link: it is
// opened exclusively, with the usual mode (0666 less the umask).
int createBeside(const QString &path, QByteArray *name)
{
    const QFileInfo target(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = target.absoluteDir().filePath(QStringLiteral(".%1.%2").arg(
            target.fileName(), QString::number(QRandomGenerator::global()->generate(), 16)));
        *name = QFile::encodeName(candidate);
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// A replaced file keeps its own permissions; a replaced link does not pass
// on its target's.
void keepMode(int fd, const QString &path)
{
    struct stat existing { };
    if (::lstat(QFile::encodeName(path).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 0777);
}

} // namespace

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

void refuseDiaryFiles(DiaryStore &diary, const QString &path)
{
    const QString diaryFile = readDiary(path, [&] { return diary.fileName(); });
    const QStringList outputNames = namesLeadingFrom(path);
    struct stat output { };
    const bool outputExists = ::stat(QFile::encodeName(path).constData(), &output) == 0;
    for (const char *suffix : DiaryFileSuffixes) {
        const QString name = diaryFile + QLatin1String(suffix);
        if (outputNames.contains(resolvedName(name)) || (outputExists && sameFile(output, name)))
            fail(path, QStringLiteral("это открытый дневник или его служебный файл, его нельзя заменить"));
    }
}

void save(DiaryStore &diary, const QString &path, const QByteArray &bytes)
{
    refuseDiaryFiles(diary, path);
    // Not QSaveFile: it writes through a link into the link's target, and
    // may fall back to writing over the old file in place.
    QByteArray temporary;
    const int fd = createBeside(path, &temporary);
    if (fd < 0)
        fail(path, systemError());
    auto discard = [&](const QString &reason) {
        ::close(fd);
        ::unlink(temporary.constData());
        fail(path, reason);
    };
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t step = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            discard(step < 0 ? systemError() : QStringLiteral("nothing written"));
        written += step;
    }
    keepMode(fd, path);
    // On disk before it replaces an older file, so that a crash leaves one
    // of the two whole.
    if (::fsync(fd) != 0)
        discard(systemError());
    if (::close(fd) != 0) {
        const QString reason = systemError();
        ::unlink(temporary.constData());
        fail(path, reason);
    }
    // rename replaces the name in its folder: a link there is replaced, not followed.
    if (std::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = systemError();
        ::unlink(temporary.constData());
        fail(path, reason);
    }
}

} // namespace ExportFile
