// The sync state in a real diary file: the guards each write of a sync
// relies on, whatever another program does to the notes meanwhile.
#include "fixture.h"

#include "storage/diaryconnection.h"
#include "storage/syncstate.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

// Every test runs against a fresh diary file holding one note, reached through its own
// DiaryConnection, with sync switched on for Account.
class tst_SyncState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void deletedNote_unbindsItsItem_whoeverDeletesIt();
    void noteChangedMeanwhile_isNeverWrittenOver_data();
    void noteChangedMeanwhile_isNeverWrittenOver();
    void itemBoundAlready_isNotInsertedAgain();
    void sameAccountAgain_keepsTheState();
    void lease_takenOnlyWhileAsExpected();
    void stateOfAnEarlierVersion_gainsTheReminderOfEachItem();
    void stateOfAnEarlierVersion_gainsNoSyncToken_thenKeepsOne();

private:
    // Each call wraps the shared cursor and connection in a new SyncState, so the tests keep no
    // instance of it between steps.
    SyncState state() { return SyncState(*cursor, *connection); }
    // Builds an item bound to a note, using the href as its uid and "e1" as its etag. Its date and
    // text are those given to the note in init, so it matches the stored note until a test changes
    // it.
    SyncItem boundItem(qint64 noteId, const QString &href = QStringLiteral("/cal/a.ics"));
    QVector<SyncItem> items() { return state().snapshot().items; }

    std::unique_ptr<DiaryFixture> diary;
    std::unique_ptr<DiaryConnection> connection;
    std::unique_ptr<QSqlQuery> cursor;
    // Id of the note that init adds; each test starts with this one note in the diary.
    qint64 note = 0;
};

namespace {

const SyncAccount Account { QStringLiteral("https://example.org/"), QStringLiteral("pupil"),
    QStringLiteral("https://example.org/cal/"), QStringLiteral("Дневник"), {}, {} };
// The date of every note added here and of every item from boundItem, so a date check never fails
// unless a test changes the date.
const QString Date = QStringLiteral("08:30 14.12.2026");

} // namespace

void tst_SyncState::init()
{
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    note = diary->addNote(Date, 0, QStringLiteral("Алгебра"));
    connection = std::make_unique<DiaryConnection>(QStringLiteral("syncstate"), diary->databasePath());
    QVERIFY(connection->isOpen());
    cursor = std::make_unique<QSqlQuery>(connection->database());
    // Every test starts with sync switched on for this account and no items recorded.
    state().switchOn(Account);
}

void tst_SyncState::cleanup()
{
    // Teardown in dependency order: the query goes before its connection, and the connection
    // before the fixture that owns the database file.
    cursor.reset();
    connection.reset();
    diary.reset();
}

SyncItem tst_SyncState::boundItem(qint64 noteId, const QString &href)
{
    SyncItem item;
    item.href = href;
    item.uid = href;
    item.etag = QStringLiteral("e1");
    item.noteId = noteId;
    item.noteDate = Date;
    item.noteText = QStringLiteral("Алгебра");
    return item;
}

// A new note that SQLite gives the same id must not take the event over.
void tst_SyncState::deletedNote_unbindsItsItem_whoeverDeletesIt()
{
    state().record({ boundItem(note) });
    QVERIFY(diary->exec(QStringLiteral("DELETE FROM notes WHERE id = ?"), { note }));
    // SQLite hands the freed largest rowid to the next insert. The QCOMPARE confirms the id really
    // repeats, which the test needs to mean anything.
    const qint64 again = diary->addNote(Date, 0, QStringLiteral("Химия"));
    QCOMPARE(again, note);
    const QVector<SyncItem> rows = items();
    QCOMPARE(rows.size(), 1);
    // The item loses its note binding but remembers the deleted id in deletedNoteId, so the new
    // note with the same id does not inherit the event.
    QVERIFY(!rows.first().noteId);
    QCOMPARE(rows.first().deletedNoteId, std::optional<qint64>(note));
}

void tst_SyncState::noteChangedMeanwhile_isNeverWrittenOver_data()
{
    // Selects which of the three guarded writes is attempted on a note that was edited after the
    // sync read it.
    QTest::addColumn<QString>("write");
    QTest::newRow("update from the server") << QStringLiteral("update");
    QTest::newRow("delete from the server") << QStringLiteral("delete");
    QTest::newRow("both changed") << QStringLiteral("split");
}

void tst_SyncState::noteChangedMeanwhile_isNeverWrittenOver()
{
    QFETCH(QString, write);
    state().record({ boundItem(note) });
    // The window edits the note after the sync read it.
    QVERIFY(diary->exec(QStringLiteral("UPDATE notes SET note = 'Алгебра, упр. 5' WHERE id = ?"), { note }));
    SyncItem item = boundItem(note);
    // A new etag stands for a newer version of the event on the server.
    item.etag = QStringLiteral("e2");
    bool written = true;
    // Each write passes "Алгебра" as the note's expected old text. It no longer matches what is
    // stored, so the write must return false.
    if (write == QLatin1String("update"))
        written = state().updateNoteWithItem(
            note, Date, QStringLiteral("Алгебра"), Date, 0, QStringLiteral("Геометрия"), item);
    else if (write == QLatin1String("delete"))
        written = state().deleteNoteWithItem(note, Date, QStringLiteral("Алгебра"), item.href);
    else
        written = state().splitBothChanged(
            note, Date, QStringLiteral("Алгебра"), Date, 0, QStringLiteral("Геометрия"), item);
    QVERIFY(!written);
    // Nothing was written: the note keeps the window's edit and the item keeps etag "e1".
    QCOMPARE(diary->rows(QStringLiteral("SELECT note FROM notes")),
        (QVector<QVariantList> { { QStringLiteral("Алгебра, упр. 5") } }));
    QCOMPARE(items().first().etag, QStringLiteral("e1"));
}

