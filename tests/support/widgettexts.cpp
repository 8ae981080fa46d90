/*
 * Reads back, as string lists in row order, what a table column, a vertical header or a combo box
 * shows, so that one comparison checks a whole widget.
 */
#include "widgettexts.h"

#include <QComboBox>
#include <QTableWidget>

QStringList column(const QTableWidget *table, int col)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, col) ? table->item(row, col)->text() : QStringLiteral("<none>"));
    return texts;
}

QStringList rowNumbers(const QTableWidget *table)
{
    QStringList numbers;
    for (int row = 0; row < table->rowCount(); ++row)
        numbers.append(table->model()->headerData(row, Qt::Vertical).toString());
    return numbers;
}

QStringList entries(const QComboBox *picker)
{
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i)
        texts.append(picker->itemText(i));
    return texts;
}

QString withoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}
