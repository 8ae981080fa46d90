#include "mywidget.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QApplication app(argc, argv);

    try {
        MyWidget window;
        window.show();
        return app.exec();
    } catch (const DatabaseOpenError &error) {
        std::fprintf(stderr, "plonavir: %s\n", error.what());
        return 1;
    }
}
