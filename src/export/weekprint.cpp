#include "export/weekprint.h"

#include "export/exportfile.h"
#include "export/weekdocument.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QTextDocument>

namespace WeekPrint {

QDate weekStart(const QDate &today)
{
    if (today.dayOfWeek() == Qt::Sunday)
        return today.addDays(1);
    return today.addDays(1 - today.dayOfWeek());
}

void writePdf(DiaryStore &diary, const QString &path, const QDate &today)
{
    // Everything is read before the file is opened, so that a diary that
    // cannot be read leaves nothing behind.
    QTextDocument doc;
    WeekDocument::build(doc, WeekDocument::read(diary, weekStart(today)));

    // A week is a few pages: render into memory, then save it whole.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setTitle(WeekDocument::title(weekStart(today)));
        writer.setCreator(QStringLiteral("Плонавир"));
        WeekDocument::setUpPage(writer);
        WeekDocument::print(doc, writer);
    }
    ExportFile::save(diary, path, pdf.data());
}

} // namespace WeekPrint
