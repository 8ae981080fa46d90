// The rules of sync as plain data: the notes, the state and what the
// server listed in, the plan out. No server, no window, no database: the
// server's items are small iCalendar texts read as the engine reads them.
#include "sync/syncplan.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimeZone>

#include <algorithm>

using SyncPlan::Action;

namespace {

const QString Calendar = QStringLiteral("/dav/pupil/diary/");
const QString Prefix = QStringLiteral("pv-note-");
const QString Mon = QStringLiteral("08:30 14.12.2026");
const QString Tue = QStringLiteral("10:15 15.12.2026");
const QString Wed = QStringLiteral("18:00 16.12.2026");

QString href(const QString &file)
{
    return file.startsWith(QLatin1Char('/')) ? file : Calendar + file;
}

// "HH:mm dd.MM.yyyy" as a UTC DTSTART; "dd.MM.yyyy" as an all-day one.
QByteArray icalStart(const QString &start)
{
    if (!start.contains(QLatin1Char(':')))
        return ";VALUE=DATE:"
            + QDate::fromString(start, QStringLiteral("dd.MM.yyyy")).toString(QStringLiteral("yyyyMMdd")).toLatin1();
    const QDateTime at = QDateTime::fromString(start, QStringLiteral("HH:mm dd.MM.yyyy"));
    return ":" + at.toString(QStringLiteral("yyyyMMdd'T'HHmm'00Z'")).toLatin1();
}

QByteArray icalText(QString text)
{
    text.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    text.replace(QLatin1String("\n"), QLatin1String("\\n"));
    text.replace(QLatin1String(";"), QLatin1String("\\;"));
    text.replace(QLatin1String(","), QLatin1String("\\,"));
    return text.toUtf8();
}

QByteArray calendar(const QByteArray &component)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + component + "END:VCALENDAR\r\n";
}

// One event as a server returns it; more holds further lines of the event.
QByteArray vevent(const QString &uid, const QString &start, const QString &summary,
    const QString &description = QString(), const QByteArray &more = {})
{
    QByteArray lines = "BEGIN:VEVENT\r\nUID:" + uid.toUtf8() + "\r\nDTSTAMP:20261201T000000Z\r\nDTSTART"
        + icalStart(start) + "\r\nSUMMARY:" + icalText(summary) + "\r\n";
    if (!description.isEmpty())
        lines += "DESCRIPTION:" + icalText(description) + "\r\n";
    return calendar(lines + more + "END:VEVENT\r\n");
}

// The event this diary made for a note: the first line as its title, the
// whole text as its description.
QByteArray ownEvent(qint64 noteId, const QString &date, const QString &text)
{
    return vevent(Prefix + QString::number(noteId), date, text.section(QLatin1Char('\n'), 0, 0), text);
}

QByteArray recurring(const QString &uid, const QString &summary)
{
    return vevent(uid, Mon, summary, QString(), "RRULE:FREQ=WEEKLY\r\n");
}

QByteArray task(const QString &uid, const QString &summary)
{
    return calendar("BEGIN:VTODO\r\nUID:" + uid.toUtf8()
        + "\r\nDTSTAMP:20261201T000000Z\r\nSUMMARY:" + icalText(summary) + "\r\nEND:VTODO\r\n");
}

// The state of a note last in step with its event at etag.
SyncItem bound(const QString &file, qint64 noteId, const QString &date, const QString &text, const QString &etag)
{
    SyncItem item;
    item.href = href(file);
    item.uid = Prefix + QString::number(noteId);
    item.etag = etag;
    item.noteId = noteId;
    item.noteDate = date;
    item.noteText = text;
    return item;
}

// The row after the note was deleted here, as the notes table's trigger leaves it.
SyncItem deletedHere(SyncItem item)
{
    item.deletedNoteId = item.noteId;
    item.noteId.reset();
    return item;
}

// The row of a request cut off after its intent was written.
SyncItem cutOff(SyncItem item, const QString &date, const QString &text)
{
    item.sending = true;
    item.sentDate = date;
    item.sentText = text;
    return item;
}

// A first send of a note cut off: nothing yet known of its event.
SyncItem creationCutOff(qint64 noteId, const QString &date, const QString &text)
{
    return cutOff(bound(Prefix + QString::number(noteId) + QStringLiteral(".ics"), noteId, {}, {}, {}), date, text);
}

// A note bound to an event the diary did not make: its UID and its copy.
SyncItem ofPhone(SyncItem item, const QByteArray &copy)
{
    item.uid = EventToNote::read(copy, QTimeZone::utc()).uid;
    item.serverCopy = copy;
    return item;
}

// The row of an event last written with reminder.
SyncItem sentWith(SyncItem item, Reminder reminder)
{
    item.reminder = reminder;
    return item;
}

// A server item the diary does not hold, as an earlier sync recorded it.
SyncItem notHeld(const QString &file, const QByteArray &data, const QString &etag)
{
    const EventToNote::Reading reading = EventToNote::read(data, QTimeZone::utc());
    SyncItem item;
    item.href = href(file);
    item.uid = reading.uid;
    item.etag = etag;
    item.skipReason = EventToNote::itemName(reading, item.href);
    return item;
}

// Both sides as one sync finds them.
struct Given {
    SyncPlan::Input input;

    Given()
    {
        input.uidPrefix = Prefix;
        input.calendarPath = Calendar;
    }
    Given &note(qint64 id, const QString &date, const QString &text)
    {
        Note note;
        note.id = id;
        note.date = date;
        note.text = text;
        input.notes.append(note);
        return *this;
    }
    Given &item(const SyncItem &item)
    {
        input.items.append(item);
        return *this;
    }
    // The calendar was listed (an empty listing unless items follow).
    Given &listed()
    {
        input.listed = true;
        return *this;
    }
    // Listed at etag, its data known from before: not fetched.
    Given &lists(const QString &file, const QString &etag)
    {
        input.listed = true;
        input.listing.insert(href(file), etag);
        return *this;
    }
    // Listed and fetched at etag.
    Given &serves(const QString &file, const QString &etag, const QByteArray &data)
    {
        lists(file, etag);
        input.fetched.insert(href(file), { etag, EventToNote::read(data, QTimeZone::utc()), data });
        return *this;
    }
    // count notes, each last in step with its event; the first listedCount listed.
    Given &boundNotes(int count, int listedCount)
    {
        listed();
        for (int id = 1; id <= count; ++id) {
            const QString text = QStringLiteral("Заметка %1").arg(id);
            const QString file = QStringLiteral("n%1.ics").arg(id);
            note(id, Mon, text).item(bound(file, id, Mon, text, QStringLiteral("e%1").arg(id)));
            if (id <= listedCount)
                lists(file, QStringLiteral("e%1").arg(id));
        }
        return *this;
    }
    // count notes in step with their listed events, all but the last kept deleted here.
    Given &deletedHereNotes(int count, int kept)
    {
        listed();
        for (int id = 1; id <= count; ++id) {
            const QString text = QStringLiteral("Заметка %1").arg(id);
            const QString file = QStringLiteral("n%1.ics").arg(id);
            const SyncItem item = bound(file, id, Mon, text, QStringLiteral("e%1").arg(id));
            if (id > count - kept)
                note(id, Mon, text).item(item);
            else
                this->item(deletedHere(item));
            lists(file, QStringLiteral("e%1").arg(id));
        }
        return *this;
    }
    Given &allowingDeletes()
    {
        input.allowDeletes = true;
        return *this;
    }
    Given &calendarAt(const QString &path)
    {
        input.calendarPath = path;
        return *this;
    }
    // The diary's reminder, and the moment that tells the notes ahead.
    Given &remindsAt(Reminder reminder, const QString &now)
    {
        input.reminder = reminder;
        input.now = QDateTime::fromString(now, QStringLiteral("HH:mm dd.MM.yyyy"));
        return *this;
    }
};

