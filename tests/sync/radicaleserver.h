#ifndef PLONAVIR_TEST_RADICALESERVER_H
#define PLONAVIR_TEST_RADICALESERVER_H

#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

// A Radicale CalDAV server of the test's own: 127.0.0.1 on a free port, its
// own storage folder and password file, stopped when the object goes. The
// phone is phone.py, a python3-caldav client that creates, edits, deletes
// and lists events as another device would.
class RadicaleServer {
public:
    static constexpr const char *User = "pupil";
    static constexpr const char *Password = "S3cret-Pa55 wörd";

    enum class Transport { Http, Tls };

    // Tls serves https with a throwaway self-signed certificate made at
    // start: one this system does not trust. The phone trusts it.
    explicit RadicaleServer(Transport transport = Transport::Http);
    ~RadicaleServer();

    // The one account the server knows, User and Password unless set
    // before start().
    void setLogin(const QString &user, const QString &password);
    QString user() const { return loginUser; }
    QString password() const { return loginPassword; }

    // Starts the server (again on the same port and storage after stop())
    // and waits (bounded) until it answers; false with
    // the reason in errorText() when it does not.
    bool start();
    void stop(); // SIGTERM, then SIGKILL after a bounded wait
    bool isRunning() const;
    QString errorText() const { return error; }

    quint16 port() const { return serverPort; }
    QUrl rootUrl() const; // http://127.0.0.1:port/ (https with Tls)
    QUrl calendarUrl(const QString &id) const; // .../user/id/
    QString storageFolder() const;
    QString certificateFile() const; // the Tls server's own, PEM

    // The phone's verbs (phone.py); each waits at most 60 s. False with
    // its error text in errorText() when the script fails.
    bool makeCalendar(const QString &id, const QString &name, const QString &components = QStringLiteral("VEVENT"));
    bool addEvent(const QString &calendarId, const QString &uid, const QString &summary, const QString &description,
        const QString &startIso, const QStringList &extra = {});
    bool editEvent(const QString &calendarId, const QString &uid, const QStringList &fieldsAndValues);
    bool deleteEvent(const QString &calendarId, const QString &uid);
    bool putRaw(const QString &calendarId, const QString &name, const QByteArray &data);
    // An item laid straight into the server's storage, past its checks: what
    // a less careful server could hand out.
    bool writeStoredItem(const QString &calendarId, const QString &name, const QByteArray &data);
    // Every item of the calendar: {href, uid, summary, description, start,
    // allday, recurring, etag, size, components}.
    QJsonArray listEvents(const QString &calendarId);
    // Requests the server logged since start (method and path, one a line).
    QStringList requestLog() const;
    // The seconds the server itself took for each answer, in the same order.
    QVector<double> answerSeconds() const;

    // Runs phone.py with arguments; its output, or none on failure.
    std::optional<QByteArray> phone(const QStringList &arguments, const QByteArray &input = {});

private:
    bool makeCertificate();

    Transport transport;
    QTemporaryDir dir;
    QProcess process;
    quint16 serverPort = 0;
    QString loginUser = QString::fromLatin1(User);
    QString loginPassword = QString::fromUtf8(Password);
    QString error;
};

#endif
