#ifndef PLONAVIR_WHOLETEXTS_H
#define PLONAVIR_WHOLETEXTS_H

#include <QStringList>

class QComboBox;
class QTableWidgetItem;

// Cells and picker entries that show their whole text as a tooltip, for
// texts that their column or picker cuts off. The tooltip shares the text's
// data, so the fills stay one pass.
namespace WholeTexts {

QTableWidgetItem *cell(const QString &text);
// Appends the entries to the picker, as QComboBox::addItems does.
void addEntries(QComboBox *picker, const QStringList &entries);

} // namespace WholeTexts

#endif