QString file(const QString &path)
{
    return path.startsWith(Calendar) ? path.mid(Calendar.size()) : path;
}

// Where the server's copy an update starts from is told by its LOCATION.
QString locationOf(const QByteArray &data)
{
    KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
    KCalendarCore::ICalFormat format;
    if (!format.fromRawString(calendar, data) || calendar->rawEvents().isEmpty())
        return QStringLiteral("?");
    return calendar->rawEvents().first()->location();
}

QString noteId(const std::optional<qint64> &id)
{
    return id ? QString::number(*id) : QStringLiteral("none");
}

// One action by the fields that decide what it does.
QString described(const Action &action)
{
    const QString at = file(action.item.href);
    const QString id = QString::number(action.note.id);
    const QString version = QStringLiteral("«%1» «%2»").arg(action.date, action.text);
    switch (action.kind) {
    case Action::CreateEvent:
        return QStringLiteral("CreateEvent %1 uid %2: note %3").arg(at, action.item.uid, id);
    case Action::UpdateEvent:
        return QStringLiteral("UpdateEvent %1 if %2: note %3").arg(at, action.item.etag, id)
            + (action.base.isEmpty() ? QString()
                                     : QStringLiteral(" over the copy in «%1»").arg(locationOf(action.base)));
    case Action::DeleteEvent:
        return QStringLiteral("DeleteEvent %1 if %2").arg(at, action.item.etag);
    case Action::InsertNote:
        return QStringLiteral("InsertNote %1: %2").arg(at, version);
    case Action::UpdateNote:
        return QStringLiteral("UpdateNote %1: note %2 → %3").arg(at, id, version);
    case Action::DeleteNote:
        return QStringLiteral("DeleteNote %1: note %2").arg(at, id);
    case Action::KeepBoth:
        return QStringLiteral("KeepBoth %1: note %2 stays, %3 added").arg(at, id, version);
    case Action::Record:
        return QStringLiteral("Record %1: note %2 at %3%4")
            .arg(at, noteId(action.item.noteId), action.item.etag,
                action.item.sending ? QStringLiteral(" (still sending)") : QString());
    case Action::Forget:
        return QStringLiteral("Forget %1").arg(at);
    }
    return QStringLiteral("?");
}

// The actions in order, one text, so that a failure shows them all.
QString described(const SyncPlan::Plan &plan)
{
    QStringList lines;
    for (const Action &action : plan.actions)
        lines.append(described(action));
    return lines.join(QLatin1String(" | "));
}

QString described(const QStringList &actions)
{
    return actions.join(QLatin1String(" | "));
}

bool isSend(const Action &action)
{
    return action.kind == Action::CreateEvent || action.kind == Action::UpdateEvent
        || action.kind == Action::DeleteEvent;
}

// What every plan keeps to, whatever its case: the diary before the server,
// one request per item, a new event's UID and path free and in the
// calendar, each diary action on the weekday of its date.
void checkPromises(const SyncPlan::Input &input, const SyncPlan::Plan &plan)
{
    bool sending = false;
    QSet<QString> sentTo;
    QSet<qint64> createdFor;
    for (const Action &action : plan.actions) {
        if (!isSend(action)) {
            QVERIFY2(!sending, qPrintable(described(action) + QStringLiteral(" after a request")));
            if (!action.date.isEmpty()) {
                const QDate day = QDateTime::fromString(action.date, QStringLiteral("HH:mm dd.MM.yyyy")).date();
                QCOMPARE(action.day, day.dayOfWeek() - 1);
            }
            continue;
        }
        sending = true;
        QVERIFY2(!sentTo.contains(action.item.href), qPrintable(QStringLiteral("two requests to ") + action.item.href));
        sentTo.insert(action.item.href);
        if (action.kind != Action::CreateEvent)
            continue;
        QVERIFY2(!createdFor.contains(action.note.id), qPrintable(QStringLiteral("two events for one note")));
        createdFor.insert(action.note.id);
        QVERIFY(action.item.href.startsWith(Calendar));
        QVERIFY(action.item.uid.startsWith(Prefix));
        for (const SyncItem &item : input.items)
            QVERIFY2(item.href == action.item.href || item.uid != action.item.uid, qPrintable(action.item.uid));
        for (auto it = input.fetched.cbegin(); it != input.fetched.cend(); ++it)
            QVERIFY2(it.key() == action.item.href || it->reading.uid != action.item.uid, qPrintable(action.item.uid));
    }
}

// What SyncState and its trigger do with a plan's diary actions, on the
// input itself; a new note takes the next id, as SQLite gives it.
class DiaryModel {
public:
    explicit DiaryModel(SyncPlan::Input &input)
        : in(input)
    {
    }

    void apply(const SyncPlan::Plan &plan)
    {
        for (const Action &action : plan.actions) {
            if (action.kind == Action::Record)
                write(action.item);
            else if (action.kind == Action::Forget)
                forget(action.item.href);
        }
        for (const Action &action : plan.actions)
            applyOne(action);
    }

private:
    void applyOne(const Action &action)
    {
        SyncItem item = action.item;
        switch (action.kind) {
        case Action::InsertNote:
            if (std::any_of(in.items.cbegin(), in.items.cend(), [&](const SyncItem &each) {
                    return (each.href == item.href || each.uid == item.uid) && each.noteId;
                }))
                return;
            item.noteId = insert(action.date, action.text);
            item.deletedNoteId.reset();
            item.noteDate = action.date;
            item.noteText = action.text;
            write(item);
            return;
        case Action::UpdateNote:
            if (Note *note = noteAsSeen(action.note)) {
                note->date = action.date;
                note->text = action.text;
                write(item);
            }
            return;
        case Action::DeleteNote:
            if (noteAsSeen(action.note)) {
                remove(action.note.id);
                forget(item.href);
            }
            return;
        case Action::KeepBoth:
            if (noteAsSeen(action.note)) {
                insert(action.date, action.text);
                write(item);
            }
            return;
        default:
            return;
        }
    }

