#include "help/guidedialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

// Resources of a static library must be registered by name, outside any namespace.
static void registerGuideResource()
{
    Q_INIT_RESOURCE(guide);
}

GuideDialog::GuideDialog(QWidget *parent)
    : QDialog(parent)
{
    registerGuideResource();
    setObjectName(QStringLiteral("guideDialog"));
    setWindowTitle(QStringLiteral("Как пользоваться"));
    resize(620, 640);

    auto *browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("guideText"));
    QFile guide(QStringLiteral(":/help/guide.md"));
    if (guide.open(QIODevice::ReadOnly))
        browser->setMarkdown(QString::fromUtf8(guide.readAll()));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Qt's Russian translation may be missing here; the window speaks Russian anyway.
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(browser);
    layout->addWidget(buttons);
}
