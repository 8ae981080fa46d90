// The multistatus answers of the servers pupils use, in the shapes each
// writes them: prefixes or a default namespace, relative or absolute
// hrefs, percent-encoded or not, properties the server lacks in a 404
// propstat.
#include "dav/davxml.h"

#include <QTest>
#include <QXmlStreamReader>

Q_DECLARE_METATYPE(std::optional<QUrl>)

class tst_DavXml : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void read_data();
    void read();
    void read_notAMultistatus_nothing_data();
    void read_notAMultistatus_nothing();
    void pathOf_sameItemHowEverWritten_data();
    void pathOf_sameItemHowEverWritten();
    void requestBodies_readBackAsTheServerReadsThem();
};

namespace {

// The collection URL that relative hrefs are resolved against: a bare file name becomes
// "/pupil/diary/" plus that name, and a relative principal takes this URL's scheme, host and port.
const QUrl Base(QStringLiteral("http://127.0.0.1:5232/pupil/diary/"));

} // namespace

// One row per multistatus shape; each names which response to check and the values expected from
// it. Empty strings mean the property was not read.
void tst_DavXml::read_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index"); // the response checked
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("isCalendar");
    QTest::addColumn<bool>("takesEvents");
    QTest::addColumn<QString>("etag");
    QTest::addColumn<QString>("ctag");
    QTest::addColumn<QString>("syncToken");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("principal");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("multistatusToken");

    // Quotes are kept in the ctag, "\"a1b2\"", and a calendar offering VEVENT takes events.
    QTest::newRow("Radicale: the calendar's tag, prefixed namespaces")
        << QByteArray("<?xml version='1.0' encoding='utf-8'?>\n"
                      "<multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
                      "xmlns:CS=\"http://calendarserver.org/ns/\"><response><href>/pupil/diary/</href>"
                      "<propstat><prop><resourcetype><C:calendar /><collection /></resourcetype>"
                      "<CS:getctag>\"a1b2\"</CS:getctag>"
                      "<sync-token>http://radicale.org/ns/sync/a1b2</sync-token>"
                      "<C:supported-calendar-component-set><C:comp name=\"VEVENT\" /><C:comp name=\"VTODO\" />"
                      "</C:supported-calendar-component-set></prop><status>HTTP/1.1 200 OK</status></propstat>"
                      "</response></multistatus>")
        << 1 << 0 << "/pupil/diary/" << 0 << true << true << ""
        << "\"a1b2\""
        << "http://radicale.org/ns/sync/a1b2"
        << ""
        << ""
        << ""
        << "";

    // Properties listed in a 404 propstat are not read: the getctag element there leaves ctag
    // empty. With its component set also under 404, the calendar still counts as taking events.
    QTest::newRow("Xandikos: prefixes of its own, displayname, a 404 propstat for the ctag")
        << QByteArray("<?xml version='1.0' encoding='utf-8'?>\n"
                      "<ns0:multistatus xmlns:ns0=\"DAV:\" xmlns:ns1=\"urn:ietf:params:xml:ns:caldav\" "
                      "xmlns:ns2=\"http://calendarserver.org/ns/\"><ns0:response><ns0:href>/pupil/diary/</ns0:href>"
                      "<ns0:propstat><ns0:status>HTTP/1.1 200 OK</ns0:status><ns0:prop>"
                      "<ns0:resourcetype><ns0:collection/><ns1:calendar/></ns0:resourcetype>"
                      "<ns0:displayname>Дневник</ns0:displayname>"
                      "<ns0:sync-token>http://xandikos.org/ns/sync/3f</ns0:sync-token></ns0:prop></ns0:propstat>"
                      "<ns0:propstat><ns0:status>HTTP/1.1 404 Not Found</ns0:status><ns0:prop><ns2:getctag/>"
                      "<ns1:supported-calendar-component-set/></ns0:prop></ns0:propstat>"
                      "</ns0:response></ns0:multistatus>")
        << 1 << 0 << "/pupil/diary/" << 0 << true << true << ""
        << ""
        << "http://xandikos.org/ns/sync/3f"
        << "Дневник"
        << ""
        << ""
        << "";

    // The principal href "/caldav.php/pupil/" becomes an absolute URL on Base's host, and the
    // calendar-home-set in the 404 propstat gives no home.
    QTest::newRow("DAViCal: a relative principal, the home set missing (404)")
        << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                      "<multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n"
                      " <response>\n  <href>/caldav.php/</href>\n  <propstat>\n   <prop>\n"
                      "    <current-user-principal>\n     <href>/caldav.php/pupil/</href>\n"
                      "    </current-user-principal>\n    <resourcetype>\n     <collection/>\n    </resourcetype>\n"
                      "   </prop>\n   <status>HTTP/1.1 200 OK</status>\n  </propstat>\n"
                      "  <propstat>\n   <prop>\n    <C:calendar-home-set/>\n   </prop>\n"
                      "   <status>HTTP/1.1 404 Not Found</status>\n  </propstat>\n </response>\n</multistatus>\n")
        << 1 << 0 << "/caldav.php/" << 0 << false << false << ""
        << ""
        << ""
        << ""
        << "http://127.0.0.1:5232/caldav.php/pupil/"
        << ""
        << "";

    // With absolute hrefs the path keeps only the path part, while principal and home come out as
    // full URLs.
    QTest::newRow("Cyrus: absolute hrefs, the home on another path")
        << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
                      "<D:response><D:href>http://127.0.0.1:5232/dav/principals/user/pupil/</D:href>"
                      "<D:propstat><D:prop><C:calendar-home-set>"
                      "<D:href>http://127.0.0.1:5232/dav/calendars/user/pupil/</D:href></C:calendar-home-set>"
                      "<D:current-user-principal><D:href>/dav/principals/user/pupil/</D:href>"
                      "</D:current-user-principal></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
                      "</D:response></D:multistatus>")
        << 1 << 0 << "/dav/principals/user/pupil/" << 0 << false << false << ""
        << ""
        << ""
        << ""
        << "http://127.0.0.1:5232/dav/principals/user/pupil/"
        << "http://127.0.0.1:5232/dav/calendars/user/pupil/"
        << "";

    // Two responses; index 1 is a calendar whose component set lists only "vtodo", so it takes no
    // events.
    QTest::newRow("a home's calendars: a task list takes no events")
        << QByteArray("<multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
                      "<response><href>/pupil/</href><propstat><prop><resourcetype><collection/></resourcetype>"
                      "</prop><status>HTTP/1.1 200 OK</status></propstat></response>"
                      "<response><href>/pupil/tasks/</href><propstat><prop><resourcetype><collection/><C:calendar/>"
                      "</resourcetype><C:supported-calendar-component-set><C:comp name=\"vtodo\"/>"
                      "</C:supported-calendar-component-set></prop><status>HTTP/1.1 200 OK</status></propstat>"
                      "</response></multistatus>")
        << 2 << 1 << "/pupil/tasks/" << 0 << true << false << ""
        << ""
        << ""
        << ""
        << ""
        << ""
        << "";

    // A response with its own 404 status, as for a removed item, has status 404. A row whose
    // status sits only in its propstats has 0. The sync-token outside any response goes to the
    // multistatus token.
    QTest::newRow("a sync report: a removed item and the new token")
        << QByteArray("<d:multistatus xmlns:d=\"DAV:\">"
                      "<d:response><d:href>/pupil/diary/a.ics</d:href><d:propstat><d:prop>"
                      "<d:getetag>\"e1\"</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
                      "</d:response><d:response><d:href>/pupil/diary/gone.ics</d:href>"
                      "<d:status>HTTP/1.1 404 Not Found</d:status></d:response>"
                      "<d:sync-token>http://radicale.org/ns/sync/77</d:sync-token></d:multistatus>")
        << 2 << 1 << "/pupil/diary/gone.ics" << 404 << false << false << ""
        << ""
        << ""
        << ""
        << ""
        << ""
        << "http://radicale.org/ns/sync/77";

    // A relative href is resolved against Base with its escapes kept, and the weak etag keeps its
    // W/ prefix and quotes.
    QTest::newRow("a listing: relative href, percent-encoded Cyrillic")
        << QByteArray("<multistatus xmlns=\"DAV:\"><response>"
                      "<href>%D0%B7%D0%B0%D0%BC%D0%B5%D1%82%D0%BA%D0%B0.ics</href>"
                      "<propstat><prop><getetag>W/\"9\"</getetag><resourcetype/></prop>"
                      "<status>HTTP/1.1 200 OK</status></propstat></response></multistatus>")
        << 1 << 0 << "/pupil/diary/%D0%B7%D0%B0%D0%BC%D0%B5%D1%82%D0%BA%D0%B0.ics" << 0 << false << false << "W/\"9\""
        << ""
        << ""
        << ""
        << ""
        << ""
        << "";
}

