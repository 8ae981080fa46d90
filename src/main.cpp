/*
 * Runs the main window's event loop; a DatabaseOpenError from building the window prints its
 * message to stderr and exits with 1.
 */
#include "mywidget.h"
#include "shell/startup.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    Startup::prepareToolkit();
    QApplication app(argc, argv);
    Startup::speakRussian(app);

    try {
        MyWidget window;
        window.show();
        return app.exec();
    } catch (const DatabaseOpenError &error) {
        std::fprintf(stderr, "plonavir: %s\n", error.what());
        return 1;
    }
}
