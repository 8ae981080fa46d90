/*
 * Gathers widgets in a menu bar's top-right corner inside one container with a horizontal layout,
 * made on first use and reused afterwards.
 */
#include "syncwindow/menucorner.h"

#include <QBoxLayout>
#include <QMenuBar>

void addToMenuCorner(QMenuBar *bar, QWidget *widget)
{
    QWidget *corner = bar->cornerWidget(Qt::TopRightCorner);
    // Any other corner widget is wrapped, so later calls find a box layout and just append.
    if (!corner || !qobject_cast<QBoxLayout *>(corner->layout())) {
        auto *container = new QWidget(bar);
        container->setObjectName(QStringLiteral("menuCorner"));
        auto *layout = new QHBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        // A corner widget put there without a container stays, first.
        if (corner)
            layout->addWidget(corner);
        bar->setCornerWidget(container, Qt::TopRightCorner);
        corner = container;
    }
    corner->layout()->addWidget(widget);
}
