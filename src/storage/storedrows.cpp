/*
 * Reads, compares and writes back single rows by id, for the change log and for undo. Each table's
 * kept columns and name come from two fixed lookups, from which readStoredRow and writeStoredRow
 * build their statements. putBackRows checks every row against what the change left before it
 * writes any, using a comparison that is strict about types.
 */
#include "diarystore.h"

#include "diarystore_p.h"
#include "rowchanges.h"
#include "storageerror.h"

#include <QSqlQuery>

#include <algorithm>

// The rows a write group changed, as the change log keeps them, and the
// statements that check and put them back for undo and redo.

namespace {

// The columns a change log keeps of each table: all that the program writes.
// Read and written by name, whatever order the file has them in.
const QStringList &storedColumns(DiaryTable table)
{
    static const QStringList lessons { QStringLiteral("name") };
    // Built once on first use: less_1 up to the last slot, in slot order.
    static const QStringList timetable = [] {
        QStringList columns;
        for (int slot = 1; slot <= DiaryStore::SlotsPerDay; ++slot)
            columns.append(slotColumnName(slot));
        return columns;
    }();
    static const QStringList notes { QStringLiteral("date"), QStringLiteral("day"), QStringLiteral("note") };
    static const QStringList bells { QStringLiteral("start_time"), QStringLiteral("end_time") };
    static const QStringList settings { QStringLiteral("name"), QStringLiteral("value") };
    switch (table) {
    case DiaryTable::Lessons:
        return lessons;
    case DiaryTable::Timetable:
        return timetable;
    case DiaryTable::Bells:
        return bells;
    case DiaryTable::Settings:
        return settings;
    case DiaryTable::Notes:
        // Notes leaves the switch so that every path ends in a return.
        break;
    }
    return notes;
}

QString tableName(DiaryTable table)
{
    switch (table) {
    case DiaryTable::Lessons:
        return QStringLiteral("lessons");
    case DiaryTable::Timetable:
        return QStringLiteral("timetable");
    case DiaryTable::Bells:
        return QStringLiteral("bell_times");
    case DiaryTable::Settings:
        return QStringLiteral("diary_settings");
    case DiaryTable::Notes:
        break;
    }
    return QStringLiteral("notes");
}

// Table and column names come from the lists above only, never from input.
QString quoted(const QString &name)
{
    return QLatin1Char('`') + name + QLatin1Char('`');
}

QStringList quoted(const QStringList &names)
{
    QStringList result;
    for (const QString &name : names)
        result.append(quoted(name));
    return result;
}

// Strict, unlike QVariant's ==: the text "5" is no integer 5, and reals
// compare exactly rather than fuzzily.
bool sameStoredValue(const QVariant &a, const QVariant &b)
{
    // Two nulls are the same value; a null and a non-null never are.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.userType() != b.userType())
        return false;
    if (a.userType() == QMetaType::Double)
        return a.toDouble() == b.toDouble();
    return a == b;
}

} // namespace

bool sameStoredRow(const StoredRow &a, const StoredRow &b)
{
    // An absent row equals only another absent row.
    if (!a || !b)
        return !a && !b;
    if (a->size() != b->size())
        return false;
    for (int i = 0; i < a->size(); ++i) {
        if (!sameStoredValue(a->at(i), b->at(i)))
            return false;
    }
    return true;
}

bool RowChange::changesNothing() const
{
    return sameStoredRow(before, after);
}

StoredRow DiaryStore::readStoredRow(DiaryTable table, qint64 key)
{
    // Columns are named rather than taken with *, so values come back in the order storedColumns
    // lists them, which writeStoredRow relies on. exec finishes whatever read the cursor held, so
    // a caller must be done with it first.
    exec(QStringLiteral("SELECT ") + quoted(storedColumns(table)).join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
            + quoted(tableName(table)) + QStringLiteral(" WHERE `id` = ?"),
        { key });
    StoredRow row;
    if (cursor.next()) {
        row.emplace();
        for (int column = 0; column < storedColumns(table).size(); ++column)
            row->append(cursor.value(column));
    } else {
        // No row gives an absent row, unless the step failed, which throws instead.
        requireAllRowsRead(QStringLiteral("the row to keep for undo"));
    }
    cursor.finish();
    return row;
}

