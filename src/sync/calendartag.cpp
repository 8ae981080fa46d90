#include "sync/calendartag.h"

#include <KIO/DavJob>

#include <QStringList>
#include <QXmlStreamReader>

namespace CalendarTag {

namespace {

const QString Dav = QStringLiteral("DAV:");
const QString CalDav = QStringLiteral("urn:ietf:params:xml:ns:caldav");
const QString CalendarServer = QStringLiteral("http://calendarserver.org/ns/");

// KIO writes the XML declaration itself and sends one character less than
// it is given, so the query ends in a line break instead of a closing ">".
const QString Query
    = QStringLiteral("<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\" "
                     "xmlns:cs=\"http://calendarserver.org/ns/\">"
                     "<d:prop><d:resourcetype/><cs:getctag/><c:supported-calendar-component-set/></d:prop>"
                     "</d:propfind>\n");

bool is(const QXmlStreamReader &xml, const QString &space, const char *name)
{
    return xml.namespaceUri() == space && xml.name() == QLatin1String(name);
}

// The properties of one <propstat>; kept only if its status is 200.
struct Found {
    bool calendar = false;
    bool componentSet = false;
    QStringList components;
    std::optional<QString> ctag;
    bool ok = false;
};

Found readPropstat(QXmlStreamReader &xml)
{
    Found found;
    while (xml.readNextStartElement()) {
        if (is(xml, Dav, "status")) {
            found.ok = xml.readElementText().contains(QLatin1String(" 200"));
        } else if (is(xml, Dav, "prop")) {
            while (xml.readNextStartElement()) {
                if (is(xml, Dav, "resourcetype")) {
                    while (xml.readNextStartElement()) {
                        found.calendar = found.calendar || is(xml, CalDav, "calendar");
                        xml.skipCurrentElement();
                    }
                } else if (is(xml, CalendarServer, "getctag")) {
                    found.ctag = xml.readElementText();
                } else if (is(xml, CalDav, "supported-calendar-component-set")) {
                    found.componentSet = true;
                    while (xml.readNextStartElement()) {
                        if (is(xml, CalDav, "comp"))
                            found.components.append(xml.attributes().value(QLatin1String("name")).toString().toUpper());
                        xml.skipCurrentElement();
                    }
                } else {
                    xml.skipCurrentElement();
                }
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    return found;
}

} // namespace

KIO::DavJob *fetch(const QUrl &calendar)
{
    KIO::DavJob *job = KIO::davPropFind(calendar, Query, QStringLiteral("0"), KIO::HideProgressInfo);
    // As KDAV's own requests: a wrong password fails instead of asking
    // through the desktop, and the server's cookies are not kept.
    job->addMetaData(QStringLiteral("no-auth-prompt"), QStringLiteral("true"));
    job->addMetaData(QStringLiteral("cookies"), QStringLiteral("none"));
    return job;
}

std::optional<Answer> read(const QByteArray &reply)
{
    QXmlStreamReader xml(reply);
    if (!xml.readNextStartElement() || !is(xml, Dav, "multistatus"))
        return std::nullopt;
    Answer answer;
    bool anyResponse = false;
    // Depth 0: the calendar's own response is the only one.
    while (!anyResponse && xml.readNextStartElement()) {
        if (!is(xml, Dav, "response")) {
            xml.skipCurrentElement();
            continue;
        }
        anyResponse = true;
        // A server without a component set takes every kind of item.
        bool componentSet = false;
        QStringList components;
        while (xml.readNextStartElement()) {
            if (!is(xml, Dav, "propstat")) {
                xml.skipCurrentElement();
                continue;
            }
            const Found found = readPropstat(xml);
            if (!found.ok)
                continue;
            answer.isCalendar = answer.isCalendar || found.calendar;
            if (found.ctag)
                answer.ctag = *found.ctag;
            componentSet = componentSet || found.componentSet;
            components += found.components;
        }
        answer.takesEvents = answer.isCalendar && (!componentSet || components.contains(QLatin1String("VEVENT")));
    }
    if (xml.hasError() || !anyResponse)
        return std::nullopt;
    return answer;
}

} // namespace CalendarTag
