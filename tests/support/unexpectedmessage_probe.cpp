// A suite that meets a message box nobody expects, for
// tst_unexpectedmessages: its first function must fail at once with the
// box's text, and the next one must still run.
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"

#include <QTest>

class UnexpectedMessageProbe : public QObject {
    Q_OBJECT

private slots:
    void boxWithoutCatcher()
    {
        DiaryFixture diary; // no table.db: the start-up reports twice
        auto window = diary.openWindow();
    }
    void boxWithCatcher()
    {
        DiaryFixture diary;
        MessageCatcher catcher;
        auto window = diary.openWindow();
        QCOMPARE(catcher.messages.size(), 2);
    }
};

PLONAVIR_GUI_TEST_MAIN(UnexpectedMessageProbe)
#include "unexpectedmessage_probe.moc"
