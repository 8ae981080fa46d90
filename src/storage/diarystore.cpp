/*
 * Runs DiaryStore's reads and writes of subjects, the timetable and notes on the one shared
 * cursor, through StatementRunner's exec, requireAllRowsRead and fail. Each public call opens a
 * Transaction (Read or Write), calls private read and write helpers that open no group of their
 * own so that several can share one, and then commits. A throw leaves the Transaction uncommitted.
 * Write groups report each touched row key to the Transaction, through record before a row changes
 * or recordInserted after an insert. Timetable slots are located by column name, not by position.
 */
#include "diarystore.h"

#include "diaryconnection.h"
#include "diarystore_p.h"
#include "storageerror.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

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

} // namespace

DiaryStore::DiaryStore(QSqlQuery &cursor, RowChanges *changeLog)
    : StatementRunner(cursor, nullptr)
    , changeLog(changeLog)
{
}

DiaryStore::DiaryStore(QSqlQuery &cursor, const DiaryConnection &connection, RowChanges *changeLog)
    : StatementRunner(cursor, &connection)
    , changeLog(changeLog)
{
}

bool DiaryStore::slotHolds(const QVariant &slot, qint64 subjectId)
{
    bool isNumber = false;
    const qint64 value = slot.toLongLong(&isNumber);
    // A NULL slot is ruled out on its own terms, whatever number a null value converts to. Numeric
    // text such as '5' does match id 5.
    return !slot.isNull() && isNumber && value == subjectId;
}

// Where less_1 to less_8 stand in the rows of the current timetable result:
// slots are read by the names they are written by, in whatever order the
// file keeps its columns. A timetable without one of them is broken.
QVector<int> DiaryStore::slotColumns()
{
    // This reads the record of the result exec just produced, so it must follow that exec.
    const QSqlRecord record = cursor.record();
    QVector<int> columns;
    columns.reserve(SlotsPerDay);
    for (int slot = 1; slot <= SlotsPerDay; ++slot) {
        const int column = record.indexOf(slotColumnName(slot));
        if (column < 0) {
            // The cursor is finished before throwing, so no statement stays active.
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
    // The size test comes first, so a seventh row is never fetched.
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
    // Only the first matching row is read; the cursor is then finished.
    cursor.finish();
    return name;
}

namespace {

bool showsNoLesson(const QVariant &slot)
{
    if (slot.isNull())
        return true;
    // Only a numeric 0 or 0.0 means no lesson. Text '0' is not numeric, so it is looked up as a
    // subject id.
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
    // readSubjectNames opens no group itself, which lets insertSubjectAndReadNames run it inside
    // its write group.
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
    // Only the first row's id is taken; another subject of the same name is left alone.
    return cursor.value(0).toLongLong();
}

std::optional<qint64> DiaryStore::subjectIdByName(const QString &name)
{
    Transaction transaction(*this, Transaction::Read);
    const auto id = readSubjectId(name);
    transaction.commit();
    return id;
}

DaySlots DiaryStore::readDaySlots(int dayId)
{
    const QString statement = QStringLiteral("SELECT * FROM `timetable` WHERE `id` = ?");
    exec(statement, { dayId });
    // Column positions come from the result's record, which exists once exec has run and before
    // any row is fetched.
    const QVector<int> columns = slotColumns();
    if (!cursor.next()) {
        requireAllRowsRead(statement);
        cursor.finish();
        throw StorageError("timetable has no row for day " + std::to_string(dayId));
    }
    const DaySlots daySlotValues = slotsOfCurrentRow(columns);
    cursor.finish();
    return daySlotValues;
}

DaySlots DiaryStore::daySlots(int dayId)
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
        // Columns are taken by position in the order id, date, day, text, so the flags must match
        // the statement. notesWithWeekday reads date at 0, day at 1 and note at 2.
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
    // There is no ORDER BY, so notes come in whatever order SQLite returns.
    return readNotes(QStringLiteral("SELECT `date`, `day`, `note` FROM notes"), false, true);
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
    // The insert and the re-read share one group, so the names returned include the new subject.
    // The new key is only known after the insert.
    exec(QStringLiteral("INSERT INTO `lessons` (`name`) VALUES(?)"), { name });
    transaction.recordInserted(DiaryTable::Lessons, cursor.lastInsertId().toLongLong());
    const QStringList names = readSubjectNames();
    transaction.commit();
    return names;
}

void DiaryStore::renameSubjects(const QString &oldName, const QString &newName)
{
    Transaction transaction(*this, Transaction::Write);
    // Keys are gathered before the UPDATE, because afterwards the rows no longer carry oldName.
    // Without a change log, the lookup is skipped.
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
    // The lookup runs inside the write group, so the id found is the one deleted.
    const auto id = readSubjectId(name);
    if (id) {
        // The subject row is recorded while it still exists, before the DELETE.
        transaction.record(DiaryTable::Lessons, *id);
        exec(QStringLiteral("DELETE FROM `lessons` WHERE `id` = ?"), { *id });
        // Days 1 to 6 are each read. A missing day row throws, and nothing of the group is
        // committed.
        for (int dayId = 1; dayId <= SchoolDays; ++dayId) {
            const DaySlots day = readDaySlots(dayId);
            for (int slot = 1; slot <= SlotsPerDay; ++slot) {
                if (slotHolds(day.at(slot - 1), *id)) {
                    // A day is recorded once per matching slot, so a subject in slots 2 and 5 of
                    // day 1 records day 1 twice.
                    transaction.record(DiaryTable::Timetable, dayId);
                    // An empty QVariant writes NULL into the slot.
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
    // This check still holds in release builds, where Q_ASSERT is compiled out.
    if (slot < 1 || slot > SlotsPerDay)
        throw StorageError("slot number out of range");
    // Slot 3 yields the column `less_3`; the subject id and day id are bound, not pasted into the
    // text.
    exec(QStringLiteral("UPDATE `timetable` SET `less_") + QString::number(slot)
            + QStringLiteral("` = ? WHERE `id` = ?"),
        { subjectId, dayId });
}

void DiaryStore::setSlot(int dayId, int slot, const QVariant &subjectId)
{
    Transaction transaction(*this, Transaction::Write);
    // The day row is recorded before its slot is overwritten.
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
    // The weekday is stored as given; no range is checked here.
    exec(QStringLiteral("INSERT INTO `notes` (`date`, `day`, `note`) VALUES(?,?,?)"), { timestamp, day, text });
    // The key of the new row is only known after the insert, from lastInsertId.
    transaction.recordInserted(DiaryTable::Notes, cursor.lastInsertId().toLongLong());
    transaction.commit();
}

void DiaryStore::updateNote(qint64 id, const QString &timestamp, int day, const QString &text)
{
    Transaction transaction(*this, Transaction::Write);
    // The note is recorded before the UPDATE overwrites it.
    transaction.record(DiaryTable::Notes, id);
    exec(QStringLiteral("UPDATE `notes` SET `date` = ?, `day` = ?, `note` = ? WHERE `id` = ?"),
        { timestamp, day, text, id });
    transaction.commit();
}
