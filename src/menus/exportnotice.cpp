#include "menus/exportnotice.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace {

// Long paths lose their middle, never the file's name.
constexpr int MaxTextWidth = 480;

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
    connect(fade, &QPropertyAnimation::finished, this, &QWidget::hide);
}

void ExportNotice::announce(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    const QString prefix = QStringLiteral("Сохранено: ");
    const QString name = QFileInfo(path).fileName();
    const int room = qMax(MaxTextWidth - fontMetrics().horizontalAdvance(prefix + name), 0);
    const QString folder = fontMetrics().elidedText(
        QDir::toNativeSeparators(QFileInfo(path).absolutePath()) + QDir::separator(), Qt::ElideMiddle, room);
    fade->stop();
    opacity->setOpacity(1.0);
    setText(prefix + folder + name);
    setToolTip(shown);
    setAccessibleName(prefix + shown);
    show();
    hold.start();
}

void ExportNotice::fadeOut()
{
    fade->start();
}
