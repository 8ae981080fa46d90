/*
 * Keeps a diary's calendar-sync state in the same SQLite file as its notes: a one-row account
 * table, one row per server item in sync_items, and a trigger on notes. Most public methods open
 * their own Transaction through the private StatementRunner base and commit at the end, so reads
 * see one moment and related writes land together. The private helpers run bare statements inside
 * the caller's transaction. account() and switchOn() build or upgrade the schema through
 * makeTables and bringUpToDate. The note-changing methods first compare the note row with what the
 * caller expected, and they write nothing when it differs.
 */
#include "syncstate.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// A null QString becomes a typed null QVariant, which binds as SQL NULL; an empty but non-null
// QString stays an empty text value.
QVariant textOrNull(const QString &text)
{
    return text.isNull() ? QVariant(QVariant::String) : QVariant(text);
}

// An absent id binds as NULL rather than 0, so note_id and deleted_note_id stay NULL for unbound
// items.
QVariant idOrNull(const std::optional<qint64> &id)
{
    return id ? QVariant(*id) : QVariant(QVariant::LongLong);
}

// This order fixes the indexes snapshot() reads (0 is href, 12 is reminder) and the order of
// writeItem's thirteen placeholders, so all three must change together.
const QString ItemColumns = QStringLiteral("`href`, `uid`, `etag`, `note_id`, `note_date`, `note_text`, `sending`, "
                                           "`sent_date`, `sent_text`, `deleted_note_id`, `server_copy`, `skip_reason`, "
                                           "`reminder`");

} // namespace

SyncState::SyncState(QSqlQuery &cursor, const DiaryConnection &connection)
    : StatementRunner(cursor, &connection)
{
}

bool SyncState::exists()
{
    // Only sync_account is looked at; sync_items is made and dropped alongside it by switchOn and
    // switchOff.
    exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE `type` = 'table' AND `name` = 'sync_account'"));
    const bool found = cursor.next() && cursor.value(0).toInt() > 0;
    // finish() releases the result set so the shared cursor can run the next statement.
    cursor.finish();
    return found;
}

bool SyncState::hasColumn(const QString &table, const QString &column)
{
    exec(QStringLiteral("SELECT count(*) FROM pragma_table_info(?) WHERE `name` = ?"), { table, column });
    const bool found = cursor.next() && cursor.value(0).toInt() > 0;
    cursor.finish();
    return found;
}

int SyncState::changedRows()
{
    // changes() counts the rows touched by the most recent INSERT, UPDATE or DELETE on this
    // connection, so it must run right after that statement, as takeLease does.
    exec(QStringLiteral("SELECT changes()"));
    const int changed = cursor.next() ? cursor.value(0).toInt() : 0;
    cursor.finish();
    return changed;
}

void SyncState::makeTables()
{
    // The CHECK on id allows only one account row, with id 1, which is why the UPDATEs on
    // sync_account carry no WHERE on id.
    exec(QStringLiteral("CREATE TABLE `sync_account` (`id` INTEGER PRIMARY KEY CHECK (`id` = 1), "
                        "`server` TEXT NOT NULL, `user` TEXT NOT NULL, `calendar_url` TEXT NOT NULL, "
                        "`calendar_name` TEXT NOT NULL, `ctag` TEXT, `lease_holder` TEXT, `lease_pid` INTEGER, "
                        "`lease_host` TEXT, `lease_until` INTEGER, `sync_token` TEXT)"));
    // note_id is the note's row id in notes; the note as last in step is
    // kept beside it, which is what tells an edit here from none.
    exec(QStringLiteral("CREATE TABLE `sync_items` (`href` TEXT PRIMARY KEY, `uid` TEXT NOT NULL, "
                        "`etag` TEXT NOT NULL, `note_id` INTEGER UNIQUE, `note_date` TEXT, `note_text` TEXT, "
                        "`sending` INTEGER NOT NULL DEFAULT 0, `sent_date` TEXT, `sent_text` TEXT, "
                        "`deleted_note_id` INTEGER, `server_copy` BLOB, `skip_reason` TEXT, `reminder` TEXT)"));
    // On freshly made tables every listed column already exists, so this only runs an UPDATE that
    // touches no rows and creates the trigger.
    bringUpToDate();
}

