/*
 * Finds the calendars a CalDAV login can sync with, starting from the address the user typed.
 * start() probes that address, and each step is a PROPFIND whose finished handler chooses the
 * next: list a calendar home, ask the principal, fall back once to /.well-known/caldav, or end.
 * The search ends through endWith, which stops the silence timer and emits found with a list or
 * failed with a reason. A calendar found at the typed address itself is kept in typedCalendar, and
 * it is the answer when later steps are refused or leave it out.
 */
#include "sync/calendarsearch.h"

#include "dav/davclient.h"
#include "dav/davxml.h"
#include "sync/syncerrors.h"

namespace {

// Any progress restarts the timer, so only sixty seconds without progress abort the search.
constexpr int SilenceMs = 60 * 1000;

QString withoutTrailingSlashes(QString path)
{
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Trailing slashes are ignored, so "/cal/" equals "/cal". A path of only slashes strips to empty
// and never matches here, not even "/" against "/".
bool samePath(const QString &a, const QString &b)
{
    const QString left = withoutTrailingSlashes(a);
    return !left.isEmpty() && left == withoutTrailingSlashes(b);
}

// The resource an answer names for the address asked, else its first.
const DavXml::Resource *resourceAt(const DavXml::Multistatus &answer, const QUrl &url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    for (const DavXml::Resource &resource : answer.resources) {
        // The exact comparison catches what samePath rejects, such as both paths being "/".
        if (samePath(resource.path, path) || (resource.path == path))
            return &resource;
    }
    return answer.resources.isEmpty() ? nullptr : &answer.resources.first();
}

SyncCalendar calendarOf(const DavXml::Resource &resource, const QUrl &base)
{
    // The resource path is resolved against the address that answered, then credentials and query
    // are dropped. The name falls back to the last path segment and then the whole path;
    // "/dav/cal/" has an empty fileName, so it is named "/dav/cal/". The final false means the
    // calendar is not yet marked as typed.
    QUrl url = base.resolved(QUrl(resource.path));
    url.setUserInfo(QString());
    url.setQuery(QString());
    const QString name = resource.displayName.isEmpty() ? url.fileName() : resource.displayName;
    return { url, name.isEmpty() ? url.path() : name, false };
}

} // namespace

CalendarSearch::CalendarSearch(const QUrl &typed, const QString &user, const QString &password, QObject *parent)
    : QObject(parent)
    , client(new DavClient(this))
    , typed(typed)
{
    client->setLogin(user, password);
    silence.setSingleShot(true);
    silence.setInterval(SilenceMs);
    // Each progress signal restarts the single-shot timer. On timeout every request is aborted and
    // the search fails as a silent server.
    connect(client, &DavClient::progressed, &silence, QOverload<>::of(&QTimer::start));
    connect(&silence, &QTimer::timeout, this, [this] {
        client->abortAll();
        endWith({}, SyncErrors::serverSilent(this->typed.host()));
    });
}

void CalendarSearch::start()
{
    QUrl url = typed;
    url.setUserInfo(QString());
    // A bare host is probed at "/", which also allows the well-known fallback.
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    silence.start();
    probe(url);
}

bool CalendarSearch::tryWellKnown(const QUrl &from)
{
    // The fallback is tried only once per search and only from the root; a typed address with any
    // real path is never replaced.
    if (wellKnownTried || withoutTrailingSlashes(from.path()) != QString())
        return false;
    wellKnownTried = true;
    QUrl wellKnown = from;
    wellKnown.setPath(QStringLiteral("/.well-known/caldav"));
    probe(wellKnown);
    return true;
}

void CalendarSearch::probe(const QUrl &url)
{
    // Depth "0" asks about the address itself, not its children.
    DavReply *reply = client->propfind(url, "0", DavXml::discoveryQuery());
    connect(reply, &DavReply::finished, this, [this, reply, url] {
        const DavAnswer &answer = reply->answer();
        if (!answer.succeeded()) {
            // Only plain HTTP failures other than 401 and 403 may retry at the well-known path. A
            // transport failure, or any failure away from the root, ends the search with that
            // answer's error.
            const bool notHere = answer.failure == DavAnswer::None && answer.status != 401 && answer.status != 403;
            if (!(notHere && tryWellKnown(url)))
                endWith({}, SyncErrors::forAnswer(answer));
            return;
        }
        // Paths in the answer are resolved against answer.finalUrl, not against url.
        const QUrl at = answer.finalUrl;
        const std::optional<DavXml::Multistatus> read = DavXml::read(answer.body, at);
        const DavXml::Resource *resource = read ? resourceAt(*read, at) : nullptr;
        if (!resource) {
            if (!tryWellKnown(url))
                endWith({}, SyncErrors::nonsense());
            return;
        }
        // A calendar at this address is remembered before discovery continues; one that takes no
        // events ends the search at once.
        if (resource->isCalendar) {
            typedCalendar = calendarOf(*resource, at);
            typedCalendar->typed = true;
            if (!resource->takesEvents()) {
                endWith({}, SyncErrors::calendarTakesNoEvents());
                return;
            }
        }
        // Order of preference: the first calendar home this resource names; else its principal,
        // unless that is this same path; else the typed calendar alone; else, from the root, the
        // well-known path; else list this address as a home.
        if (!resource->calendarHomes.isEmpty())
            listHome(resource->calendarHomes.first());
        else if (resource->principal && !samePath(resource->principal->path(), at.path()))
            askPrincipal(*resource->principal);
        else if (typedCalendar)
            endWith({ *typedCalendar }, QString());
        else if (!tryWellKnown(url))
            listHome(at);
    });
}

void CalendarSearch::askPrincipal(const QUrl &principal)
{
    DavReply *reply = client->propfind(principal, "0", DavXml::discoveryQuery());
    connect(reply, &DavReply::finished, this, [this, reply, principal] {
        const DavAnswer &answer = reply->answer();
        if (!answer.succeeded()) {
            endRefused(answer);
            return;
        }
        const std::optional<DavXml::Multistatus> read = DavXml::read(answer.body, answer.finalUrl);
        const DavXml::Resource *resource = read ? resourceAt(*read, answer.finalUrl) : nullptr;
        if (resource && !resource->calendarHomes.isEmpty())
            listHome(resource->calendarHomes.first());
        else if (typedCalendar)
            endWith({ *typedCalendar }, QString());
        else
            listHome(answer.finalUrl);
    });
}

void CalendarSearch::listHome(const QUrl &home)
{
    // Depth "1" lists the home's direct members.
    DavReply *reply = client->propfind(home, "1", DavXml::calendarsQuery());
    connect(reply, &DavReply::finished, this, [this, reply] {
        const DavAnswer &answer = reply->answer();
        if (!answer.succeeded()) {
            endRefused(answer);
            return;
        }
        const std::optional<DavXml::Multistatus> read = DavXml::read(answer.body, answer.finalUrl);
        if (!read) {
            endWith({}, SyncErrors::nonsense());
            return;
        }
        QVector<SyncCalendar> calendars;
        bool anyCalendar = false;
        bool typedListed = false;
        for (const DavXml::Resource &resource : read->resources) {
            if (!resource.isCalendar)
                continue;
            anyCalendar = true;
            if (!resource.takesEvents())
                continue;
            SyncCalendar calendar = calendarOf(resource, answer.finalUrl);
            // A calendar is marked typed when it matches the address typed or the calendar found
            // there.
            calendar.typed = samePath(calendar.url.path(QUrl::FullyEncoded), typed.path(QUrl::FullyEncoded))
                || (typedCalendar
                    && samePath(calendar.url.path(QUrl::FullyEncoded), typedCalendar->url.path(QUrl::FullyEncoded)));
            typedListed = typedListed || calendar.typed;
            calendars.append(calendar);
        }
        // A calendar shared from another account is not in this one's home.
        if (typedCalendar && !typedListed)
            calendars.prepend(*typedCalendar);
        // The reason is used only when the list is empty. If calendars exist but none takes
        // events, that is reported; if there are none at all, no calendar is reported.
        endWith(calendars, anyCalendar ? SyncErrors::calendarTakesNoEvents() : SyncErrors::noCalendar());
    });
}

// A step past the typed address refused: the calendar typed is still the
// choice, where one was.
void CalendarSearch::endRefused(const DavAnswer &answer)
{
    if (typedCalendar)
        endWith({ *typedCalendar }, QString());
    else
        endWith({}, SyncErrors::forAnswer(answer));
}

void CalendarSearch::endWith(const QVector<SyncCalendar> &calendars, const QString &reason)
{
    silence.stop();
    if (calendars.isEmpty())
        Q_EMIT failed(reason);
    else
        Q_EMIT found(calendars);
}
