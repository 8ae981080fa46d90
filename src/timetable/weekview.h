#ifndef PLONAVIR_WEEKVIEW_H
#define PLONAVIR_WEEKVIEW_H

#include <QStringList>

class QComboBox;

namespace WeekView {

// Head entry of choose_obj1: no subject chosen.
QString newSubjectEntry();

// Empties a subject picker and fills it with the names, after the head
// entry where it has one; its first entry is then current.
void fillSubjectPicker(QComboBox *picker, const QStringList &names, bool withNewSubjectEntry);

} // namespace WeekView

#endif