// A diary synced by an earlier version has the first columns only. The
// trigger unbinds a note's item the moment the note goes, whoever deletes
// it, so that a new note given the same id never takes over the event.
void SyncState::bringUpToDate()
{
    // Each entry is a table and a full column definition, and columns missing from an older table
    // are appended in this order.
    const QVector<QPair<QString, QString>> added {
        { QStringLiteral("sync_account"), QStringLiteral("`lease_holder` TEXT") },
        { QStringLiteral("sync_account"), QStringLiteral("`lease_pid` INTEGER") },
        { QStringLiteral("sync_account"), QStringLiteral("`lease_host` TEXT") },
        { QStringLiteral("sync_account"), QStringLiteral("`lease_until` INTEGER") },
        { QStringLiteral("sync_items"), QStringLiteral("`sending` INTEGER NOT NULL DEFAULT 0") },
        { QStringLiteral("sync_items"), QStringLiteral("`sent_date` TEXT") },
        { QStringLiteral("sync_items"), QStringLiteral("`sent_text` TEXT") },
        { QStringLiteral("sync_items"), QStringLiteral("`deleted_note_id` INTEGER") },
        { QStringLiteral("sync_items"), QStringLiteral("`server_copy` BLOB") },
        { QStringLiteral("sync_items"), QStringLiteral("`reminder` TEXT") },
        { QStringLiteral("sync_account"), QStringLiteral("`sync_token` TEXT") },
    };
    for (const auto &[table, column] : added) {
        // Splitting on backticks gives "", "lease_pid" and " INTEGER" for "`lease_pid` INTEGER",
        // so field 1 is the bare name hasColumn needs.
        if (!hasColumn(table, column.section(QLatin1Char('`'), 1, 1)))
            exec(QStringLiteral("ALTER TABLE `%1` ADD COLUMN %2").arg(table, column));
    }
    // Catches notes deleted while no trigger existed: their items move the id to deleted_note_id
    // and become unbound, the same state the trigger leaves.
    exec(QStringLiteral("UPDATE `sync_items` SET `deleted_note_id` = `note_id`, `note_id` = NULL "
                        "WHERE `note_id` IS NOT NULL AND `note_id` NOT IN (SELECT `id` FROM `notes`)"));
    // IF NOT EXISTS makes repeated calls harmless; switchOn and switchOff drop the trigger before
    // dropping the tables.
    exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS `sync_note_deleted` AFTER DELETE ON `notes` BEGIN "
                        "UPDATE `sync_items` SET `deleted_note_id` = OLD.`id`, `note_id` = NULL "
                        "WHERE `note_id` = OLD.`id`; END"));
}

std::optional<SyncAccount> SyncState::account()
{
    if (!exists())
        return std::nullopt;
    // Checks one column added to each table; when both are present, only a read transaction is
    // needed. Otherwise a write transaction lets bringUpToDate alter the tables before the read.
    const bool current = hasColumn(QStringLiteral("sync_items"), QStringLiteral("reminder"))
        && hasColumn(QStringLiteral("sync_account"), QStringLiteral("sync_token"));
    Transaction transaction(*this, current ? Transaction::Read : Transaction::Write);
    if (!current)
        bringUpToDate();
    exec(QStringLiteral(
        "SELECT `server`, `user`, `calendar_url`, `calendar_name`, `ctag`, `sync_token` FROM `sync_account`"));
    std::optional<SyncAccount> account;
    // The CHECK on id allows at most one row, so a single next() is enough.
    if (cursor.next()) {
        account = SyncAccount { cursor.value(0).toString(), cursor.value(1).toString(), cursor.value(2).toString(),
            cursor.value(3).toString(), cursor.value(4).toString(), cursor.value(5).toString() };
    } else {
        requireAllRowsRead(QStringLiteral("the sync account"));
    }
    cursor.finish();
    transaction.commit();
    return account;
}

