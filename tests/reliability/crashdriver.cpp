// Presses "Добавить" (notes) and the lesson "Изменить" in a loop on the
// diary in the working directory, printing one line after each press has
// returned: "note N" and "subject N". Runs until it is killed, or for a
// minute at most so that a test that died never leaves it running.
//
// With the argument "delete" it deletes instead: the diary holds "урок N"
// in slot N % 8 + 1 of all six days, for N from 0 to 7. It presses
// "Удалить" on "урок 0", "урок 1" and so on, printing "deleting N" before
// and "deleted N" after each press, and puts "урок N+8" into the emptied
// slot of each day with the lesson "Добавить".
#include "messagecatcher.h"
#include "mywidget.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>

namespace {

void printMessages(MessageCatcher &catcher)
{
    for (const QString &line : catcher.lines())
        std::printf("message %s\n", qPrintable(line));
    std::fflush(stdout);
    catcher.clear();
}

void deleteAndRefill(MyWidget &window, MessageCatcher &catcher, const QElapsedTimer &alive)
{
    for (int i = 0; alive.elapsed() < 60000; ++i) {
        const int slot = i % 8 + 1;
        window.choose_obj3->setCurrentText(QStringLiteral("урок %1").arg(i));
        std::printf("deleting %d\n", i);
        std::fflush(stdout);
        window.del_but->click();
        std::printf("deleted %d\n", i);
        std::fflush(stdout);

        for (int day = 0; day < 6; ++day) {
            window.add_line->setText(QStringLiteral("урок %1").arg(i + 8));
            window.weekday1->setCurrentIndex(day);
            window.object1->setCurrentIndex(slot);
            window.add_but->click();
        }
        printMessages(catcher);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool deleting = argc > 1 && QByteArray(argv[1]) == "delete";
    MessageCatcher catcher;
    MyWidget window;
    std::printf("ready\n");
    std::fflush(stdout);
    QElapsedTimer alive;
    alive.start();
    if (deleting) {
        deleteAndRefill(window, catcher, alive);
        return 0;
    }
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

        printMessages(catcher);
    }
    return 0;
}