QVector<qint64> DiaryStore::subjectKeysNamed(const QString &name)
{
    // Several subjects may share a name, so every matching id is returned.
    exec(QStringLiteral("SELECT `id` FROM `lessons` WHERE `name` = ?"), { name });
    QVector<qint64> keys;
    while (cursor.next())
        keys.append(cursor.value(0).toLongLong());
    requireAllRowsRead(QStringLiteral("SELECT `id` FROM `lessons` WHERE `name` = ?"));
    return keys;
}

void DiaryStore::writeStoredRow(DiaryTable table, qint64 key, const StoredRow &current, const StoredRow &target)
{
    const QStringList columns = quoted(storedColumns(table));
    const QString name = quoted(tableName(table));
    // Checked before any statement runs, so a kept row of the wrong length changes nothing.
    if (target && target->size() != columns.size())
        throw StorageError("a kept row does not fit its table");
    // With an absent target the row is deleted if it is there; if both are absent, nothing runs.
    if (!target) {
        if (current)
            exec(QStringLiteral("DELETE FROM ") + name + QStringLiteral(" WHERE `id` = ?"), { key });
        return;
    }
    QVariantList values = *target;
    if (current) {
        values.append(key);
        // For bells this runs "UPDATE `bell_times` SET `start_time` = ?, `end_time` = ? WHERE `id`
        // = ?" with the two values and then the key.
        exec(QStringLiteral("UPDATE ") + name + QStringLiteral(" SET ") + columns.join(QStringLiteral(" = ?, "))
                + QStringLiteral(" = ? WHERE `id` = ?"),
            values);
        return;
    }
    values.prepend(key);
    // One mark for the id plus one per column, so three for bells; this matches the key prepended
    // to the values, and the row gets back its old id.
    const QString marks = QStringLiteral("?") + QStringLiteral(",?").repeated(columns.size());
    exec(QStringLiteral("INSERT INTO ") + name + QStringLiteral(" (`id`, ") + columns.join(QStringLiteral(", "))
            + QStringLiteral(") VALUES(") + marks + QLatin1Char(')'),
        values);
}

bool DiaryStore::putBackRows(const RowChanges &changes, Side side)
{
    // An early false return leaves the group uncommitted, so its destructor rolls back whatever
    // the second pass wrote.
    Transaction transaction(*this, Transaction::Write);
    QVector<StoredRow> current;
    current.reserve(changes.size());
    for (const RowChange &change : changes) {
        StoredRow row = readStoredRow(change.table, change.key);
        // Undo expects each row as the change left it (after), and redo expects it as the change
        // found it (before). Any other content means something else wrote the row since, so
        // nothing is written.
        if (!sameStoredRow(row, side == Side::Before ? change.after : change.before))
            return false; // rolled back; nothing was written
        current.append(std::move(row));
    }
    for (int i = 0; i < changes.size(); ++i) {
        const RowChange &change = changes.at(i);
        writeStoredRow(change.table, change.key, current.at(i), side == Side::Before ? change.before : change.after);
    }
    // A subject taken away must leave no lesson pointing at it; another
    // program may have put it in a slot this step knows nothing of.
    for (int i = 0; i < changes.size(); ++i) {
        const RowChange &change = changes.at(i);
        const StoredRow &target = side == Side::Before ? change.before : change.after;
        // This applies only to lesson rows that exist now and that the target removes. Undoing the
        // insert of subject 7 deletes its row, then fails if any day still holds 7.
        if (change.table == DiaryTable::Lessons && current.at(i) && !target && weekHoldsSubject(change.key))
            return false; // rolled back; nothing was written
    }
    transaction.commit();
    return true;
}

bool DiaryStore::weekHoldsSubject(qint64 subjectId)
{
    for (int dayId = 1; dayId <= SchoolDays; ++dayId) {
        // Days for which readDaySlots gives nothing are skipped.
        const std::optional<DaySlots> day = readDaySlots(dayId);
        if (day && std::any_of(day->cbegin(), day->cend(), [&](const QVariant &v) { return slotHolds(v, subjectId); }))
            return true;
    }
    return false;
}