void SyncState::switchOn(const SyncAccount &account)
{
    // account() runs and commits its own transaction, which may upgrade the schema, before this
    // write transaction opens.
    const std::optional<SyncAccount> earlier = this->account();
    Transaction transaction(*this, Transaction::Write);
    // Same server, user and calendar URL keeps the items, tags and lease, and only the display
    // name is refreshed. A renamed calendar therefore keeps its sync history.
    if (earlier && earlier->sameCalendar(account)) {
        exec(QStringLiteral("UPDATE `sync_account` SET `calendar_name` = ?"), { account.calendarName });
        transaction.commit();
        return;
    }
    // The trigger lives on notes, not on sync_items, so dropping only the table would leave it
    // behind, still naming the dropped table.
    exec(QStringLiteral("DROP TRIGGER IF EXISTS `sync_note_deleted`"));
    exec(QStringLiteral("DROP TABLE IF EXISTS `sync_items`"));
    exec(QStringLiteral("DROP TABLE IF EXISTS `sync_account`"));
    makeTables();
    // ctag, sync_token and the lease columns start NULL, so account() then reports an empty tag
    // and an empty token.
    exec(QStringLiteral("INSERT INTO `sync_account` (`id`, `server`, `user`, `calendar_url`, `calendar_name`) "
                        "VALUES(1, ?, ?, ?, ?)"),
        { account.server, account.user, account.calendarUrl, account.calendarName });
    transaction.commit();
}

void SyncState::switchOff()
{
    Transaction transaction(*this, Transaction::Write);
    // Same drop order as switchOn; afterwards exists() is false and account() returns none.
    exec(QStringLiteral("DROP TRIGGER IF EXISTS `sync_note_deleted`"));
    exec(QStringLiteral("DROP TABLE IF EXISTS `sync_items`"));
    exec(QStringLiteral("DROP TABLE IF EXISTS `sync_account`"));
    transaction.commit();
}

void SyncState::setCtag(const QString &ctag)
{
    Transaction transaction(*this, Transaction::Write);
    exec(QStringLiteral("UPDATE `sync_account` SET `ctag` = ?"), { textOrNull(ctag) });
    transaction.commit();
}

void SyncState::setTags(const QString &ctag, const QString &syncToken)
{
    Transaction transaction(*this, Transaction::Write);
    // One statement sets both, so a reader never sees a new ctag beside an old sync token.
    exec(QStringLiteral("UPDATE `sync_account` SET `ctag` = ?, `sync_token` = ?"),
        { textOrNull(ctag), textOrNull(syncToken) });
    transaction.commit();
}

std::optional<SyncLease> SyncState::lease()
{
    Transaction transaction(*this, Transaction::Read);
    // A free lease, meaning a NULL lease_holder, gives no row and so returns none.
    exec(QStringLiteral("SELECT `lease_holder`, `lease_pid`, `lease_host`, `lease_until` FROM `sync_account` "
                        "WHERE `lease_holder` IS NOT NULL"));
    std::optional<SyncLease> lease;
    // A NULL lease_pid or lease_until reads as 0 through toLongLong.
    if (cursor.next())
        lease = SyncLease { cursor.value(0).toString(), cursor.value(1).toLongLong(), cursor.value(2).toString(),
            cursor.value(3).toLongLong() };
    cursor.finish();
    transaction.commit();
    return lease;
}

bool SyncState::takeLease(const SyncLease &lease, const std::optional<SyncLease> &expected)
{
    Transaction transaction(*this, Transaction::Write);
    // Compare-and-set: the WHERE matches only while holder and until still equal what the caller
    // last read. IS makes NULL match NULL, so with expected none a free claim can be taken.
    // Example: two runs both read a free lease; the first UPDATE changes one row, and the second
    // then finds lease_holder set and changes none.
    exec(QStringLiteral("UPDATE `sync_account` SET `lease_holder` = ?, `lease_pid` = ?, `lease_host` = ?, "
                        "`lease_until` = ? WHERE `lease_holder` IS ? AND `lease_until` IS ?"),
        { lease.holder, lease.pid, lease.host, lease.until,
            expected ? QVariant(expected->holder) : QVariant(QVariant::String),
            expected ? QVariant(expected->until) : QVariant(QVariant::LongLong) });
    // One changed row means the claim was won; 0 means another run changed it first, or there is
    // no account row.
    const bool taken = changedRows() == 1;
    transaction.commit();
    return taken;
}

