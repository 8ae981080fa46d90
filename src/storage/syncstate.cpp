#include "syncstate.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

QVariant textOrNull(const QString &text)
{
    return text.isNull() ? QVariant(QVariant::String) : QVariant(text);
}

} // namespace

SyncState::SyncState(QSqlQuery &cursor, const DiaryConnection &connection)
    : StatementRunner(cursor, &connection)
{
}

bool SyncState::exists()
{
    exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE `type` = 'table' AND `name` = 'sync_account'"));
    const bool found = cursor.next() && cursor.value(0).toInt() > 0;
    cursor.finish();
    return found;
}

std::optional<SyncAccount> SyncState::account()
{
    if (!exists())
        return std::nullopt;
    Transaction transaction(*this, Transaction::Read);
    exec(QStringLiteral("SELECT `server`, `user`, `calendar_url`, `calendar_name`, `ctag` FROM `sync_account`"));
    std::optional<SyncAccount> account;
    if (cursor.next()) {
        account = SyncAccount { cursor.value(0).toString(), cursor.value(1).toString(), cursor.value(2).toString(),
            cursor.value(3).toString(), cursor.value(4).toString() };
    } else {
        requireAllRowsRead(QStringLiteral("the sync account"));
    }
    cursor.finish();
    transaction.commit();
    return account;
}

void SyncState::switchOn(const SyncAccount &account)
{
    Transaction transaction(*this, Transaction::Write);
    exec(QStringLiteral("DROP TABLE IF EXISTS `sync_items`"));
    exec(QStringLiteral("DROP TABLE IF EXISTS `sync_account`"));
    exec(QStringLiteral("CREATE TABLE `sync_account` (`id` INTEGER PRIMARY KEY CHECK (`id` = 1), "
                        "`server` TEXT NOT NULL, `user` TEXT NOT NULL, `calendar_url` TEXT NOT NULL, "
                        "`calendar_name` TEXT NOT NULL, `ctag` TEXT)"));
    // note_id is the note's row id in notes; the note as last in step is
    // kept beside it, which is what tells an edit here from none.
    exec(QStringLiteral("CREATE TABLE `sync_items` (`href` TEXT PRIMARY KEY, `uid` TEXT NOT NULL, "
                        "`etag` TEXT NOT NULL, `note_id` INTEGER UNIQUE, `note_date` TEXT, `note_text` TEXT, "
                        "`skip_reason` TEXT)"));
    exec(QStringLiteral("INSERT INTO `sync_account` (`id`, `server`, `user`, `calendar_url`, `calendar_name`) "
                        "VALUES(1, ?, ?, ?, ?)"),
        { account.server, account.user, account.calendarUrl, account.calendarName });
    transaction.commit();
}

void SyncState::switchOff()
{
    Transaction transaction(*this, Transaction::Write);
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

SyncState::Snapshot SyncState::snapshot()
{
    Transaction transaction(*this, Transaction::Read);
    Snapshot snapshot;
    const QString notes = QStringLiteral("SELECT `id`, `date`, `note` FROM `notes`");
    exec(notes);
    while (cursor.next()) {
        Note note;
        note.id = cursor.value(0).toLongLong();
        note.date = cursor.value(1).toString();
        note.text = cursor.value(2).toString();
        snapshot.notes.append(note);
    }
    requireAllRowsRead(notes);
    const QString items = QStringLiteral(
        "SELECT `href`, `uid`, `etag`, `note_id`, `note_date`, `note_text`, `skip_reason` FROM `sync_items`");
    exec(items);
    while (cursor.next()) {
        SyncItem item;
        item.href = cursor.value(0).toString();
        item.uid = cursor.value(1).toString();
        item.etag = cursor.value(2).toString();
        if (!cursor.value(3).isNull())
            item.noteId = cursor.value(3).toLongLong();
        item.noteDate = cursor.value(4).toString();
        item.noteText = cursor.value(5).toString();
        item.skipReason = cursor.value(6).toString();
        snapshot.items.append(item);
    }
    requireAllRowsRead(items);
    cursor.finish();
    transaction.commit();
    return snapshot;
}

void SyncState::writeItem(const SyncItem &item)
{
    // A note is the event of one item only: an older binding gives way.
    if (item.noteId)
        exec(QStringLiteral("DELETE FROM `sync_items` WHERE `note_id` = ? AND `href` <> ?"),
            { *item.noteId, item.href });
    exec(QStringLiteral("INSERT OR REPLACE INTO `sync_items` (`href`, `uid`, `etag`, `note_id`, `note_date`, "
                        "`note_text`, `skip_reason`) VALUES(?,?,?,?,?,?,?)"),
        { item.href, item.uid, item.etag.isNull() ? QStringLiteral("") : item.etag,
            item.noteId ? QVariant(*item.noteId) : QVariant(QVariant::LongLong), textOrNull(item.noteDate),
            textOrNull(item.noteText), textOrNull(item.skipReason) });
}

void SyncState::putItem(const SyncItem &item)
{
    Transaction transaction(*this, Transaction::Write);
    writeItem(item);
    transaction.commit();
}

void SyncState::removeItem(const QString &href)
{
    Transaction transaction(*this, Transaction::Write);
    exec(QStringLiteral("DELETE FROM `sync_items` WHERE `href` = ?"), { href });
    transaction.commit();
}

void SyncState::recordSent(const QVector<SyncItem> &sent, const QStringList &removed)
{
    Transaction transaction(*this, Transaction::Write);
    for (const SyncItem &item : sent)
        writeItem(item);
    for (const QString &href : removed)
        exec(QStringLiteral("DELETE FROM `sync_items` WHERE `href` = ?"), { href });
    transaction.commit();
}

bool SyncState::noteIs(qint64 noteId, const QString &date, const QString &text)
{
    exec(QStringLiteral("SELECT `date`, `note` FROM `notes` WHERE `id` = ?"), { noteId });
    const bool same = cursor.next() && cursor.value(0).toString() == date && cursor.value(1).toString() == text;
    cursor.finish();
    return same;
}

qint64 SyncState::insertNoteWithItem(const QString &date, int day, const QString &text, SyncItem item)
{
    Transaction transaction(*this, Transaction::Write);
    exec(QStringLiteral("INSERT INTO `notes` (`date`, `day`, `note`) VALUES(?,?,?)"), { date, day, text });
    const qint64 id = cursor.lastInsertId().toLongLong();
    item.noteId = id;
    item.noteDate = date;
    item.noteText = text;
    writeItem(item);
    transaction.commit();
    return id;
}

bool SyncState::updateNoteWithItem(qint64 noteId, const QString &expectedDate, const QString &expectedText,
    const QString &date, int day, const QString &text, const SyncItem &item)
{
    Transaction transaction(*this, Transaction::Write);
    if (!noteIs(noteId, expectedDate, expectedText))
        return false;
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
    exec(QStringLiteral("INSERT INTO `notes` (`date`, `day`, `note`) VALUES(?,?,?)"),
        { serverDate, serverDay, serverText });
    writeItem(item);
    transaction.commit();
    return true;
}
