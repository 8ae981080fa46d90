#include <QTest>
class tst_SyncCli : public QObject {
    Q_OBJECT
};
QTEST_GUILESS_MAIN(tst_SyncCli)
#include "tst_synccli.moc"
