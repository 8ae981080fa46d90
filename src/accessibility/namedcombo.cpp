/*
 * Registers an accessibility factory for combo boxes. Every combo box with an accessible name of
 * its own gets an interface that reports that name as Name and the chosen entry as Value, and that
 * offers a show-menu action which opens the popup. install() puts the factory in place once, and
 * Qt then asks it for each widget that needs an interface.
 */
#include "accessibility/namedcombo.h"

#include <QComboBox>

namespace {

QAccessibleInterface *namedComboFactory(const QString &className, QObject *object)
{
    auto *combo = qobject_cast<QComboBox *>(object);
    // A null return leaves the widget to Qt's own interface.
    if (className != QLatin1String("QComboBox") || !combo || combo->accessibleName().isEmpty())
        return nullptr;
    return new NamedComboAccessible(combo);
}

} // namespace

NamedComboAccessible::NamedComboAccessible(QComboBox *combo)
    : QAccessibleWidget(combo, QAccessible::ComboBox)
{
}

void NamedComboAccessible::install()
{
    // The static flag keeps repeated calls from registering the factory twice.
    static bool installed = false;
    if (!installed)
        QAccessible::installFactory(namedComboFactory);
    installed = true;
}

QComboBox *NamedComboAccessible::combo() const
{
    return static_cast<QComboBox *>(widget());
}

QString NamedComboAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return combo()->accessibleName();
    case QAccessible::Value:
        return combo()->currentText();
    default:
        return QAccessibleWidget::text(t);
    }
}

QStringList NamedComboAccessible::actionNames() const
{
    return QStringList { showMenuAction() } + QAccessibleWidget::actionNames();
}

void NamedComboAccessible::doAction(const QString &actionName)
{
    if (actionName == showMenuAction())
        combo()->showPopup();
    else
        QAccessibleWidget::doAction(actionName);
}
