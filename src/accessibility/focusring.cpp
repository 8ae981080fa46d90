/*
 * Draws a focus ring over a styled button: the ring object is the button's child and its event
 * filter, and it paints after the button's own paint while the button has focus.
 */
#include "accessibility/focusring.h"

#include <QAbstractButton>
#include <QPaintEvent>
#include <QPainter>

const QColor FocusRing::Colour(0x38, 0x73, 0xd9); // #3873d9, the buttons' border

FocusRing::FocusRing(QAbstractButton *button)
    : QObject(button)
    , button(button)
{
    button->installEventFilter(this);
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != button || event->type() != QEvent::Paint || !button->hasFocus())
        return QObject::eventFilter(watched, event);
    // The button paints itself as always, then the ring goes over its border.
    static_cast<QObject *>(button)->event(event);
    QPainter painter(button);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Colour, Width));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = Width / 2.0;
    // The pen is centred on the path, so insetting by half its width (1.5 pixels for width 3)
    // keeps the whole stroke inside the button.
    painter.drawRoundedRect(QRectF(button->rect()).adjusted(inset, inset, -inset, -inset), Radius, Radius);
    // True stops Qt from delivering the same paint event to the button a second time.
    return true;
}
