#include "messages.h"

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

} // namespace Messages
