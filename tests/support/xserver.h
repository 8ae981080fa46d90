#ifndef PLONAVIR_TEST_XSERVER_H
#define PLONAVIR_TEST_XSERVER_H

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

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
    // server or the window manager does not come up in time. More of
    // Xvfb's options ("-dpi", "144") go in serverArguments.
    bool start(const QString &size, bool windowManager, const QStringList &serverArguments = {});

    QString display() const { return name; }
    // The system environment with DISPLAY set to this server.
    QProcessEnvironment environment() const;

    // Runs the named test functions of the running test program again on
    // this server (xcb), with the variables given; empty when they pass,
    // their output when not.
    QString runTestFunctions(const QStringList &functions, const QProcessEnvironment &variables) const;

private:
    QProcess server;
    QProcess manager;
    QString name;
};

#endif
