#include "export/notesworkbook.h"

#include "export/exportfile.h"
#include "export/exporttext.h"
#include "export/notestable.h"
#include "storage/diarystore.h"
#include "storage/noteorder.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QVector>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Excel counts days from 1899-12-30 and believes 1900 was a leap year, so
// its serials agree with the calendar from 1900-03-01 on; earlier dates
// are written as text.
const QDate FirstSerialDate(1900, 3, 1);
const QDate LastSerialDate(9999, 12, 31);
const QDate SerialZero(1899, 12, 30);

// The widest a cell of Excel holds, in characters.
constexpr int MaxCellChars = 32767;

struct Formats {
    lxw_format *header;
    lxw_format *date;
    lxw_format *time;
    lxw_format *text;
};

// The workbook being written; closed (and so freed) exactly once.
class Workbook {
public:
    Workbook(const QByteArray &file, const QByteArray &folder)
        : folder(folder)
    {
        lxw_workbook_options options {};
        options.tmpdir = this->folder.data();
        book = workbook_new_opt(file.constData(), &options);
    }
    ~Workbook()
    {
        if (book)
            workbook_close(book);
    }
    Q_DISABLE_COPY(Workbook)

    lxw_workbook *get() const { return book; }
    lxw_error close()
    {
        const lxw_error result = workbook_close(book);
        book = nullptr;
        return result;
    }

private:
    QByteArray folder;
    lxw_workbook *book = nullptr;
};

// The library prints its own lines about a failure on standard error;
// the export says it once, in its own words, so they are held back.
class QuietStandardError {
public:
    QuietStandardError()
        : saved(::dup(STDERR_FILENO))
    {
        std::fflush(stderr);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStandardError()
    {
        std::fflush(stderr);
        if (saved >= 0) {
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
        }
    }
    Q_DISABLE_COPY(QuietStandardError)

private:
    int saved;
};

// A failed file operation keeps the system's reason in errno, which says
// more than the library's own text ("File too large", not "ZIP_ERRNO").
QString libraryError(lxw_error error, int systemError)
{
    const bool fileError = error == LXW_ERROR_CREATING_XLSX_FILE || error == LXW_ERROR_CREATING_TMPFILE
        || error == LXW_ERROR_READING_TMPFILE || error == LXW_ERROR_ZIP_FILE_OPERATION;
    if (fileError && systemError != 0)
        return QString::fromLocal8Bit(std::strerror(systemError));
    return QString::fromUtf8(lxw_strerror(error));
}

Formats addFormats(lxw_workbook *book)
{
    Formats formats {};
    formats.header = workbook_add_format(book);
    format_set_bold(formats.header);
    formats.date = workbook_add_format(book);
    format_set_num_format(formats.date, "dd.mm.yyyy");
    formats.time = workbook_add_format(book);
    format_set_num_format(formats.time, "hh:mm");
    // Long notes wrap inside their column instead of running on.
    formats.text = workbook_add_format(book);
    format_set_text_wrap(formats.text);
    format_set_align(formats.text, LXW_ALIGN_VERTICAL_TOP);
    return formats;
}

lxw_error writeText(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, const QString &text, lxw_format *format)
{
    return worksheet_write_string(sheet, row, column, text.toUtf8().constData(), format);
}

lxw_error writeDate(lxw_worksheet *sheet, lxw_row_t row, const QDate &date, const Formats &formats)
{
    if (date < FirstSerialDate || date > LastSerialDate)
        return writeText(sheet, row, 0, QLocale::c().toString(date, QStringLiteral("dd.MM.yyyy")), nullptr);
    return worksheet_write_number(sheet, row, 0, double(SerialZero.daysTo(date)), formats.date);
}

lxw_error writeTime(lxw_worksheet *sheet, lxw_row_t row, const QTime &time, const Formats &formats)
{
    return worksheet_write_number(sheet, row, 1, time.msecsSinceStartOfDay() / 86400000.0, formats.time);
}

lxw_error writeSheet(lxw_workbook *book, const QVector<Note> &notes, const QString &path)
{
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Заметки");
    if (!sheet)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    const Formats formats = addFormats(book);
    worksheet_set_column(sheet, 0, 0, 12, nullptr);
    worksheet_set_column(sheet, 1, 1, 8, nullptr);
    worksheet_set_column(sheet, 2, 2, 14, nullptr);
    worksheet_set_column(sheet, 3, 3, 80, nullptr);
    // The header stays in view while the notes scroll.
    worksheet_freeze_panes(sheet, 1, 0);

    const QStringList header { QStringLiteral("Дата"), QStringLiteral("Время"), QStringLiteral("День недели"),
        QStringLiteral("Заметка") };
    for (int column = 0; column < header.size(); ++column) {
        if (const lxw_error error = writeText(sheet, 0, lxw_col_t(column), header.at(column), formats.header))
            return error;
    }
    lxw_row_t row = 1;
    for (const Note &note : notes) {
        if (note.text.toUcs4().size() > MaxCellChars) {
            ExportFile::fail(path,
                QStringLiteral("заметка от %1 длиннее %2 знаков, которые вмещает ячейка таблицы Excel")
                    .arg(QLocale::c().toString(note.when, QStringLiteral("dd.MM.yyyy HH:mm")))
                    .arg(MaxCellChars));
        }
        const QDate date = note.when.date();
        lxw_error error = writeDate(sheet, row, date, formats);
        if (!error)
            error = writeTime(sheet, row, note.when.time(), formats);
        if (!error)
            error = writeText(sheet, row, 2, NotesTable::weekdayName(date), nullptr);
        // A cell breaks lines at LF alone, and the file's XML holds no
        // other control characters.
        if (!error)
            error = writeText(sheet, row, 3, ExportText::withPlainLineBreaks(note.text), formats.text);
        if (error)
            return error;
        ++row;
    }
    return LXW_NO_ERROR;
}

} // namespace

namespace NotesWorkbook {

void write(DiaryStore &diary, const QString &path)
{
    const QVector<Note> notes = ExportFile::readDiary(path, [&] {
        QVector<Note> read = diary.notesWithIds();
        arrangeNotes(read);
        return read;
    });

    // The library writes only to a named file: it builds the workbook in a
    // folder of this program's own, and the bytes then go to path the way
    // every export's do.
    const QTemporaryDir work;
    if (!work.isValid())
        ExportFile::fail(path, work.errorString());
    const QString built = QDir(work.path()).filePath(QStringLiteral("notes.xlsx"));
    lxw_error error = LXW_NO_ERROR;
    int systemError = 0;
    {
        const QuietStandardError quiet;
        errno = 0;
        Workbook book(QFile::encodeName(built), QFile::encodeName(work.path()));
        if (!book.get()) {
            systemError = errno;
            error = LXW_ERROR_CREATING_XLSX_FILE;
        } else {
            error = writeSheet(book.get(), notes, path);
            const lxw_error closed = book.close();
            systemError = errno;
            if (!error)
                error = closed;
        }
    }
    if (error)
        ExportFile::fail(path, libraryError(error, systemError));
    QFile file(built);
    if (!file.open(QIODevice::ReadOnly))
        ExportFile::fail(path, file.errorString());
    ExportFile::save(diary, path, file.readAll());
}

} // namespace NotesWorkbook