    Note *noteAsSeen(const Note &seen)
    {
        for (Note &note : in.notes) {
            if (note.id == seen.id)
                return note.date == seen.date && note.text == seen.text ? &note : nullptr;
        }
        return nullptr;
    }

    qint64 insert(const QString &date, const QString &text)
    {
        qint64 id = 1;
        for (const Note &note : qAsConst(in.notes))
            id = std::max(id, note.id + 1);
        Note note;
        note.id = id;
        note.date = date;
        note.text = text;
        in.notes.append(note);
        return id;
    }

    void remove(qint64 id)
    {
        in.notes.erase(
            std::remove_if(in.notes.begin(), in.notes.end(), [&](const Note &note) { return note.id == id; }),
            in.notes.end());
        for (SyncItem &item : in.items) {
            if (item.noteId == id) {
                item.deletedNoteId = id;
                item.noteId.reset();
            }
        }
    }

    void write(const SyncItem &item)
    {
        forget(item.href);
        in.items.append(item);
        // The state is read back in the order of its paths.
        std::sort(
            in.items.begin(), in.items.end(), [](const SyncItem &a, const SyncItem &b) { return a.href < b.href; });
    }

    void forget(const QString &path)
    {
        in.items.erase(
            std::remove_if(in.items.begin(), in.items.end(), [&](const SyncItem &item) { return item.href == path; }),
            in.items.end());
    }

    SyncPlan::Input &in;
};

} // namespace

Q_DECLARE_METATYPE(Given)
using Listing = QHash<QString, QString>;
Q_DECLARE_METATYPE(Listing)
Q_DECLARE_METATYPE(QVector<SyncItem>)

class tst_SyncPlan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void changeOnOneSide_data();
    void changeOnOneSide() { comparePlan(); }
    void conflicts_data();
    void conflicts() { comparePlan(); }
    void cutOffSync_data();
    void cutOffSync() { comparePlan(); }
    void connectAgainAfterSwitchOff_data();
    void connectAgainAfterSwitchOff() { comparePlan(); }
    void itemsTheDiaryCannotSendOrHold_data();
    void itemsTheDiaryCannotSendOrHold();
    void suspiciousListing_stopsBeforeDeleting_data();
    void suspiciousListing_stopsBeforeDeleting();
    void mostNotesGoneHere_stopsBeforeDeletingTheirEvents_data();
    void mostNotesGoneHere_stopsBeforeDeletingTheirEvents();
    void secondPass_sendsOnlyWhatTheDiaryDecided_data();
    void secondPass_sendsOnlyWhatTheDiaryDecided();
    void undoneDelete_laterEditChangesThePhonesEvent();
    void reminderChanged_movesTheAlarmsOfOwnEventsAhead_data();
    void reminderChanged_movesTheAlarmsOfOwnEventsAhead();
    void toFetch_changedNewAndCutOffItems_data();
    void toFetch_changedNewAndCutOffItems();
    void listingAfterChanges_isWhatAFullListingWouldSay_data();
    void listingAfterChanges_isWhatAFullListingWouldSay();

private:
    void comparePlan();
};

void tst_SyncPlan::comparePlan()
{
    QFETCH(Given, given);
    QFETCH(QStringList, actions);
    const SyncPlan::Plan plan = SyncPlan::make(given.input);
    QCOMPARE(plan.stop, QString());
    QCOMPARE(described(plan), described(actions));
    QCOMPARE(plan.skipped, QStringList());
    checkPromises(given.input, plan);
}

void tst_SyncPlan::changeOnOneSide_data()
{
    QTest::addColumn<Given>("given");
    QTest::addColumn<QStringList>("actions");
    const QString v3 = QStringLiteral("Алгебра\nномер 3");
    const QString v4 = QStringLiteral("Алгебра\nномер 4");
    const SyncItem a = bound("a.ics", 1, Mon, v3, "e1");

    QTest::newRow("nothing changed") << Given().note(1, Mon, v3).item(a).lists("a.ics", "e1") << QStringList();
    QTest::newRow("new note: an event in the calendar, its UID from the prefix")
        << Given().note(7, Mon, v3).listed() << QStringList { "CreateEvent pv-note-7.ics uid pv-note-7: note 7" };
    QTest::newRow("new note, calendar path without its slash")
        << Given().calendarAt("/dav/pupil/diary").note(7, Mon, v3).listed()
        << QStringList { "CreateEvent pv-note-7.ics uid pv-note-7: note 7" };
    QTest::newRow("edited here: an update at the known ETag")
        << Given().note(1, Mon, v4).item(a).lists("a.ics", "e1") << QStringList { "UpdateEvent a.ics if e1: note 1" };
    QTest::newRow("edited there: the note takes the text")
        << Given().note(1, Mon, v3).item(a).serves("a.ics", "e2", ownEvent(1, Mon, v4))
        << QStringList { "UpdateNote a.ics: note 1 → «08:30 14.12.2026» «Алгебра\nномер 4»" };
    QTest::newRow("moved there: the note takes the start")
        << Given().note(1, Mon, v3).item(a).serves("a.ics", "e2", ownEvent(1, Tue, v3))
        << QStringList { "UpdateNote a.ics: note 1 → «10:15 15.12.2026» «Алгебра\nномер 3»" };
    QTest::newRow("title alone changed there: the first line replaced")
        << Given().note(1, Mon, v3).item(a).serves("a.ics", "e2", vevent(a.uid, Mon, "Геометрия", v3))
        << QStringList { "UpdateNote a.ics: note 1 → «08:30 14.12.2026» «Геометрия\nномер 3»" };
    QTest::newRow("deleted there: the note deleted")
        << Given().note(1, Mon, v3).item(a).listed() << QStringList { "DeleteNote a.ics: note 1" };
    QTest::newRow("deleted here: the event deleted at the known ETag")
        << Given().item(deletedHere(a)).lists("a.ics", "e1") << QStringList { "DeleteEvent a.ics if e1" };
    QTest::newRow("deleted on both sides: the row forgotten")
        << Given().item(deletedHere(a)).listed() << QStringList { "Forget a.ics" };
    QTest::newRow("new there: a note of its own") << Given().serves("x.ics", "e1", vevent("phone-1", Wed, "Кружок"))
                                                  << QStringList { "InsertNote x.ics: «18:00 16.12.2026» «Кружок»" };
    QTest::newRow("both changed alike: in step, nothing doubled")
        << Given().note(1, Mon, v4).item(a).serves("a.ics", "e2", ownEvent(1, Mon, v4))
        << QStringList { "Record a.ics: note 1 at e2" };

    // An event the diary did not make is edited, not replaced.
    const QByteArray phone = vevent("phone-1", Wed, "Кружок", QString(), "LOCATION:каб. 12\r\n");
    const QByteArray phoneMoved = vevent("phone-1", Wed, "Кружок", QString(), "LOCATION:каб. 14\r\n");
    const SyncItem x = ofPhone(bound("x.ics", 1, Wed, "Кружок", "e1"), phone);
    QTest::newRow("a phone's event edited here: an update over its copy")
        << Given().note(1, Wed, "Кружок\nвзять ноты").item(x).lists("x.ics", "e1")
        << QStringList { "UpdateEvent x.ics if e1: note 1 over the copy in «каб. 12»" };
    QTest::newRow("a phone's event changed there outside the text, edited here: over the new copy")
        << Given().note(1, Wed, "Кружок\nвзять ноты").item(x).serves("x.ics", "e2", phoneMoved)
        << QStringList { "UpdateEvent x.ics if e2: note 1 over the copy in «каб. 14»" };

    // The calendar's tag is as last seen: nothing listed, nothing deleted here.
    QTest::newRow("not listed: only what changed here goes out")
        << Given()
               .note(1, Mon, v3)
               .item(a)
               .note(2, Tue, v4)
               .item(bound("b.ics", 2, Tue, v3, "e2"))
               .item(deletedHere(bound("c.ics", 3, Wed, v3, "e3")))
               .note(9, Wed, "Новая")
        << QStringList { "DeleteEvent c.ics if e3", "UpdateEvent b.ics if e2: note 2",
               "CreateEvent pv-note-9.ics uid pv-note-9: note 9" };
    QTest::newRow("an item at the known ETag: an older fetched copy is ignored")
        << Given().note(1, Mon, v4).item(bound("a.ics", 1, Mon, v4, "e2")).serves("a.ics", "e2", ownEvent(1, Mon, v3))
        << QStringList();

    // Undo of a delete gives the note back with its id and text.
    QTest::newRow("undo of a delete: bound again, nothing deleted")
        << Given().note(1, Mon, v3).item(deletedHere(a)).lists("a.ics", "e1")
        << QStringList { "Record a.ics: note 1 at e1" };
    QTest::newRow("undo of a delete, then edited there: the note takes the text")
        << Given().note(1, Mon, v3).item(deletedHere(a)).serves("a.ics", "e2", ownEvent(1, Mon, v4))
        << QStringList { "UpdateNote a.ics: note 1 → «08:30 14.12.2026» «Алгебра\nномер 4»" };
}