void tst_DavXml::read()
{
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    QFETCH(int, index);
    // The body is read against Base, and the data row's index picks which of the resources is
    // checked.
    const std::optional<DavXml::Multistatus> answer = DavXml::read(body, Base);
    QVERIFY(answer);
    QCOMPARE(answer->resources.size(), count);
    const DavXml::Resource &resource = answer->resources.at(index);
    // QTEST compares each value with the column of the same name in the current data row.
    QTEST(resource.path, "path");
    QTEST(resource.status, "status");
    QTEST(resource.isCalendar, "isCalendar");
    QTEST(resource.takesEvents(), "takesEvents");
    QTEST(resource.etag, "etag");
    QTEST(resource.ctag, "ctag");
    QTEST(resource.syncToken, "syncToken");
    QTEST(resource.displayName, "displayName");
    // An absent principal or an empty home list compares as an empty string.
    QTEST(resource.principal ? resource.principal->toString() : QString(), "principal");
    QTEST(resource.calendarHomes.isEmpty() ? QString() : resource.calendarHomes.first().toString(), "home");
    QTEST(answer->syncToken, "multistatusToken");
}

// Four bodies that must give no result: an HTML page, multistatus outside the DAV: namespace, XML
// cut off mid-element, and nothing at all.
void tst_DavXml::read_notAMultistatus_nothing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("a web page") << QByteArray("<html><body>Welcome</body></html>");
    QTest::newRow("multistatus in another namespace") << QByteArray("<multistatus><response/></multistatus>");
    QTest::newRow("cut off") << QByteArray("<multistatus xmlns=\"DAV:\"><response><href>/a</href>");
    QTest::newRow("empty") << QByteArray();
}

