#ifndef PLONAVIR_REMINDERSDIALOG_H
#define PLONAVIR_REMINDERSDIALOG_H

#include <QDialog>

#include <functional>

class QComboBox;
enum class Reminder;

// remindersDialog: when the alarm of each note's event rings, one of four
// choices in remindersChoice. «Сохранить» saves a changed choice and closes.
class RemindersDialog : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(RemindersDialog)

public:
    // Saves the choice; false when the diary refused it (already reported).
    using Save = std::function<bool(Reminder)>;

    RemindersDialog(Reminder current, Save save, QWidget *parent);

    // The choice as the dialog names it.
    static QString text(Reminder reminder);

private:
    void trySave();

    QComboBox *choice;
    Save save;
    int shownFirst = 0;
};

#endif
