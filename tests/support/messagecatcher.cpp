#include "messagecatcher.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>

MessageCatcher::MessageCatcher()
{
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, &MessageCatcher::closeVisibleBoxes);
    timer.start();
}

void MessageCatcher::closeVisibleBoxes()
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box || !box->isVisible())
            continue;
        messages.append({ box->windowTitle(), box->text() });
        box->accept();
    }
}

QStringList MessageCatcher::lines() const
{
    QStringList result;
    for (const CaughtMessage &message : messages)
        result.append(message.title + QStringLiteral(" / ") + message.text);
    return result;
}

char *toString(const CaughtMessage &message)
{
    return QTest::toString(message.title + QStringLiteral(" / ") + message.text);
}
