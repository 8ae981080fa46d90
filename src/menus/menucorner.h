#ifndef PLONAVIR_MENUCORNER_H
#define PLONAVIR_MENUCORNER_H

#include <QWidget>

class QMenuBar;

// The right-hand corner of the menu bar: one row of small indicators that
// never makes the bar taller than its menus.
class MenuCorner : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(MenuCorner)

public:
    // Becomes bar's top right corner widget.
    explicit MenuCorner(QMenuBar *bar);

    // Puts widget at the right end of the row.
    void addIndicator(QWidget *widget);
};

#endif
