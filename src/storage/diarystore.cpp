#include "diarystore.h"

#include "storageerror.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <limits>

namespace {

// Whole rows of timetable: id, one free column, then less_1 .. less_8.
constexpr int TimetableColumns = 10;
constexpr int FirstSlotColumn = 2;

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

// One group of statements: BEGIN on construction, COMMIT by commit(), and
// ROLLBACK when it goes out of scope uncommitted (a statement threw).
class DiaryStore::Transaction {
public:
    enum Kind { Read, Write };

    Transaction(DiaryStore &store, Kind kind)
        : store(store)
    {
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

    void commit()
    {
        store.exec(QStringLiteral("COMMIT"));
        committed = true;
    }

private:
    Q_DISABLE_COPY(Transaction)
    DiaryStore &store;
    bool committed = false;
};

DiaryStore::DiaryStore(QSqlQuery &cursor)
    : cursor(cursor)
{
    cursor.setForwardOnly(true);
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

// Rows of timetable are read by position, so a narrower table is broken.
void DiaryStore::requireTimetableColumns()
{
    if (cursor.record().count() < TimetableColumns)
        throw StorageError("timetable has fewer than ten columns");
}

DaySlots DiaryStore::slotsOfCurrentRow() const
{
    DaySlots daySlotValues;
    daySlotValues.reserve(SlotsPerDay);
    for (int slot = 0; slot < SlotsPerDay; ++slot)
        daySlotValues.append(cursor.value(FirstSlotColumn + slot));
    return daySlotValues;
}

QVector<DaySlots> DiaryStore::timetableRows()
{
    Transaction transaction(*this, Transaction::Read);
    exec(QStringLiteral("SELECT * FROM timetable"));
    requireTimetableColumns();
    QVector<DaySlots> rows;
    while (cursor.next())
        rows.append(slotsOfCurrentRow());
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

QStringList DiaryStore::readSubjectNames()
{
    exec(QStringLiteral("SELECT `name` FROM `lessons`"));
    QStringList names;
    while (cursor.next())
        names.append(cursor.value(0).toString());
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
    exec(QStringLiteral("SELECT `id` FROM `lessons` WHERE `name` = ?"), { name });
    if (!cursor.next())
        return std::nullopt;
    return cursor.value(0).toLongLong();
}

std::optional<qint64> DiaryStore::subjectIdByName(const QString &name)
{
    Transaction transaction(*this, Transaction::Read);
    const auto id = readSubjectId(name);
    transaction.commit();
    return id;
}

std::optional<DaySlots> DiaryStore::daySlots(int dayId)
{
    Transaction transaction(*this, Transaction::Read);
    exec(QStringLiteral("SELECT * FROM `timetable` WHERE `id` = ?"), { dayId });
    requireTimetableColumns();
    std::optional<DaySlots> daySlotValues;
    if (cursor.next())
        daySlotValues = slotsOfCurrentRow();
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
    exec(QStringLiteral("SELECT `date`, `note` FROM `notes` WHERE `id` = ?"), { id });
    std::optional<Note> note;
    if (cursor.next()) {
        note.emplace();
        note->id = id;
        note->date = cursor.value(0).toString();
        note->text = cursor.value(1).toString();
    }
    transaction.commit();
    return note;
}

QStringList DiaryStore::insertSubjectAndReadNames(const QString &name)
{
    Transaction transaction(*this, Transaction::Write);
    exec(QStringLiteral("INSERT INTO `lessons` (`name`) VALUES(?)"), { name });
    const QStringList names = readSubjectNames();
    transaction.commit();
    return names;
}

void DiaryStore::renameSubjects(const QString &oldName, const QString &newName)
{
    Transaction transaction(*this, Transaction::Write);
    exec(QStringLiteral("UPDATE `lessons` SET `name` = ? WHERE `name` = ?"), { newName, oldName });
    transaction.commit();
}

std::optional<qint64> DiaryStore::deleteFirstSubjectNamed(const QString &name)
{
    Transaction transaction(*this, Transaction::Write);
    const auto id = readSubjectId(name);
    if (id)
        exec(QStringLiteral("DELETE FROM `lessons` WHERE `id` = ?"), { *id });
    transaction.commit();
    return id;
}

void DiaryStore::setSlot(int dayId, int slot, const QVariant &subjectId)
{
    // Only the slot number is part of the text; it never comes from typed input.
    Q_ASSERT(slot >= 1 && slot <= SlotsPerDay);
    if (slot < 1 || slot > SlotsPerDay)
        throw StorageError("slot number out of range");
    Transaction transaction(*this, Transaction::Write);
    exec(QStringLiteral("UPDATE `timetable` SET `less_") + QString::number(slot)
            + QStringLiteral("` = ? WHERE `id` = ?"),
        { subjectId, dayId });
    transaction.commit();
}

void DiaryStore::deleteNote(qint64 id)
{
    Transaction transaction(*this, Transaction::Write);
    exec(QStringLiteral("DELETE FROM `notes` WHERE `id` = ?"), { id });
    transaction.commit();
}

void DiaryStore::insertNote(const QString &timestamp, int day, const QString &text)
{
    Transaction transaction(*this, Transaction::Write);
    exec(QStringLiteral("INSERT INTO `notes` (`date`, `day`, `note`) VALUES(?,?,?)"), { timestamp, day, text });
    transaction.commit();
}

void DiaryStore::updateNote(qint64 id, const QString &timestamp, int day, const QString &text)
{
    Transaction transaction(*this, Transaction::Write);
    exec(QStringLiteral("UPDATE `notes` SET `date` = ?, `day` = ?, `note` = ? WHERE `id` = ?"),
        { timestamp, day, text, id });
    transaction.commit();
}
