/*
 * Works out, without any request or SQL, the writes that bring the lessons calendar to the diary's
 * week. It takes three inputs: the lessons wanted, the records of what was last sent, and the
 * calendar's href→ETag listing. make runs three passes. Wanted lessons become Create or Replace
 * actions. Kept records whose lesson left the week become Delete or Forget actions. Listed items
 * that no pass claimed but that are named like this diary's lessons become Delete actions. Every
 * href a pass decides on goes into claimed, so the last pass never acts on it twice. hrefFor and
 * namedAsOurs share withSlash, so a name hrefFor builds is one namedAsOurs recognises.
 */
#include "sync/lessonsplan.h"

#include <QSet>
#include <QUrl>

#include <algorithm>

namespace LessonsPlan {

namespace {

// Appends a slash only when it is missing: "/cal" gives "/cal/", "/cal/" stays as it is, and an
// empty path gives "/".
QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path.append(QLatin1Char('/'));
    return path;
}

// An item the diary wrote itself: its name is a lesson's UID of this diary.
bool namedAsOurs(const Input &input, const QString &href)
{
    const QString folder = withSlash(input.calendarPath);
    if (!href.startsWith(folder))
        return false;
    // The rest of the href is percent-decoded before the comparison, because hrefFor
    // percent-encodes the UID while uidPrefix is raw.
    const QString name = QUrl::fromPercentEncoding(href.mid(folder.size()).toUtf8());
    // The slash test keeps out items deeper than the calendar folder itself. Anything not starting
    // with the prefix and ending in ".ics" is left alone, so other events in the same calendar are
    // never deleted.
    return name.startsWith(input.uidPrefix) && name.endsWith(QLatin1String(".ics")) && !name.contains(QLatin1Char('/'));
}

} // namespace

QString hrefFor(const QString &calendarPath, const QString &uid)
{
    // The whole file name is percent-encoded, so a UID with a space or slash stays one path
    // segment: uid "a b" under "/cal" gives "/cal/a%20b.ics".
    return withSlash(calendarPath) + QString::fromLatin1(QUrl::toPercentEncoding(uid + QLatin1String(".ics")));
}

QVector<Action> make(const Input &input)
{
    QHash<QString, Kept> kept;
    for (const Kept &lesson : input.kept)
        kept.insert(lesson.uid, lesson);
    QSet<QString> claimed;
    QVector<Action> actions;

    // A kept record's href wins over a freshly built one, so a lesson keeps being written where it
    // was first written.
    for (const Wanted &lesson : input.wanted) {
        const auto was = kept.constFind(lesson.uid);
        const QString href = was != kept.cend() ? was->href : hrefFor(input.calendarPath, lesson.uid);
        // Claimed here so the stray-item pass below cannot delete a wanted lesson's item.
        claimed.insert(href);
        const auto listed = input.listing.constFind(href);
        if (listed == input.listing.cend()) {
            // Never sent, or deleted there: the diary's week puts it back.
            actions.append({ Action::Kind::Create, lesson.uid, href, QString(), lesson.key });
            continue;
        }
        // In step only when the record's etag is non-empty, equals the listed one, and the key is
        // unchanged. Example: kept "e1", listed "e1", same key gives no action; listed "e2" gives
        // a Replace with If-Match "e2". An empty recorded etag always forces a Replace.
        const bool inStep
            = was != kept.cend() && !was->etag.isEmpty() && was->etag == *listed && was->key == lesson.key;
        if (!inStep)
            actions.append({ Action::Kind::Replace, lesson.uid, href, *listed, lesson.key });
    }

    QSet<QString> wantedUids;
    for (const Wanted &lesson : input.wanted)
        wantedUids.insert(lesson.uid);
    // A record whose lesson left the week becomes a Delete, carrying the listed etag, while the
    // item is still there. When the listing no longer has it, it becomes a Forget, which drops
    // only the record.
    for (const Kept &lesson : input.kept) {
        if (wantedUids.contains(lesson.uid))
            continue;
        claimed.insert(lesson.href);
        const auto listed = input.listing.constFind(lesson.href);
        if (listed == input.listing.cend())
            actions.append({ Action::Kind::Forget, lesson.uid, lesson.href, QString(), QString() });
        else
            actions.append({ Action::Kind::Delete, lesson.uid, lesson.href, *listed, QString() });
    }

    // Written by this diary under a record since lost (a reconnect): a
    // lesson the week no longer holds goes.
    for (auto it = input.listing.cbegin(); it != input.listing.cend(); ++it) {
        // Unclaimed items not named as this diary's are never touched.
        if (claimed.contains(it.key()) || !namedAsOurs(input, it.key()))
            continue;
        actions.append({ Action::Kind::Delete, QString(), it.key(), it.value(), QString() });
    }

    // Sorting by href makes the plan the same whatever the hash order of listing and kept.
    std::sort(actions.begin(), actions.end(), [](const Action &a, const Action &b) { return a.href < b.href; });
    return actions;
}

} // namespace LessonsPlan
