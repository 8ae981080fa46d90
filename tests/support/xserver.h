#ifndef PLONAVIR_TEST_XSERVER_H
#define PLONAVIR_TEST_XSERVER_H

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// An X server of our own (Xvfb) on a free display, optionally with the
// openbox window manager, for the length of one test. Stops both when it
// goes.
class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // Whether Xvfb (and openbox, when asked for) are installed.
    static bool available(bool windowManager);

    // Starts a screen of the given size ("1366x768"); false when the
    // server or the window manager does not come up in time.
    bool start(const QString &size, bool windowManager);

    QString display() const { return name; }
    // The system environment with DISPLAY set to this server.
    QProcessEnvironment environment() const;

private:
    QProcess server;
    QProcess manager;
    QString name;
};

#endif
