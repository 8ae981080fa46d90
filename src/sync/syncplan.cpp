#include "sync/syncplan.h"

#include "export/exporttext.h"
#include "export/notetoevent.h"
#include "export/notescalendar.h"
#include "storage/notetimestamp.h"

#include <QSet>

#include <algorithm>

namespace SyncPlan {

namespace {

// The calendar library writes no date after the year 3000, nor an event
// that ends after it.
const QDate LastWritableDate(3000, 12, 31);
constexpr int EventMinutes = 15;

struct Version {
    QString date;
    QString text;
};

bool sameVersion(const Note &note, const Version &version)
{
    return note.date == version.date && note.text == version.text;
}

// The note's text as the server now holds it: where only the title changed
// there (the description is still the whole text last in step), the
// title replaces the text's first line.
QString serverText(const EventToNote::Reading &reading, const Version &base)
{
    if (!base.text.isEmpty() && reading.description == base.text
        && reading.summary != NoteToEvent::firstLine(ExportText::withPlainLineBreaks(base.text)))
        return EventToNote::withFirstLine(base.text, reading.summary);
    return reading.text;
}

QString cannotSend(const Note &note)
{
    const std::optional<QDateTime> when = NoteTimestamp::parse(note.date);
    if (!when)
        return QStringLiteral("«%1»: дата заметки не читается — на сервер не отправлена")
            .arg(NoteToEvent::firstLine(note.text).simplified().left(40));
    if (when->addSecs(EventMinutes * 60).date() <= LastWritableDate)
        return QString();
    Note named = note;
    named.when = *when;
    return QStringLiteral("%1: дата позже 3000 года, файл календаря не может её хранить — на сервер не отправлена")
        .arg(NotesCalendar::describe({ named }));
}

// A note's start to the minute and its text, as one key.
QString contentKey(const QString &date, const QString &text)
{
    const std::optional<QDateTime> when = NoteTimestamp::parse(date);
    if (!when)
        return QString();
    return when->date().toString(Qt::ISODate) + when->time().toString(QStringLiteral("HHmm")) + QLatin1Char('\n')
        + ExportText::withPlainLineBreaks(text);
}

class Planner {
public:
    explicit Planner(const Input &input)
        : in(input)
    {
    }

    Plan make();

private:
    void index();
    bool listingOutsideCalendar() const;
    void planItem(SyncItem item);
    void planBound(SyncItem item, const Note &note, bool rebound = false);
    void planDeletedHere(const SyncItem &item);
    void planUnbound(const SyncItem &item);
    void planNewOnServer(const QString &href, const ServerEvent &event);
    void planUnboundNote(const Note &note);
    std::optional<qint64> matchUnboundNote(const EventToNote::Reading &reading) const;
    SyncItem inStep(SyncItem item, const QString &etag, const Version &version, const ServerEvent *event) const;
    QString freeUid(qint64 noteId);
    QString freeHref(const QString &uid);
    void add(Action::Kind kind, const SyncItem &item, const Note &note = Note(), const Version &version = {},
        QByteArray base = {});
    void skip(const QString &name);
    bool ours(const QString &uid) const { return uid.startsWith(in.uidPrefix); }
    bool alarmBehind(const SyncItem &item, const Note &note) const;

