/*
 * Shows the program's messages to the user. Each Messages function passes a fixed title and text
 * to showMessage, which opens QMessageBox::about and returns once the box is closed.
 * operationFailed chooses between two of them by the type of the failure.
 */
#include "messages.h"

#include "storage/storageerror.h"

#include <QMessageBox>
#include <QString>

void showMessage(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::about(parent, title, text);
}

namespace Messages {

void tableNotFound(QWidget *parent)
{
    showMessage(parent, QStringLiteral("Ошибка!"), QStringLiteral("Таблица данных не найдена!"));
}

void databaseFailed(QWidget *parent)
{
    showMessage(parent, QStringLiteral("Ошибка!"), QStringLiteral("Не удалось выполнить действие с базой данных!"));
}

void diaryFileReplaced(QWidget *parent)
{
    showMessage(parent, QStringLiteral("Ошибка!"),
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
        // Rethrowing lets the catch clauses sort by type: DiaryFileReplaced gets its own message,
        // and any other failure, including non-standard exceptions, gets the general database one.
        std::rethrow_exception(failure);
    } catch (const DiaryFileReplaced &) {
        diaryFileReplaced(parent);
    } catch (...) {
        databaseFailed(parent);
    }
}

void changedElsewhere(QWidget *parent)
{
    showMessage(parent, QStringLiteral("Ошибка!"),
        QStringLiteral("Дневник изменён другой программой: это действие уже нельзя отменить."));
}

void notesLeftOut(QWidget *parent, const QString &notes)
{
    // The list of notes is inserted into the text as the caller wrote it.
    showMessage(parent, QStringLiteral("Внимание!"),
        QStringLiteral("Календарь сохранён без заметок с датами позже 3000 года: файл календаря не может хранить "
                       "такие даты. Не вошли: %1.")
            .arg(notes));
}

} // namespace Messages
