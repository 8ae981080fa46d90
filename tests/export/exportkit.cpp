/*
 * Reads back, for the export tests, what the exports write, by running outside programs: a Python
 * interpreter with openpyxl or the standard HTML parser, LibreOffice headless, pdftotext and khal,
 * each through a QProcess with a time limit. The Python readers print JSON on standard output.
 * runPython parses that JSON, and sheetFrom turns its rows of cell objects into Sheet values, so
 * openpyxlRead and libreOfficeRead give one cell shape. readCsv is a self-contained strict parser.
 * Connection opens a uniquely named SQLite connection whose query backs a DiaryStore. Khal keeps
 * its home, calendar folder and configuration inside one temporary directory that lives as long as
 * the object.
 */
#include "exportkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The system's own Python, which the distribution's modules are for.
QString systemPython()
{
    // The fixed path is preferred when it exists, so another python3 found earlier on PATH is not
    // picked; otherwise the bare name is left for QProcess to look up on PATH.
    const QString python = QStringLiteral("/usr/bin/python3");
    return QFileInfo::exists(python) ? python : QStringLiteral("python3");
}

// Runs a Python script on arguments; its standard output as JSON.
std::optional<QJsonDocument> runPython(const QString &script, const QStringList &arguments, QString *error)
{
    // Allows two minutes (120000 ms) instead of runReader's default of one. The script goes in
    // through -c, so the caller's arguments reach it as sys.argv[1] onward.
    const std::optional<QString> output
        = ExportKit::runReader(systemPython(), QStringList { QStringLiteral("-c"), script } + arguments,
            QProcessEnvironment::systemEnvironment(), error, 120000);
    // runReader has already put the reason in *error.
    if (!output)
        return std::nullopt;
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(output->toUtf8(), &parsed);
    // Output that is not valid JSON replaces the error with Qt's description of the parse failure;
    // the raw output is not kept.
    if (parsed.error != QJsonParseError::NoError) {
        *error = parsed.errorString();
        return std::nullopt;
    }
    return document;
}

// Each JSON row becomes one row of cells in the same order. Missing keys give empty strings and
// false, and a non-array row gives an empty row. A cell without "shown" falls back to its value,
// which is how openpyxl's output, never carrying "shown", gets shown equal to value. For example,
// [[{"kind":"number","value":"2","shown":"2,0"}]] gives one row of one cell with value "2" and
// shown "2,0".
ExportKit::Sheet sheetFrom(const QJsonArray &rows)
{
    ExportKit::Sheet sheet;
    for (const QJsonValue &row : rows) {
        QVector<ExportKit::Cell> cells;
        for (const QJsonValue &cell : row.toArray()) {
            const QJsonObject object = cell.toObject();
            const QString value = object.value(QStringLiteral("value")).toString();
            cells.append({ object.value(QStringLiteral("kind")).toString(), value,
                object.value(QStringLiteral("shown")).toString(value), object.value(QStringLiteral("bold")).toBool() });
        }
        sheet.append(cells);
    }
    return sheet;
}

// Prints one JSON object holding every sheet name, the cells of the first worksheet only, row by
// row, and the width of each column up to max_column, with 0 where openpyxl has none. The formula
// test comes first, so a formula is reported as text even when it yields a number. bool is tested
// before int and float because Python's bool is a subclass of int. A datetime at midnight becomes
// kind "date" with only its ISO date, so 2025-03-03 00:00 gives "2025-03-03".
const char OpenpyxlScript[] = R"(
import datetime, json, sys
import openpyxl
from openpyxl.utils import get_column_letter
# Opened as a stream: openpyxl refuses a file name without .xlsx.
book = openpyxl.load_workbook(open(sys.argv[1], 'rb'))
sheet = book.worksheets[0]
def cell(c):
    v = c.value
    if v is None:
        kind, text = 'empty', ''
    elif c.data_type == 'f':
        kind, text = 'formula', str(v)
    elif isinstance(v, bool):
        kind, text = 'bool', str(v)
    elif isinstance(v, datetime.datetime):
        kind, text = ('date', v.date().isoformat()) if v.time() == datetime.time(0) else ('datetime', v.isoformat())
    elif isinstance(v, datetime.time):
        kind, text = 'time', v.isoformat()
    elif isinstance(v, (int, float)):
        kind, text = 'number', repr(v)
    else:
        kind, text = 'text', v
    return {'kind': kind, 'value': text, 'bold': bool(c.font and c.font.b)}
