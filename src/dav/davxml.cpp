/*
 * Reads WebDAV multistatus answers into Resource values and builds the XML bodies the client
 * sends. read checks that the root is a DAV: multistatus and passes each response to readResponse.
 * readResponse takes the response's href, its own status and each of its propstats. readPropstat
 * parses one propstat's properties into a scratch Resource and merges them only when that
 * propstat's status is 2xx. Every href is resolved against the URL the answer came from, so paths
 * compare equal to those pathOf gives; every body goes through document, which declares the d, c
 * and cs prefixes on the root.
 */
#include "dav/davxml.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace DavXml {

namespace {

const QString Dav = QStringLiteral("DAV:");
const QString CalDav = QStringLiteral("urn:ietf:params:xml:ns:caldav");
const QString CalendarServer = QStringLiteral("http://calendarserver.org/ns/");

// Matches by namespace URI and local name, never by prefix, so a server that writes D:href or uses
// a default namespace is read alike.
bool is(const QXmlStreamReader &xml, const QString &space, const char *name)
{
    return xml.namespaceUri() == space && xml.name() == QLatin1String(name);
}

int statusOf(const QString &line)
{
    // "HTTP/1.1 404 Not Found"
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    // "HTTP/1.1 404 Not Found" splits into HTTP/1.1, 404, Not, Found, and the second part gives
    // 404; a one-word line or a non-numeric code gives 0, which readPropstat treats as not 2xx.
    return parts.size() >= 2 ? parts.at(1).toInt() : 0;
}

// The hrefs inside the current element, each resolved against base.
QVector<QUrl> readHrefs(QXmlStreamReader &xml, const QUrl &base)
{
    QVector<QUrl> urls;
    // readNextStartElement returns false at the end of the enclosing element, so the loop stays
    // inside it; skipping an unknown child leaves the reader on that child's end.
    while (xml.readNextStartElement()) {
        if (is(xml, Dav, "href"))
            urls.append(base.resolved(QUrl(xml.readElementText().trimmed())));
        else
            xml.skipCurrentElement();
    }
    return urls;
}

void readProp(QXmlStreamReader &xml, const QUrl &base, Resource &into)
{
    while (xml.readNextStartElement()) {
        if (is(xml, Dav, "resourcetype")) {
            // The children of resourcetype are empty markers: each is tested and skipped. The
            // flags only ever turn on, so collection and calendar together set both.
            while (xml.readNextStartElement()) {
                into.isCollection = into.isCollection || is(xml, Dav, "collection");
                into.isCalendar = into.isCalendar || is(xml, CalDav, "calendar");
                xml.skipCurrentElement();
            }
        } else if (is(xml, Dav, "getetag")) {
            into.etag = xml.readElementText().trimmed();
        } else if (is(xml, CalendarServer, "getctag")) {
            into.ctag = xml.readElementText().trimmed();
        } else if (is(xml, Dav, "sync-token")) {
            into.syncToken = xml.readElementText().trimmed();
        } else if (is(xml, Dav, "displayname")) {
            into.displayName = xml.readElementText().trimmed();
        } else if (is(xml, CalDav, "supported-calendar-component-set")) {
            into.hasComponentSet = true;
            while (xml.readNextStartElement()) {
                if (is(xml, CalDav, "comp"))
                    into.components.append(xml.attributes().value(QLatin1String("name")).toString().toUpper());
                xml.skipCurrentElement();
            }
        } else if (is(xml, Dav, "current-user-principal")) {
            const QVector<QUrl> urls = readHrefs(xml, base);
            // Only the first href is kept; calendar-home-set below keeps all of them.
            if (!urls.isEmpty())
                into.principal = urls.first();
        } else if (is(xml, CalDav, "calendar-home-set")) {
            into.calendarHomes += readHrefs(xml, base);
        } else if (is(xml, CalDav, "calendar-data")) {
            into.calendarData = xml.readElementText().toUtf8();
        } else {
            xml.skipCurrentElement();
        }
    }
}

void readPropstat(QXmlStreamReader &xml, const QUrl &base, Resource &into)
{
    // The properties go into a fresh Resource because the status may come after prop in document
    // order, so a non-2xx propstat can only be dropped whole once it has been read.
    Resource found;
    int status = 0;
    while (xml.readNextStartElement()) {
        if (is(xml, Dav, "status"))
            status = statusOf(xml.readElementText());
        else if (is(xml, Dav, "prop"))
            readProp(xml, base, found);
        else
            xml.skipCurrentElement();
    }
    // A 404 propstat names the properties the server does not have.
    if (status < 200 || status > 299)
        return;
    // Set by any 2xx propstat, even one whose prop was empty.
    into.found = true;
    into.isCollection = into.isCollection || found.isCollection;
    into.isCalendar = into.isCalendar || found.isCalendar;
    into.hasComponentSet = into.hasComponentSet || found.hasComponentSet;
    into.components += found.components;
    // An empty value never overwrites, so with two 2xx propstats a filled etag survives an empty
    // one that comes later.
    const auto take = [](QString &to, const QString &from) {
        if (!from.isEmpty())
            to = from;
    };
    take(into.displayName, found.displayName);
    take(into.etag, found.etag);
    take(into.ctag, found.ctag);
    take(into.syncToken, found.syncToken);
    if (found.principal)
        into.principal = found.principal;
    into.calendarHomes += found.calendarHomes;
    if (!found.calendarData.isEmpty())
        into.calendarData = found.calendarData;
}

Resource readResponse(QXmlStreamReader &xml, const QUrl &base)
{
    Resource resource;
    while (xml.readNextStartElement()) {
        // Stored as a percent-encoded path, the same form that pathOf gives callers for
        // comparison.
        if (is(xml, Dav, "href"))
            resource.path = pathOf(xml.readElementText().trimmed(), base);
        else if (is(xml, Dav, "status"))
            resource.status = statusOf(xml.readElementText());
        else if (is(xml, Dav, "propstat"))
            readPropstat(xml, base, resource);
        else
            xml.skipCurrentElement();
    }
    return resource;
}

// A body: the root element in its namespaces, filled by write.
template <typename Write>
QByteArray document(const QString &space, const char *root, Write write)
{
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    // Declared before the root starts, so all three prefixes are declared on the root element and
    // every child written with these URIs uses them.
    xml.writeNamespace(Dav, QStringLiteral("d"));
    xml.writeNamespace(CalDav, QStringLiteral("c"));
    xml.writeNamespace(CalendarServer, QStringLiteral("cs"));
    xml.writeStartElement(space, QLatin1String(root));
    write(xml);
    xml.writeEndElement();
    xml.writeEndDocument();
    return body;
}

void writeProps(QXmlStreamWriter &xml, const QVector<QPair<QString, const char *>> &props)
{
    xml.writeStartElement(Dav, QStringLiteral("prop"));
    for (const auto &[space, name] : props)
        xml.writeEmptyElement(space, QLatin1String(name));
    xml.writeEndElement();
}

QByteArray propfind(const QVector<QPair<QString, const char *>> &props)
{
    return document(Dav, "propfind", [&](QXmlStreamWriter &xml) { writeProps(xml, props); });
}

} // namespace

