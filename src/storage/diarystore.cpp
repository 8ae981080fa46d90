#include "diarystore.h"

#include "diaryconnection.h"
#include "storageerror.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

QString slotColumnName(int slot)
{
    return QStringLiteral("less_") + QString::number(slot);
}

// A stored weekday index, or -1 when the value is no whole number an int
// holds: QVariant::toInt would cut 4294967296 down to 0, a Monday, and
// round 0.5 to a day.
int storedWeekday(const QVariant &value)
{
    if (value.isNull())
        return -1;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || number != std::floor(number) || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return -1;
    return int(number);
}

// The columns a change log keeps of each table: all that the program writes.
// Read and written by name, whatever order the file has them in.
const QStringList &storedColumns(DiaryTable table)
{
    static const QStringList lessons { QStringLiteral("name") };
    static const QStringList timetable = [] {
        QStringList columns;
        for (int slot = 1; slot <= DiaryStore::SlotsPerDay; ++slot)
            columns.append(slotColumnName(slot));
        return columns;
    }();
    static const QStringList notes { QStringLiteral("date"), QStringLiteral("day"), QStringLiteral("note") };
    switch (table) {
    case DiaryTable::Lessons:
        return lessons;
    case DiaryTable::Timetable:
        return timetable;
    case DiaryTable::Notes:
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

// One group of statements: BEGIN on construction, COMMIT by commit(), and
// ROLLBACK when it goes out of scope uncommitted (a statement threw).
class DiaryStore::Transaction {
public:
    enum Kind { Read, Write };

    Transaction(DiaryStore &store, Kind kind)
        : store(store)
    {
        // Written to a file that was deleted or replaced, a change would
        // land where nobody finds it, or be laid over another diary.
        if (kind == Write && store.connection && !store.connection->isStillTheOpenedFile())
            throw DiaryFileReplaced("the diary file was deleted or replaced since it was opened");
        // A writing group takes the write lock at once, so that a lock held
        // by another program is waited for (busy time-out) instead of failing
        // halfway when a read lock would have to be upgraded.
        store.exec(kind == Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    }

    ~Transaction()
    {
        if (!committed) {
            store.cursor.finish();
            store.cursor.exec(QStringLiteral("ROLLBACK"));
            store.cursor.finish();
        }
    }

    // For the change log: the row as the group found it. Called before the
    // statement that changes the row; a row is kept once per group.
    void record(DiaryTable table, qint64 key)
    {
        if (store.changeLog && !isRecorded(table, key))
            changes.append({ table, key, store.readStoredRow(table, key), {} });
    }

    // A row the group has just inserted: there was none before.
    void recordInserted(DiaryTable table, qint64 key)
    {
        if (store.changeLog && !isRecorded(table, key))
            changes.append({ table, key, std::nullopt, {} });
    }

    // The log gets the rows as the group leaves them, and only once the
    // group is in the file.
    void commit()
    {
        for (RowChange &change : changes)
            change.after = store.readStoredRow(change.table, change.key);
        store.exec(QStringLiteral("COMMIT"));
        committed = true;
        if (store.changeLog)
            store.changeLog->append(changes);
    }

private:
    Q_DISABLE_COPY(Transaction)

    bool isRecorded(DiaryTable table, qint64 key) const
    {
        return std::any_of(changes.cbegin(), changes.cend(),
            [&](const RowChange &change) { return change.table == table && change.key == key; });
    }

    DiaryStore &store;
    bool committed = false;
    RowChanges changes;
};

DiaryStore::DiaryStore(QSqlQuery &cursor, RowChanges *changeLog)
    : cursor(cursor)
    , changeLog(changeLog)
{
    cursor.setForwardOnly(true);
}

DiaryStore::DiaryStore(QSqlQuery &cursor, const DiaryConnection &connection, RowChanges *changeLog)
    : DiaryStore(cursor, changeLog)
{
    this->connection = &connection;
}

bool DiaryStore::slotHolds(const QVariant &slot, qint64 subjectId)
{
    bool isNumber = false;
    const qint64 value = slot.toLongLong(&isNumber);
    return !slot.isNull() && isNumber && value == subjectId;
}

void DiaryStore::fail(const QString &what)
{
    const QSqlError error = cursor.lastError();
    cursor.finish();
    throw StorageError((what + QStringLiteral(": ") + error.text()).toStdString());
}

// Runs a statement with its values bound; a read leaves its rows on the cursor.
void DiaryStore::exec(const QString &statement, const QVariantList &values)
{
    cursor.finish();
    if (!cursor.prepare(statement))
        fail(statement);
    for (int i = 0; i < values.size(); ++i)
        cursor.bindValue(i, values.at(i));
    if (!cursor.exec())
        fail(statement);
}

// A step that fails ends a read loop as the last row would; what the loop
// read is then only part of the rows, and the read has failed.
void DiaryStore::requireAllRowsRead(const QString &what)
{
    if (cursor.lastError().isValid())
        fail(what);
}

// Where less_1 to less_8 stand in the rows of the current timetable result:
// slots are read by the names they are written by, in whatever order the
// file keeps its columns. A timetable without one of them is broken.
QVector<int> DiaryStore::slotColumns()
{
    const QSqlRecord record = cursor.record();
    QVector<int> columns;
    columns.reserve(SlotsPerDay);
    for (int slot = 1; slot <= SlotsPerDay; ++slot) {
        const int column = record.indexOf(slotColumnName(slot));
        if (column < 0) {
            cursor.finish();
            throw StorageError("timetable has no column " + slotColumnName(slot).toStdString());
        }
        columns.append(column);
    }
    return columns;
}

DaySlots DiaryStore::slotsOfCurrentRow(const QVector<int> &columns) const
{
    DaySlots daySlotValues;
    daySlotValues.reserve(SlotsPerDay);
    for (int column : columns)
        daySlotValues.append(cursor.value(column));
    return daySlotValues;
}

QVector<DaySlots> DiaryStore::timetableRows()
{
    Transaction transaction(*this, Transaction::Read);
    const QString statement = QStringLiteral("SELECT * FROM timetable");
    exec(statement);
    const QVector<int> columns = slotColumns();
    QVector<DaySlots> rows;
    while (rows.size() < SchoolDays && cursor.next())
        rows.append(slotsOfCurrentRow(columns));
    requireAllRowsRead(statement);
    transaction.commit();
    return rows;
}

QString DiaryStore::subjectName(const QVariant &subjectId)
{
    exec(QStringLiteral("SELECT `name` FROM `lessons` WHERE `id` = ?"), { subjectId });
    if (!cursor.next())
        fail(QStringLiteral("no subject with id ") + subjectId.toString());
    const QString name = cursor.value(0).toString();
    cursor.finish();
    return name;
}

namespace {

bool showsNoLesson(const QVariant &slot)
{
    if (slot.isNull())
        return true;
    switch (slot.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return slot.toDouble() == 0;
    default:
        return false;
    }
}

} // namespace

QStringList DiaryStore::slotNames(const DaySlots &daySlotValues)
{
    QStringList names;
    for (const QVariant &slot : daySlotValues)
        names.append(showsNoLesson(slot) ? QString() : subjectName(slot));
    return names;
}

QStringList DiaryStore::readSubjectNames()
{
    exec(QStringLiteral("SELECT `name` FROM `lessons`"));
    QStringList names;
    while (cursor.next())
        names.append(cursor.value(0).toString());
    requireAllRowsRead(QStringLiteral("SELECT `name` FROM `lessons`"));
    return names;
}

QStringList DiaryStore::subjectNames()
{
    Transaction transaction(*this, Transaction::Read);
    const QStringList names = readSubjectNames();
    transaction.commit();
    return names;
}

std::optional<qint64> DiaryStore::readSubjectId(const QString &name)
{
    const QString statement = QStringLiteral("SELECT `id` FROM `lessons` WHERE `name` = ?");
    exec(statement, { name });
    if (!cursor.next()) {
        requireAllRowsRead(statement);
        return std::nullopt;
    }
    return cursor.value(0).toLongLong();
}

std::optional<qint64> DiaryStore::subjectIdByName(const QString &name)
{
    Transaction transaction(*this, Transaction::Read);
    const auto id = readSubjectId(name);
    transaction.commit();
    return id;
}

std::optional<DaySlots> DiaryStore::readDaySlots(int dayId)
{
    const QString statement = QStringLiteral("SELECT * FROM `timetable` WHERE `id` = ?");
    exec(statement, { dayId });
    const QVector<int> columns = slotColumns();
    std::optional<DaySlots> daySlotValues;
    if (cursor.next())
        daySlotValues = slotsOfCurrentRow(columns);
    else
        requireAllRowsRead(statement);
    cursor.finish();
    return daySlotValues;
}

std::optional<DaySlots> DiaryStore::daySlots(int dayId)
{
    Transaction transaction(*this, Transaction::Read);
    const auto daySlotValues = readDaySlots(dayId);
    transaction.commit();
    return daySlotValues;
}

QVector<Note> DiaryStore::readNotes(const QString &statement, bool withId, bool withDay)
{
    Transaction transaction(*this, Transaction::Read);
    exec(statement);
    QVector<Note> notes;
    while (cursor.next()) {
        Note note;
        int column = 0;
        if (withId)
            note.id = cursor.value(column++).toLongLong();
        note.date = cursor.value(column++).toString();
        if (withDay) {
            // An unreadable index is kept as -1 so that the week view rejects it.
            note.day = storedWeekday(cursor.value(column++));
        }
        note.text = cursor.value(column).toString();
        notes.append(note);
    }
    requireAllRowsRead(statement);
    transaction.commit();
    return notes;
}

QVector<Note> DiaryStore::notesWithWeekday()
{
    return readNotes(QStringLiteral("SELECT `date`, `day`, `note` FROM notes"), false, true);
}

QVector<Note> DiaryStore::notesForPickers()
{
    return readNotes(QStringLiteral("SELECT `date`, `note` FROM `notes`"), false, false);
}

QVector<Note> DiaryStore::notesForList()
{
    return readNotes(QStringLiteral("SELECT `date`, `note` FROM notes"), false, false);
}

QVector<Note> DiaryStore::notesWithIds()
{
    return readNotes(QStringLiteral("SELECT `id`, `date`, `note` FROM `notes`"), true, false);
}

std::optional<Note> DiaryStore::noteById(qint64 id)
{
    Transaction transaction(*this, Transaction::Read);
    const QString statement = QStringLiteral("SELECT `date`, `note` FROM `notes` WHERE `id` = ?");
    exec(statement, { id });
    std::optional<Note> note;
    if (cursor.next()) {
        note.emplace();
        note->id = id;
        note->date = cursor.value(0).toString();
        note->text = cursor.value(1).toString();
    } else {
        requireAllRowsRead(statement);
    }
    transaction.commit();
    return note;
}

QStringList DiaryStore::insertSubjectAndReadNames(const QString &name)
{
    Transaction transaction(*this, Transaction::Write);
    exec(QStringLiteral("INSERT INTO `lessons` (`name`) VALUES(?)"), { name });
    transaction.recordInserted(DiaryTable::Lessons, cursor.lastInsertId().toLongLong());
    const QStringList names = readSubjectNames();
    transaction.commit();
    return names;
}

void DiaryStore::renameSubjects(const QString &oldName, const QString &newName)
{
    Transaction transaction(*this, Transaction::Write);
    if (changeLog) {
        for (const qint64 key : subjectKeysNamed(oldName))
            transaction.record(DiaryTable::Lessons, key);
    }
    exec(QStringLiteral("UPDATE `lessons` SET `name` = ? WHERE `name` = ?"), { newName, oldName });
    transaction.commit();
}

// One group, so that no slot is ever left pointing at a deleted subject:
// a failure or a kill anywhere keeps the subject and all its lessons.
std::optional<qint64> DiaryStore::deleteSubjectAndItsLessons(const QString &name)
{
    Transaction transaction(*this, Transaction::Write);
    const auto id = readSubjectId(name);
    if (id) {
        transaction.record(DiaryTable::Lessons, *id);
        exec(QStringLiteral("DELETE FROM `lessons` WHERE `id` = ?"), { *id });
        for (int dayId = 1; dayId <= SchoolDays; ++dayId) {
            const std::optional<DaySlots> day = readDaySlots(dayId);
            if (!day)
                throw StorageError("timetable has no row for day " + std::to_string(dayId));
            for (int slot = 1; slot <= SlotsPerDay; ++slot) {
                if (slotHolds(day->at(slot - 1), *id)) {
                    transaction.record(DiaryTable::Timetable, dayId);
                    writeSlot(dayId, slot, QVariant());
                }
            }
        }
    }
    transaction.commit();
    return id;
}

void DiaryStore::writeSlot(int dayId, int slot, const QVariant &subjectId)
{
    // Only the slot number is part of the text; it never comes from typed input.
    Q_ASSERT(slot >= 1 && slot <= SlotsPerDay);
    if (slot < 1 || slot > SlotsPerDay)
        throw StorageError("slot number out of range");
    exec(QStringLiteral("UPDATE `timetable` SET `less_") + QString::number(slot)
            + QStringLiteral("` = ? WHERE `id` = ?"),
        { subjectId, dayId });
}

void DiaryStore::setSlot(int dayId, int slot, const QVariant &subjectId)
{
    Transaction transaction(*this, Transaction::Write);
    transaction.record(DiaryTable::Timetable, dayId);
    writeSlot(dayId, slot, subjectId);
    transaction.commit();
}

void DiaryStore::deleteNote(qint64 id)
{
    Transaction transaction(*this, Transaction::Write);
    transaction.record(DiaryTable::Notes, id);
    exec(QStringLiteral("DELETE FROM `notes` WHERE `id` = ?"), { id });
    transaction.commit();
}

void DiaryStore::insertNote(const QString &timestamp, int day, const QString &text)
{
    Transaction transaction(*this, Transaction::Write);
    exec(QStringLiteral("INSERT INTO `notes` (`date`, `day`, `note`) VALUES(?,?,?)"), { timestamp, day, text });
    transaction.recordInserted(DiaryTable::Notes, cursor.lastInsertId().toLongLong());
    transaction.commit();
}

void DiaryStore::updateNote(qint64 id, const QString &timestamp, int day, const QString &text)
{
    Transaction transaction(*this, Transaction::Write);
    transaction.record(DiaryTable::Notes, id);
    exec(QStringLiteral("UPDATE `notes` SET `date` = ?, `day` = ?, `note` = ? WHERE `id` = ?"),
        { timestamp, day, text, id });
    transaction.commit();
}

StoredRow DiaryStore::readStoredRow(DiaryTable table, qint64 key)
{
    exec(QStringLiteral("SELECT ") + quoted(storedColumns(table)).join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
            + quoted(tableName(table)) + QStringLiteral(" WHERE `id` = ?"),
        { key });
    StoredRow row;
    if (cursor.next()) {
        row.emplace();
        for (int column = 0; column < storedColumns(table).size(); ++column)
            row->append(cursor.value(column));
    } else {
        requireAllRowsRead(QStringLiteral("the row to keep for undo"));
    }
    cursor.finish();
    return row;
}

QVector<qint64> DiaryStore::subjectKeysNamed(const QString &name)
{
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
    if (target && target->size() != columns.size())
        throw StorageError("a kept row does not fit its table");
    if (!target) {
        if (current)
            exec(QStringLiteral("DELETE FROM ") + name + QStringLiteral(" WHERE `id` = ?"), { key });
        return;
    }
    QVariantList values = *target;
    if (current) {
        values.append(key);
        exec(QStringLiteral("UPDATE ") + name + QStringLiteral(" SET ") + columns.join(QStringLiteral(" = ?, "))
                + QStringLiteral(" = ? WHERE `id` = ?"),
            values);
        return;
    }
    values.prepend(key);
    const QString marks = QStringLiteral("?") + QStringLiteral(",?").repeated(columns.size());
    exec(QStringLiteral("INSERT INTO ") + name + QStringLiteral(" (`id`, ") + columns.join(QStringLiteral(", "))
            + QStringLiteral(") VALUES(") + marks + QLatin1Char(')'),
        values);
}

bool DiaryStore::putBackRows(const RowChanges &changes, Side side)
{
    Transaction transaction(*this, Transaction::Write);
    QVector<StoredRow> current;
    current.reserve(changes.size());
    for (const RowChange &change : changes) {
        StoredRow row = readStoredRow(change.table, change.key);
        if (!sameStoredRow(row, side == Side::Before ? change.after : change.before))
            return false; // rolled back; nothing was written
        current.append(std::move(row));
    }
    for (int i = 0; i < changes.size(); ++i) {
        const RowChange &change = changes.at(i);
        writeStoredRow(change.table, change.key, current.at(i), side == Side::Before ? change.before : change.after);
    }
    transaction.commit();
    return true;
}
