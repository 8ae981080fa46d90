/*
 * Closes message boxes from timer callbacks so that a modal box cannot stall a test. A
 * MessageCatcher records and accepts each visible box every 10 ms. The watcher that
 * failOnUnexpectedMessages attaches to the application checks every 20 ms and fails the running
 * test for any visible box, but only while no catcher exists. The shared count liveCatchers hands
 * control from the watcher to the catchers: each catcher's constructor raises it and its
 * destructor lowers it.
 */
#include "messagecatcher.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>

namespace {

int liveCatchers = 0;

QString line(const QMessageBox *box)
{
    return box->windowTitle() + QStringLiteral(" / ") + box->text();
}

class UnexpectedMessageWatcher : public QObject {
public:
    explicit UnexpectedMessageWatcher(QObject *parent)
        : QObject(parent)
    {
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, &UnexpectedMessageWatcher::failOnVisibleBoxes);
        timer.start();
    }

private:
    void failOnVisibleBoxes()
    {
        // While any catcher lives, the watcher leaves every box to it, so a box a test expects
        // never fails it.
        if (liveCatchers > 0)
            return;
        const auto widgets = QApplication::topLevelWidgets();
        for (QWidget *widget : widgets) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible())
                continue;
            const QByteArray text = QStringLiteral("unexpected message box: %1").arg(line(box)).toUtf8();
            // Accepted before failing, so the box's modal loop ends and control returns to the
            // test.
            box->accept();
            QTest::qFail(text.constData(), __FILE__, __LINE__);
        }
    }

    QTimer timer;
};

} // namespace

void failOnUnexpectedMessages()
{
    new UnexpectedMessageWatcher(QCoreApplication::instance());
}

MessageCatcher::MessageCatcher()
{
    ++liveCatchers;
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, &MessageCatcher::closeVisibleBoxes);
    timer.start();
}

MessageCatcher::~MessageCatcher()
{
    --liveCatchers;
}

void MessageCatcher::closeVisibleBoxes()
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box || !box->isVisible())
            continue;
        // hasPicture is set only when the box carries an icon pixmap; equality of messages ignores
        // it.
        messages.append({ box->windowTitle(), box->text(), !box->iconPixmap().isNull() });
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
