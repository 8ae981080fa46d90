// plonavir-screenshot: renders the window on the diary in the working
// directory into PNG files.
// Usage: plonavir-screenshot OUTPUT_FOLDER
//          both tabs at the window's own size, without a display (offscreen)
//        plonavir-screenshot --screen FILE
//          the whole screen of $DISPLAY with the window on it, as a pupil
//          sees it (run under Xvfb with a window manager)

#include "mywidget.h"
#include "shell/startup.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstring>

namespace {

bool renderTabs(const QDir &out)
{
    MyWidget window;
    window.show();
    const struct {
        QWidget *page;
        const char *file;
    } shots[] = { { window.rasp, "timetable.png" }, { window.note, "notes.png" } };
    for (const auto &shot : shots) {
        window.tabWidget->setCurrentWidget(shot.page);
        QApplication::processEvents();
        // At one pixel per point, whatever the scale of the screen.
        QImage image(window.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        window.render(&image);
        if (!image.save(out.filePath(QString::fromLatin1(shot.file)))) {
            std::fprintf(stderr, "plonavir-screenshot: cannot write %s\n", shot.file);
            return false;
        }
    }
    return true;
}

bool grabScreen(const QString &file)
{
    MyWidget window;
    window.show();
    QElapsedTimer clock;
    clock.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // Until the window manager has framed and placed the window.
    QEventLoop settle;
    QTimer::singleShot(1500, &settle, &QEventLoop::quit);
    settle.exec();
    return window.screen()->grabWindow(0).save(file);
}

} // namespace

int main(int argc, char *argv[])
{
    const bool screen = argc == 3 && std::strcmp(argv[1], "--screen") == 0;
    if (!screen) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
        // The offscreen screen is 800 × 600, where the window would scroll;
        // at half scale it is large enough for the whole window.
        qputenv("QT_SCALE_FACTOR", QByteArrayLiteral("0.5"));
    }
    Startup::prepareToolkit();
    QApplication app(argc, argv);
    Startup::speakRussian(app);
    if (screen)
        return grabScreen(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: plonavir-screenshot OUTPUT_FOLDER | --screen FILE\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    return renderTabs(out) ? 0 : 1;
}
