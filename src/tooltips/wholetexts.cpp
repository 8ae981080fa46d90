#include "tooltips/wholetexts.h"

#include <QComboBox>
#include <QStandardItemModel>
#include <QTableWidgetItem>

namespace WholeTexts {

QTableWidgetItem *cell(const QString &text)
{
    // Set before the item joins a table, so that no change is signalled.
    auto *item = new QTableWidgetItem(text);
    item->setToolTip(text);
    return item;
}

void addEntries(QComboBox *picker, const QStringList &entries)
{
    auto *model = qobject_cast<QStandardItemModel *>(picker->model());
    if (!model) {
        const int first = picker->count();
        picker->addItems(entries);
        for (int i = 0; i < entries.size(); ++i)
            picker->setItemData(first + i, entries.at(i), Qt::ToolTipRole);
        return;
    }
    // One insertion of finished items, as addItems makes it: setting the
    // tooltips afterwards would signal a change for every entry.
    QList<QStandardItem *> items;
    items.reserve(entries.size());
    for (const QString &entry : entries) {
        auto *item = new QStandardItem(entry);
        item->setToolTip(entry);
        items.append(item);
    }
    model->invisibleRootItem()->appendRows(items);
}

} // namespace WholeTexts
