#ifndef PLONAVIR_TEST_XANDIKOSSERVER_H
#define PLONAVIR_TEST_XANDIKOSSERVER_H

#include "caldavserver.h"

#include <QProcess>
#include <QTemporaryDir>

// A Xandikos CalDAV server of the test's own: 127.0.0.1 on a free port, its
// own folder, calendars under /pupil/calendars/, stopped when the object
// goes. It asks for no login: any user and password pass.
class XandikosServer : public CalDavServer {
public:
    XandikosServer();
    ~XandikosServer() override;

    QString kind() const override { return QStringLiteral("Xandikos"); }
    bool start() override;
    void stop() override;
    bool isRunning() const override;
    QUrl rootUrl() const override;

protected:
    QString calendarHome() const override;

private:
    QTemporaryDir dir;
    QProcess process;
    quint16 serverPort = 0;
};

#endif
