#ifndef PLONAVIR_NEXTLESSONDIALOG_H
#define PLONAVIR_NEXTLESSONDIALOG_H

#include "nextlesson/nextslot.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// nextLessonDialog: homework for the next lesson of a subject. The pupil
// picks a subject of the week, sees which lesson that is and writes the
// task; «Добавить» makes it a note «Предмет: текст» at the lesson's start.
class NextLessonDialog : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(NextLessonDialog)

public:
    using Now = QDateTime (*)();
    // Adds the note as the notes tab's «Добавить» does.
    using Add = std::function<void(const QDateTime &when, const QString &text)>;

    NextLessonDialog(QVector<QStringList> week, BellTimes bells, Now now, Add add, QWidget *parent);

private:
    std::optional<NextSlot::Slot> slotOfSubject() const;
    void showSlot();
    void updateAddButton();
    void addNote();

    QVector<QStringList> week;
    BellTimes bells;
    Now now;
    Add add;
    QComboBox *subject;
    QLabel *when;
    QPlainTextEdit *text;
    QPushButton *addButton;
};

#endif