void SyncState::releaseLease(const QString &holder)
{
    Transaction transaction(*this, Transaction::Write);
    // Only a lease this holder still has is cleared, so a run whose lease was taken over leaves
    // the newer holder's claim alone.
    exec(QStringLiteral("UPDATE `sync_account` SET `lease_holder` = NULL, `lease_pid` = NULL, `lease_host` = NULL, "
                        "`lease_until` = NULL WHERE `lease_holder` = ?"),
        { holder });
    transaction.commit();
}

SyncState::Snapshot SyncState::snapshot()
{
    // Both queries share one read transaction, so the notes and items belong to the same moment.
    Transaction transaction(*this, Transaction::Read);
    Snapshot snapshot;
    // Ordering by id, and items by href, gives the same row order on each snapshot of unchanged
    // data.
    const QString notes = QStringLiteral("SELECT `id`, `date`, `note` FROM `notes` ORDER BY `id`");
    exec(notes);
    while (cursor.next()) {
        Note note;
        note.id = cursor.value(0).toLongLong();
        note.date = cursor.value(1).toString();
        note.text = cursor.value(2).toString();
        snapshot.notes.append(note);
    }
    requireAllRowsRead(notes);
    const QString items = QStringLiteral("SELECT %1 FROM `sync_items` ORDER BY `href`").arg(ItemColumns);
    exec(items);
    while (cursor.next()) {
        SyncItem item;
        item.href = cursor.value(0).toString();
        item.uid = cursor.value(1).toString();
        item.etag = cursor.value(2).toString();
        // A NULL note_id stays an empty optional, which tells an unbound item apart from a note
        // with id 0.
        if (!cursor.value(3).isNull())
            item.noteId = cursor.value(3).toLongLong();
        item.noteDate = cursor.value(4).toString();
        item.noteText = cursor.value(5).toString();
        item.sending = cursor.value(6).toInt() != 0;
        item.sentDate = cursor.value(7).toString();
        item.sentText = cursor.value(8).toString();
        if (!cursor.value(9).isNull())
            item.deletedNoteId = cursor.value(9).toLongLong();
        // An absent server copy reads as an empty byte array, and writeItem stores an empty one as
        // NULL again.
        item.serverCopy = cursor.value(10).toByteArray();
        item.skipReason = cursor.value(11).toString();
        item.reminder = readStoredReminder(cursor.value(12).toString());
        snapshot.items.append(item);
    }
    requireAllRowsRead(items);
    cursor.finish();
    transaction.commit();
    return snapshot;
}

void SyncState::writeItem(const SyncItem &item)
{
    // INSERT OR REPLACE keyed on href overwrites the whole row, so every column is written from
    // item each time. Because note_id is UNIQUE, the replace also removes any other row bound to
    // the same note. A null etag is stored as '' to satisfy NOT NULL, sentDate and sentText are
    // kept only while sending is set, and an empty serverCopy becomes NULL. The method opens no
    // transaction; callers wrap it.
    exec(QStringLiteral("INSERT OR REPLACE INTO `sync_items` (%1) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)").arg(ItemColumns),
        { item.href, item.uid, item.etag.isNull() ? QStringLiteral("") : item.etag, idOrNull(item.noteId),
            textOrNull(item.noteDate), textOrNull(item.noteText), item.sending ? 1 : 0,
            item.sending ? textOrNull(item.sentDate) : QVariant(QVariant::String),
            item.sending ? textOrNull(item.sentText) : QVariant(QVariant::String), idOrNull(item.deletedNoteId),
            item.serverCopy.isEmpty() ? QVariant(QVariant::ByteArray) : QVariant(item.serverCopy),
            textOrNull(item.skipReason),
            item.reminder ? QVariant(storedReminder(*item.reminder)) : QVariant(QVariant::String) });
}

