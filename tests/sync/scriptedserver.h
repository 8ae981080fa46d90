#ifndef PLONAVIR_TEST_SCRIPTEDSERVER_H
#define PLONAVIR_TEST_SCRIPTEDSERVER_H

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVector>

// scriptedserver.py, a CalDAV server that misbehaves as its scenario says,
// on 127.0.0.1 and a free port: one account, one calendar kept as .ics
// files in a folder, every request logged. Stopped when the object goes.
class ScriptedServer {
public:
    static constexpr const char *CalendarPath = "/dav/calendars/pupil/diary/";

    explicit ScriptedServer(const QString &scenario, const QString &user = QStringLiteral("pupil"),
        const QString &password = QStringLiteral("S3cret-Pa55"));
    ~ScriptedServer();

    // More of the script's options (--drip-seconds N, --oversize-mb N).
    void addArguments(const QStringList &arguments) { extra += arguments; }
    // Starts the script and waits (bounded) for its port; false with the
    // reason in errorText() when it does not come.
    bool start();
    void stop();

    QString scenario() const { return name; }
    QUrl rootUrl() const; // http://127.0.0.1:port/ (https for https-to-http)
    QUrl calendarUrl() const;
    QString authority() const { return rootUrl().authority(); }
    quint16 otherPort() const { return secondPort; } // the other origin's listener, where there is one
    QString folder() const; // the calendar's .ics files
    QString certificateFile() const; // the TLS scenario's own, PEM
    QString errorText() const { return error; }

    // Every request answered so far, oldest first: {listener, method, path,
    // depth, auth, scheme, user, valid, status, start, end}.
    QVector<QJsonObject> requests() const;
    QVector<QJsonObject> requests(const QString &listener) const;
    // Answers that began to drip, ended or not.
    int dripsBegun() const;
    // What the server's log says, one request a line, for a failure message.
    QString describeRequests() const;

private:
    QString name;
    QString user;
    QString password;
    QStringList extra;
    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;
    quint16 secondPort = 0;
    QString error;
};

#endif
