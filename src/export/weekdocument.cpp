#include "export/weekdocument.h"

#include "export/exporttext.h"
#include "storage/diarystore.h"
#include "storage/notetimestamp.h"
#include "storage/storageerror.h"

#include <QFont>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QTextDocument>
#include <QTextOption>

namespace {

const char *const ShortDayNames[WeekDocument::Days] = { "Пн", "Вт", "Ср", "Чт", "Пт", "Сб" };

// ASCII digits under every system locale.
QString dayAndMonth(const QDate &date)
{
    return QLocale::c().toString(date, QStringLiteral("dd.MM"));
}

QString dayHeading(int day, const QDate &date)
{
    return QString::fromUtf8(ShortDayNames[day]) + QStringLiteral(", ") + dayAndMonth(date);
}

// A stored text as it can stand on paper, escaped for HTML.
QString printable(const QString &text)
{
    return ExportText::withPlainLineBreaks(text).toHtmlEscaped();
}

// The most of one note that goes on paper: a few pages. Laying out a table
// cell that runs over many pages takes time that grows far faster than its
// text; a note of 44 000 lines never finished.
constexpr int MaxPrintedLines = 500;
constexpr int MaxPrintedCharacters = 30000;

// A note's text as printed: cut after the limits, with «…» and a line that
// says where the rest is.
QString printedNote(const QString &text)
{
    const QString plain = ExportText::withPlainLineBreaks(text);
    int end = 0;
    for (int lines = 0; end < plain.size() && end < MaxPrintedCharacters; ++end) {
        if (plain.at(end) == QLatin1Char('\n') && ++lines == MaxPrintedLines)
            break;
    }
    if (end >= plain.size())
        return plain.toHtmlEscaped();
    return plain.left(end).toHtmlEscaped() + QStringLiteral("…\n<i>Заметка длиннее, весь её текст — в дневнике.</i>");
}

// One row of a day's notes table: the time, then the text with its line
// breaks and runs of spaces kept; long lines wrap within the text column.
QString noteRow(const Note &note)
{
    return QStringLiteral("<tr><td width=\"5%\">") + QLocale::c().toString(note.when.time(), QStringLiteral("HH:mm"))
        + QStringLiteral("</td><td style=\"white-space: pre-wrap\">") + printedNote(note.text)
        + QStringLiteral("</td></tr>\n");
}

QString lessonTable(const WeekDocument::Week &week)
{
    QString html = QStringLiteral(
        "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"4\" "
        "style=\"border-collapse: collapse; border-color: #000000\">\n<thead><tr><th width=\"4%\">№</th>");
    for (int day = 0; day < WeekDocument::Days; ++day) {
        html += QStringLiteral("<th width=\"16%\">") + QString::fromUtf8(ShortDayNames[day]) + QStringLiteral("<br>")
            + dayAndMonth(week.monday.addDays(day)) + QStringLiteral("</th>");
    }
    html += QStringLiteral("</tr></thead>\n");
    for (int slot = 0; slot < DiaryStore::SlotsPerDay; ++slot) {
        html += QStringLiteral("<tr><td align=\"center\">") + QString::number(slot + 1) + QStringLiteral("</td>");
        for (int day = 0; day < WeekDocument::Days; ++day)
            html += QStringLiteral("<td>") + printable(week.lessons[day].value(slot)) + QStringLiteral("</td>");
        html += QStringLiteral("</tr>\n");
    }
    return html + QStringLiteral("</table>\n");
}

} // namespace

namespace WeekDocument {

Week read(DiaryStore &diary, const QDate &monday)
{
    Week week;
    week.monday = monday;

    const QVector<DaySlots> rows = diary.timetableRows();
    if (rows.size() < Days)
        throw ShortTimetable();
    for (int day = 0; day < Days; ++day) {
        week.lessons[day] = diary.slotNames(rows.at(day));
    }

    // Every date is checked, as on the week view; only the week's notes are
    // put in order.
    QVector<Note> notes;
    const qint64 first = monday.toJulianDay();
    for (Note &note : diary.notesWithWeekday()) {
        const qint64 offset = NoteTimestamp::parseWallClock(note.date).date().toJulianDay() - first;
        if (offset >= 0 && offset < Days)
            notes.append(std::move(note));
    }
    arrangeNotes(notes);
    for (Note &note : notes)
        week.notes[note.when.date().toJulianDay() - first].append(std::move(note));
    return week;
}

QString title(const QDate &monday)
{
    return QStringLiteral("Расписание на ") + dayAndMonth(monday) + QStringLiteral("–")
        + QLocale::c().toString(monday.addDays(Days - 1), QStringLiteral("dd.MM.yyyy"));
}

QString html(const Week &week)
{
    QString html = QStringLiteral("<html><body>\n<h2 align=\"center\">") + title(week.monday).toHtmlEscaped()
        + QStringLiteral("</h2>\n") + lessonTable(week);
    bool anyNotes = false;
    for (int day = 0; day < Days; ++day) {
        if (week.notes[day].isEmpty())
            continue;
        if (!anyNotes)
            html += QStringLiteral("<h3>Заметки</h3>\n");
        anyNotes = true;
        html += QStringLiteral("<p><b>") + dayHeading(day, week.monday.addDays(day))
            + QStringLiteral("</b></p>\n<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\">\n");
        for (const Note &note : week.notes[day])
            html += noteRow(note);
        html += QStringLiteral("</table>\n");
    }
    return html + QStringLiteral("</body></html>\n");
}

void build(QTextDocument &doc, const Week &week)
{
    // A name or note with no space in it breaks anywhere rather than run off the page.
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(option);
    QFont font = doc.defaultFont();
    font.setPointSizeF(10);
    doc.setDefaultFont(font);
    doc.setHtml(html(week));
}

void setUpPage(QPagedPaintDevice &device)
{
    // QTextDocument::print adds its own 2 cm margin around the text.
    device.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
}

void print(const QTextDocument &doc, QPagedPaintDevice &device)
{
    doc.print(&device);
}

} // namespace WeekDocument
