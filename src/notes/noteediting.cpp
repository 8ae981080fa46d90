#include "mywidget.h"

void MyWidget::check_note() { }
void MyWidget::add_note() { }
void MyWidget::update_note() { }
