/*
 * Shows a short line on the engine's state in the menu bar, driven by the engine's started,
 * finished and switchedOff signals. showText stores the whole text and tip, and fitText elides the
 * middle to the label's current width and builds the tooltip. fitText runs again on each resize
 * and show, so the text follows the width the layout gives.
 */
#include "syncwindow/syncindicator.h"

#include "sync/syncengine.h"
#include "syncwindow/syncreporttext.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>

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
    wholeText = text;
    wholeTip = tip;
    // updateGeometry asks the parent's layout for a new pass through a posted event; sending it
    // now gives the new width before fitText measures.
    updateGeometry();
    // Placed anew at once, so the text is whole the moment it shows.
    if (parentWidget())
        QCoreApplication::sendPostedEvents(parentWidget(), QEvent::LayoutRequest);
    fitText();
    setVisible(!text.isEmpty());
}

QSize SyncIndicator::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // The whole text's width plus the label's margin on both sides and the contents margins, so
    // the layout offers room for all of it.
    return { fontMetrics().horizontalAdvance(wholeText) + 2 * margin() + margins.left() + margins.right() + 1,
        QLabel::sizeHint().height() };
}

QSize SyncIndicator::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return { fontMetrics().horizontalAdvance(QStringLiteral("…")) + margins.left() + margins.right(),
        QLabel::minimumSizeHint().height() };
}

void SyncIndicator::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fitText();
}

void SyncIndicator::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    fitText();
}

// A hidden label has no width yet: it gets its place when it shows.
void SyncIndicator::fitText()
{
    const QString shown = isVisible()
        ? fontMetrics().elidedText(wholeText, Qt::ElideMiddle, qMax(contentsRect().width() - 2 * margin(), 0))
        : wholeText;
    // The tooltip is wholeTip alone when nothing was cut or the tip already begins with the text;
    // otherwise the whole text goes first, on its own line above the tip.
    const QString tip = shown == wholeText || wholeTip.startsWith(wholeText)
        ? wholeTip
        : wholeText + (wholeTip.isEmpty() ? QString() : QLatin1Char('\n') + wholeTip);
    if (shown != text())
        setText(shown);
    setToolTip(tip);
}
