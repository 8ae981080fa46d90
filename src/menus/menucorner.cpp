#include "menus/menucorner.h"

#include <QHBoxLayout>
#include <QMenuBar>

MenuCorner::MenuCorner(QMenuBar *bar)
    : QWidget(bar)
{
    setObjectName(QStringLiteral("menuCorner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 6, 0);
    row->setSpacing(12);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    bar->setCornerWidget(this, Qt::TopRightCorner);
}

void MenuCorner::addIndicator(QWidget *widget)
{
    layout()->addWidget(widget);
    // Never taller than a menu title, so the bar keeps its height.
    widget->setSizePolicy(widget->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
}