rows = [[cell(c) for c in row] for row in sheet.iter_rows()]
widths = [sheet.column_dimensions[get_column_letter(i + 1)].width or 0 for i in range(sheet.max_column)]
print(json.dumps({'sheets': book.sheetnames, 'rows': rows, 'widths': widths}))
)";

// Prints LibreOffice's HTML table as a JSON list of rows of cells. A td's text is gathered from
// its data, with each br turned into a newline. When the td has an sdval attribute, that attribute
// becomes the value with kind "number" and the gathered text stays as shown. Without sdval the
// kind is "text" and the value equals the text. Any b inside the cell marks it bold.
const char HtmlCellsScript[] = R"(
import html.parser, json, sys
class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.value = [], None, None
    def handle_starttag(self, tag, attrs):
        if tag == 'tr':
            self.rows.append([])
        elif tag == 'td':
            self.cell, self.value, self.bold = '', dict(attrs).get('sdval'), False
        elif tag == 'b' and self.cell is not None:
            self.bold = True
        elif tag == 'br' and self.cell is not None:
            self.cell += chr(10)
    def handle_endtag(self, tag):
        if tag == 'td' and self.cell is not None:
            # An empty cell is written as a lone line break.
            if self.cell == chr(10):
                self.cell = ''
            kind = 'text' if self.value is None else 'number'
            self.rows[-1].append({'kind': kind, 'value': self.cell if self.value is None else self.value,
                                  'shown': self.cell, 'bold': self.bold})
            self.cell = None
    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data
parser = Cells()
parser.feed(open(sys.argv[1], encoding='utf-8').read())
print(json.dumps(parser.rows))
)";

} // namespace

namespace ExportKit {

std::optional<Workbook> openpyxlRead(const QString &path, QString *error)
{
    // The script is passed as text and the workbook path as its only argument.
    const auto document = runPython(QString::fromUtf8(OpenpyxlScript), { path }, error);
    if (!document)
        return std::nullopt;
    Workbook book;
    // The three top-level keys are read independently, so a missing key gives an empty list rather
    // than a failure.
    for (const QJsonValue &name : document->object().value(QStringLiteral("sheets")).toArray())
        book.sheetNames.append(name.toString());
    book.cells = sheetFrom(document->object().value(QStringLiteral("rows")).toArray());
    for (const QJsonValue &width : document->object().value(QStringLiteral("widths")).toArray())
        book.columnWidths.append(width.toDouble());
    return book;
}

bool libreOfficeInstalled()
{
    // Only looks for soffice on PATH; nothing is started.
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
}

std::optional<Sheet> libreOfficeRead(const QString &path, const QString &filter, QString *error)
{
    // A profile of its own: no other LibreOffice of the machine is joined or changed.
    QTemporaryDir work;
    // The converted file goes to an out folder inside the same temporary directory. That directory
    // is removed when work goes out of scope at return, after the HTML has been parsed.
    const QString outFolder = work.filePath(QStringLiteral("out"));
    QStringList arguments { QStringLiteral("-env:UserInstallation=file://") + work.filePath(QStringLiteral("profile")),
        QStringLiteral("--headless"), QStringLiteral("--norestore") };
    // An empty filter leaves LibreOffice to choose the import filter from the file itself.
    if (!filter.isEmpty())
        arguments << QStringLiteral("--infilter=") + filter;
    arguments << QStringLiteral("--convert-to") << QStringLiteral("html") << QStringLiteral("--outdir") << outFolder
              << path;
    QProcess soffice;
    // Merged channels, so the failure message below carries whatever soffice printed on either
    // stream.
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    soffice.start(QStringLiteral("soffice"), arguments);
    // Allows three minutes. On timeout the process is killed and given up to five more seconds to
    // end before the failure is returned.
    if (!soffice.waitForFinished(180000)) {
        soffice.kill();
        soffice.waitForFinished(5000);
        *error = QStringLiteral("soffice did not finish");
        return std::nullopt;
    }
    // soffice names its output after the input's complete base name, so notes.v2.csv becomes
    // notes.v2.html in outFolder.
    const QString html = QDir(outFolder).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".html"));
    // A zero exit code alone is not taken as success; the expected HTML file must also exist.
    if (soffice.exitCode() != 0 || !QFileInfo::exists(html)) {
        *error = QStringLiteral("soffice wrote no HTML: ") + QString::fromLocal8Bit(soffice.readAll());
        return std::nullopt;
    }
    const auto document = runPython(QString::fromUtf8(HtmlCellsScript), { html }, error);
    if (!document)
        return std::nullopt;
    // The script prints a bare array, so its top-level array is taken as the rows.
    return sheetFrom(document->array());
}

