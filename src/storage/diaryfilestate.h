#ifndef PLONAVIR_DIARYFILESTATE_H
#define PLONAVIR_DIARYFILESTATE_H

#include <QByteArray>

#include <optional>

#include <ctime>
#include <sys/types.h>

struct sqlite3;

// What the overwrite check compares of the diary file between two groups
// of the connection.

// What any write or change of metadata leaves on the file: the kernel sets
// the change time on each, and no program can set it back. Read by stat,
// never by an open: closing another descriptor of the file would drop the
// locks SQLite holds on it.
struct FileTimes {
    off_t size = 0;
    timespec modified {};
    timespec changed {};

    bool operator==(const FileTimes &other) const;
    bool operator!=(const FileTimes &other) const { return !(*this == other); }
};
std::optional<FileTimes> fileTimes(const QByteArray &path);

// What the file holds, read through SQLite's own descriptor of it: its
// size and first page (the header with the change counter at offset 24
// and the page count at 28, and the schema's root). In WAL mode commits
// leave the counter alone unless they change the first page, and a
// checkpoint writes other pages only, so there a digest of every byte is
// kept as well.
struct FileContent {
    qint64 size = 0;
    QByteArray firstPage;
    QByteArray digest;

    bool isWal() const;
    quint32 changeCounter() const;
    bool operator==(const FileContent &other) const;
    bool operator!=(const FileContent &other) const { return !(*this == other); }
};
std::optional<FileContent> fileContent(sqlite3 *handle);

#endif
