#include "export/notestable.h"

#include "export/exportfile.h"
#include "storage/diarystore.h"
#include "storage/notetimestamp.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace {

const QString Separator = QStringLiteral(";");
const QString LineEnd = QStringLiteral("\r\n");

QString weekdayName(const QDate &date)
{
    static const QString names[] = {
        QStringLiteral("Понедельник"),
        QStringLiteral("Вторник"),
        QStringLiteral("Среда"),
        QStringLiteral("Четверг"),
        QStringLiteral("Пятница"),
        QStringLiteral("Суббота"),
        QStringLiteral("Воскресенье"),
    };
    return names[weekdayIndex(date)];
}

// RFC 4180: a field holding the separator, a quote or a line break is
// quoted, its quotes doubled.
void appendField(QString &out, const QString &field)
{
    const bool quoted = field.contains(QLatin1Char(';')) || field.contains(QLatin1Char('"'))
        || field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'));
    if (!quoted) {
        out += field;
        return;
    }
    out += QLatin1Char('"');
    QString doubled = field;
    doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
    out += doubled;
    out += QLatin1Char('"');
}

// A spreadsheet runs a field that begins like a formula (= + - @, a tab or
// a CR, after OWASP) and turns one that reads as a number, a date, a time
// or a truth value into that value; every one of those but the truth
// values holds a digit. An apostrophe in front makes it take the field as
// text, and it is not shown, so a note that begins with one gets a second.
bool spreadsheetWouldInterpret(const QString &text)
{
    if (text.isEmpty())
        return false;
    if (QStringLiteral("=+-@'\t\r").contains(text.at(0)))
        return true;
    if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); }))
        return true;
    static const QStringList truthValues { QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("истина"),
        QStringLiteral("ложь") };
    return truthValues.contains(text.trimmed().toLower());
}

// The note field: always read back as its own text.
void appendNoteField(QString &out, const QString &note)
{
    if (!spreadsheetWouldInterpret(note)) {
        appendField(out, note);
        return;
    }
    QString doubled = note;
    doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
    out += QStringLiteral("\"'") + doubled + QLatin1Char('"');
}

} // namespace

namespace NotesTable {

void write(DiaryStore &diary, const QString &path)
{
    const QVector<Note> notes = ExportFile::readDiary(path, [&] {
        QVector<Note> read = diary.notesWithIds();
        arrangeNotes(read);
        return read;
    });

    // Dates and times with Latin digits whatever the system locale.
    const QLocale c = QLocale::c();
    QString text;
    text.reserve(64 + notes.size() * 64);
    text += QChar(0xFEFF);
    text += QStringLiteral("Дата;Время;День недели;Заметка") + LineEnd;
    for (const Note &note : qAsConst(notes)) {
        const QDate date = note.when.date();
        text += c.toString(date, QStringLiteral("dd.MM.yyyy")) + Separator;
        text += c.toString(note.when.time(), QStringLiteral("HH:mm")) + Separator;
        text += weekdayName(date) + Separator;
        appendNoteField(text, note.text);
        text += LineEnd;
    }
    ExportFile::save(diary, path, text.toUtf8());
}

} // namespace NotesTable
