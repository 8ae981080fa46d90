#ifndef PLONAVIR_GUIDEDIALOG_H
#define PLONAVIR_GUIDEDIALOG_H

#include <QDialog>

// The pupil's guide, written in Markdown and kept in the resources. Not
// modal: it can stay open while one tries out what it says.
class GuideDialog : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(GuideDialog)

public:
    explicit GuideDialog(QWidget *parent);
};

#endif
