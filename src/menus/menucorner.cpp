#include "menus/menucorner.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QStyle>

namespace {

// Between the last menu title and the first indicator.
constexpr int GapToMenus = 12;

} // namespace

MenuCorner::MenuCorner(QMenuBar *bar)
    : QWidget(bar)
    , bar(bar)
{
    setObjectName(QStringLiteral("menuCorner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 6, 0);
    row->setSpacing(12);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    bar->installEventFilter(this);
    bar->setCornerWidget(this, Qt::TopRightCorner);
}

void MenuCorner::addIndicator(QWidget *widget)
{
    layout()->addWidget(widget);
    widget->installEventFilter(this);
    // Never taller than a menu title, so the bar keeps its height.
    widget->setSizePolicy(widget->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
}

QSize MenuCorner::sizeHint() const
{
    QSize hint = layout()->sizeHint();
    hint.setWidth(qBound(rowMinimum(), room, qMax(hint.width(), rowMinimum())));
    return hint;
}

// With the gap to the menus: the bar needs this much beside its menu
// titles, so that every indicator can show, shortened, at once.
QSize MenuCorner::minimumSizeHint() const
{
    return { GapToMenus + barMargin() + rowMinimum(), layout()->minimumSize().height() };
}

// The row's least width with every indicator shown, hidden ones too: one
// can show at any moment.
int MenuCorner::rowMinimum() const
{
    int width = 0;
    int count = 0;
    for (int i = 0; i < layout()->count(); ++i) {
        if (QWidget *widget = layout()->itemAt(i)->widget()) {
            width += widget->minimumSizeHint().width();
            ++count;
        }
    }
    const QMargins margins = layout()->contentsMargins();
    return width + qMax(count - 1, 0) * layout()->spacing() + margins.left() + margins.right();
}

int MenuCorner::barMargin() const
{
    return bar->style()->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, bar)
        + bar->style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, bar);
}

// Where the menu titles end; their places do not depend on the corner.
int MenuCorner::menusEnd() const
{
    int end = 0;
    for (QAction *action : bar->actions()) {
        if (action->isVisible() && !action->isSeparator())
            end = qMax(end, bar->actionGeometry(action).right() + 1);
    }
    return end;
}

void MenuCorner::measureRoom()
{
    room = bar->width() - menusEnd() - GapToMenus - barMargin();
}

// The row has changed (an indicator shown, hidden or reworded): setting the
// corner again is the bar's one way to place it anew.
void MenuCorner::settle()
{
    if (bar->cornerWidget(Qt::TopRightCorner) != this)
        return;
    layout()->activate();
    measureRoom();
    if (size() != sizeHint())
        bar->setCornerWidget(this, Qt::TopRightCorner);
}

bool MenuCorner::event(QEvent *event)
{
    const bool done = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest)
        settle();
    return done;
}

bool MenuCorner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == bar && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        // Before the bar lays itself out for its new width.
        measureRoom();
    } else if (watched != bar && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        // At once, so that a notice shows whole as soon as it shows.
        settle();
    }
    return QWidget::eventFilter(watched, event);
}
