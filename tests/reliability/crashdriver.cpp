// Presses "Добавить" (notes) and the lesson "Изменить" in a loop on the
// diary in the working directory, printing one line after each press has
// returned: "note N" and "subject N". Runs until it is killed, or for a
// minute at most so that a test that died never leaves it running.
#include "messagecatcher.h"
#include "mywidget.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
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
    QElapsedTimer alive;
    alive.start();
    for (int i = 0; alive.elapsed() < 60000; ++i) {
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
    return 0;
}
