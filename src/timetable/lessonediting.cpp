#include "mywidget.h"

#include "history/diaryhistory.h"
#include "messages/messages.h"
#include "storage/diarystore.h"
#include "timetable/lessonslots.h"
#include "timetable/weekview.h"

namespace {

// A typed name that no subject has yet is stored first; returns the names
// as they stand afterwards.
QStringList namesWithTypedSubject(DiaryStore &diary, const QString &typedName)
{
    QStringList names = diary.subjectNames();
    if (!typedName.isEmpty() && !names.contains(typedName))
        names = diary.insertSubjectAndReadNames(typedName);
    return names;
}

// When add cannot place the lesson, both of its pickers still show every
// subject, a new one included, without a whole refresh.
void refillAddPickers(MyWidget &window, const QStringList &names)
{
    WeekView::fillSubjectPicker(window.choose_obj1, names, true);
    WeekView::fillSubjectPicker(window.choose_obj2, names, true);
}

// The slot add writes to, or 0 when the day leaves it no room.
int targetSlot(const DaySlots &day, int slotChoice)
{
    if (LessonSlots::isFull(day))
        return 0;
    const int slot = slotChoice == 0 ? LessonSlots::afterLastLesson(day) : slotChoice;
    return slot <= DiaryStore::SlotsPerDay ? slot : 0;
}

} // namespace

void MyWidget::add()
{
    const int dayId = weekday1->currentIndex() + 1;
    const int slotChoice = object1->currentIndex(); // 0 is "След.", else the slot
    const QString typedName = add_line->text();
    const QString chosenName = choose_obj1->currentText();
    if (typedName.isEmpty() && chosenName == WeekView::newSubjectEntry()) {
        Messages::nothingToAdd(this);
        return;
    }

    runOperation(QStringLiteral("добавление урока"), [&] {
        DiaryStore diary = store();
        const QStringList names = namesWithTypedSubject(diary, typedName);
        const auto subjectId = diary.subjectIdByName(typedName.isEmpty() ? chosenName : typedName);
        if (!subjectId) {
            Messages::nothingToAdd(this);
            return;
        }
        const DaySlots day = diary.daySlots(dayId);
        const int slot = targetSlot(day, slotChoice);
        if (slot == 0) {
            history->renameStep(QStringLiteral("добавление предмета")); // all that was stored, if anything
            refillAddPickers(*this, names);
            if (LessonSlots::isFull(day))
                Messages::dayFull(this);
            else
                Messages::noRoomAfterLastLesson(this);
            return;
        }
        diary.setSlot(dayId, slot, *subjectId);
        refillAddPickers(*this, {});
        add_line->clear();
        table_rasp();
    });
}

void MyWidget::upd()
{
    const QString oldName = choose_obj2->currentText();
    const QString newName = upd_line->text();
    if (newName.isEmpty()) {
        Messages::noNewName(this);
        return;
    }

    runOperation(QStringLiteral("переименование предмета"), [&] {
        store().renameSubjects(oldName, newName);
        upd_line->clear();
        table_rasp();
    });
}

void MyWidget::clear()
{
    const int dayChoice = weekday3->currentIndex(); // 0 is "Везде", else the day's id
    const int slotChoice = object3->currentIndex(); // 0 is "Все", else the slot

    runOperation(QStringLiteral("очистку уроков"), [&] {
        DiaryStore diary = store();
        for (int dayId = 1; dayId <= DiaryStore::SchoolDays; ++dayId) {
            if (dayChoice != 0 && dayChoice != dayId)
                continue;
            for (int slot = 1; slot <= DiaryStore::SlotsPerDay; ++slot) {
                if (slotChoice == 0 || slotChoice == slot)
                    diary.setSlot(dayId, slot, QVariant());
            }
        }
        table_rasp();
    });
}

void MyWidget::delete_()
{
    const QString name = choose_obj3->currentText();

    runOperation(QStringLiteral("удаление предмета"), [&] {
        if (!store().deleteSubjectAndItsLessons(name)) {
            Messages::nothingToDelete(this);
            return;
        }
        table_rasp();
    });
}
