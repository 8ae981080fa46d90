#ifndef PLONAVIR_TEST_RADICALESERVER_H
#define PLONAVIR_TEST_RADICALESERVER_H

#include "caldavserver.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QTemporaryDir>
#include <QUrl>

// A Radicale CalDAV server of the test's own: 127.0.0.1 on a free port, its
// own storage folder and password file, stopped when the object goes.
class RadicaleServer : public CalDavServer {
public:
    enum class Transport { Http, Tls };

    // Tls serves https with a throwaway self-signed certificate made at
    // start: one this system does not trust. The phone trusts it.
    explicit RadicaleServer(Transport transport = Transport::Http);
    ~RadicaleServer() override;

    QString kind() const override { return QStringLiteral("Radicale"); }
    bool start() override;
    void stop() override;
    bool isRunning() const override;

    quint16 port() const { return serverPort; }
    QUrl rootUrl() const override; // http://127.0.0.1:port/ (https with Tls)
    QString storageFolder() const;
    QString certificateFile() const; // the Tls server's own, PEM

    // An item laid straight into the server's storage, past its checks: what
    // a less careful server could hand out.
    bool writeStoredItem(const QString &calendarId, const QString &name, const QByteArray &data);
    // The account's password rewritten in the running server's password
    // file, as an administrator changes it; the phone uses the new one.
    bool changePassword(const QString &password);
    // Requests the server logged since start (method and path, one a line).
    QStringList requestLog() const;
    // The seconds the server itself took for each answer, in the same order.
    QVector<double> answerSeconds() const;

protected:
    QString calendarHome() const override; // /pupil/, the user's name
    void addPhoneEnvironment(QProcessEnvironment &environment) const override;

private:
    Transport transport;
    QTemporaryDir dir;
    QProcess process;
    quint16 serverPort = 0;
};

#endif
