#ifndef PLONAVIR_TEST_CALDAVSERVER_H
#define PLONAVIR_TEST_CALDAVSERVER_H

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QProcessEnvironment;

// A CalDAV server of the test's own on 127.0.0.1, and the phone (phone.py,
// a python3-caldav client) that creates, edits, deletes and lists events on
// it as another device would. The servers differ in how they start and where
// they keep a user's calendars; the phone's verbs are the same for all.
class CalDavServer {
public:
    static constexpr const char *User = "pupil";
    static constexpr const char *Password = "S3cret-Pa55 wörd";

    virtual ~CalDavServer() = default;

    virtual QString kind() const = 0; // "Radicale", "Xandikos"
    // Starts the server (again on the same port and storage after stop())
    // and waits (bounded) until it answers; false with the reason in
    // errorText() when it does not.
    virtual bool start() = 0;
    virtual void stop() = 0; // SIGTERM, then SIGKILL after a bounded wait
    virtual bool isRunning() const = 0;
    virtual QUrl rootUrl() const = 0;
    // The account the server knows (its calendar home bears the name), User
    // and Password unless set before start().
    void setLogin(const QString &user, const QString &password);
    QString user() const { return loginUser; }
    QString password() const { return loginPassword; }
    QUrl calendarUrl(const QString &id) const;
    QString errorText() const { return error; }

    // The phone's verbs; each waits at most 60 s. False with its error text
    // in errorText() when the script fails.
    bool makeCalendar(const QString &id, const QString &name, const QString &components = QStringLiteral("VEVENT"));
    bool addEvent(const QString &calendarId, const QString &uid, const QString &summary, const QString &description,
        const QString &startIso, const QStringList &extra = {});
    bool editEvent(const QString &calendarId, const QString &uid, const QStringList &fieldsAndValues);
    bool deleteEvent(const QString &calendarId, const QString &uid);
    bool putRaw(const QString &calendarId, const QString &name, const QByteArray &data);
    // Every item of the calendar: {href, uid, summary, description, start,
    // allday, recurring, alarms, triggers (seconds from the start), etag, size,
    // components}.
    QJsonArray listEvents(const QString &calendarId);
    // How many items the calendar lists (PROPFIND, plain http), without
    // loading them; -1 on failure.
    int itemCount(const QString &calendarId);
    // The one item with this UID as its properties: {components, properties:
    // [{name, value, params}], subcomponents: [{name, properties}]} of its
    // first VEVENT; empty on failure.
    QJsonObject eventProperties(const QString &calendarId, const QString &uid);

    // Runs phone.py with arguments; its output, or none on failure.
    std::optional<QByteArray> phone(const QStringList &arguments, const QByteArray &input = {});

protected:
    // The path of the user's calendar home, "/pupil/"-like.
    virtual QString calendarHome() const = 0;
    virtual void addPhoneEnvironment(QProcessEnvironment &) const { }

    QString error;

private:
    QString loginUser = QString::fromLatin1(User);
    QString loginPassword = QString::fromUtf8(Password);
};

// The server the suite runs against: PLONAVIR_TEST_SERVER=xandikos gives a
// Xandikos, anything else a Radicale.
std::unique_ptr<CalDavServer> makeTestServer();

#endif
