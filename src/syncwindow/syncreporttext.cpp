/*
 * Turns a SyncReport into the window's Russian texts: a label while a sync runs, a short indicator
 * and a multi-line status for the dialog. Both indicator and status check the failure cases before
 * anything else, so an unsuccessful report never shows counts. Times use the C locale, so digits
 * and layout stay the same under any system locale.
 */
#include "syncwindow/syncreporttext.h"

#include "sync/syncengine.h"

#include <QLocale>
#include <QStringList>

namespace {

// A long list would push the dialog off the screen; the rest is counted.
constexpr int ShownSkippedItems = 20;

// Day, month and year, then hours and minutes, as the status text shows them.
QString timeOf(const SyncReport &report)
{
    return QLocale::c().toString(report.time, QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString skippedList(const QStringList &skipped)
{
    QStringList lines;
    // Both bounds hold the list down: with 25 skipped items only the first 20 get a bullet, and
    // with 3 items all 3 do.
    for (int i = 0; i < skipped.size() && i < ShownSkippedItems; ++i)
        lines.append(QStringLiteral("• ") + skipped.at(i));
    // The rest are only counted, so 25 skipped items give 20 bullets and «…и ещё 5.»
    if (skipped.size() > ShownSkippedItems)
        lines.append(QStringLiteral("…и ещё %1.").arg(skipped.size() - ShownSkippedItems));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString SyncReportText::running()
{
    return QStringLiteral("Синхронизация…");
}

// Checked in this order, so a refused password is named even when passwordMissing is also set, and
// either is named before a plain failure.
QString SyncReportText::indicator(const SyncReport &report)
{
    if (report.passwordRefused)
        return QStringLiteral("Пароль не принят");
    if (report.passwordMissing)
        return QStringLiteral("Нужен пароль");
    if (!report.success)
        return QStringLiteral("Нет связи с сервером");
    return QStringLiteral("Синхронизировано ") + QLocale::c().toString(report.time, QStringLiteral("HH:mm"));
}

QString SyncReportText::status(const SyncReport &report)
{
    if (!report.success)
        return QStringLiteral("%1\nПоследняя попытка: %2.").arg(report.failure, timeOf(report));
    // The skipped count is the list's full size, so it can exceed the 20 names shown below it.
    QString text = QStringLiteral("Синхронизировано %1.\nОтправлено: %2. Получено: %3. Изменены с обеих сторон: %4. "
                                  "Пропущено: %5.")
                       .arg(timeOf(report))
                       .arg(report.sent)
                       .arg(report.received)
                       .arg(report.bothChanged)
                       .arg(report.skipped.size());
    // A successful sync can still carry this text, which is added on a line of its own.
    if (!report.lessonsFailure.isEmpty())
        text += QLatin1Char('\n') + report.lessonsFailure;
    if (!report.skipped.isEmpty())
        text += QStringLiteral("\nНа сервере оставлены без изменений:\n") + skippedList(report.skipped);
    return text;
}
