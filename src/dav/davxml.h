#ifndef PLONAVIR_DAVXML_H
#define PLONAVIR_DAVXML_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <optional>

// The XML of WebDAV, CalDAV and WebDAV sync: the bodies the client sends,
// and the multistatus answers read into plain values. No network here.
namespace DavXml {

// One <response> of a multistatus, its properties from the propstats
// whose status is 200.
struct Resource {
    QString path; // the href resolved against the request, percent-encoded
    int status = 0; // the response's own status (a removed item's 404), or 0
    bool found = false; // any property came with a 200
    bool isCollection = false;
    bool isCalendar = false;
    bool hasComponentSet = false;
    QStringList components; // upper case: VEVENT, VTODO…
    QString displayName;
    QString etag;
    QString ctag;
    QString syncToken;
    std::optional<QUrl> principal; // current-user-principal
    QVector<QUrl> calendarHomes; // calendar-home-set
    QByteArray calendarData;

    // A calendar that takes events: one without a component set takes all.
    bool takesEvents() const;
};

struct Multistatus {
    QVector<Resource> resources;
    QString syncToken; // a sync-collection report's new token
};

// The answer read against the URL it came from; nothing when it is not a
// multistatus.
std::optional<Multistatus> read(const QByteArray &body, const QUrl &base);

// The path an href names, as the answers' paths are written.
QString pathOf(const QString &href, const QUrl &base);

// Request bodies.
QByteArray discoveryQuery(); // what an address typed is: principal, home, calendar
QByteArray calendarsQuery(); // the calendars of a home, depth 1
QByteArray tagQuery(); // a calendar's type, components, ctag and sync token
QByteArray listingQuery(); // the items' ETags, depth 1
QByteArray multiget(const QStringList &paths);
QByteArray syncCollection(const QString &token);

} // namespace DavXml

#endif
