/*
 * Takes two snapshots of the diary file for the overwrite check: FileTimes comes from stat on the
 * path, and FileContent is read through the sqlite3_file that SQLite itself holds open.
 * fileContent reads the 100-byte header, then the whole first page at the size the header names.
 * Only for a WAL-mode file does it also hash every byte, in 64 KiB chunks. Any failed read gives
 * std::nullopt rather than a partial snapshot, and equality compares every field a snapshot holds.
 */
#include "diaryfilestate.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

// The SQLite database header is the first 100 bytes; content shorter than that is treated as
// having no header.
constexpr int HeaderBytes = 100;
// Hashing in 64 KiB chunks keeps each buffer small however large the file grows.
constexpr qint64 DigestChunkBytes = 64 * 1024;

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

sqlite3_file *mainFile(sqlite3 *handle)
{
    // SQLITE_FCNTL_FILE_POINTER hands back SQLite's own open file, so no second descriptor is
    // opened. The result is null when there is no handle, the call fails, or the file has no
    // methods to read with.
    sqlite3_file *file = nullptr;
    if (!handle || sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods)
        return nullptr;
    return file;
}

// A read past the end gives zeros and SQLITE_IOERR_SHORT_READ; the callers
// never ask for more than the size.
std::optional<QByteArray> readBytes(sqlite3_file *file, qint64 offset, qint64 count)
{
    // The count fits an int because callers ask for at most one page or one chunk.
    QByteArray bytes(int(count), '\0');
    const int code = file->pMethods->xRead(file, bytes.data(), int(count), offset);
    if (code != SQLITE_OK && code != SQLITE_IOERR_SHORT_READ)
        return std::nullopt;
    return bytes;
}

int pageSize(const QByteArray &header)
{
    // Bytes 16 and 17 hold the page size big-endian. The value 1 stands for 65536, which 16 bits
    // cannot hold, so a stored 4096 gives 4096 and a stored 1 gives 65536.
    const quint16 stored = qFromBigEndian<quint16>(header.constData() + 16);
    return stored == 1 ? 65536 : stored;
}

} // namespace

bool FileTimes::operator==(const FileTimes &other) const
{
    // Both times are compared to the nanosecond, so a change of either by 1 ns counts.
    return size == other.size && sameTime(modified, other.modified) && sameTime(changed, other.changed);
}

std::optional<FileTimes> fileTimes(const QByteArray &path)
{
    struct stat status { };
    // A non-zero result, for example when the file is gone, gives no times at all.
    if (::stat(path.constData(), &status) != 0)
        return std::nullopt;
    return FileTimes { status.st_size, status.st_mtim, status.st_ctim };
}

bool FileContent::isWal() const
{
    // Bytes 18 and 19 are the write and read format versions, and both set to 2 mean WAL mode. A
    // file without a full header is never WAL.
    return firstPage.size() >= HeaderBytes && firstPage.at(18) == 2 && firstPage.at(19) == 2;
}

quint32 FileContent::changeCounter() const
{
    // A file with no full header reads as counter 0.
    return firstPage.size() >= HeaderBytes ? qFromBigEndian<quint32>(firstPage.constData() + 24) : 0;
}

bool FileContent::operator==(const FileContent &other) const
{
    // Outside WAL mode both digests stay empty, so only size and first page decide.
    return size == other.size && firstPage == other.firstPage && digest == other.digest;
}

std::optional<FileContent> fileContent(sqlite3 *handle)
{
    sqlite3_file *file = mainFile(handle);
    sqlite3_int64 size = 0;
    if (!file || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return std::nullopt;
    FileContent content;
    content.size = size;
    // A file shorter than the header, such as an empty one of size 0, is returned with just those
    // bytes as its first page and no digest.
    const std::optional<QByteArray> header = readBytes(file, 0, std::min<qint64>(size, HeaderBytes));
    if (!header)
        return std::nullopt;
    content.firstPage = *header;
    if (header->size() < HeaderBytes)
        return content;
    // The read starts again at offset 0 for the whole first page, cut to the size for a short
    // file. With a 4096-byte page in a 1 MiB file, this reads 4096 bytes.
    const std::optional<QByteArray> page = readBytes(file, 0, std::min<qint64>(size, pageSize(*header)));
    if (!page)
        return std::nullopt;
    content.firstPage = *page;
    // In rollback mode every commit bumps the change counter in the first page, so the first page
    // alone shows a commit.
    if (!content.isWal())
        return content;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The last chunk is what remains: a 150 KiB file is read as 64, 64 and 22 KiB.
    for (qint64 offset = 0; offset < size; offset += DigestChunkBytes) {
        const std::optional<QByteArray> chunk = readBytes(file, offset, std::min(DigestChunkBytes, size - offset));
        if (!chunk)
            return std::nullopt;
        hash.addData(*chunk);
    }
    content.digest = hash.result();
    return content;
}
