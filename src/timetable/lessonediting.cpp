#include "mywidget.h"

void MyWidget::add() { }
void MyWidget::upd() { }
void MyWidget::clear() { }
void MyWidget::delete_() { }
