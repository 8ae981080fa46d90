/*
 * Keeps on the diary file which calendar the lessons go to and what the last sync sent there, in
 * two tables that exist only while a calendar is chosen. Each public call opens its own
 * transaction and runs exists() and drop() inside it, and exists() lets reads on a diary without
 * the tables return nothing instead of failing. choose() reads the earlier choice before it opens
 * its write group, because calendar() begins a group of its own and SQLite cannot begin one inside
 * another.
 */
#include "lessonsyncstate.h"

#include <QSqlQuery>
#include <QVariant>

LessonSyncState::LessonSyncState(QSqlQuery &cursor, const DiaryConnection &connection)
    : StatementRunner(cursor, &connection)
{
}

bool LessonSyncState::exists()
{
    exec(QStringLiteral(
        "SELECT count(*) FROM sqlite_master WHERE `type` = 'table' AND `name` = 'sync_lessons_calendar'"));
    const bool found = cursor.next() && cursor.value(0).toInt() > 0;
    cursor.finish();
    return found;
}

std::optional<LessonsCalendarChoice> LessonSyncState::calendar()
{
    Transaction transaction(*this, Transaction::Read);
    std::optional<LessonsCalendarChoice> choice;
    if (exists()) {
        exec(QStringLiteral("SELECT `url`, `name` FROM `sync_lessons_calendar`"));
        // An empty table gives no choice; requireAllRowsRead makes a failed step throw instead of
        // reading as empty.
        if (cursor.next())
            choice = LessonsCalendarChoice { cursor.value(0).toString(), cursor.value(1).toString() };
        else
            requireAllRowsRead(QStringLiteral("the lessons calendar"));
        cursor.finish();
    }
    transaction.commit();
    return choice;
}

void LessonSyncState::drop()
{
    exec(QStringLiteral("DROP TABLE IF EXISTS `sync_lessons`"));
    exec(QStringLiteral("DROP TABLE IF EXISTS `sync_lessons_calendar`"));
}

void LessonSyncState::choose(const LessonsCalendarChoice &choice)
{
    const std::optional<LessonsCalendarChoice> earlier = calendar();
    Transaction transaction(*this, Transaction::Write);
    // An empty url drops both tables, which forgets the calendar and all sent lessons.
    if (choice.url.isEmpty()) {
        drop();
    } else if (earlier && earlier->url == choice.url) {
        exec(QStringLiteral("UPDATE `sync_lessons_calendar` SET `name` = ?"), { choice.name });
    } else {
        // Any other url starts from empty tables; the single calendar row takes id 1, the only id
        // its CHECK allows.
        drop();
        exec(QStringLiteral("CREATE TABLE `sync_lessons_calendar` (`id` INTEGER PRIMARY KEY CHECK (`id` = 1), "
                            "`url` TEXT NOT NULL, `name` TEXT NOT NULL)"));
        exec(QStringLiteral("CREATE TABLE `sync_lessons` (`href` TEXT PRIMARY KEY, `uid` TEXT NOT NULL, "
                            "`etag` TEXT NOT NULL, `key` TEXT NOT NULL)"));
        exec(QStringLiteral("INSERT INTO `sync_lessons_calendar` (`id`, `url`, `name`) VALUES(1, ?, ?)"),
            { choice.url, choice.name });
    }
    transaction.commit();
}

QVector<SentLesson> LessonSyncState::sent()
{
    Transaction transaction(*this, Transaction::Read);
    QVector<SentLesson> lessons;
    if (exists()) {
        const QString statement
            = QStringLiteral("SELECT `uid`, `href`, `etag`, `key` FROM `sync_lessons` ORDER BY `href`");
        exec(statement);
        while (cursor.next())
            lessons.append({ cursor.value(0).toString(), cursor.value(1).toString(), cursor.value(2).toString(),
                cursor.value(3).toString() });
        requireAllRowsRead(statement);
        cursor.finish();
    }
    transaction.commit();
    return lessons;
}

// Needs a chosen calendar, or the first statement throws StorageError and the group rolls back.
// Deletes run before writes, so an href that is both forgotten and written stays, with its new
// values.
void LessonSyncState::record(const QVector<SentLesson> &written, const QStringList &forgottenHrefs)
{
    Transaction transaction(*this, Transaction::Write);
    for (const QString &href : forgottenHrefs)
        exec(QStringLiteral("DELETE FROM `sync_lessons` WHERE `href` = ?"), { href });
    for (const SentLesson &lesson : written)
        exec(QStringLiteral("INSERT OR REPLACE INTO `sync_lessons` (`href`, `uid`, `etag`, `key`) VALUES(?, ?, ?, ?)"),
            { lesson.href, lesson.uid, lesson.etag, lesson.key });
    transaction.commit();
}
