#ifndef PLONAVIR_SYNCREPORTTEXT_H
#define PLONAVIR_SYNCREPORTTEXT_H

#include <QString>

struct SyncReport;

// How the window words a sync: short for the menu bar's corner, in full
// for the dialog.
namespace SyncReportText {
QString running();
// «Синхронизировано ЧЧ:ММ»; «Пароль не принят» or «Нужен пароль» when the
// password is the trouble, «Нет связи с сервером» for any other failure.
QString indicator(const SyncReport &report);
// The time and the counts, the skipped items by name; or the failure.
QString status(const SyncReport &report);
} // namespace SyncReportText

#endif
