#include "fixture.h"
#include "messagecatcher.h"
#include "xserver.h"

#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

struct Accessible {
    QString role;
    QString name;
    bool focusable = false;
    QString parent; // role «name» of the object that holds it
};

// Debian's own Python, which python3-pyatspi belongs to, before any other.
QString python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

bool screenReaderToolsInstalled()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty()
        || !QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
        return false;
    QProcess probe;
    probe.start(python(), { QStringLiteral("-c"), QStringLiteral("import pyatspi") });
    return probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

} // namespace

// What a screen reader hears of the window, read through the real AT-SPI
// bus with pyatspi: every control that takes the focus has a name of its
// own.
class ScreenReaderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyFocusableControl_hasItsOwnName();

private:
    QVector<Accessible> tree;
    QByteArray log;
};

void ScreenReaderTest::initTestCase()
{
    if (!XServer::available(false) || !screenReaderToolsInstalled())
        QSKIP("Xvfb, dbus-run-session, at-spi2-core or python3-pyatspi is not installed here");
    XServer server;
    QVERIFY2(server.start(QStringLiteral("1280x1024"), false), "Xvfb did not start");

    DiaryFixture diary;
    diary.createDiary();
    const qint64 maths = diary.addSubject(QStringLiteral("Математика"));
    diary.setSlot(1, 1, maths);
    diary.addNote(QStringLiteral("08:00 11.03.2024"), 0, QStringLiteral("заметка"));

    QProcess reader;
    QProcessEnvironment environment = server.environment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    reader.setProcessEnvironment(environment);
    reader.start(QStringLiteral("dbus-run-session"),
        { QStringLiteral("--"), python(), QStringLiteral(PLONAVIR_READ_TREE), QStringLiteral(PLONAVIR_BINARY),
            diary.folder() });
    const bool finished = reader.waitForFinished(90000);
    if (!finished)
        reader.kill();
    log = reader.readAllStandardError();
    QVERIFY2(finished && reader.exitCode() == 0, log.constData());
    for (const QString &line : QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() == 5)
            tree.append({ fields.at(0), fields.at(1), fields.at(2) == QLatin1String("focusable"),
                fields.at(3) + QStringLiteral(" «") + fields.at(4) + QStringLiteral("»") });
    }
    QVERIFY2(tree.size() > 100, log.constData());
}

void ScreenReaderTest::everyFocusableControl_hasItsOwnName()
{
    QStringList unnamed;
    QMap<QString, int> seen;
    int focusable = 0;
    for (const Accessible &node : tree) {
        // A table's cells and a drop-down's entries are their content, not
        // controls: an empty lesson slot has nothing to say, and the reader
        // names the table or drop-down they belong to.
        if (!node.focusable || node.role == QLatin1String("table cell") || node.role == QLatin1String("list item"))
            continue;
        ++focusable;
        if (node.name.trimmed().isEmpty())
            unnamed.append(node.role + QStringLiteral(" in ") + node.parent);
        else
            ++seen[node.role + QStringLiteral(" «") + node.name + QStringLiteral("»")];
    }
    QStringList twice;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        if (it.value() > 1)
            twice.append(it.key());
    }
    qInfo("screen reader: %d focusable controls", focusable);
    for (const QString &line : unnamed + twice)
        qInfo("%s", qPrintable(line));
    QCOMPARE(unnamed.join(QStringLiteral(", ")), QString());
    QCOMPARE(twice.join(QStringLiteral(", ")), QString());
    // The controls a pupil works with, by the names the reader says.
    QStringList names;
    for (const Accessible &node : tree)
        names.append(node.role + QStringLiteral(" «") + node.name + QStringLiteral("»"));
    for (const char *name : { "table «Уроки: понедельник»", "table «Заметки: суббота»", "combo box «День недели»",
             "combo box «Заметка для правки»", "push button «Показать заметку для правки»",
             "text «Название нового предмета»", "text «Текст новой заметки»" })
        QVERIFY2(names.contains(QString::fromUtf8(name)),
            qPrintable(names.filter(QStringLiteral("combo")).join(QStringLiteral("; "))));
}

PLONAVIR_GUI_TEST_MAIN(ScreenReaderTest)
#include "tst_screenreader.moc"
