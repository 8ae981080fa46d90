/*
 * Keeps one generated diary per note count, each in its own temporary folder that lives until
 * removeAll clears the map or the program ends. path and copyOf also make the diary's folder
 * current, so relative names used afterwards land beside it.
 */
#include "benchdiaries.h"

#include "diarygenerator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

std::map<int, std::unique_ptr<QTemporaryDir>> folders;

QTemporaryDir &folderOf(int notes)
{
    // operator[] inserts an empty pointer for a new count, so each diary is generated only once.
    auto &folder = folders[notes];
    if (!folder) {
        folder = std::make_unique<QTemporaryDir>();
        generateDiary(folder->filePath(QStringLiteral("table.db")), BenchDiaries::Subjects, notes);
    }
    return *folder;
}

} // namespace

QString BenchDiaries::path(int notes)
{
    QTemporaryDir &folder = folderOf(notes);
    QDir::setCurrent(folder.path());
    return folder.filePath(QStringLiteral("table.db"));
}

QString BenchDiaries::fileBeside(int notes, const QString &name)
{
    // Checks exists first, so asking about a count never made does not insert an empty entry.
    return exists(notes) ? folders[notes]->filePath(name) : QString();
}

bool BenchDiaries::exists(int notes)
{
    const auto found = folders.find(notes);
    // Both the key and a non-null folder are required, since operator[] elsewhere can leave an
    // empty entry.
    return found != folders.end() && found->second;
}

QString BenchDiaries::copyOf(int notes, const QString &tag)
{
    // Calling path first makes sure the source diary exists before it is copied.
    const QString source = path(notes);
    const QString folder = folders[notes]->filePath(tag);
    QDir().mkpath(folder);
    // The old copy is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(folder + QStringLiteral("/table.db"));
    QFile::copy(source, folder + QStringLiteral("/table.db"));
    QDir::setCurrent(folder);
    return folder;
}

QSqlDatabase BenchDiaries::openBare(const QString &path)
{
    // A fixed connection name: the previous connection of that name is removed so each call gets a
    // fresh one.
    const QString name = QStringLiteral("floor");
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.open();
    return db;
}

void BenchDiaries::settle()
{
    QApplication::processEvents();
}

void BenchDiaries::removeAll()
{
    // Destroying the temporary folders deletes them and the diaries inside.
    folders.clear();
}
