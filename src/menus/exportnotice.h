#ifndef PLONAVIR_EXPORTNOTICE_H
#define PLONAVIR_EXPORTNOTICE_H

#include <QLabel>
#include <QTimer>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

// A short «Сохранено: …» after an export, naming the file; it fades by
// itself after a few seconds, so that nothing has to be closed. Where its
// place is too narrow the folder loses its middle first, the file's name
// last; the whole path is in the tooltip.
class ExportNotice : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY(ExportNotice)

public:
    explicit ExportNotice(QWidget *parent);

    // How long the notice stays before it fades.
    static constexpr int ShownMs = 6000;
    static constexpr int FadeMs = 800;

    void announce(const QString &path);

    // As wide as the whole notice; it can show in much less.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fadeOut();
    void fitText();

    QString savedPath;
    QTimer hold;
    QGraphicsOpacityEffect *opacity;
    QPropertyAnimation *fade;
};

#endif
