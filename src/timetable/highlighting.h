#ifndef PLONAVIR_HIGHLIGHTING_H
#define PLONAVIR_HIGHLIGHTING_H

#include "storage/diarystore.h"

#include <QBrush>
#include <QString>
#include <QVector>

#include <array>

class QComboBox;
class QTableWidget;

// The subject highlights of the lesson tables and the subject chosen for
// them, taken before a rebuild the pupil did not ask for (a sync that
// brought notes) and put back after it, on the cells that still hold the
// same lesson. The pupil's own operations clear them as they always did.
class KeptHighlights {
public:
    KeptHighlights(const std::array<QTableWidget *, DiaryStore::SchoolDays> &tables, QComboBox *subjectPicker);

    void restore() const;

private:
    struct Cell {
        int table;
        int row;
        QString text;
        QBrush background;
        QBrush foreground;
    };

    std::array<QTableWidget *, DiaryStore::SchoolDays> tables;
    QComboBox *subjectPicker;
    QString chosenSubject;
    QVector<Cell> cells;
};

#endif
