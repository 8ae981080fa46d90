#ifndef PLONAVIR_SYNCINDICATOR_H
#define PLONAVIR_SYNCINDICATOR_H

#include <QLabel>

class SyncEngine;
struct SyncReport;

// syncIndicator, the menu bar's short word on sync: when it last worked,
// that it runs, or that it failed (the reason in its tooltip); hidden while
// sync is off.
class SyncIndicator : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY(SyncIndicator)

public:
    SyncIndicator(const SyncEngine &engine, QWidget *parent);

private:
    void showRunning();
    void showReport(const SyncReport &report);
    void showNothing();
    void showText(const QString &text, const QString &tip);
};

#endif
