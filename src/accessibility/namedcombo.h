#ifndef PLONAVIR_NAMEDCOMBO_H
#define PLONAVIR_NAMEDCOMBO_H

#include <QAccessibleWidget>

class QComboBox;

// A drop-down as a screen reader meets it: its accessible name says what it
// is for, its value what is chosen. (On Linux Qt's own interface gives the
// chosen entry as the name too, so a reader would hear only the value.)
class NamedComboAccessible : public QAccessibleWidget {
public:
    explicit NamedComboAccessible(QComboBox *combo);

    // Lets every drop-down with an accessible name of its own be read so.
    static void install();

    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    QComboBox *combo() const;
};

#endif
