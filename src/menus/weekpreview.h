#ifndef PLONAVIR_WEEKPREVIEW_H
#define PLONAVIR_WEEKPREVIEW_H

class DiaryStore;
class QDate;
class QWidget;

// The printed week on screen before it goes to a printer: window code, so
// that the exports themselves need no widgets.
namespace WeekPreview {

// Shows the week of today (as WeekPrint counts it) in a QPrintPreviewDialog,
// printing through the system's printers, modal on parent. Throws
// StorageError on a diary it cannot read, before anything is shown.
void show(DiaryStore &diary, QWidget *parent, const QDate &today);

} // namespace WeekPreview

#endif
