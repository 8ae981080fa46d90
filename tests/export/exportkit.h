#ifndef PLONAVIR_TEST_EXPORTKIT_H
#define PLONAVIR_TEST_EXPORTKIT_H

#include "storage/diarystore.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVector>

#include <optional>

// Readers of what the exports write and a connection to the diary like
// the window's own, for the export tests.
namespace ExportKit {

// A strict RFC 4180 reader: records end in CRLF (a bare CR or LF counts
// only inside quotes), quoted fields double their quotes, nothing follows
// a closing quote but the separator or the record's end. Gives no value
// and the reason in *error on anything else.
std::optional<QVector<QStringList>> readCsv(const QString &text, QChar separator, QString *error);

QByteArray fileBytes(const QString &path);
// The text of a PDF file as poppler's pdftotext reads it; empty on failure.
QString pdfText(const QString &path);
// The names in a folder, hidden ones too.
QStringList folderEntries(const QString &folder);

// A read-write connection of its own to a diary file.
class Connection {
public:
    explicit Connection(const QString &path);
    ~Connection();
    DiaryStore store() { return DiaryStore(cursor); }
    QSqlDatabase database() const { return db; }

private:
    QString name;
    QSqlDatabase db;
    QSqlQuery cursor;
};

} // namespace ExportKit

#endif