void tst_SyncPlan::conflicts_data()
{
    QTest::addColumn<Given>("given");
    QTest::addColumn<QStringList>("actions");
    const QString v3 = QStringLiteral("Алгебра\nномер 3");
    const QString here = QStringLiteral("Алгебра\nномер 4");
    const QString there = QStringLiteral("Алгебра\nномер 5");
    const SyncItem a = bound("a.ics", 1, Mon, v3, "e1");

    QTest::newRow("both changed: both kept")
        << Given().note(1, Mon, here).item(a).serves("a.ics", "e2", ownEvent(1, Mon, there))
        << QStringList { "KeepBoth a.ics: note 1 stays, «08:30 14.12.2026» «Алгебра\nномер 5» added" };
    QTest::newRow("deleted there, edited here: the edit goes back as an event")
        << Given().note(1, Mon, here).item(a).listed() << QStringList { "CreateEvent a.ics uid pv-note-1: note 1" };
    QTest::newRow("deleted here, edited there: the server's version comes back")
        << Given().item(deletedHere(a)).serves("a.ics", "e2", ownEvent(1, Mon, there))
        << QStringList { "InsertNote a.ics: «08:30 14.12.2026» «Алгебра\nномер 5»" };
    QTest::newRow("deleted here, title alone changed there: the old text under the new title")
        << Given().item(deletedHere(a)).serves("a.ics", "e2", vevent(a.uid, Mon, "Геометрия", v3))
        << QStringList { "InsertNote a.ics: «08:30 14.12.2026» «Геометрия\nномер 3»" };
    QTest::newRow("all three at once: each settled, the diary first")
        << Given()
               .note(1, Mon, here)
               .item(a)
               .note(2, Tue, here)
               .item(bound("b.ics", 2, Tue, v3, "e1"))
               .item(deletedHere(bound("c.ics", 3, Wed, v3, "e1")))
               .serves("a.ics", "e2", ownEvent(1, Mon, there))
               .serves("c.ics", "e2", ownEvent(3, Wed, there))
        << QStringList { "KeepBoth a.ics: note 1 stays, «08:30 14.12.2026» «Алгебра\nномер 5» added",
               "InsertNote c.ics: «18:00 16.12.2026» «Алгебра\nномер 5»", "CreateEvent b.ics uid pv-note-2: note 2" };
    // SQLite gives a new note the id of a deleted last one.
    QTest::newRow("deleted here while the phone adds one, the id taken by a new note here")
        << Given()
               .item(deletedHere(a))
               .lists("a.ics", "e1")
               .note(1, Tue, "Физика")
               .serves("x.ics", "e5", vevent("phone-1", Wed, "Кружок"))
        << QStringList { "InsertNote x.ics: «18:00 16.12.2026» «Кружок»", "DeleteEvent a.ics if e1",
               "CreateEvent pv-note-1-1.ics uid pv-note-1-1: note 1" };
}

void tst_SyncPlan::cutOffSync_data()
{
    QTest::addColumn<Given>("given");
    QTest::addColumn<QStringList>("actions");
    const QString text = QStringLiteral("Химия");
    const QString edited = QStringLiteral("Химия\nстр. 5");
    const SyncItem first = creationCutOff(1, Mon, text);
    const QString firstFile = QStringLiteral("pv-note-1.ics");

    QTest::newRow("first send cut off after the server took it: recorded")
        << Given().note(1, Mon, text).item(first).serves(firstFile, "e1", ownEvent(1, Mon, text))
        << QStringList { "Record pv-note-1.ics: note 1 at e1" };
    QTest::newRow("first send cut off, then edited: one update")
        << Given().note(1, Mon, edited).item(first).serves(firstFile, "e1", ownEvent(1, Mon, text))
        << QStringList { "UpdateEvent pv-note-1.ics if e1: note 1" };
    QTest::newRow("first send cut off, then deleted: one delete")
        << Given().item(deletedHere(first)).serves(firstFile, "e1", ownEvent(1, Mon, text))
        << QStringList { "DeleteEvent pv-note-1.ics if e1" };
    QTest::newRow("first send cut off before the server took it: sent again")
        << Given().note(1, Mon, text).item(first).listed()
        << QStringList { "CreateEvent pv-note-1.ics uid pv-note-1: note 1" };
    QTest::newRow("first send cut off before the server took it, then deleted: forgotten")
        << Given().item(deletedHere(first)).listed() << QStringList { "Forget pv-note-1.ics" };

    const SyncItem update = cutOff(bound("a.ics", 1, Mon, text, "e1"), Mon, edited);
    QTest::newRow("update cut off after the server took it: recorded")
        << Given().note(1, Mon, edited).item(update).serves("a.ics", "e2", ownEvent(1, Mon, edited))
        << QStringList { "Record a.ics: note 1 at e2" };
    QTest::newRow("update cut off before the server took it: sent again")
        << Given().note(1, Mon, edited).item(update).serves("a.ics", "e1", ownEvent(1, Mon, text))
        << QStringList { "UpdateEvent a.ics if e1: note 1" };
    // Whether the cut-off send landed before the change there is unknown:
    // both versions survive rather than the edit made here being lost.
    QTest::newRow("update cut off, then changed there: both kept")
        << Given().note(1, Mon, edited).item(update).serves("a.ics", "e3", ownEvent(1, Tue, edited))
        << QStringList { "KeepBoth a.ics: note 1 stays, «10:15 15.12.2026» «Химия\nстр. 5» added" };
    QTest::newRow("update cut off, then deleted there: the note deleted")
        << Given().note(1, Mon, edited).item(update).listed() << QStringList { "DeleteNote a.ics: note 1" };
}

