#include "mywidget.h"

void MyWidget::check() { }
