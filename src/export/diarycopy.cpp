#include "export/diarycopy.h"

#include "export/exportfile.h"
#include "storage/diarystore.h"
#include "storage/readonlydiary.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <memory>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A copy that another program's writes made differ from its diary is made
// again, this many times in all.
constexpr int CopyAttempts = 3;

// The temporary copy beside the target: hidden, and named so that what a
// killed copy left is known as such, with any journal or log beside it.
const QString TemporaryMarker = QStringLiteral(".plonavir-copy-");
const QRegularExpression LeftoverName(QStringLiteral("^\\..+\\.plonavir-copy-[A-Za-z0-9]{6}(-journal|-wal|-shm)?$"));

// Held on the temporary copy for as long as the copy is being made, so that
// another copy into the folder never takes it for a leftover.
class CopyInUse {
public:
    ~CopyInUse()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // False when the file at path is not the one locked (another copy's
    // clean-up took it between its creation and the lock).
    bool lock(const QString &path)
    {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            return false;
        struct stat locked { };
        struct stat named { };
        return ::fstat(fd, &locked) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0
            && locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
    }

private:
    int fd = -1;
};

// Removes what copies killed before they ended left in folder: temporary
// copies of this program's own name pattern that no running copy holds.
void removeLeftovers(const QString &folder)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = LeftoverName.match(name);
        if (!match.hasMatch())
            continue;
        const QString path = dir.filePath(name);
        const QString suffix = match.captured(1);
        const QString copy = suffix.isEmpty() ? path : path.left(path.size() - suffix.size());
        const QByteArray copyName = QFile::encodeName(copy);
        // A journal or log goes with its copy; alone it is left over.
        const int fd = ::open(copyName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT && !suffix.isEmpty())
                ::unlink(QFile::encodeName(path).constData());
            continue;
        }
        struct stat info { };
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(QFile::encodeName(path).constData());
        ::close(fd);
    }
}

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
    const QString pattern = QStringLiteral(".%1%2XXXXXX").arg(target.fileName(), TemporaryMarker);
    std::unique_ptr<QTemporaryFile> made;
    std::unique_ptr<CopyInUse> inUse;
    for (int attempt = 1; !inUse; ++attempt) {
        made = std::make_unique<QTemporaryFile>(target.absoluteDir().filePath(pattern));
        if (!made->open())
            ExportFile::fail(path, made->errorString());
        // SQLite writes into the empty file by its name.
        made->close();
        inUse = std::make_unique<CopyInUse>();
        if (!inUse->lock(made->fileName())) {
            inUse.reset();
            if (attempt == CopyAttempts)
                ExportFile::fail(path, QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    QTemporaryFile &temporary = *made;
    removeLeftovers(target.absolutePath());

    for (int attempt = 1;; ++attempt) {
        try {
            const QByteArray content = diary.copyInto(temporary.fileName());
            checkCopy(temporary.fileName(), content);
            break;
        } catch (const StorageError &error) {
            if (attempt == CopyAttempts) {
                ExportFile::fail(
                    path, QStringLiteral("копия не удалась (%1)").arg(QString::fromStdString(error.what())));
            }
        }
        // The next attempt starts from an empty file again.
        if (!QFile::resize(temporary.fileName(), 0))
            ExportFile::fail(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!syncToDisk(temporary.fileName()))
        ExportFile::fail(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        ExportFile::fail(path, QString::fromLocal8Bit(std::strerror(errno)));
    temporary.setAutoRemove(false);
}

} // namespace DiaryCopy
