#ifndef PLONAVIR_EXPORTFILE_H
#define PLONAVIR_EXPORTFILE_H

#include "export/exporterror.h"
#include "storage/storageerror.h"

#include <QByteArray>
#include <QString>

class DiaryStore;

// What every export shares: the failure text that names the output file
// and the reason, the outputs no export may replace, and the one way bytes
// reach the output file.
namespace ExportFile {

QString failureText(const QString &path, const QString &reason);
// The reason of an export whose diary could not be read.
QString unreadableDiary(const StorageError &error);
[[noreturn]] void fail(const QString &path, const QString &reason);

// Runs a read of the diary; a diary that cannot be read becomes the
// export's failure, naming the output file.
template <typename Read>
auto readDiary(const QString &path, Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const StorageError &error) {
        fail(path, unreadableDiary(error));
    }
}

// Fails when path is the diary or one of SQLite's files beside it (-wal,
// -shm, -journal): by name, through links in the path or at its end, or as
// another name of the same file.
void refuseDiaryFiles(DiaryStore &diary, const QString &path);

// Writes bytes to a temporary file beside path and renames it over path
// once complete; on failure nothing is left behind and path is untouched.
// A link at path is replaced itself; what it points to is never written.
void save(DiaryStore &diary, const QString &path, const QByteArray &bytes);

} // namespace ExportFile

#endif