void tst_DavXml::read_notAMultistatus_nothing()
{
    QFETCH(QByteArray, body);
    QVERIFY(!DavXml::read(body, Base));
}

// Five spellings of one item: absolute path, a bare name resolved against Base, a full URL on
// Base's host, lower-case escapes, and the name written unencoded. Each must give the same path,
// with upper-case escapes.
void tst_DavXml::pathOf_sameItemHowEverWritten_data()
{
    QTest::addColumn<QString>("href");
    const QString path = QStringLiteral("/pupil/diary/%D0%B0%20b.ics");
    QTest::newRow("absolute path") << path;
    QTest::newRow("relative") << QStringLiteral("%D0%B0%20b.ics");
    QTest::newRow("absolute URL") << QStringLiteral("http://127.0.0.1:5232") + path;
    QTest::newRow("lower-case escapes") << QStringLiteral("/pupil/diary/%d0%b0%20b.ics");
    QTest::newRow("not encoded") << QStringLiteral("/pupil/diary/а b.ics");
}

void tst_DavXml::pathOf_sameItemHowEverWritten()
{
    QFETCH(QString, href);
    QCOMPARE(DavXml::pathOf(href, Base), QStringLiteral("/pupil/diary/%D0%B0%20b.ics"));
}

void tst_DavXml::requestBodies_readBackAsTheServerReadsThem()
{
    // Lists each start element as "namespace name" and each non-blank text as "text …"; if the
    // body does not parse, only the error string is returned, so the checks below fail and show
    // it.
    const auto elements = [](const QByteArray &body) {
        QStringList names;
        QXmlStreamReader xml(body);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement)
                names.append(xml.namespaceUri() + QLatin1Char(' ') + xml.name());
            else if (xml.isCharacters() && !xml.isWhitespace())
                names.append(QLatin1String("text ") + xml.text());
        }
        return xml.hasError() ? QStringList { xml.errorString() } : names;
    };
    const QStringList multiget
        = elements(DavXml::multiget({ QStringLiteral("/pupil/diary/a.ics"), QStringLiteral("/pupil/diary/b.ics") }));
    QCOMPARE(multiget.first(), QStringLiteral("urn:ietf:params:xml:ns:caldav calendar-multiget"));
    QVERIFY(multiget.contains(QStringLiteral("urn:ietf:params:xml:ns:caldav calendar-data")));
    QCOMPARE(multiget.count(QStringLiteral("DAV: href")), 2);
    QVERIFY(multiget.contains(QStringLiteral("text /pupil/diary/b.ics")));

    // The "&" in the token must be escaped in the body; it parses back as the same text.
    const QStringList report = elements(DavXml::syncCollection(QStringLiteral("http://x/sync/1&2")));
    QCOMPARE(report.first(), QStringLiteral("DAV: sync-collection"));
    QVERIFY(report.contains(QStringLiteral("text http://x/sync/1&2")));
    QVERIFY(report.contains(QStringLiteral("DAV: getetag")));

    // The tag query must ask for both the ctag and the sync-token.
    const QStringList tag = elements(DavXml::tagQuery());
    QCOMPARE(tag.first(), QStringLiteral("DAV: propfind"));
    QVERIFY(tag.contains(QStringLiteral("http://calendarserver.org/ns/ getctag")));
    QVERIFY(tag.contains(QStringLiteral("DAV: sync-token")));
}

QTEST_GUILESS_MAIN(tst_DavXml)
#include "tst_davxml.moc"
