#ifndef PLONAVIR_FOCUSRING_H
#define PLONAVIR_FOCUSRING_H

#include <QObject>

class QAbstractButton;

// Shows which styled button has the keyboard focus: a border three pixels
// wide instead of one, in the colour of the button's own border, drawn
// over the button while it has focus. The button's style sheet stays as it is.
class FocusRing : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(FocusRing)

public:
    // The ring's colour and width, and the corner radius of the buttons.
    static const QColor Colour;
    static constexpr int Width = 3;
    static constexpr int Radius = 10;

    explicit FocusRing(QAbstractButton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractButton *button;
};

#endif
