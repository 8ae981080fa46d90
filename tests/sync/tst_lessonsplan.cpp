/*
 * Checks LessonsPlan::make, which compares the lessons the diary wants, those it recorded as sent
 * with their href, ETag and key, and the server's listing of href to ETag, and returns the actions
 * to take. Each action is rendered as a "kind href etag" line so the order and the tags sent are
 * compared as plain text. The uid prefix ties items to one diary: listing entries whose href lacks
 * this diary's prefix are expected never to appear in an action.
 */
#include "sync/lessonsplan.h"

#include <QTest>

namespace {

const QString Calendar = QStringLiteral("/pupil/lessons/");
// Only items whose uid starts with this prefix belong to the diary under test; otherDiary below
// differs from it only in the hex part.
const QString Prefix = QStringLiteral("plonavir-0123456789abcdef-lesson-");

QString uid(const char *slot)
{
    return Prefix + QLatin1String(slot);
}

QString href(const char *slot)
{
    // For example, slot "1-1" gives /pupil/lessons/plonavir-0123456789abcdef-lesson-1-1.ics.
    return Calendar + uid(slot) + QStringLiteral(".ics");
}

// Each action as one line: kind, the lesson's href, the ETag it is sent with.
QStringList lines(const QVector<LessonsPlan::Action> &actions)
{
    QStringList out;
    for (const LessonsPlan::Action &action : actions) {
        // Indexed by int(action.kind), so this order must match the order of LessonsPlan's action
        // kinds.
        static const char *const names[] = { "create", "replace", "delete", "forget" };
        // trimmed drops the trailing space left when an action has no ETag, giving "create
        // /pupil/lessons/….ics".
        out.append(
            QStringLiteral("%1 %2 %3").arg(QLatin1String(names[int(action.kind)]), action.href, action.etag).trimmed());
    }
    return out;
}

using Listing = QHash<QString, QString>;
using Wanted = QVector<LessonsPlan::Wanted>;
using Kept = QVector<LessonsPlan::Kept>;

} // namespace

// Lets QTest carry these container types as data columns.
Q_DECLARE_METATYPE(Listing)
Q_DECLARE_METATYPE(Wanted)
Q_DECLARE_METATYPE(Kept)

class tst_LessonsPlan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void make_data();
    void make();
};

void tst_LessonsPlan::make_data()
{
    QTest::addColumn<Wanted>("wanted");
    QTest::addColumn<Kept>("kept");
    QTest::addColumn<Listing>("listing");
    QTest::addColumn<QStringList>("expected");

    // Wanted entries are a uid and the key that describes the lesson, subject with its bell time.
    const Wanted week { { uid("1-1"), QStringLiteral("Алгебра 08:30") },
        { uid("1-2"), QStringLiteral("Физика 09:25") } };
    // Each Kept entry: uid, href, the ETag the server gave when it was written, and the key that
    // was written.
    const Kept sent { { uid("1-1"), href("1-1"), QStringLiteral("\"a\""), QStringLiteral("Алгебра 08:30") },
        { uid("1-2"), href("1-2"), QStringLiteral("\"b\""), QStringLiteral("Физика 09:25") } };
    // The server's listing maps href to its current ETag; here it agrees with what was kept.
    const Listing onServer { { href("1-1"), QStringLiteral("\"a\"") }, { href("1-2"), QStringLiteral("\"b\"") } };
    const QString other = Calendar + QStringLiteral("birthday.ics");
    const QString otherDiary = Calendar + QStringLiteral("plonavir-fedcba9876543210-lesson-1-1.ics");

    // Nothing kept and nothing listed: each wanted lesson is a create, with no ETag.
    QTest::newRow("first sync: every lesson created")
        << week << Kept() << Listing() << QStringList { "create " + href("1-1"), "create " + href("1-2") };
    QTest::newRow("in step: nothing") << week << sent << onServer << QStringList();
    // Items in the listing without this diary's prefix, another diary's included, produce no
    // action.
    QTest::newRow("other events of the calendar untouched")
        << week << sent << Listing { onServer }.unite(Listing { { other, "\"x\"" }, { otherDiary, "\"y\"" } })
        << QStringList();

    Wanted changed = week;
    // A changed key means the kept item is stale and is replaced, sent with the server's current
    // ETag "b".
    changed[1].key = QStringLiteral("Химия 09:25");
    QTest::newRow("changed slot or bell time: replaced at the server's tag")
        << changed << sent << onServer << QStringList { "replace " + href("1-2") + " \"b\"" };

    Listing edited = onServer;
    // An ETag differing from the kept one marks an edit on the phone; the diary's lesson is
    // written over it at the server's tag "phone".
    edited[href("1-1")] = QStringLiteral("\"phone\"");
    QTest::newRow("edited on the phone: the diary's lesson again")
        << week << sent << edited << QStringList { "replace " + href("1-1") + " \"phone\"" };

    Listing deleted = onServer;
    // Kept but missing from the listing while still wanted: created again, so it carries no ETag.
    deleted.remove(href("1-2"));
    QTest::newRow("deleted on the phone: back again")
        << week << sent << deleted << QStringList { "create " + href("1-2") };

    // Only slot 1-1 is still wanted, so the kept 1-2 has to go.
    const Wanted emptied { week.first() };
    QTest::newRow("emptied slot: deleted at the server's tag")
        << emptied << sent << onServer << QStringList { "delete " + href("1-2") + " \"b\"" };
    // Not wanted and no longer listed: only the record is dropped, with no request to the server.
    QTest::newRow("emptied slot already gone there: only forgotten")
        << emptied << sent << deleted << QStringList { "forget " + href("1-2") };

    // With no kept record the listing decides: a prefixed href still wanted is replaced and one
    // not wanted is deleted, each at its listed ETag.
    QTest::newRow("record lost: our lessons replaced, one no longer wanted deleted")
        << emptied << Kept() << onServer
        << QStringList { "replace " + href("1-1") + " \"a\"", "delete " + href("1-2") + " \"b\"" };

    Kept noTag = sent;
    // An empty kept ETag forces a rewrite even though the key is unchanged, sent with the tag from
    // the listing.
    noTag[0].etag.clear();
    QTest::newRow("a write answered without a tag: written again")
        << week << noTag << onServer << QStringList { "replace " + href("1-1") + " \"a\"" };
}

void tst_LessonsPlan::make()
{
    QFETCH(Wanted, wanted);
    QFETCH(Kept, kept);
    QFETCH(Listing, listing);
    QFETCH(QStringList, expected);
    LessonsPlan::Input input;
    input.calendarPath = Calendar;
    input.uidPrefix = Prefix;
    input.wanted = wanted;
    input.kept = kept;
    input.listing = listing;
    // Builds the input from the row and compares the rendered action lines, in order.
    QCOMPARE(lines(LessonsPlan::make(input)), expected);
}

QTEST_GUILESS_MAIN(tst_LessonsPlan)
#include "tst_lessonsplan.moc"
