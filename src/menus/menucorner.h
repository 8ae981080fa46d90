#ifndef PLONAVIR_MENUCORNER_H
#define PLONAVIR_MENUCORNER_H

#include <QWidget>

class QMenuBar;

// The right-hand corner of the menu bar: one row of small indicators that
// never makes the bar taller than its menus and never reaches under them.
// The bar places its corner only when it is resized or its menus change,
// so the corner asks for a new place whenever its row changes.
class MenuCorner : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(MenuCorner)

public:
    // Becomes bar's top right corner widget.
    explicit MenuCorner(QMenuBar *bar);

    // Puts widget at the right end of the row. A widget that can show
    // less than its size hint (its minimum size hint) gets what is left.
    void addIndicator(QWidget *widget);

    // The row's own width, as far as the menus leave room for it.
    QSize sizeHint() const override;
    // What the bar needs beside its menu titles for the corner.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int menusEnd() const;
    int rowMinimum() const;
    int barMargin() const;
    void measureRoom();
    void settle();

    QMenuBar *bar;
    // The width between the last menu and the bar's right end.
    int room = 0;
};

#endif
