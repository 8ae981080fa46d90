#ifndef PLONAVIR_MENUCORNER_H
#define PLONAVIR_MENUCORNER_H

class QMenuBar;
class QWidget;

// Puts widget into the top-right corner of bar, after what is there already:
// the corner holds one container, menuCorner, with a horizontal layout.
void addToMenuCorner(QMenuBar *bar, QWidget *widget);

#endif
