// DiaryStore's statements on the diary's own settings. They live in a table
// of their own, diary_settings, made by the first save: a diary that never
// changes a setting has none and gets each one's default.
#include "diarystore.h"

#include "diarystore_p.h"
#include "reminder.h"

#include <QSqlQuery>

namespace {

const QString ReminderSetting = QStringLiteral("reminder");

} // namespace

bool DiaryStore::hasSettingsTable()
{
    exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE `type` = 'table' AND `name` = 'diary_settings'"));
    const bool found = cursor.next() && cursor.value(0).toInt() > 0;
    cursor.finish();
    return found;
}

// A null text when the diary keeps no value of the name.
QString DiaryStore::readSetting(const QString &name)
{
    Transaction transaction(*this, Transaction::Read);
    QString value;
    if (hasSettingsTable()) {
        exec(QStringLiteral("SELECT `value` FROM `diary_settings` WHERE `name` = ?"), { name });
        if (cursor.next())
            value = cursor.value(0).toString();
        else
            requireAllRowsRead(QStringLiteral("the setting ") + name);
        cursor.finish();
    }
    transaction.commit();
    return value;
}

// Rows keep their id, so that undo puts back the very row it took.
void DiaryStore::writeSetting(const QString &name, const QString &value)
{
    Transaction transaction(*this, Transaction::Write);
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS `diary_settings` (`id` INTEGER PRIMARY KEY, "
                        "`name` TEXT NOT NULL UNIQUE, `value` TEXT NOT NULL)"));
    exec(QStringLiteral("SELECT `id` FROM `diary_settings` WHERE `name` = ?"), { name });
    const std::optional<qint64> id = cursor.next() ? std::optional<qint64>(cursor.value(0).toLongLong()) : std::nullopt;
    cursor.finish();
    if (id) {
        transaction.record(DiaryTable::Settings, *id);
        exec(QStringLiteral("UPDATE `diary_settings` SET `value` = ? WHERE `id` = ?"), { value, *id });
    } else {
        exec(QStringLiteral("INSERT INTO `diary_settings` (`name`, `value`) VALUES(?,?)"), { name, value });
        transaction.recordInserted(DiaryTable::Settings, cursor.lastInsertId().toLongLong());
    }
    transaction.commit();
}

// A value another version wrote, or another program broke, reads as the default.
Reminder DiaryStore::reminder()
{
    return readStoredReminder(readSetting(ReminderSetting)).value_or(DefaultReminder);
}

void DiaryStore::saveReminder(Reminder reminder)
{
    writeSetting(ReminderSetting, storedReminder(reminder));
}
