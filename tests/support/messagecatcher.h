#ifndef PLONAVIR_TEST_MESSAGECATCHER_H
#define PLONAVIR_TEST_MESSAGECATCHER_H

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

struct CaughtMessage {
    QString title;
    QString text;
    bool hasPicture = false; // the box showed an icon of its own
    bool operator==(const CaughtMessage &other) const { return title == other.title && text == other.text; }
};

// While it lives, every message box that shows is recorded and closed with
// OK by a timer of its own, so a blocking box never stalls a test.
class MessageCatcher : public QObject {
    Q_OBJECT

public:
    MessageCatcher();
    ~MessageCatcher() override;

    QVector<CaughtMessage> messages;
    void clear() { messages.clear(); }
    // "title / text" of each message, for readable comparisons.
    QStringList lines() const;

private:
    void closeVisibleBoxes();
    QTimer timer;
};

char *toString(const CaughtMessage &message);

// In a test no MessageCatcher is watching, no message box is expected: one
// that shows fails the running test function at once with its title and
// text, and is closed so that the test goes on instead of waiting for the
// function time-out. Every GUI suite turns this on with one line beside its
// main, PLONAVIR_FAIL_ON_UNEXPECTED_MESSAGES, or uses PLONAVIR_GUI_TEST_MAIN.
void failOnUnexpectedMessages();
#define PLONAVIR_FAIL_ON_UNEXPECTED_MESSAGES Q_COREAPP_STARTUP_FUNCTION(failOnUnexpectedMessages)
#define PLONAVIR_GUI_TEST_MAIN(TestObject)                                                                             \
    PLONAVIR_FAIL_ON_UNEXPECTED_MESSAGES                                                                               \
    QTEST_MAIN(TestObject)

#endif