    const Input &in;
    Plan plan;
    QHash<qint64, const Note *> notes;
    QSet<qint64> taken; // notes bound to an item, or matched to one in this plan
    QSet<QString> uids;
    QSet<QString> hrefs;
    mutable QMultiHash<QString, qint64> byContent; // made when first needed
    int boundNotes = 0;
    int deletedNotes = 0; // bound notes deleted here
    int deletes = 0; // notes this plan deletes
    int eventDeletes = 0; // events this plan deletes for notes deleted here
};

void Planner::index()
{
    for (const Note &note : in.notes)
        notes.insert(note.id, &note);
    for (const SyncItem &item : in.items) {
        uids.insert(item.uid);
        hrefs.insert(item.href);
        if (item.noteId && notes.contains(*item.noteId)) {
            taken.insert(*item.noteId);
            ++boundNotes;
        }
    }
    for (auto it = in.listing.cbegin(); it != in.listing.cend(); ++it)
        hrefs.insert(it.key());
    for (const ServerEvent &event : in.fetched)
        uids.insert(event.reading.uid);
}

bool Planner::listingOutsideCalendar() const
{
    QString base = in.calendarPath;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    for (auto it = in.listing.cbegin(); it != in.listing.cend(); ++it) {
        if (!it.key().startsWith(base) || it.key().size() == base.size())
            return true;
    }
    return false;
}

void Planner::add(Action::Kind kind, const SyncItem &item, const Note &note, const Version &version, QByteArray base)
{
    if (kind == Action::CreateEvent || kind == Action::UpdateEvent) {
        const QString reason = cannotSend(note);
        if (!reason.isEmpty()) {
            skip(reason);
            return;
        }
    }
    Action action;
    action.kind = kind;
    action.item = item;
    if (kind == Action::CreateEvent || kind == Action::UpdateEvent)
        action.item.reminder = in.reminder;
    action.note = note;
    action.date = version.date;
    action.text = version.text;
    if (const auto when = NoteTimestamp::parse(version.date))
        action.day = weekdayIndex(when->date());
    action.base = std::move(base);
    plan.actions.append(action);
}

void Planner::skip(const QString &name)
{
    if (!name.isEmpty() && !plan.skipped.contains(name))
        plan.skipped.append(name);
}

// The item as in step with the server's event at etag and with version.
SyncItem Planner::inStep(SyncItem item, const QString &etag, const Version &version, const ServerEvent *event) const
{
    item = item.inStepAt(etag, version.date, version.text);
    if (event) {
        item.uid = event->reading.uid.isEmpty() ? item.uid : event->reading.uid;
        item.serverCopy = ours(item.uid) ? QByteArray() : event->data;
    }
    return item;
}

std::optional<qint64> Planner::matchUnboundNote(const EventToNote::Reading &reading) const
{
    // This diary's own UID first: an earlier export or sync of this note.
    if (ours(reading.uid)) {
        bool isNumber = false;
        const qint64 id = reading.uid.mid(in.uidPrefix.size()).toLongLong(&isNumber);
        if (isNumber && notes.contains(id) && !taken.contains(id))
            return id;
    }
    // Then a note with the same start and the same text.
    if (byContent.isEmpty()) {
        for (const Note &note : in.notes)
            byContent.insert(contentKey(note.date, note.text), note.id);
    }
    const QList<qint64> candidates = byContent.values(contentKey(reading.date, reading.text));
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
        if (!taken.contains(*it))
            return *it;
    }
    return std::nullopt;
}

void Planner::planItem(SyncItem item)
{
    const Note *note = item.noteId ? notes.value(*item.noteId) : nullptr;
    if (item.noteId && !note) {
        item.deletedNoteId = item.noteId;
        item.noteId.reset();
    }
    bool rebound = false;
    if (!note && item.deletedNoteId) {
        // Undo brought the note back with its id and its text.
        const Note *again = notes.value(*item.deletedNoteId);
        if (again && !taken.contains(again->id) && again->date == item.noteDate && again->text == item.noteText) {
            taken.insert(again->id);
            ++boundNotes;
            item.noteId = again->id;
            item.deletedNoteId.reset();
            note = again;
            rebound = true;
        }
    }
    if (note) {
        planBound(item, *note, rebound);
    } else if (item.deletedNoteId) {
        ++deletedNotes;
        planDeletedHere(item);
    } else {
        planUnbound(item);
    }
}

// The diary's own event of a note still ahead, last written with another
// reminder than the diary's: its alarm must move. The phone's events keep
// theirs, and a past note has none to move.
bool Planner::alarmBehind(const SyncItem &item, const Note &note) const
{
    const std::optional<QDateTime> when = NoteTimestamp::parse(note.date);
    return ours(item.uid) && when && in.now.isValid() && *when > in.now && item.reminder != in.reminder;
}

void Planner::planBound(SyncItem item, const Note &note, bool rebound)
{
    // Whether a send cut off reached the server is unknown, and so is the
    // reminder its event now has.
    if (item.sending)
        item.reminder.reset();
    const Version last { item.noteDate, item.noteText };
    const Version sent { item.sentDate, item.sentText };
    const bool gone = in.listed && !in.listing.contains(item.href);
    if (gone) {
        if (item.etag.isEmpty()) {
            // Its creation never reached the server: send it again.
            add(Action::CreateEvent, item, note);
        } else if (sameVersion(note, last) || (item.sending && sameVersion(note, sent))) {
            ++deletes;
            add(Action::DeleteNote, item, note);
        } else {
            // Deleted there, edited here: the edit goes back as an event.
            item.etag.clear();
            add(Action::CreateEvent, item, note);
        }
        return;
    }
    const QString etag = in.listed ? in.listing.value(item.href) : item.etag;
    // An item at the ETag the state holds is as last in step, whatever an
    // earlier pass of this sync fetched.
    const ServerEvent *event = nullptr;
    if (const auto found = in.fetched.find(item.href);
        found != in.fetched.cend() && (etag != item.etag || item.sending))
        event = &*found;
    if (!event) {
        // The server holds the event as last in step. An undone delete is
        // written bound again, so that a later edit changes this event.
        if (!sameVersion(note, last))
            add(Action::UpdateEvent, item, note, {}, item.serverCopy);
        else if (alarmBehind(item, note))
            add(Action::UpdateEvent, inStep(item, item.etag, last, nullptr), note);
        else if (item.sending || rebound)
            add(Action::Record, inStep(item, item.etag, last, nullptr));
        return;
    }
    const EventToNote::Reading &reading = event->reading;
    if (reading.kind != EventToNote::Reading::Note) {
        // The event became something the diary cannot hold: both stay as
        // they are until it can again.
        skip(EventToNote::itemName(reading, item.href));
        return;
    }
    Version base = last;
    bool changedThere = true;
    if (item.sending && sameEvent(sent.date, sent.text, reading)) {
        base = sent;
        changedThere = false;
    } else if (sameEvent(last.date, last.text, reading)) {
        changedThere = false;
    }
    // Changed there and a send cut off: whether the send landed first is
    // unknown, so the note counts as changed here unless it is as last in
    // step; both versions survive rather than one lost.
    const Version server { reading.date, serverText(reading, base) };
    const bool changedHere = !sameVersion(note, base);
    if (!changedThere) {
        if (changedHere) {
            item = inStep(item, etag, base, event);
            add(Action::UpdateEvent, item, note, {}, item.serverCopy);
        } else if (alarmBehind(item, note)) {
            add(Action::UpdateEvent, inStep(item, etag, base, event), note);
        } else {
            add(Action::Record, inStep(item, etag, base, event));
        }
    } else if (!changedHere) {
        add(Action::UpdateNote, inStep(item, etag, server, event), note, server);
    } else if (sameEvent(note.date, note.text, reading)) {
        add(Action::Record, inStep(item, etag, { note.date, note.text }, event));
    } else {
        add(Action::KeepBoth, inStep(item, etag, server, event), note, server);
    }
}

void Planner::planDeletedHere(const SyncItem &item)
{
    if (in.listed && !in.listing.contains(item.href)) {
        add(Action::Forget, item);
        return;
    }
    const QString etag = in.listed ? in.listing.value(item.href) : item.etag;
    const auto found = in.fetched.find(item.href);
    if (found == in.fetched.cend() || (etag == item.etag && !item.sending)) {
        if (item.etag.isEmpty()) {
            add(Action::Forget, item);
        } else {
            ++eventDeletes;
            add(Action::DeleteEvent, item);
        }
        return;
    }
    const EventToNote::Reading &reading = found->reading;
    const Version last { item.noteDate, item.noteText };
    const bool changedThere = !sameEvent(last.date, last.text, reading)
        && !(item.sending && sameEvent(item.sentDate, item.sentText, reading));
    if (reading.kind != EventToNote::Reading::Note) {
        // Changed there into what the diary cannot hold: it stays there,
        // named, as any such item.
        planNewOnServer(item.href, *found);
        return;
    }
    if (!changedThere) {
        SyncItem current = item;
        current.etag = etag;
        ++eventDeletes;
        add(Action::DeleteEvent, current);
        return;
    }
    // Deleted here while edited there: the server's version is a note again.
    const Version server { reading.date, serverText(reading, last) };
    add(Action::InsertNote, inStep(item, etag, server, &*found), Note(), server);
}

void Planner::planUnbound(const SyncItem &item)
{
    if (in.listed && !in.listing.contains(item.href)) {
        add(Action::Forget, item);
        return;
    }
    const QString etag = in.listed ? in.listing.value(item.href) : item.etag;
    const auto found = in.fetched.find(item.href);
    if (etag == item.etag || found == in.fetched.cend()) {
        skip(item.skipReason);
        return;
    }
    planNewOnServer(item.href, *found);
}

void Planner::planNewOnServer(const QString &href, const ServerEvent &event)
{
    SyncItem item;
    item.href = href;
    item.uid = event.reading.uid.isEmpty() ? href : event.reading.uid;
    if (event.reading.kind != EventToNote::Reading::Note) {
        item.etag = event.etag;
        item.skipReason = EventToNote::itemName(event.reading, href);
        skip(item.skipReason);
        add(Action::Record, item);
        return;
    }
    const Version server { event.reading.date, event.reading.text };
    if (const std::optional<qint64> id = matchUnboundNote(event.reading)) {
        taken.insert(*id);
        const Note &note = *notes.value(*id);
        item.noteId = note.id;
        if (sameEvent(note.date, note.text, event.reading))
            add(Action::Record, inStep(item, event.etag, { note.date, note.text }, &event));
        else
            add(Action::KeepBoth, inStep(item, event.etag, server, &event), note, server);
        return;
    }
    add(Action::InsertNote, inStep(item, event.etag, server, &event), Note(), server);
}

QString Planner::freeUid(qint64 noteId)
{
    QString uid = NoteToEvent::uid(in.uidPrefix, noteId);
    for (int n = 1; uids.contains(uid); ++n)
        uid = NoteToEvent::uid(in.uidPrefix, noteId) + QLatin1Char('-') + QString::number(n);
    uids.insert(uid);
    return uid;
}

QString Planner::freeHref(const QString &uid)
{
    const QString base
        = in.calendarPath + (in.calendarPath.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"));
    QString href = base + uid + QStringLiteral(".ics");
    for (int n = 1; hrefs.contains(href); ++n)
        href = base + uid + QLatin1Char('-') + QString::number(n) + QStringLiteral(".ics");
    hrefs.insert(href);
    return href;
}

void Planner::planUnboundNote(const Note &note)
{
    if (!cannotSend(note).isEmpty()) {
        skip(cannotSend(note));
        return;
    }
    SyncItem item;
    item.uid = freeUid(note.id);
    item.href = freeHref(item.uid);
    item.noteId = note.id;
    add(Action::CreateEvent, item, note);
}

int order(Action::Kind kind)
{
    // The diary first; on the server deletes before writes, so that a UID
    // given up is free before it could be asked for again.
    switch (kind) {
    case Action::DeleteEvent:
        return 1;
    case Action::UpdateEvent:
        return 2;
    case Action::CreateEvent:
        return 3;
    default:
        return 0;
    }
}

Plan Planner::make()
{
    if (in.listed && listingOutsideCalendar()) {
        plan.stop = QStringLiteral("Сервер назвал события вне выбранного календаря; ничего не изменено.");
        return plan;
    }
    index();
    for (const SyncItem &item : in.items)
        planItem(item);
    if (in.listed) {
        QStringList fresh;
        QSet<QString> known;
        for (const SyncItem &item : in.items)
            known.insert(item.href);
        for (auto it = in.listing.cbegin(); it != in.listing.cend(); ++it) {
            if (!known.contains(it.key()))
                fresh.append(it.key());
        }
        std::sort(fresh.begin(), fresh.end());
        for (const QString &href : qAsConst(fresh)) {
            const auto found = in.fetched.find(href);
            if (found != in.fetched.cend())
                planNewOnServer(href, *found);
        }
    }
    for (const Note &note : in.notes) {
        if (!taken.contains(note.id))
            planUnboundNote(note);
    }
    // Whichever side lost them, most of what sync keeps in step gone at once
    // is more likely a fault than the pupil's wish.
    const int kept = boundNotes + deletedNotes;
    const int gone = deletes + eventDeletes;
    if (!in.allowDeletes && gone > MassDeleteFloor && gone * 2 > kept) {
        plan.actions.clear();
        plan.heldDeletes = gone;
        plan.stop = deletes >= eventDeletes
            ? QStringLiteral("Синхронизация удалила бы %1 из %2 заметок, потому что их событий нет на сервере; "
                             "ничего не удалено. Если их удалили нарочно, подтвердите удаление.")
                  .arg(gone)
                  .arg(kept)
            : QStringLiteral("Синхронизация удалила бы на сервере %1 из %2 событий, потому что их заметок нет в "
                             "дневнике; ничего не удалено. Если заметки удалили нарочно, подтвердите удаление.")
                  .arg(gone)
                  .arg(kept);
        return plan;
    }
    std::stable_sort(plan.actions.begin(), plan.actions.end(),
        [](const Action &a, const Action &b) { return order(a.kind) < order(b.kind); });
    return plan;
}

} // namespace

QStringList toFetch(const Input &input)
{
    QHash<QString, const SyncItem *> items;
    for (const SyncItem &item : input.items)
        items.insert(item.href, &item);
    QStringList paths;
    for (auto it = input.listing.cbegin(); it != input.listing.cend(); ++it) {
        const SyncItem *item = items.value(it.key());
        if (!item || item->etag != it.value() || item->sending)
            paths.append(it.key());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

QHash<QString, QString> listingAfterChanges(
    const QVector<SyncItem> &items, const QHash<QString, QString> &changed, const QStringList &removed)
{
    QHash<QString, QString> listing;
    for (const SyncItem &item : items) {
        if (!item.etag.isEmpty())
            listing.insert(item.href, item.etag);
    }
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        listing.insert(it.key(), it.value());
    for (const QString &href : removed)
        listing.remove(href);
    return listing;
}

bool Plan::changesTheDiary() const
{
    return std::any_of(actions.cbegin(), actions.cend(), [](const Action &action) {
        return action.kind == Action::InsertNote || action.kind == Action::UpdateNote
            || action.kind == Action::DeleteNote || action.kind == Action::KeepBoth;
    });
}

bool sameEvent(const QString &date, const QString &text, const EventToNote::Reading &reading)
{
    const std::optional<QDateTime> when = NoteTimestamp::parse(date);
    const std::optional<QDateTime> there = NoteTimestamp::parse(reading.date);
    if (!when || !there)
        return false;
    const auto minute
        = [](const QDateTime &at) { return QDateTime(at.date(), QTime(at.time().hour(), at.time().minute())); };
    return minute(*when) == minute(*there) && ExportText::withPlainLineBreaks(text) == reading.text;
}

Plan make(const Input &input)
{
    return Planner(input).make();
}

} // namespace SyncPlan
