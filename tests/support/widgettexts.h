#ifndef PLONAVIR_TEST_WIDGETTEXTS_H
#define PLONAVIR_TEST_WIDGETTEXTS_H

#include <QStringList>

class QComboBox;
class QTableWidget;

// What a table or picker shows, for comparing with one QCOMPARE.
QStringList column(const QTableWidget *table, int col = 0); // "<none>" for a missing cell
QStringList rowNumbers(const QTableWidget *table); // the vertical header's labels
QStringList entries(const QComboBox *picker);
// A menu or action text as it reads, without the '&' that marks its Alt letter.
QString withoutMnemonic(QString text);

#endif
