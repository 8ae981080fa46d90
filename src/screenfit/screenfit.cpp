#include "screenfit/screenfit.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWindow>

ScreenFit::ScreenFit(QMainWindow *window)
    : QObject(window)
    , window(window)
{
    window->installEventFilter(this);
}

bool ScreenFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window && event->type() == QEvent::Show && !shown) {
        // Before the window is mapped, so that it opens in its final shape.
        shown = true;
        if (QWindow *handle = window->windowHandle()) {
            connect(handle, &QWindow::screenChanged, this, [this](QScreen *screen) {
                watchScreen(screen);
                fit();
            });
            handle->installEventFilter(this);
            watchScreen(handle->screen());
        }
        fit();
        place(true);
    } else if (watched == window->windowHandle() && event->type() == QEvent::Expose) {
        // The window manager's frame is known only once it has framed the
        // window; a frame taller than guessed can still push it off.
        const QMargins margins = window->windowHandle()->frameMargins();
        if (!margins.isNull() && margins != knownFrame) {
            const bool firstFrame = knownFrame.isNull();
            knownFrame = margins;
            fit();
            if (firstFrame)
                place(true);
        }
    }
    return QObject::eventFilter(watched, event);
}

void ScreenFit::watchScreen(QScreen *screen)
{
    if (watched)
        disconnect(watched, nullptr, this, nullptr);
    watched = screen;
    if (!screen)
        return;
    connect(screen, &QScreen::availableGeometryChanged, this, &ScreenFit::fit);
    connect(screen, &QScreen::geometryChanged, this, &ScreenFit::fit);
}

QMargins ScreenFit::frame() const
{
    if (!knownFrame.isNull())
        return knownFrame;
    if (QWindow *handle = window->windowHandle()) {
        const QMargins margins = handle->frameMargins();
        if (!margins.isNull())
            return margins;
    }
    // Not framed yet: a usual title bar and border.
    const int border = 4;
    return { border, window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + border, border, border };
}

QWidget *ScreenFit::content() const
{
    return scroll ? scroll->widget() : window->centralWidget();
}

// The window's minimum size as it would be without the scroll area.
QSize ScreenFit::neededSize() const
{
    QWidget *central = content();
    QSize size = central ? central->minimumSizeHint().expandedTo(central->minimumSize()) : QSize(0, 0);
    if (QWidget *menu = window->menuWidget())
        size.rheight() += menu->sizeHint().height();
    return size.expandedTo(window->minimumSize());
}

void ScreenFit::fit()
{
    QScreen *screen = window->windowHandle() ? window->windowHandle()->screen() : window->screen();
    if (!screen)
        return;
    const QMargins margins = frame();
    const QSize room = screen->availableGeometry().size().shrunkBy(margins);
    const QSize needed = neededSize();
    const bool fits = needed.width() <= room.width() && needed.height() <= room.height();
    if (fits && scroll)
        unwrap();
    else if (!fits && !scroll)
        wrap();
    if (shown)
        place(false);
}

// Bounds the window to the available area; centre puts it in the middle,
// otherwise it moves only as far as it must.
void ScreenFit::place(bool centre)
{
    QScreen *screen = window->windowHandle() ? window->windowHandle()->screen() : window->screen();
    if (!screen || window->isMaximized() || window->isFullScreen())
        return;
    const QRect area = screen->availableGeometry();
    const QMargins margins = frame();
    const QSize room = area.size().shrunkBy(margins);
    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSizeHint().boundedTo(room));
    if (size != window->size())
        window->resize(size);
    const QSize outer = size.grownBy(margins);
    QPoint topLeft = centre ? area.center() - QPoint(outer.width() / 2, outer.height() / 2) : window->pos();
    topLeft.setX(qBound(area.left(), topLeft.x(), area.right() + 1 - outer.width()));
    topLeft.setY(qBound(area.top(), topLeft.y(), area.bottom() + 1 - outer.height()));
    if (topLeft == window->pos())
        return;
    // The frame's corner, also once the window manager has framed it.
    if (QWindow *handle = window->windowHandle(); handle && window->isVisible())
        handle->setFramePosition(topLeft);
    else
        window->move(topLeft);
}

// Narrower than this, the menu bar would fold its menus away and leave its
// corner no room.
int ScreenFit::menuBarWidth() const
{
    auto *bar = qobject_cast<QMenuBar *>(window->menuWidget());
    if (!bar)
        return 0;
    int menusEnd = 0;
    for (QAction *action : bar->actions()) {
        if (action->isVisible())
            menusEnd = qMax(menusEnd, bar->actionGeometry(action).right() + 1);
    }
    const QWidget *corner = bar->cornerWidget(Qt::TopRightCorner);
    return menusEnd + (corner ? corner->minimumSizeHint().width() : 0);
}

void ScreenFit::wrap()
{
    QWidget *focus = window->focusWidget();
    QWidget *central = window->takeCentralWidget();
    scroll = new QScrollArea(window);
    scroll->setObjectName(QStringLiteral("screenFitScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes from the last control straight back to the first.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(menuBarWidth());
    scroll->setWidget(central);
    window->setCentralWidget(scroll);
    if (focus)
        focus->setFocus();
}

void ScreenFit::unwrap()
{
    QWidget *focus = window->focusWidget();
    QScrollArea *old = scroll;
    scroll = nullptr;
    // The window deletes the emptied scroll area once the content is back.
    window->setCentralWidget(old->takeWidget());
    if (focus)
        focus->setFocus();
}