void tst_SyncPlan::connectAgainAfterSwitchOff_data()
{
    QTest::addColumn<Given>("given");
    QTest::addColumn<QStringList>("actions");
    const QString text = QStringLiteral("Химия");

    QTest::newRow("own events by UID, the phone's by start and text: bound, nothing new")
        << Given()
               .note(1, Mon, text)
               .note(2, Tue, "Физика\nстр. 5")
               .serves("pv-note-1.ics", "e1", ownEvent(1, Mon, text))
               .serves("p.ics", "e2", vevent("phone-9", Tue, "Физика", "стр. 5"))
        << QStringList { "Record p.ics: note 2 at e2", "Record pv-note-1.ics: note 1 at e1" };
    QTest::newRow("an own event binds its own note among equal ones")
        << Given().note(1, Mon, text).note(2, Mon, text).serves("pv-note-2.ics", "e1", ownEvent(2, Mon, text))
        << QStringList { "Record pv-note-2.ics: note 2 at e1", "CreateEvent pv-note-1.ics uid pv-note-1: note 1" };
    QTest::newRow("two equal notes, two equal events: each bound once")
        << Given()
               .note(1, Mon, text)
               .note(2, Mon, text)
               .serves("p1.ics", "e1", vevent("phone-1", Mon, text))
               .serves("p2.ics", "e2", vevent("phone-2", Mon, text))
        << QStringList { "Record p1.ics: note 1 at e1", "Record p2.ics: note 2 at e2" };
    QTest::newRow("the same text at another time: a note and an event of their own")
        << Given().note(1, Mon, text).serves("p.ics", "e1", vevent("phone-1", Tue, text))
        << QStringList { "InsertNote p.ics: «10:15 15.12.2026» «Химия»",
               "CreateEvent pv-note-1.ics uid pv-note-1: note 1" };
    QTest::newRow("an all-day event and a note at 00:00 of its day")
        << Given()
               .note(1, "00:00 28.12.2026", "Каникулы")
               .serves("d.ics", "e1", vevent("phone-1", "28.12.2026", "Каникулы"))
        << QStringList { "Record d.ics: note 1 at e1" };
    QTest::newRow("spaces around the text match exactly")
        << Given().note(1, Mon, "  Химия  ").serves("p.ics", "e1", vevent("phone-1", Mon, "  Химия  "))
        << QStringList { "Record p.ics: note 1 at e1" };
}

void tst_SyncPlan::itemsTheDiaryCannotSendOrHold_data()
{
    QTest::addColumn<Given>("given");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("skipped"); // a pattern for each name, in order
    const QString recurringName
        = QStringLiteral("«Кружок» \\(rec\\.ics\\): повторяющееся событие — в дневник не переносится");
    const QByteArray rec = recurring("phone-1", "Кружок");

    QTest::newRow("a note after the year 3000: named, not sent")
        << Given().note(1, "10:00 01.01.3001", "Олимпиада").listed() << QStringList()
        << QStringList { "01\\.01\\.3001.*«Олимпиада».*3000" };
    QTest::newRow("a note ending after the year 3000: named, not sent")
        << Given().note(1, "23:50 31.12.3000", "Олимпиада").listed() << QStringList()
        << QStringList { "31\\.12\\.3000.*«Олимпиада».*3000" };
    QTest::newRow("a note ending on the last day of 3000: sent")
        << Given().note(1, "23:40 31.12.3000", "Олимпиада").listed()
        << QStringList { "CreateEvent pv-note-1.ics uid pv-note-1: note 1" } << QStringList();
    QTest::newRow("a bound note moved past 3000: named, not sent")
        << Given()
               .note(1, "10:00 01.01.3001", "Олимпиада")
               .item(bound("a.ics", 1, Mon, "Олимпиада", "e1"))
               .lists("a.ics", "e1")
        << QStringList() << QStringList { "01\\.01\\.3001.*«Олимпиада».*3000" };
    QTest::newRow("an all-day event: a note at 00:00 of its day")
        << Given().serves("d.ics", "e1", vevent("phone-1", "28.12.2026", "Каникулы"))
        << QStringList { "InsertNote d.ics: «00:00 28.12.2026» «Каникулы»" } << QStringList();
    QTest::newRow("a recurring event: recorded, named, left alone") << Given().serves("rec.ics", "e1",
        rec) << QStringList { "Record rec.ics: note none at e1" } << QStringList { recurringName };
    QTest::newRow("a recurring event known from before: named again, nothing done")
        << Given().item(notHeld("rec.ics", rec, "e1")).lists("rec.ics", "e1") << QStringList()
        << QStringList { recurringName };
    QTest::newRow("a task: recorded, named, left alone")
        << Given().serves("task.ics", "e1", task("t-1", "Задача")) << QStringList { "Record task.ics: note none at e1" }
        << QStringList { "task\\.ics: не событие — в дневник не переносится" };
    QTest::newRow("an event made recurring there, its note edited here: both left alone")
        << Given()
               .note(1, Mon, "Кружок\nноты")
               .item(bound("rec.ics", 1, Mon, "Кружок", "e1"))
               .serves("rec.ics", "e2", recurring(Prefix + "1", "Кружок"))
        << QStringList() << QStringList { recurringName };
    QTest::newRow("an event made recurring there, its note deleted here: the event left alone")
        << Given()
               .item(deletedHere(bound("rec.ics", 1, Mon, "Кружок", "e1")))
               .serves("rec.ics", "e2", recurring(Prefix + "1", "Кружок"))
        << QStringList { "Record rec.ics: note none at e2" } << QStringList { recurringName };
    QTest::newRow("spaces around a phone's text kept")
        << Given().serves("p.ics", "e1", vevent("phone-1", Mon, "  Химия  ", " Химия\n стр. 5 "))
        << QStringList { "InsertNote p.ics: «08:30 14.12.2026» «  Химия  \n Химия\n стр. 5 »" } << QStringList();
    QTest::newRow("spaces added here are an edit")
        << Given().note(1, Mon, "Химия ").item(bound("a.ics", 1, Mon, "Химия", "e1")).lists("a.ics", "e1")
        << QStringList { "UpdateEvent a.ics if e1: note 1" } << QStringList();
}

