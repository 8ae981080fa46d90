#ifndef PLONAVIR_SCREENFIT_H
#define PLONAVIR_SCREENFIT_H

#include <QMargins>
#include <QObject>
#include <QPointer>

class QMainWindow;
class QScreen;
class QScrollArea;
class QSize;

// Keeps the window inside the screen it shows on. Where the window's
// minimum size with its frame does not fit the screen's available area,
// the central widget goes into a scroll area and the window opens inside
// that area; where it fits, the central widget stays where it is. The
// choice is made again when the window moves to another screen or the
// screen changes. The window opens centred on the available area. Wrapped,
// it stays as wide as its menu bar needs.
class ScreenFit : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(ScreenFit)

public:
    explicit ScreenFit(QMainWindow *window);

    // Whether the central content scrolls now.
    bool scrolls() const { return scroll != nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();
    void place(bool centre);
    void watchScreen(QScreen *screen);
    void wrap();
    void unwrap();
    QMargins frame() const;
    QSize neededSize() const;
    QWidget *content() const;
    int menuBarWidth() const;

    QMainWindow *window;
    QScrollArea *scroll = nullptr;
    QPointer<QScreen> watched;
    QMargins knownFrame;
    bool shown = false;
};

#endif
