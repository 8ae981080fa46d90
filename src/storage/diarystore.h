#ifndef PLONAVIR_DIARYSTORE_H
#define PLONAVIR_DIARYSTORE_H

#include "noteorder.h"
#include "statementrunner.h"

#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

class DiaryConnection;
class QSqlQuery;
struct BellTime;
using BellTimes = QVector<BellTime>;
enum class Reminder;

// The eight lesson slots of one day, slot 1 first: a subject id or NULL.
using DaySlots = QVector<QVariant>;

// Undo's rows (rowchanges.h): a store only takes and fills a log of them.
enum class DiaryTable;
enum class Side;
struct RowChange;
using RowChanges = QVector<RowChange>;

// Every statement the program issues against the diary file, grouped into
// the transactions they belong to. Each public call is one group (or one
// plain read) that is committed when it returns and rolled back when it
// throws StorageError. No statement stays active after a call.
// With a change log, every write group that commits appends the rows it
// changed to it, which is what undo puts back.
class DiaryStore : private StatementRunner {
public:
    explicit DiaryStore(QSqlQuery &cursor, RowChanges *changeLog = nullptr);
    // With the connection, every writing group first checks that the file at
    // the diary's path is still the one opened, and throws DiaryFileReplaced
    // without writing when it is not.
    DiaryStore(QSqlQuery &cursor, const DiaryConnection &connection, RowChanges *changeLog = nullptr);

    static constexpr int SlotsPerDay = 8;
    static constexpr int SchoolDays = 6;

    // A slot holds a subject when its value is that subject's id as a number.
    static bool slotHolds(const QVariant &slot, qint64 subjectId);

    // Reads.
    // The first six rows, in the order returned: the week. Later rows are
    // not read, so that a table of endless rows cannot fill the memory.
    QVector<DaySlots> timetableRows();
    QString subjectName(const QVariant &subjectId); // plain read, no group
    // The subject names a day's slots show, slot 1 first: NULL and 0 both
    // show as no lesson (an empty text). Plain reads, no group.
    QStringList slotNames(const DaySlots &daySlotValues);
    QStringList subjectNames();
    std::optional<qint64> subjectIdByName(const QString &name);
    // A missing day row is a broken diary: throws StorageError.
    DaySlots daySlots(int dayId);
    QVector<Note> notesWithWeekday(); // date, day, text
    QVector<Note> notesForList(); // date, text: the notes list and the pickers
    QVector<Note> notesWithIds(); // id, date, text
    std::optional<Note> noteById(qint64 id); // date, text

    // Writes.
    QStringList insertSubjectAndReadNames(const QString &name);
    void renameSubjects(const QString &oldName, const QString &newName);
    // Deletes the first subject of the name and empties every slot of days
    // 1 to 6 that holds it, in one group; nothing when there is no such
    // subject. Returns the deleted subject's id.
    std::optional<qint64> deleteSubjectAndItsLessons(const QString &name);
    void setSlot(int dayId, int slot, const QVariant &subjectId);
    void deleteNote(qint64 id);
    void insertNote(const QString &timestamp, int day, const QString &text);
    void updateNote(qint64 id, const QString &timestamp, int day, const QString &text);

    // The bell times (bellstore.cpp): none until the first save, which
    // makes their table.
    BellTimes bellTimes();
    // Replaces the bell times in one group; lessons after the last given have none.
    void saveBellTimes(const BellTimes &times);

    // When each note's alarm rings (settingstore.cpp): the default until the
    // first save, which makes the table of the diary's settings.
    Reminder reminder();
    void saveReminder(Reminder reminder);

    // The whole file (diaryfile.cpp).
    QString fileName(); // the diary's file as SQLite opened it, absolute
    // Copies every page into the empty file at path (SQLite's backup) and
    // returns the contentDigest() of the very state copied.
    QByteArray copyInto(const QString &path);
    QString integrityCheck(); // "ok", or SQLite's findings, one a line
    QByteArray contentDigest(); // schema and every table's rows, in one read
    // Undo and redo: in one group, checks that every changed row still is as
    // the other side left it, then writes each back as `side` holds it. False,
    // with nothing written, when another program changed one of them.
    bool putBackRows(const RowChanges &changes, Side side);

private:
    class Transaction;

    QVector<Note> readNotes(const QString &statement, bool withId, bool withDay);
    QStringList readSubjectNames();
    QVector<int> slotColumns();
    DaySlots slotsOfCurrentRow(const QVector<int> &columns) const;
    DaySlots readDaySlots(int dayId);
    void writeSlot(int dayId, int slot, const QVariant &subjectId);
    std::optional<qint64> readSubjectId(const QString &name);
    QStringList readColumn(const QString &statement);
    QByteArray digestOfContent();
    std::optional<QVariantList> readStoredRow(DiaryTable table, qint64 key); // a StoredRow
    QVector<qint64> subjectKeysNamed(const QString &name);
    void writeStoredRow(DiaryTable table, qint64 key, const std::optional<QVariantList> &current,
        const std::optional<QVariantList> &target);
    bool weekHoldsSubject(qint64 subjectId); // a slot of days 1 to 6 holds it
    bool hasBellTable();
    bool hasSettingsTable();
    QString readSetting(const QString &name);
    void writeSetting(const QString &name, const QString &value);

    RowChanges *changeLog = nullptr;
};

#endif
