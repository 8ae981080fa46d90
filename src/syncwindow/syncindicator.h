#ifndef PLONAVIR_SYNCINDICATOR_H
#define PLONAVIR_SYNCINDICATOR_H

#include <QLabel>

class SyncEngine;
struct SyncReport;

// syncIndicator, the menu bar's short word on sync: when it last worked,
// that it runs, or that it failed (the reason in its tooltip); hidden while
// sync is off. Where its place is too narrow the text loses its middle
// and the tooltip starts with the whole text.
class SyncIndicator : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY(SyncIndicator)

public:
    SyncIndicator(const SyncEngine &engine, QWidget *parent);

    // As wide as the whole text; it can show in much less.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showRunning();
    void showReport(const SyncReport &report);
    void showNothing();
    void showText(const QString &text, const QString &tip);
    void fitText();

    QString wholeText;
    QString wholeTip;
};

#endif
