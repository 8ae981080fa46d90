#ifndef PLONAVIR_SYNCREPORTTEXT_H
#define PLONAVIR_SYNCREPORTTEXT_H

#include <QString>

struct SyncReport;

// How the window words a sync: short for the menu bar's corner, in full
// for the dialog.
namespace SyncReportText {
QString running();
// «Синхронизировано ЧЧ:ММ», or «Нет связи с сервером» for any failure.
QString indicator(const SyncReport &report);
// The time and the counts, the skipped items by name; or the failure.
QString status(const SyncReport &report);
} // namespace SyncReportText

#endif
