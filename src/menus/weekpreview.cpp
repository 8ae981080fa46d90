/*
 * Builds the printable week that starts on WeekPrint::weekStart(today) and shows it in a modal
 * print preview. Each paint request prints the same document again. The document lives on the
 * stack and the lambda holds it by reference, which is valid because exec blocks until the preview
 * closes.
 */
#include "menus/weekpreview.h"

#include "export/weekdocument.h"
#include "export/weekprint.h"

#include <QDate>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

namespace WeekPreview {

void show(DiaryStore &diary, QWidget *parent, const QDate &today)
{
    const QDate monday = WeekPrint::weekStart(today);
    QTextDocument doc;
    WeekDocument::build(doc, WeekDocument::read(diary, monday));

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(WeekDocument::title(monday));
    WeekDocument::setUpPage(printer);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(WeekDocument::title(monday));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
        [&doc](QPrinter *target) { WeekDocument::print(doc, *target); });
    dialog.exec();
}

} // namespace WeekPreview
