/*
 * Lets the user pick when a note's reminder rings, and passes a changed choice to the save
 * callback. The constructor lists the four choices, each with its enum value as item data, selects
 * the current one and remembers its row in shownFirst. trySave accepts at once when that row is
 * still selected; otherwise it calls save and closes only when save returns true, so a refused
 * choice leaves the dialog open.
 */
#include "reminders/remindersdialog.h"

#include "storage/reminder.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// In the order of the list: the latest first.
constexpr Reminder Choices[] = { Reminder::AtStart, Reminder::Minutes15, Reminder::Hour, Reminder::EveningBefore };

} // namespace

QString RemindersDialog::text(Reminder reminder)
{
    switch (reminder) {
    case Reminder::AtStart:
        return QStringLiteral("в момент заметки");
    case Reminder::Minutes15:
        return QStringLiteral("за 15 минут");
    case Reminder::Hour:
        return QStringLiteral("за час");
    case Reminder::EveningBefore:
        // EveningBefore falls out of the switch to the last return, which also names any value
        // outside the four cases.
        break;
    }
    return QStringLiteral("накануне в 19:00");
}

RemindersDialog::RemindersDialog(Reminder current, Save save, QWidget *parent)
    : QDialog(parent)
    , choice(new QComboBox(this))
    , save(std::move(save))
{
    setObjectName(QStringLiteral("remindersDialog"));
    setWindowTitle(QStringLiteral("Напоминания"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    choice->setObjectName(QStringLiteral("remindersChoice"));
    for (const Reminder reminder : Choices) {
        choice->addItem(text(reminder), static_cast<int>(reminder));
        // When current is none of the four, shownFirst stays 0 and the first row is selected.
        if (reminder == current)
            shownFirst = choice->count() - 1;
    }
    choice->setCurrentIndex(shownFirst);
    form->addRow(QStringLiteral("&Напоминать о заметке:"), choice);
    layout->addLayout(form);
    auto *hint = new QLabel(QStringLiteral("Для событий в экспорте заметок в календарь и в синхронизации. "
                                           "Прошедшие заметки напоминаний не получают."),
        this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto *buttons = new QDialogButtonBox(this);
    auto *saveButton = buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole);
    saveButton->setObjectName(QStringLiteral("remindersSave"));
    saveButton->setDefault(true);
    auto *cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("remindersCancel"));
    layout->addWidget(buttons);
    connect(saveButton, &QPushButton::clicked, this, &RemindersDialog::trySave);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The choice as it was shown is no change: the diary stays untouched.
void RemindersDialog::trySave()
{
    // Short-circuit: an unchanged choice never calls save.
    if (choice->currentIndex() == shownFirst || save(static_cast<Reminder>(choice->currentData().toInt())))
        accept();
}
