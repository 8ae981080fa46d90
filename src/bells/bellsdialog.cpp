/*
 * Builds the eight-lesson bells dialog, where each row is a tick box and two time edits. The
 * constructor fills the rows from the diary's times, trySave reads them back and has BellRules
 * check them, and fillCommon resets every row to the common times. The caller's save function
 * decides whether the dialog closes.
 */
#include "bells/bellsdialog.h"

#include "bells/bellrules.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

constexpr int Lessons = 8;

QTimeEdit *timeEdit(const QString &objectName, const QString &accessibleName, QWidget *parent)
{
    auto *edit = new QTimeEdit(parent);
    edit->setObjectName(objectName);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setAccessibleName(accessibleName);
    return edit;
}

} // namespace

BellsDialog::BellsDialog(const BellTimes &current, Save save, QWidget *parent)
    : QDialog(parent)
    , problem(new QLabel(this))
    , save(std::move(save))
{
    setObjectName(QStringLiteral("bellsDialog"));
    setWindowTitle(QStringLiteral("Звонки"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Урок"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Начало"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Конец"), this), 0, 2);
    layout->addLayout(grid);
    for (int lesson = 1; lesson <= Lessons; ++lesson)
        addRow(lesson);
    // Grid row 0 holds the headings, so lesson i+1's widgets go in grid row i+1.
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(rows.at(i).used, i + 1, 0);
        grid->addWidget(rows.at(i).start, i + 1, 1);
        grid->addWidget(rows.at(i).end, i + 1, 2);
    }
    // Rows the diary has no times for show the common ones, greyed, so that
    // ticking a box gives a near guess.
    const BellTimes common = commonBellTimes();
    // For example, with six times saved, lessons 7 and 8 come up unticked and show the common
    // times.
    for (int i = 0; i < Lessons; ++i)
        setRow(i + 1, i < current.size(), i < current.size() ? current.at(i) : common.at(i));

    auto *hint = new QLabel(QStringLiteral("Уберите галочку у уроков, которых в школе нет."), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    problem->setObjectName(QStringLiteral("bellsProblem"));
    problem->setWordWrap(true);
    // Plain text, so a message is never read as markup.
    problem->setTextFormat(Qt::PlainText);
    problem->hide();
    layout->addWidget(problem);

    auto *buttons = new QDialogButtonBox(this);
    auto *typical = buttons->addButton(QStringLiteral("Обычное расписание"), QDialogButtonBox::ResetRole);
    typical->setObjectName(QStringLiteral("bellsTypical"));
    auto *saveButton = buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole);
    saveButton->setObjectName(QStringLiteral("bellsSave"));
    saveButton->setDefault(true);
    auto *cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("bellsCancel"));
    layout->addWidget(buttons);
    connect(typical, &QPushButton::clicked, this, &BellsDialog::fillCommon);
    // Save is wired to trySave rather than to the box's accepted(), so a click closes the dialog
    // only when the rows pass and save returns true. As the default button, Enter takes the same
    // path.
    connect(saveButton, &QPushButton::clicked, this, &BellsDialog::trySave);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void BellsDialog::addRow(int lesson)
{
    Row row;
    row.used = new QCheckBox(BellRules::lessonName(lesson), this);
    row.used->setObjectName(QStringLiteral("bellsLesson%1").arg(lesson));
    row.start = timeEdit(QStringLiteral("bellsStart%1").arg(lesson),
        QStringLiteral("Начало %1").arg(BellRules::lessonNameOf(lesson)), this);
    row.end = timeEdit(QStringLiteral("bellsEnd%1").arg(lesson),
        QStringLiteral("Конец %1").arg(BellRules::lessonNameOf(lesson)), this);
    // Unticking a box disables its two time edits, and ticking it enables them again.
    for (QTimeEdit *edit : { row.start, row.end })
        connect(row.used, &QCheckBox::toggled, edit, &QWidget::setEnabled);
    rows.append(row);
}

void BellsDialog::setRow(int lesson, bool used, const BellTime &time)
{
    const Row &row = rows.at(lesson - 1);
    row.used->setChecked(used);
    // Enabled is set here as well, because setChecked on a box already in that state emits no
    // toggled. A new box starts unticked with its edits enabled, so setRow(n, false, ...) would
    // otherwise leave them enabled.
    row.start->setEnabled(used);
    row.end->setEnabled(used);
    row.start->setTime(time.start);
    row.end->setTime(time.end);
}

// Ticks all eight lessons with the common times and hides any earlier message.
void BellsDialog::fillCommon()
{
    const BellTimes common = commonBellTimes();
    for (int i = 0; i < Lessons; ++i)
        setRow(i + 1, true, common.at(i));
    problem->hide();
}

void BellsDialog::trySave()
{
    QVector<BellRules::BellRow> values;
    // An unticked row goes in as an empty row, so each lesson keeps its index in the list.
    for (const Row &row : qAsConst(rows)) {
        if (row.used->isChecked())
            values.append(BellTime { row.start->time(), row.end->time() });
        else
            values.append(std::nullopt);
    }
    if (const auto bad = BellRules::firstProblem(values)) {
        problem->setText(bad->text);
        problem->show();
        // bad->lesson counts from 1, hence the -1. Focus goes to the start time of a ticked row,
        // and otherwise to the row's box.
        const Row &row = rows.at(bad->lesson - 1);
        if (row.used->isChecked())
            row.start->setFocus();
        else
            row.used->setFocus();
        return;
    }
    problem->hide();
    // When save returns false the dialog stays open with the entered times; the save function has
    // already reported why.
    if (save(BellRules::toBellTimes(values)))
        accept();
}
