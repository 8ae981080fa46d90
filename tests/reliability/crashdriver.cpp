// Presses "Добавить" (notes) and the lesson "Изменить" in a loop on the
// diary in the working directory, printing one line after each press has
// returned: "note N" and "subject N". Runs until it is killed.
#include "messagecatcher.h"
#include "mywidget.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MessageCatcher catcher;
    MyWidget window;
    std::printf("ready\n");
    std::fflush(stdout);
    for (int i = 0;; ++i) {
        window.write->setPlainText(QStringLiteral("заметка %1").arg(i));
        window.added->click();
        std::printf("note %d\n", i);
        std::fflush(stdout);

        window.choose_obj2->setCurrentIndex(0);
        window.upd_line->setText(QStringLiteral("предмет %1").arg(i));
        window.upd_but->click();
        std::printf("subject %d\n", i);
        std::fflush(stdout);

        for (const QString &line : catcher.lines())
            std::printf("message %s\n", qPrintable(line));
        std::fflush(stdout);
        catcher.clear();
    }
}