void tst_SyncPlan::itemsTheDiaryCannotSendOrHold()
{
    QFETCH(Given, given);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, skipped);
    const SyncPlan::Plan plan = SyncPlan::make(given.input);
    QCOMPARE(plan.stop, QString());
    QCOMPARE(described(plan), described(actions));
    QCOMPARE(plan.skipped.size(), skipped.size());
    for (int i = 0; i < skipped.size(); ++i)
        QVERIFY2(
            QRegularExpression(skipped.at(i)).match(plan.skipped.at(i)).hasMatch(), qPrintable(plan.skipped.at(i)));
    checkPromises(given.input, plan);
}

void tst_SyncPlan::suspiciousListing_stopsBeforeDeleting_data()
{
    QTest::addColumn<Given>("given");
    QTest::addColumn<bool>("stops");
    QTest::addColumn<int>("heldDeletes");
    QTest::addColumn<int>("deletedNotes");

    QTest::newRow("empty listing, 20 bound: stop, nothing deleted") << Given().boundNotes(20, 0) << true << 20 << 0;
    QTest::newRow("empty listing, deletes confirmed: all 20 deleted")
        << Given().boundNotes(20, 0).allowingDeletes() << false << 0 << 20;
    QTest::newRow("11 of 20 gone: stop") << Given().boundNotes(20, 9) << true << 11 << 0;
    QTest::newRow("10 of 20 gone: deleted") << Given().boundNotes(20, 10) << false << 0 << 10;
    QTest::newRow("all 10 gone: no more than the floor, deleted") << Given().boundNotes(10, 0) << false << 0 << 10;
    QTest::newRow("11 of 22 gone: no more than half, deleted") << Given().boundNotes(22, 11) << false << 0 << 11;
    QTest::newRow("items under another calendar: stop, nothing deleted")
        << Given().boundNotes(20, 0).lists("/dav/pupil/other/n1.ics", "e1") << true << 0 << 0;
    QTest::newRow("one item outside among the right ones: stop")
        << Given().boundNotes(3, 3).lists("/elsewhere/x.ics", "e9") << true << 0 << 0;
    QTest::newRow("a calendar whose path begins with this one's: stop")
        << Given().calendarAt("/dav/pupil/diary").boundNotes(3, 3).lists("/dav/pupil/diary-old/x.ics", "e9") << true
        << 0 << 0;
    QTest::newRow("the calendar itself listed as an item: stop")
        << Given().boundNotes(3, 3).lists(Calendar, "e9") << true << 0 << 0;
    QTest::newRow("confirmed deletes still stop at items outside")
        << Given().boundNotes(20, 0).lists("/dav/pupil/other/n1.ics", "e1").allowingDeletes() << true << 0 << 0;
}

void tst_SyncPlan::suspiciousListing_stopsBeforeDeleting()
{
    QFETCH(Given, given);
    QFETCH(bool, stops);
    QFETCH(int, heldDeletes);
    QFETCH(int, deletedNotes);
    const SyncPlan::Plan plan = SyncPlan::make(given.input);
    QCOMPARE(!plan.stop.isEmpty(), stops);
    QCOMPARE(plan.heldDeletes, heldDeletes);
    if (stops)
        QCOMPARE(described(plan), QString());
    const auto deletes = std::count_if(plan.actions.cbegin(), plan.actions.cend(),
        [](const Action &action) { return action.kind == Action::DeleteNote; });
    QCOMPARE(int(deletes), deletedNotes);
    // Nothing else: the notes still listed are in step.
    QCOMPARE(plan.actions.size(), deletedNotes);
}

void tst_SyncPlan::mostNotesGoneHere_stopsBeforeDeletingTheirEvents_data()
{
    QTest::addColumn<Given>("given");
    QTest::addColumn<bool>("stops");
    QTest::addColumn<int>("deletedEvents");
    QTest::newRow("all 12 notes gone here: stop") << Given().deletedHereNotes(12, 0) << true << 0;
    QTest::newRow("all 12 gone, deletes confirmed") << Given().deletedHereNotes(12, 0).allowingDeletes() << false << 12;
    QTest::newRow("11 of 22 gone: no more than half") << Given().deletedHereNotes(22, 11) << false << 11;
    QTest::newRow("10 gone: no more than the floor") << Given().deletedHereNotes(10, 0) << false << 10;
}

// A diary emptied by another program must not empty the phone.
void tst_SyncPlan::mostNotesGoneHere_stopsBeforeDeletingTheirEvents()
{
    QFETCH(Given, given);
    QFETCH(bool, stops);
    QFETCH(int, deletedEvents);
    const SyncPlan::Plan plan = SyncPlan::make(given.input);
    QCOMPARE(!plan.stop.isEmpty(), stops);
    QCOMPARE(plan.heldDeletes, stops ? 12 : 0);
    const auto deletes = std::count_if(plan.actions.cbegin(), plan.actions.cend(),
        [](const Action &action) { return action.kind == Action::DeleteEvent; });
    QCOMPARE(int(deletes), deletedEvents);
    QCOMPARE(plan.actions.size(), deletedEvents);
}

