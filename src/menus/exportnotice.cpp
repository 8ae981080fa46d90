/*
 * Shows "Сохранено: " followed by the absolute path of a saved file, then lets it fade and hide by
 * itself. announce stores the path, stops any running fade, restores full opacity, shows the label
 * and restarts the hold timer. The timer's timeout starts the opacity animation, and the
 * animation's finished signal hides the label. fitText rebuilds the shown text from savedPath on
 * every show and resize, shortening the folder first. sizeHint reports the full unshortened width,
 * so the layout offers all the room it has.
 */
#include "menus/exportnotice.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace {

QString prefix()
{
    return QStringLiteral("Сохранено: ");
}

QString folderOf(const QString &path)
{
    // The folder keeps a trailing native separator, so folder plus file name gives the whole path
    // again: "/home/u/a.ics" yields "/home/u/" on Linux.
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath()) + QDir::separator();
}

} // namespace

ExportNotice::ExportNotice(QWidget *parent)
    : QLabel(parent)
    , opacity(new QGraphicsOpacityEffect(this))
    , fade(new QPropertyAnimation(opacity, "opacity", this))
{
    setObjectName(QStringLiteral("exportNotice"));
    setTextFormat(Qt::PlainText);
    setGraphicsEffect(opacity);
    hide();
    hold.setSingleShot(true);
    hold.setInterval(ShownMs);
    connect(&hold, &QTimer::timeout, this, &ExportNotice::fadeOut);
    fade->setDuration(FadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // The label ends the fade hidden and fully transparent; announce resets the opacity before it
    // shows again.
    connect(fade, &QPropertyAnimation::finished, this, &QWidget::hide);
}

void ExportNotice::announce(const QString &path)
{
    savedPath = path;
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // An announce during a running fade stops it and brings the notice back at full strength;
    // hold.start below restarts a running timer.
    fade->stop();
    opacity->setOpacity(1.0);
    setToolTip(shown);
    setAccessibleName(prefix() + shown);
    // The size hint depends on savedPath, so the layout must ask for it again.
    updateGeometry();
    // Placed anew at once, so the notice is whole the moment it shows.
    if (parentWidget())
        QCoreApplication::sendPostedEvents(parentWidget(), QEvent::LayoutRequest);
    // The label is still hidden here, so this sets the full text; showEvent fits it again once the
    // label has a width.
    fitText();
    show();
    hold.start();
}

QSize ExportNotice::sizeHint() const
{
    // Built from savedPath, not text(), so the hint stays the full width even while the shown text
    // is shortened.
    const QString whole = prefix() + folderOf(savedPath) + QFileInfo(savedPath).fileName();
    const int width = fontMetrics().horizontalAdvance(whole);
    const QMargins margins = contentsMargins();
    return { width + 2 * margin() + margins.left() + margins.right() + 1, QLabel::sizeHint().height() };
}

QSize ExportNotice::minimumSizeHint() const
{
    // One ellipsis wide: the layout may squeeze the notice almost away, and fitText shortens the
    // text to match.
    return { fontMetrics().horizontalAdvance(QStringLiteral("…")), QLabel::minimumSizeHint().height() };
}

void ExportNotice::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fitText();
}

void ExportNotice::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    fitText();
}

// The text that fits the label's width: a long folder loses its middle,
// never the file's name, unless even that is too long. A hidden label has
// no width yet: it gets its place when it shows.
void ExportNotice::fitText()
{
    if (savedPath.isEmpty())
        return;
    if (!isVisible()) {
        setText(prefix() + folderOf(savedPath) + QFileInfo(savedPath).fileName());
        return;
    }
    const int room = contentsRect().width() - 2 * margin();
    const QFontMetrics metrics = fontMetrics();
    const QString name = QFileInfo(savedPath).fileName();
    // With a room of 300 px and prefix plus name taking 200 px, the folder is shortened in its
    // middle to fit 100 px.
    const int folderRoom = room - metrics.horizontalAdvance(prefix() + name);
    const QString folder = metrics.elidedText(folderOf(savedPath), Qt::ElideMiddle, qMax(folderRoom, 0));
    QString text = prefix() + folder + name;
    // If the folder shortens to nothing or the line still overflows, the whole line is shortened
    // instead, and that can cut into the file name.
    if (folder.isEmpty() || metrics.horizontalAdvance(text) > room)
        text = metrics.elidedText(prefix() + folderOf(savedPath) + name, Qt::ElideMiddle, qMax(room, 0));
    // Text is only set when it changes, so repeated resizes cause no needless repaint or layout
    // request.
    if (text != this->text())
        setText(text);
}

void ExportNotice::fadeOut()
{
    fade->start();
}