std::optional<QVector<QStringList>> readCsv(const QString &text, QChar separator, QString *error)
{
    QVector<QStringList> records;
    QStringList record;
    QString field;
    int i = 0;
    const int n = text.size();
    // failAt captures i by reference, so the reported position is where the scan stopped. It
    // returns nullopt, which converts to the function's optional result.
    auto failAt = [&](const QString &why) {
        *error = QStringLiteral("%1 at character %2").arg(why).arg(i);
        return std::nullopt;
    };
    while (i < n) {
        // A field starting with a quote runs to its closing quote. Inside it, separators, CR and
        // LF are kept as text, and a doubled quote gives one quote, so "a""b" gives a"b.
        if (text.at(i) == QLatin1Char('"')) {
            ++i;
            for (;;) {
                // The text ended before the closing quote.
                if (i >= n)
                    return failAt(QStringLiteral("unterminated quoted field"));
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text.at(i++);
            }
        } else {
            // An unquoted field runs to the next separator, CR or LF. A quote anywhere inside it
            // is an error, not text.
            while (i < n && text.at(i) != separator && text.at(i) != QLatin1Char('\r')
                && text.at(i) != QLatin1Char('\n')) {
                if (text.at(i) == QLatin1Char('"'))
                    return failAt(QStringLiteral("quote inside an unquoted field"));
                field += text.at(i++);
            }
        }
        // After either kind of field, only a separator, a CRLF or the end may follow. A separator
        // closes the field and keeps the same record, so a;;b gives three fields with an empty
        // middle one.
        if (i < n && text.at(i) == separator) {
            record.append(field);
            field.clear();
            ++i;
            continue;
        }
        // CRLF closes both the field and the record. A CRLF with nothing before it gives a record
        // of one empty field.
        if (i + 1 < n && text.at(i) == QLatin1Char('\r') && text.at(i + 1) == QLatin1Char('\n')) {
            record.append(field);
            field.clear();
            records.append(record);
            record.clear();
            i += 2;
            continue;
        }
        // Reaching the end right after a field means the last record had no CRLF, as in "a;b" with
        // nothing after b.
        if (i >= n)
            return failAt(QStringLiteral("last record without CRLF"));
        // What remains here is a bare CR or LF, or a character after a closing quote, as in "a"x.
        return failAt(QStringLiteral("line end other than CRLF, or text after a closing quote"));
    }
    // Reached only when the loop ends straight after a CRLF or a separator. A trailing separator
    // leaves a non-empty record, so "a;" fails. Empty text gives zero records.
    if (!record.isEmpty() || !field.isEmpty())
        return failAt(QStringLiteral("last record without CRLF"));
    return records;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // An open failure gives an empty array, so a missing file and an empty file read the same.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString pdfText(const QString &path)
{
    QProcess process;
    // -enc UTF-8 fixes the output encoding, and "-" sends the text to standard output instead of a
    // file beside the PDF.
    process.start(
        QStringLiteral("pdftotext"), { QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-") });
    // A timeout of 30 s, a crash or a non-zero exit all give an empty string, with no reason kept.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return QString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList folderEntries(const QString &folder)
{
    // Sorted by name, hidden and system entries included, . and .. left out, so comparing with a
    // fixed list does not depend on directory order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Each object registers its own QSqlDatabase under a name from a static counter (exportkit-1,
// exportkit-2, …). Several connections can therefore be open at once without replacing each other
// in Qt's connection registry. The 5000 ms busy timeout lets it wait on locks that other
// connections to the same file hold. The cursor is built on db after opening.
Connection::Connection(const QString &path)
{
    static int counter = 0;
    name = QStringLiteral("exportkit-%1").arg(++counter);
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    db.open();
    cursor = QSqlQuery(db);
}

// Releases the query and the handle before removeDatabase, so this object holds nothing that still
// uses the named connection. A copy returned by database() that the caller still holds at this
// point keeps the connection in use.
Connection::~Connection()
{
    cursor = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

// The environment replaces the inherited one as a whole, so callers pass a modified copy of the
// system one. On timeout the program is killed and given five more seconds. A crash or a non-zero
// exit gives standard error followed by standard output as the reason. Success gives only standard
// output, decoded as UTF-8.
std::optional<QString> runReader(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment, QString *error, int waitMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(waitMs)) {
        process.kill();
        process.waitForFinished(5000);
        *error = program + QStringLiteral(" did not finish");
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QString::fromUtf8(process.readAllStandardError() + process.readAllStandardOutput());
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Writes the configuration into home, a temporary directory that lives as long as the object. It
// holds one calendar named school in the calendar folder, the zone as both default and local time
// zone, and khal's sqlite file also in home. The locale text goes in verbatim just before
// [sqlite], so a non-empty locale must end in a newline. If the file cannot be opened, nothing is
// written and no error is raised.
Khal::Khal(const QString &zone, const QString &locale)
    : zone(zone)
{
    QDir().mkpath(calendarFolder());
    QFile file(config());
    if (file.open(QIODevice::WriteOnly))
        file.write(QStringLiteral("[calendars]\n[[school]]\npath = %1\n[locale]\ndefault_timezone = %2\n"
                                  "local_timezone = %2\n%3[sqlite]\npath = %4\n")
                       .arg(calendarFolder(), zone, locale, home.filePath(QStringLiteral("khal.db")))
                       .toUtf8());
}

bool Khal::installed()
{
    // Only looks for khal on PATH.
    return !QStandardPaths::findExecutable(QStringLiteral("khal")).isEmpty();
}

QString Khal::calendarFolder() const
{
    return home.filePath(QStringLiteral("calendar"));
}

QString Khal::config() const
{
    return home.filePath(QStringLiteral("config"));
}

std::optional<QString> Khal::run(const QStringList &arguments, QString *error) const
{
    // HOME and both XDG folders point at the temporary home, so any path khal derives from them
    // lies inside it. TZ is set to the object's zone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME" })
        environment.insert(QLatin1String(name), home.path());
    environment.insert(QStringLiteral("TZ"), zone);
    // The written configuration is named with -c ahead of the caller's arguments; the wait is
    // runReader's default minute.
    return runReader(
        QStringLiteral("khal"), QStringList { QStringLiteral("-c"), config() } + arguments, environment, error);
}

std::optional<QString> Khal::import(const QString &path, QString *error) const
{
    // --batch imports without asking; -a names school, the only calendar the configuration
    // defines.
    return run(
        { QStringLiteral("import"), QStringLiteral("--batch"), QStringLiteral("-a"), QStringLiteral("school"), path },
        error);
}

} // namespace ExportKit
