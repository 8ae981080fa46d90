#ifndef PLONAVIR_TEST_FAULTKIT_H
#define PLONAVIR_TEST_FAULTKIT_H

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

class MyWidget;
class QPushButton;

namespace FaultKit {

// The program's messages, as MessageCatcher::lines() gives them.
extern const QString TableNotFound;
extern const QString DatabaseFailed;
extern const QString NoteGone;
extern const QString FileReplaced;

// Every message the program can show; anything else is a fault.
const QStringList &knownMessages();
// The lines that are not among the program's messages.
QStringList unknownMessages(const QStringList &lines);

// Drops the offscreen platform's warning about size hints, which every
// message box gives, so that a long run stays under the test log's warning
// limit and its figures still print. Call it in initTestCase.
void quietOffscreenNoise();

// The twelve buttons by object name, in the order of the wiring.
const QStringList &buttonNames();
QPushButton *button(MyWidget &window, const QString &name);

// Gives every input a value that makes its operation write something, then
// clicks all twelve buttons once; returns the object names pressed.
void fillInputs(MyWidget &window, const QString &text);
void pressEveryButton(MyWidget &window);

// Reads a diary file through a connection of its own that never warns: a
// missing table or an unreadable file gives no value.
class FileProbe {
public:
    explicit FileProbe(const QString &path);
    ~FileProbe();
    FileProbe(const FileProbe &) = delete;
    FileProbe &operator=(const FileProbe &) = delete;

    std::optional<qint64> count(const QString &table);
    std::optional<QVector<QVariantList>> rows(const QString &statement, const QVariantList &values = {});
    QString integrityCheck();

private:
    QString name;
};

} // namespace FaultKit

#endif
