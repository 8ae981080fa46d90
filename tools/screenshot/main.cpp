// plonavir-screenshot: renders both tabs of the window on the diary in the
// working directory into PNG files, without a display (offscreen platform).
// Usage: plonavir-screenshot OUTPUT_FOLDER

#include "mywidget.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: plonavir-screenshot OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());

    MyWidget window;
    window.show();
    const struct {
        QWidget *page;
        const char *file;
    } shots[] = { { window.rasp, "timetable.png" }, { window.note, "notes.png" } };
    for (const auto &shot : shots) {
        window.tabWidget->setCurrentWidget(shot.page);
        QApplication::processEvents();
        if (!window.grab().save(out.filePath(QString::fromLatin1(shot.file)))) {
            std::fprintf(stderr, "plonavir-screenshot: cannot write %s\n", shot.file);
            return 1;
        }
    }
    return 0;
}
