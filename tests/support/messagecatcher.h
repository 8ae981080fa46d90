#ifndef PLONAVIR_TEST_MESSAGECATCHER_H
#define PLONAVIR_TEST_MESSAGECATCHER_H

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

struct CaughtMessage {
    QString title;
    QString text;
    bool operator==(const CaughtMessage &other) const { return title == other.title && text == other.text; }
};

// While it lives, every message box that shows is recorded and closed with
// OK by a timer of its own, so a blocking box never stalls a test.
class MessageCatcher : public QObject {
    Q_OBJECT

public:
    MessageCatcher();

    QVector<CaughtMessage> messages;
    void clear() { messages.clear(); }
    // "title / text" of each message, for readable comparisons.
    QStringList lines() const;

private:
    void closeVisibleBoxes();
    QTimer timer;
};

char *toString(const CaughtMessage &message);

#endif