void tst_SyncPlan::secondPass_sendsOnlyWhatTheDiaryDecided_data()
{
    QTest::addColumn<Given>("given");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    const QString v3 = QStringLiteral("Алгебра\nномер 3");
    const QString here = QStringLiteral("Алгебра\nномер 4");
    const QString there = QStringLiteral("Алгебра\nномер 5");
    const SyncItem a = bound("a.ics", 1, Mon, v3, "e1");

    QTest::newRow("both changed: the diary's version over the event, the server's as a new one")
        << Given().note(1, Mon, here).item(a).serves("a.ics", "e2", ownEvent(1, Mon, there))
        << QStringList { "KeepBoth a.ics: note 1 stays, «08:30 14.12.2026» «Алгебра\nномер 5» added" }
        << QStringList { "UpdateEvent a.ics if e2: note 1", "CreateEvent pv-note-2.ics uid pv-note-2: note 2" };
    // The kept version takes id 3, the id of the note deleted here; the
    // phone's version of that one comes back as note 4.
    QTest::newRow("three conflicts at once")
        << Given()
               .note(1, Mon, here)
               .item(a)
               .note(2, Tue, here)
               .item(bound("b.ics", 2, Tue, v3, "e1"))
               .item(deletedHere(bound("c.ics", 3, Wed, v3, "e1")))
               .serves("a.ics", "e2", ownEvent(1, Mon, there))
               .serves("c.ics", "e2", ownEvent(3, Wed, there))
        << QStringList { "KeepBoth a.ics: note 1 stays, «08:30 14.12.2026» «Алгебра\nномер 5» added",
               "InsertNote c.ics: «18:00 16.12.2026» «Алгебра\nномер 5»", "CreateEvent b.ics uid pv-note-2: note 2" }
        << QStringList { "UpdateEvent a.ics if e2: note 1", "CreateEvent b.ics uid pv-note-2: note 2",
               "CreateEvent pv-note-3-1.ics uid pv-note-3-1: note 3" };
    QTest::newRow("deleted here while the phone adds one: its note takes the freed id, the old event still goes")
        << Given()
               .note(2, Tue, "Физика")
               .item(bound("b.ics", 2, Tue, "Физика", "e2"))
               .item(deletedHere(bound("c.ics", 3, Mon, "Химия", "e3")))
               .lists("b.ics", "e2")
               .lists("c.ics", "e3")
               .serves("x.ics", "e5", vevent("phone-1", Wed, "Кружок"))
        << QStringList { "InsertNote x.ics: «18:00 16.12.2026» «Кружок»", "DeleteEvent c.ics if e3" }
        << QStringList { "DeleteEvent c.ics if e3" };
    QTest::newRow("deleted here, title alone changed there: one note, nothing goes back")
        << Given().item(deletedHere(a)).serves("a.ics", "e2", vevent(a.uid, Mon, "Геометрия", v3))
        << QStringList { "InsertNote a.ics: «08:30 14.12.2026» «Геометрия\nномер 3»" } << QStringList();
    QTest::newRow("edited there: nothing goes back")
        << Given().note(1, Mon, v3).item(a).serves("a.ics", "e2", ownEvent(1, Mon, there))
        << QStringList { "UpdateNote a.ics: note 1 → «08:30 14.12.2026» «Алгебра\nномер 5»" } << QStringList();
    QTest::newRow("deleted there: nothing more")
        << Given().note(1, Mon, v3).item(a).listed() << QStringList { "DeleteNote a.ics: note 1" } << QStringList();
    QTest::newRow("after switch-off: bound once, nothing more")
        << Given().note(1, Mon, v3).serves("p.ics", "e1", vevent("phone-1", Mon, "Алгебра", v3))
        << QStringList { "Record p.ics: note 1 at e1" } << QStringList();
    QTest::newRow("an all-day event: nothing goes back")
        << Given().serves("d.ics", "e1", vevent("phone-1", "28.12.2026", "Каникулы"))
        << QStringList { "InsertNote d.ics: «00:00 28.12.2026» «Каникулы»" } << QStringList();
    QTest::newRow("spaces there: nothing goes back")
        << Given().serves("p.ics", "e1", vevent("phone-1", Mon, " Химия "))
        << QStringList { "InsertNote p.ics: «08:30 14.12.2026» « Химия »" } << QStringList();
    QTest::newRow("the first send cut off, the server took it: nothing goes again")
        << Given().note(1, Mon, v3).item(creationCutOff(1, Mon, v3)).serves("pv-note-1.ics", "e1", ownEvent(1, Mon, v3))
        << QStringList { "Record pv-note-1.ics: note 1 at e1" } << QStringList();
}

void tst_SyncPlan::secondPass_sendsOnlyWhatTheDiaryDecided()
{
    QFETCH(Given, given);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    const SyncPlan::Plan plan = SyncPlan::make(given.input);
    QCOMPARE(described(plan), described(first));
    // The engine plans again with the same listing once the diary is changed.
    SyncPlan::Input after = given.input;
    DiaryModel(after).apply(plan);
    const SyncPlan::Plan again = SyncPlan::make(after);
    QCOMPARE(again.stop, QString());
    QCOMPARE(described(again), described(second));
    QVERIFY(!again.changesTheDiary());
    checkPromises(after, again);
}

// Undo gives the note back with its id; once a sync has seen it back, an
// edit of it is an edit of the phone's event, never a new event.
void tst_SyncPlan::undoneDelete_laterEditChangesThePhonesEvent()
{
    const QByteArray phone = vevent("phone-1", Wed, "Кружок", QString(), "LOCATION:каб. 12\r\n");
    const Given given = Given()
                            .note(1, Wed, "Кружок")
                            .item(deletedHere(ofPhone(bound("x.ics", 1, Wed, "Кружок", "e1"), phone)))
                            .lists("x.ics", "e1");
    SyncPlan::Input after = given.input;
    DiaryModel(after).apply(SyncPlan::make(given.input));
    after.notes.first().text = QStringLiteral("Кружок\nвзять ноты");
    const SyncPlan::Plan plan = SyncPlan::make(after);
    QCOMPARE(described(plan), QStringLiteral("UpdateEvent x.ics if e1: note 1 over the copy in «каб. 12»"));
    checkPromises(after, plan);
}

// The clock stands on Tuesday noon: Monday's note is past, Wednesday's ahead.
void tst_SyncPlan::reminderChanged_movesTheAlarmsOfOwnEventsAhead_data()
{
    QTest::addColumn<Given>("given");
    QTest::addColumn<QStringList>("passes"); // each pass's plan, until one has nothing to do
    const QString noon = QStringLiteral("12:00 15.12.2026");
    const QString text = QStringLiteral("Химия\nстр. 5");
    const SyncItem past = sentWith(bound("a.ics", 1, Mon, text, "e1"), Reminder::EveningBefore);
    const SyncItem ahead = sentWith(bound("b.ics", 2, Wed, text, "e2"), Reminder::EveningBefore);
    const auto both = [&](Reminder reminder) {
        return Given().remindsAt(reminder, noon).note(1, Mon, text).item(past).note(2, Wed, text).item(ahead);
    };

    QTest::newRow("another reminder: the event ahead sent again, the past one left")
        << both(Reminder::Hour).lists("a.ics", "e1").lists("b.ics", "e2")
        << QStringList { "UpdateEvent b.ics if e2: note 2" };
    QTest::newRow("the same reminder: nothing")
        << both(Reminder::EveningBefore).lists("a.ics", "e1").lists("b.ics", "e2") << QStringList();
    QTest::newRow("the calendar's tag as last seen: sent again all the same")
        << both(Reminder::AtStart) << QStringList { "UpdateEvent b.ics if e2: note 2" };
    QTest::newRow("no clock: no note counts as ahead")
        << Given().note(2, Wed, text).item(ahead).lists("b.ics", "e2") << QStringList();
    QTest::newRow("sent before reminders were kept: sent again once")
        << Given().remindsAt(Reminder::EveningBefore, noon).note(2, Wed, text).item(bound("b.ics", 2, Wed, text, "e2"))
        << QStringList { "UpdateEvent b.ics if e2: note 2" };
    QTest::newRow("edited here as well: one update")
        << Given().remindsAt(Reminder::Hour, noon).note(2, Wed, "Химия").item(ahead).lists("b.ics", "e2")
        << QStringList { "UpdateEvent b.ics if e2: note 2" };
    const QByteArray phone = vevent("phone-1", Wed, "Кружок", QString(), "LOCATION:каб. 12\r\n");
    QTest::newRow("the phone's event ahead keeps its own alarm")
        << Given()
               .remindsAt(Reminder::Hour, noon)
               .note(3, Wed, "Кружок")
               .item(ofPhone(bound("x.ics", 3, Wed, "Кружок", "e3"), phone))
               .lists("x.ics", "e3")
        << QStringList();
    // Whether the cut-off send landed is unknown, and with it the alarm there.
    QTest::newRow("a send cut off after the server took it: sent again")
        << Given()
               .remindsAt(Reminder::Hour, noon)
               .note(2, Wed, text)
               .item(cutOff(sentWith(bound("b.ics", 2, Wed, text, "e2"), Reminder::Hour), Wed, text))
               .serves("b.ics", "e4", ownEvent(2, Wed, text))
        << QStringList { "UpdateEvent b.ics if e4: note 2" };
    QTest::newRow("changed there: the note first, the alarm at the next pass")
        << both(Reminder::Hour).lists("a.ics", "e1").serves("b.ics", "e5", ownEvent(2, Wed, "Химия\nстр. 6"))
        << QStringList { "UpdateNote b.ics: note 2 → «18:00 16.12.2026» «Химия\nстр. 6»",
               "UpdateEvent b.ics if e5: note 2" };
    QTest::newRow("a new note ahead: created with the reminder")
        << Given().remindsAt(Reminder::Minutes15, noon).note(4, Wed, text).listed()
        << QStringList { "CreateEvent pv-note-4.ics uid pv-note-4: note 4" };
}