void SyncState::record(const QVector<SyncItem> &items, const QStringList &forgotten)
{
    // With nothing to write, no transaction is opened at all.
    if (items.isEmpty() && forgotten.isEmpty())
        return;
    Transaction transaction(*this, Transaction::Write);
    for (const SyncItem &item : items)
        writeItem(item);
    // Deletes run after the writes, so an href in both lists ends up removed.
    for (const QString &href : forgotten)
        exec(QStringLiteral("DELETE FROM `sync_items` WHERE `href` = ?"), { href });
    transaction.commit();
}

bool SyncState::noteIs(qint64 noteId, const QString &date, const QString &text)
{
    exec(QStringLiteral("SELECT `date`, `note` FROM `notes` WHERE `id` = ?"), { noteId });
    // False both when the note row is gone and when its date or text differs; the comparison is
    // exact string equality.
    const bool same = cursor.next() && cursor.value(0).toString() == date && cursor.value(1).toString() == text;
    cursor.finish();
    return same;
}

// Another run may have made the note first: one server item, one note.
bool SyncState::itemBound(const SyncItem &item)
{
    // Matching on href or uid means the same event stored under another href still counts as
    // bound. Unbound rows, such as skipped items or items whose note was deleted, do not block the
    // insert.
    exec(QStringLiteral("SELECT count(*) FROM `sync_items` WHERE (`href` = ? OR `uid` = ?) AND `note_id` IS NOT NULL"),
        { item.href, item.uid });
    const bool bound = cursor.next() && cursor.value(0).toInt() > 0;
    cursor.finish();
    return bound;
}

bool SyncState::insertNoteWithItem(const QString &date, int day, const QString &text, SyncItem item)
{
    Transaction transaction(*this, Transaction::Write);
    // Returns before anything is written.
    if (itemBound(item))
        return false;
    exec(QStringLiteral("INSERT INTO `notes` (`date`, `day`, `note`) VALUES(?,?,?)"), { date, day, text });
    // The new note's row id binds the item, any stale deletedNoteId is cleared, and the note as
    // inserted becomes the item's last-in-step note.
    item.noteId = cursor.lastInsertId().toLongLong();
    item.deletedNoteId.reset();
    item.noteDate = date;
    item.noteText = text;
    writeItem(item);
    transaction.commit();
    return true;
}

bool SyncState::updateNoteWithItem(qint64 noteId, const QString &expectedDate, const QString &expectedText,
    const QString &date, int day, const QString &text, const SyncItem &item)
{
    Transaction transaction(*this, Transaction::Write);
    if (!noteIs(noteId, expectedDate, expectedText))
        return false;
    // day is written together with date. The item row is then replaced exactly as passed; unlike
    // insertNoteWithItem, noteDate and noteText are not set here.
    exec(QStringLiteral("UPDATE `notes` SET `date` = ?, `day` = ?, `note` = ? WHERE `id` = ?"),
        { date, day, text, noteId });
    writeItem(item);
    transaction.commit();
    return true;
}

bool SyncState::deleteNoteWithItem(
    qint64 noteId, const QString &expectedDate, const QString &expectedText, const QString &href)
{
    Transaction transaction(*this, Transaction::Write);
    if (!noteIs(noteId, expectedDate, expectedText))
        return false;
    // Deleting the note fires sync_note_deleted, which unbinds the item; the next statement then
    // removes that item row by href.
    exec(QStringLiteral("DELETE FROM `notes` WHERE `id` = ?"), { noteId });
    exec(QStringLiteral("DELETE FROM `sync_items` WHERE `href` = ?"), { href });
    transaction.commit();
    return true;
}

bool SyncState::splitBothChanged(qint64 noteId, const QString &expectedDate, const QString &expectedText,
    const QString &serverDate, int serverDay, const QString &serverText, const SyncItem &item)
{
    Transaction transaction(*this, Transaction::Write);
    if (!noteIs(noteId, expectedDate, expectedText))
        return false;
    // The old note is left as it is, and the server's version becomes a new row. item is written
    // as passed, and its note_id is not set from the new row's id here.
    exec(QStringLiteral("INSERT INTO `notes` (`date`, `day`, `note`) VALUES(?,?,?)"),
        { serverDate, serverDay, serverText });
    writeItem(item);
    transaction.commit();
    return true;
}
