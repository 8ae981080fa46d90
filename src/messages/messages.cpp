/*
 * Holds the program's messages to the user: the diary failures, the input checks of the window's
 * forms, and the export and print failures. Most titles come from the shared ErrorTitle and
 * NoNoteTitle strings. Every function but lessonsNeedBellTimes ends in showMessage, directly or
 * through another report, and returns once the box is closed. lessonsNeedBellTimes adds a second
 * button and reports whether the user chose it.
 */
#include "messages/messages.h"

#include "storage/storageerror.h"

#include <QMessageBox>
#include <QPushButton>
#include <QString>

void showMessage(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::about(parent, title, text);
}

namespace {

// Namespace-scope QString constants, built during static initialization and used only in this
// file.
const QString ErrorTitle = QStringLiteral("Ошибка!");
const QString NoNoteTitle = QStringLiteral("Нет заметки!");

} // namespace

namespace Messages {

void tableNotFound(QWidget *parent)
{
    showMessage(parent, ErrorTitle, QStringLiteral("Таблица данных не найдена!"));
}

void databaseFailed(QWidget *parent)
{
    showMessage(parent, ErrorTitle, QStringLiteral("Не удалось выполнить действие с базой данных!"));
}

void diaryFileReplaced(QWidget *parent)
{
    showMessage(parent, ErrorTitle,
        QStringLiteral("Файл дневника удалён или заменён другой программой. Перезапустите программу."));
}

void diaryReadOnly(QWidget *parent)
{
    showMessage(parent, QStringLiteral("Внимание!"),
        QStringLiteral("Дневник открыт только для чтения: изменения не сохранятся."));
}

void operationFailed(QWidget *parent, const std::exception_ptr &failure)
{
    try {
        // DiaryFileReplaced gets its own message; any other failure, even one not derived from
        // std::exception, gets the general database message.
        std::rethrow_exception(failure);
    } catch (const DiaryFileReplaced &) {
        diaryFileReplaced(parent);
    } catch (...) {
        databaseFailed(parent);
    }
}

void changedElsewhere(QWidget *parent)
{
    showMessage(
        parent, ErrorTitle, QStringLiteral("Дневник изменён другой программой: это действие уже нельзя отменить."));
}

void nothingToAdd(QWidget *parent)
{
    showMessage(parent, ErrorTitle, QStringLiteral("Введите предмет, который желаете добавить!"));
}

void dayFull(QWidget *parent)
{
    showMessage(parent, ErrorTitle, QStringLiteral("В этом дне уже расписание всё занято!"));
}

void noRoomAfterLastLesson(QWidget *parent)
{
    showMessage(
        parent, ErrorTitle, QStringLiteral("После последнего урока этого дня нет места! Выберите номер урока."));
}

void noNewName(QWidget *parent)
{
    showMessage(parent, ErrorTitle, QStringLiteral("Вы не ввели новое название!"));
}

void nothingToDelete(QWidget *parent)
{
    showMessage(parent, ErrorTitle, QStringLiteral("Выберите предмет, который желаете удалить!"));
}

void noteNotFound(QWidget *parent)
{
    showMessage(parent, ErrorTitle, QStringLiteral("Заметка не найдена!"));
}

void noNoteToComplete(QWidget *parent)
{
    showMessage(parent, NoNoteTitle, QStringLiteral("Чтобы выполнить заметку, необходимо её хотя бы иметь!"));
}

void noNoteToEdit(QWidget *parent)
{
    showMessage(parent, NoNoteTitle, QStringLiteral("Чтобы изменить заметку, необходимо её хотя бы иметь!"));
}

void noteTextMissing(QWidget *parent)
{
    showMessage(parent, QStringLiteral("Отсутствует информация!"),
        QStringLiteral("Для добавления заметки вы должны заполнить текстовое поле!"));
}

void timeNotShown(QWidget *parent)
{
    showMessage(parent, ErrorTitle, QStringLiteral("Неудалось вывести указанное время!"));
}

void noNotesInPeriod(QWidget *parent)
{
    showMessage(parent, QStringLiteral("Нет Заметок!"), QStringLiteral("На данные даты заметки отсутствуют!"));
}

void exportFailed(QWidget *parent, const QString &text)
{
    // The text is shown unchanged, so the caller composes the whole message.
    showMessage(parent, ErrorTitle, text);
}

void printFailed(QWidget *parent, const QString &diaryFile, const QString &reason)
{
    // The two-argument arg replaces %1 and %2 in one pass, so a "%2" inside the file name is left
    // as it is.
    showMessage(parent, ErrorTitle,
        QStringLiteral("Не удалось напечатать расписание из дневника «%1»: %2").arg(diaryFile, reason));
}

bool lessonsNeedBellTimes(QWidget *parent)
{
    // Close is the box's standard button; the added button takes AcceptRole.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Нет звонков!"),
        QStringLiteral("Чтобы сохранить уроки в календарь, нужно время звонков: задайте его в «Звонки…»."),
        QMessageBox::Close, parent);
    QPushButton *bells = box.addButton(QStringLiteral("Звонки…"), QMessageBox::AcceptRole);
    bells->setObjectName(QStringLiteral("bellsButton"));
    // As the default button, Enter picks the bells button.
    box.setDefaultButton(bells);
    box.exec();
    // True only for the bells button: Close, Escape or closing the box all give false.
    return box.clickedButton() == bells;
}

void notesLeftOut(QWidget *parent, const QString &notes)
{
    // The list of notes left out of the calendar is inserted into the text as the caller wrote it.
    showMessage(parent, QStringLiteral("Внимание!"),
        QStringLiteral("Календарь сохранён без заметок с датами позже 3000 года: файл календаря не может хранить "
                       "такие даты. Не вошли: %1.")
            .arg(notes));
}

} // namespace Messages
