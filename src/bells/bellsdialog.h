#ifndef PLONAVIR_BELLSDIALOG_H
#define PLONAVIR_BELLSDIALOG_H

#include "storage/bellstore.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QTimeEdit;

// bellsDialog: when each of the eight lessons begins and ends. A row whose
// box is unticked is left empty; «Сохранить» saves only sound times and
// names the first bad row otherwise.
class BellsDialog : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(BellsDialog)

public:
    // Saves the times; false when the diary refused them (already reported).
    using Save = std::function<bool(const BellTimes &)>;

    BellsDialog(const BellTimes &current, Save save, QWidget *parent);

private:
    struct Row {
        QCheckBox *used = nullptr;
        QTimeEdit *start = nullptr;
        QTimeEdit *end = nullptr;
    };

    void addRow(int lesson);
    void setRow(int lesson, bool used, const BellTime &time);
    void fillCommon();
    void trySave();

    QVector<Row> rows;
    QLabel *problem;
    Save save;
};

#endif
