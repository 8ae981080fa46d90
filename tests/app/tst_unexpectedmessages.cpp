#include "messagecatcher.h"

#include <QProcess>
#include <QTest>

// A message box that no test expects fails the test function it shows in,
// with its text, long before the function time-out; the suite goes on.
class UnexpectedMessagesTest : public QObject {
    Q_OBJECT

private slots:
    void unexpectedBox_failsAtOnceWithItsText();
};

void UnexpectedMessagesTest::unexpectedBox_failsAtOnceWithItsText()
{
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(PLONAVIR_UNEXPECTED_PROBE), QStringList());
    // Well under the function time-out the suite would otherwise wait out.
    QVERIFY(probe.waitForFinished(60000));
    const QString log = QString::fromUtf8(probe.readAll());
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() != 0, qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("FAIL!  : UnexpectedMessageProbe::boxWithoutCatcher() unexpected message box: "
                                         "Ошибка! / Таблица данных не найдена!")),
        qPrintable(log));
    QVERIFY2(log.contains(QLatin1String("PASS   : UnexpectedMessageProbe::boxWithCatcher()")), qPrintable(log));
}

PLONAVIR_GUI_TEST_MAIN(UnexpectedMessagesTest)
#include "tst_unexpectedmessages.moc"
