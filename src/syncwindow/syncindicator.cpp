#include "syncwindow/syncindicator.h"

#include "sync/syncengine.h"
#include "syncwindow/syncreporttext.h"

SyncIndicator::SyncIndicator(const SyncEngine &engine, QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("syncIndicator"));
    // Room on the sides only, so that the menu bar keeps its height.
    setContentsMargins(6, 0, 6, 0);
    connect(&engine, &SyncEngine::started, this, &SyncIndicator::showRunning);
    connect(&engine, &SyncEngine::finished, this, &SyncIndicator::showReport);
    connect(&engine, &SyncEngine::switchedOff, this, &SyncIndicator::showNothing);
    if (engine.isRunning())
        showRunning();
    else if (engine.isOn() && engine.lastReport())
        showReport(*engine.lastReport());
    else
        showNothing();
}

void SyncIndicator::showRunning()
{
    showText(SyncReportText::running(), QString());
}

void SyncIndicator::showReport(const SyncReport &report)
{
    showText(SyncReportText::indicator(report), SyncReportText::status(report));
}

void SyncIndicator::showNothing()
{
    showText(QString(), QString());
}

void SyncIndicator::showText(const QString &text, const QString &tip)
{
    setText(text);
    setToolTip(tip);
    setVisible(!text.isEmpty());
}
