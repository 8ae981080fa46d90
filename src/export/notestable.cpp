#include "export/notestable.h"

#include "export/exportfile.h"
#include "storage/diarystore.h"
#include "storage/notetimestamp.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

#include <algorithm>

namespace {

const QString Separator = QStringLiteral(";");
const QString LineEnd = QStringLiteral("\r\n");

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

// What spreadsheets (LibreOffice, Gnumeric, Excel, in English or Russian)
// turn into a value of their own when a field is nothing else: numbers,
// with separators, exponent, percent, currency or parentheses; dates of
// digits or with a month's name; times; truth values. A text that merely
// holds a digit ("№ 214") stays text there.
const QStringList &valuePatterns()
{
    static const QString month = QStringLiteral(
        "jan(uary)?|feb(ruary)?|mar(ch)?|apr(il)?|may|june?|july?|aug(ust)?|sep(t|tember)?|oct(ober)?|nov(ember)?|"
        "dec(ember)?|янв(арь|аря)?|фев(раль|раля)?|мар(т|та)?|апр(ель|еля)?|ма[йя]|июн[ья]?|июл[ья]?|"
        "авг(уст|уста)?|сен(т|тябрь|тября)?|окт(ябрь|ября)?|ноя(брь|бря)?|дек(абрь|абря)?");
    static const QString currency = QStringLiteral("[$€£¥₽]");
    static const QString unit = QStringLiteral("(%|‰|%1|руб\\.?|р\\.)").arg(currency);
    // Thousands grouped by a space, comma, point or apostrophe; a decimal
    // point or comma.
    static const QString digits = QStringLiteral("(\\d+([\\s,.']\\d{3})*([.,]\\d*)?|[.,]\\d+)(e[-+]?\\d+)?");
    static const QString number = QStringLiteral("\\(?[-+]?%1?\\s*%2\\s*%3?\\)?").arg(currency, digits, unit);
    static const QString time = QStringLiteral("\\d{1,2}(:\\d{1,2}){1,2}([.,]\\d+)?\\s*([ap]m?|[ap]\\.m\\.)?|"
                                               "\\d{1,2}\\s*[ap]\\.?m\\.?");
    static const QString digitDate = QStringLiteral("\\d{1,4}[./-]\\d{1,2}([./-]\\d{1,4})?\\.?");
    static const QString namedDate = QStringLiteral("(\\d{1,2}[\\s./-]*)?(%1)\\.?([\\s,./-]*\\d{1,4}){0,2}").arg(month);
    static const QStringList patterns {
        number,
        QStringLiteral("\\d+\\s+\\d+/\\d+"),
        QStringLiteral("(%1)(\\s+(%2))?").arg(digitDate, time),
        QStringLiteral("(%1)(\\s+(%2))?").arg(namedDate, time),
        time,
        QStringLiteral("true|false|истина|ложь"),
    };
    return patterns;
}

bool readsAsValue(const QString &field)
{
    static const QVector<QRegularExpression> values = [] {
        QVector<QRegularExpression> compiled;
        for (const QString &pattern : valuePatterns())
            compiled.append(QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption));
        return compiled;
    }();
    const QString trimmed = field.trimmed();
    return std::any_of(values.cbegin(), values.cend(),
        [&](const QRegularExpression &value) { return value.match(trimmed).hasMatch(); });
}

// A spreadsheet runs a field that begins like a formula (= + - @, a tab or
// a CR, after OWASP) and turns one that reads as a value into that value;
// an apostrophe in front makes it take either as text. Only those get one:
// LibreOffice shows the apostrophe, so a note that begins with its own is
// left as it is (it is text there already, and nothing runs it).
bool spreadsheetWouldInterpret(const QString &text)
{
    if (text.isEmpty() || text.startsWith(QLatin1Char('\'')))
        return false;
    return QStringLiteral("=+-@\t\r").contains(text.at(0)) || readsAsValue(text);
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