// Each plan carried out as the runner would, the diary's part and then
// the sends, their rows recorded: the reminder sent is the one recorded,
// so that the next plan has nothing left to do.
void tst_SyncPlan::reminderChanged_movesTheAlarmsOfOwnEventsAhead()
{
    QFETCH(Given, given);
    QFETCH(QStringList, passes);
    SyncPlan::Input input = given.input;
    QStringList planned;
    for (int pass = 1; pass <= 4; ++pass) {
        const SyncPlan::Plan plan = SyncPlan::make(input);
        QCOMPARE(plan.stop, QString());
        checkPromises(input, plan);
        if (plan.actions.isEmpty())
            break;
        planned.append(described(plan));
        DiaryModel(input).apply(plan);
        for (const Action &action : plan.actions) {
            if (action.kind != Action::CreateEvent && action.kind != Action::UpdateEvent)
                continue;
            QVERIFY2(action.item.reminder == input.reminder, qPrintable(described(action)));
            SyncItem sent
                = action.item.inStepAt(QStringLiteral("sent%1").arg(pass), action.note.date, action.note.text);
            sent.noteId = action.note.id;
            input.items.erase(std::remove_if(input.items.begin(), input.items.end(),
                                  [&](const SyncItem &item) { return item.href == sent.href; }),
                input.items.end());
            input.items.append(sent);
            input.listing.insert(sent.href, sent.etag);
            input.fetched.remove(sent.href);
        }
    }
    QCOMPARE(planned, passes);
}

void tst_SyncPlan::toFetch_changedNewAndCutOffItems_data()
{
    QTest::addColumn<Given>("given");
    QTest::addColumn<QStringList>("paths");
    const QString text = QStringLiteral("Химия");
    const Given known = Given()
                            .note(1, Mon, text)
                            .item(bound("a.ics", 1, Mon, text, "e1"))
                            .lists("a.ics", "e1")
                            .item(notHeld("rec.ics", recurring("phone-1", "Кружок"), "e1"))
                            .lists("rec.ics", "e1");

    QTest::newRow("everything at its known ETag: nothing") << known << QStringList();
    QTest::newRow("changed, new and cut-off items")
        << Given(known)
               .note(2, Mon, text)
               .item(bound("b.ics", 2, Mon, text, "e1"))
               .lists("b.ics", "e2")
               .item(creationCutOff(3, Mon, text))
               .lists("pv-note-3.ics", "e3")
               .item(cutOff(bound("c.ics", 4, Mon, text, "e4"), Mon, "Физика"))
               .lists("c.ics", "e4")
               .lists("new.ics", "e5")
        << QStringList { href("b.ics"), href("c.ics"), href("new.ics"), href("pv-note-3.ics") };
}

void tst_SyncPlan::toFetch_changedNewAndCutOffItems()
{
    QFETCH(Given, given);
    QFETCH(QStringList, paths);
    QCOMPARE(SyncPlan::toFetch(given.input), paths);
}

void tst_SyncPlan::listingAfterChanges_isWhatAFullListingWouldSay_data()
{
    QTest::addColumn<QVector<SyncItem>>("items");
    QTest::addColumn<Listing>("changed");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<Listing>("listing");
    const SyncItem a
        = bound(QStringLiteral("a.ics"), 1, QStringLiteral("08:30 14.12.2026"), QStringLiteral("А"), "\"1\"");
    const SyncItem b
        = bound(QStringLiteral("b.ics"), 2, QStringLiteral("09:30 14.12.2026"), QStringLiteral("Б"), "\"2\"");
    QTest::newRow("nothing changed: the state as it is") << QVector<SyncItem> { a, b } << Listing() << QStringList()
                                                         << Listing { { a.href, a.etag }, { b.href, b.etag } };
    QTest::newRow("one changed, one new there, one removed")
        << QVector<SyncItem> { a, b } << Listing { { a.href, "\"5\"" }, { href("phone.ics"), "\"p\"" } }
        << QStringList { b.href } << Listing { { a.href, "\"5\"" }, { href("phone.ics"), "\"p\"" } };
    // A first send cut off is not known there unless the changes name it.
    QTest::newRow("a creation cut off, not named")
        << QVector<SyncItem> { a, creationCutOff(3, QStringLiteral("10:00 14.12.2026"), QStringLiteral("В")) }
        << Listing() << QStringList() << Listing { { a.href, a.etag } };
    QTest::newRow("a creation cut off that reached the server")
        << QVector<SyncItem> { creationCutOff(3, QStringLiteral("10:00 14.12.2026"), QStringLiteral("В")) }
        << Listing { { href(Prefix + "3.ics"), "\"n\"" } } << QStringList()
        << Listing { { href(Prefix + "3.ics"), "\"n\"" } };
    QTest::newRow("removed there, unknown here: nothing")
        << QVector<SyncItem> { a } << Listing() << QStringList { href("never.ics") } << Listing { { a.href, a.etag } };
}

void tst_SyncPlan::listingAfterChanges_isWhatAFullListingWouldSay()
{
    QFETCH(QVector<SyncItem>, items);
    QFETCH(Listing, changed);
    QFETCH(QStringList, removed);
    QTEST(SyncPlan::listingAfterChanges(items, changed, removed), "listing");
}

QTEST_GUILESS_MAIN(tst_SyncPlan)
#include "tst_syncplan.moc"
