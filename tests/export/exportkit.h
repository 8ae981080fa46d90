#ifndef PLONAVIR_TEST_EXPORTKIT_H
#define PLONAVIR_TEST_EXPORTKIT_H

#include "storage/diarystore.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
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

// One cell as a spreadsheet program holds it: its kind ("text", "number",
// "date", "time", "formula", "bool", "empty"), its value as text (ISO
// forms for dates and times, the formula itself for a formula) and
// whether it is bold.
struct Cell {
    QString kind;
    QString value;
    QString shown; // LibreOffice's shown text; for openpyxl the value
    bool bold = false;
};
using Sheet = QVector<QVector<Cell>>;

// The first sheet of an .xlsx file as python3-openpyxl reads it, and the
// widths of its columns (0 where none is set); none on failure.
struct Workbook {
    QStringList sheetNames;
    Sheet cells;
    QVector<double> columnWidths;
};
std::optional<Workbook> openpyxlRead(const QString &path, QString *error);

// A file opened by LibreOffice headless (soffice), with the import filter
// options given (a CSV one, or empty for the file's own), and written as
// HTML: each cell's shown text, its kind "number" where LibreOffice holds a
// value (then value is that value) and "text" otherwise. None on failure.
bool libreOfficeInstalled();
std::optional<Sheet> libreOfficeRead(const QString &path, const QString &filter, QString *error);

// A program's standard output, or none with the reason in *error; a
// minute at most unless waitMs says otherwise.
std::optional<QString> runReader(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment, QString *error, int waitMs = 60000);

// khal with a home, a calendar folder and a configuration of its own, its
// calendar "school" in the zone given; locale holds further [locale] lines.
class Khal {
public:
    explicit Khal(const QString &zone = QStringLiteral("UTC"), const QString &locale = QString());
    static bool installed();
    QString calendarFolder() const;
    // khal run on arguments: its standard output, or none with the reason
    // in *error.
    std::optional<QString> run(const QStringList &arguments, QString *error) const;
    std::optional<QString> import(const QString &path, QString *error) const;

private:
    QString config() const;
    QTemporaryDir home;
    QString zone;
};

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
