/*
 * Asks for homework and files it as a note at the start of the chosen subject's next lesson. The
 * dialog keeps its own copy of the week and bells, plus the clock and add callbacks it was given.
 * The subject box drives showSlot, which asks NextSlot for the lesson and enables «Добавить» only
 * with a subject and non-blank text. addNote finds the slot again from the clock, passes the
 * lesson's start and «Предмет: текст» to add, then accepts the dialog.
 */
#include "nextlesson/nextlessondialog.h"

#include "keyboard/ctrlenter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

NextLessonDialog::NextLessonDialog(QVector<QStringList> week, BellTimes bells, Now now, Add add, QWidget *parent)
    : QDialog(parent)
    , week(std::move(week))
    , bells(std::move(bells))
    , now(now)
    , add(std::move(add))
    , subject(new QComboBox(this))
    , when(new QLabel(this))
    , text(new QPlainTextEdit(this))
    , addButton(new QPushButton(QStringLiteral("Добавить"), this))
{
    setObjectName(QStringLiteral("nextLessonDialog"));
    setWindowTitle(QStringLiteral("Задание к следующему уроку"));
    // Only the week's subjects: one that has no lesson has no next one.
    subject->setObjectName(QStringLiteral("nextLessonSubject"));
    subject->setEditable(false);
    // this->week, because the parameter of that name has been moved from.
    subject->addItems(NextSlot::subjectsOfWeek(this->week));
    subject->setAccessibleName(QStringLiteral("Предмет"));
    when->setObjectName(QStringLiteral("nextLessonWhen"));
    when->setTextFormat(Qt::PlainText);
    text->setObjectName(QStringLiteral("nextLessonText"));
    // Tab leaves the field instead of typing a tab character.
    text->setTabChangesFocus(true);
    text->setAccessibleName(QStringLiteral("Задание"));
    addButton->setObjectName(QStringLiteral("nextLessonAdd"));
    addButton->setDefault(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Предмет:"), subject);
    form->addRow(QStringLiteral("Урок:"), when);
    form->addRow(QStringLiteral("&Задание:"), text);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(addButton, QDialogButtonBox::AcceptRole);
    auto *cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("nextLessonCancel"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(subject, &QComboBox::currentTextChanged, this, &NextLessonDialog::showSlot);
    connect(text, &QPlainTextEdit::textChanged, this, &NextLessonDialog::updateAddButton);
    connect(addButton, &QPushButton::clicked, this, &NextLessonDialog::addNote);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // As in the notes tab.
    Keyboard::clickOnCtrlEnter(text, addButton);
    // The box was filled before its signal was connected, so the first subject's lesson and the
    // button state are set here by hand.
    showSlot();
}

std::optional<NextSlot::Slot> NextLessonDialog::slotOfSubject() const
{
    return NextSlot::next(week, bells, subject->currentText(), now());
}

void NextLessonDialog::showSlot()
{
    const auto slot = slotOfSubject();
    when->setText(slot ? NextSlot::inWords(*slot) : QStringLiteral("В расписании нет уроков."));
    updateAddButton();
}

void NextLessonDialog::updateAddButton()
{
    // The index is -1 when the week has no subjects; text of only spaces counts as none.
    addButton->setEnabled(subject->currentIndex() >= 0 && !text->toPlainText().trimmed().isEmpty());
}

void NextLessonDialog::addNote()
{
    // Found again: the lesson shown may have begun while the dialog was open.
    const auto slot = slotOfSubject();
    if (!slot || text->toPlainText().trimmed().isEmpty())
        return;
    // The text goes in untrimmed; «Алгебра» and «№5» make «Алгебра: №5».
    add(slot->start, subject->currentText() + QStringLiteral(": ") + text->toPlainText());
    accept();
}