bool Resource::takesEvents() const
{
    // A calendar with no component set gives true; one whose set is only VTODO gives false; a
    // collection that is not a calendar always gives false.
    return isCalendar && (!hasComponentSet || components.contains(QLatin1String("VEVENT")));
}

QString pathOf(const QString &href, const QUrl &base)
{
    return base.resolved(QUrl(href)).path(QUrl::FullyEncoded);
}

std::optional<Multistatus> read(const QByteArray &body, const QUrl &base)
{
    QXmlStreamReader xml(body);
    // A body that is not XML, or whose root is anything other than DAV: multistatus, yields
    // nothing.
    if (!xml.readNextStartElement() || !is(xml, Dav, "multistatus"))
        return std::nullopt;
    Multistatus answer;
    while (xml.readNextStartElement()) {
        if (is(xml, Dav, "response"))
            answer.resources.append(readResponse(xml, base));
        else if (is(xml, Dav, "sync-token"))
            answer.syncToken = xml.readElementText().trimmed();
        else
            xml.skipCurrentElement();
    }
    // Truncated or malformed XML discards the whole answer, including any responses already read.
    if (xml.hasError())
        return std::nullopt;
    return answer;
}

QByteArray discoveryQuery()
{
    return propfind({ { Dav, "resourcetype" }, { Dav, "displayname" }, { Dav, "current-user-principal" },
        { CalDav, "calendar-home-set" }, { CalDav, "supported-calendar-component-set" } });
}

QByteArray calendarsQuery()
{
    return propfind(
        { { Dav, "resourcetype" }, { Dav, "displayname" }, { CalDav, "supported-calendar-component-set" } });
}

QByteArray tagQuery()
{
    return propfind({ { Dav, "resourcetype" }, { CalendarServer, "getctag" }, { Dav, "sync-token" },
        { CalDav, "supported-calendar-component-set" } });
}

QByteArray listingQuery()
{
    return propfind({ { Dav, "resourcetype" }, { Dav, "getetag" } });
}

QByteArray multiget(const QStringList &paths)
{
    return document(CalDav, "calendar-multiget", [&](QXmlStreamWriter &xml) {
        // Asks for each item's ETag and data, then adds one href per path, written as the caller
        // gives it.
        writeProps(xml, { { Dav, "getetag" }, { CalDav, "calendar-data" } });
        for (const QString &path : paths)
            xml.writeTextElement(Dav, QStringLiteral("href"), path);
    });
}

QByteArray syncCollection(const QString &token)
{
    return document(Dav, "sync-collection", [&](QXmlStreamWriter &xml) {
        xml.writeTextElement(Dav, QStringLiteral("sync-token"), token);
        // Depth 1 asks only for the collection's direct members.
        xml.writeTextElement(Dav, QStringLiteral("sync-level"), QStringLiteral("1"));
        writeProps(xml, { { Dav, "getetag" } });
    });
}

} // namespace DavXml