// Two syncs at once: the second insert for the same server item writes nothing.
void tst_SyncState::itemBoundAlready_isNotInsertedAgain()
{
    SyncItem item = boundItem(0, QStringLiteral("/cal/phone.ics"));
    // Clears noteId, so the item describes a server event that no note holds yet.
    item.noteId.reset();
    QVERIFY(state().insertNoteWithItem(Date, 0, QStringLiteral("Химия"), item));
    // The same item again inserts nothing, so a second sync racing the first cannot create a
    // duplicate note.
    QVERIFY(!state().insertNoteWithItem(Date, 0, QStringLiteral("Химия"), item));
    item.href = QStringLiteral("/cal/phone-again.ics"); // the same UID under another name
    QVERIFY(!state().insertNoteWithItem(Date, 0, QStringLiteral("Химия"), item));
    // Two notes: the one from init and the one inserted from the first call.
    QCOMPARE(diary->scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 2);
}

void tst_SyncState::sameAccountAgain_keepsTheState()
{
    state().record({ boundItem(note) });
    SyncAccount renamed = Account;
    renamed.calendarName = QStringLiteral("Школа");
    // Changing only the calendar name keeps the recorded items and stores the new name.
    state().switchOn(renamed);
    QCOMPARE(items().size(), 1);
    QCOMPARE(state().account()->calendarName, QStringLiteral("Школа"));
    SyncAccount other = Account;
    other.calendarUrl = QStringLiteral("https://example.org/other/");
    // A different calendar URL counts as another account and clears the recorded items.
    state().switchOn(other);
    QVERIFY(items().isEmpty());
}

// A diary synced before sync tokens: the column comes at the first read,
// empty, so the next sync lists the calendar once.
void tst_SyncState::stateOfAnEarlierVersion_gainsNoSyncToken_thenKeepsOne()
{
    state().setCtag(QStringLiteral("\"c1\""));
    // Dropping the column makes the diary look like one written before sync tokens existed.
    QVERIFY(diary->exec(QStringLiteral("ALTER TABLE sync_account DROP COLUMN sync_token")));
    const std::optional<SyncAccount> upgraded = state().account();
    QVERIFY(upgraded);
    QCOMPARE(upgraded->ctag, QStringLiteral("\"c1\""));
    QVERIFY(upgraded->syncToken.isEmpty());
    // The first argument is stored as the ctag and the second as the sync token. Both are
    // overwritten, so the ctag set earlier becomes empty.
    state().setTags(QString(), QStringLiteral("http://radicale.org/ns/sync/5"));
    QCOMPARE(state().account()->syncToken, QStringLiteral("http://radicale.org/ns/sync/5"));
    QVERIFY(state().account()->ctag.isEmpty());
}

// Items an earlier version sent have no reminder on record: unknown, so
// that the next sync sends their alarms as the diary now says.
void tst_SyncState::stateOfAnEarlierVersion_gainsTheReminderOfEachItem()
{
    state().record({ boundItem(note) });
    QVERIFY(diary->exec(QStringLiteral("ALTER TABLE sync_items DROP COLUMN reminder")));
    QVERIFY(state().account());
    QCOMPARE(diary
                 ->scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info('sync_items') "
                                         "WHERE name = 'reminder'"))
                 .toInt(),
        1);
    QCOMPARE(items().size(), 1);
    // An item recorded before the column existed has no reminder, which reads as unknown rather
    // than as a chosen value.
    QVERIFY(!items().first().reminder);

    SyncItem sent = boundItem(note);
    sent.reminder = Reminder::Hour;
    const qint64 other = diary->addNote(Date, 0, QStringLiteral("Химия"));
    // Recording again stores each item's own reminder: Hour for the first, none for the second.
    state().record({ sent, boundItem(other, QStringLiteral("/cal/b.ics")) });
    QCOMPARE(items().at(0).reminder, std::optional<Reminder>(Reminder::Hour));
    QVERIFY(!items().at(1).reminder);
    // A reminder this version does not know counts as none.
    QVERIFY(diary->exec(QStringLiteral("UPDATE sync_items SET reminder = 'at-noon'")));
    QVERIFY(!items().first().reminder);
}

void tst_SyncState::lease_takenOnlyWhileAsExpected()
{
    const SyncLease first { QStringLiteral("a"), 1, QStringLiteral("host"), 100 };
    const SyncLease second { QStringLiteral("b"), 2, QStringLiteral("host"), 200 };
    // takeLease succeeds only when the current lease equals the expected one. With no lease held,
    // expecting none succeeds.
    QVERIFY(state().takeLease(first, std::nullopt));
    // A lease is now held, so expecting none fails, and so does expecting the wrong holder on the
    // next line.
    QVERIFY(!state().takeLease(second, std::nullopt));
    QVERIFY(!state().takeLease(second, second));
    QVERIFY(state().takeLease(second, first));
    QCOMPARE(state().lease()->holder, QStringLiteral("b"));
    // Only the holder can release: "a" no longer holds the lease, so it stays with "b".
    state().releaseLease(QStringLiteral("a"));
    QVERIFY(state().lease());
    state().releaseLease(QStringLiteral("b"));
    QVERIFY(!state().lease());
}

QTEST_GUILESS_MAIN(tst_SyncState)
#include "tst_syncstate.moc"
