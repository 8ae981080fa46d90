/*
 * Checks two note-ordering helpers. compareCodePoints must rank strings by Unicode code point,
 * which is also the order of their UTF-8 bytes. arrangeNotes must sort notes in place by the
 * minute parsed from each date, then by text. Notes that tie on both keep their incoming order,
 * each note gets its `when` filled in, and an unparsable date throws StorageError. Each `_data`
 * slot feeds rows to the slot of the same name, and QTest runs that slot once per row.
 */
#include "storage/noteorder.h"
#include "storage/storageerror.h"

#include <QTest>

namespace {

// Sets only id, date and text, so `when` starts out invalid and the arrange test can see that
// arrangeNotes filled it in.
Note note(qint64 id, const QString &date, const QString &text)
{
    Note n;
    n.id = id;
    n.date = date;
    n.text = text;
    return n;
}

// Reduces a vector of notes to its ids in order, so one QCOMPARE can check a whole ordering.
QList<qint64> idsOf(const QVector<Note> &notes)
{
    QList<qint64> ids;
    for (const Note &n : notes)
        ids.append(n.id);
    return ids;
}

} // namespace

// Note must be a metatype before QVector<Note> can serve as a QTest data column.
Q_DECLARE_METATYPE(Note)

class NoteOrderTest : public QObject {
    Q_OBJECT

private slots:
    void compareCodePoints_data();
    void compareCodePoints();
    void arrange_data();
    void arrange();
    void arrange_throwsOnABadDate();
    void arrange_keepsATimeInADaylightSavingGap();
};

void NoteOrderTest::compareCodePoints_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("equal") << "abc"
                           << "abc" << 0;
    QTest::newRow("prefix first") << "ab"
                                  << "abc" << -1;
    // 'B' is U+0042 and 'a' is U+0061, so code-point order puts the capital first, unlike a
    // case-insensitive or locale-aware comparison.
    QTest::newRow("upper before lower") << "B"
                                        << "a" << -1;
    QTest::newRow("latin before cyrillic") << "z" << QString::fromUtf8("а") << -1;
    // U+1F600 is a surrogate pair in UTF-16 (0xD83D...), which UTF-16 order
    // puts before U+FF01; by code point it comes after.
    QTest::newRow("emoji after fullwidth") << QString::fromUtf8("😀") << QString::fromUtf8("！") << 1;
    // U+E000 is a single UTF-16 unit above 0xD83D, so UTF-16 order would put it after the emoji;
    // by code point it comes first.
    QTest::newRow("private use before emoji") << QString::fromUtf8("\uE000") << QString::fromUtf8("😀") << -1;
    QTest::newRow("empty first") << ""
                                 << "a" << -1;
}

void NoteOrderTest::compareCodePoints()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    // Swapping the arguments must negate the result, and the values must be exactly -1, 0 or 1,
    // not just any number of the right sign.
    QCOMPARE(::compareCodePoints(a, b), expected);
    QCOMPARE(::compareCodePoints(b, a), -expected);
    // Same verdict as comparing the UTF-8 bytes.
    const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
    // Folds the byte comparison into -1, 0 or 1 so it can be checked against the same expected
    // column.
    const int bytes = ua == ub ? 0 : (ua < ub ? -1 : 1);
    QCOMPARE(bytes, expected);
}

void NoteOrderTest::arrange_data()
{
    QTest::addColumn<QVector<Note>>("notes");
    QTest::addColumn<QList<qint64>>("order");

    // As plain text "09:00 02.01.2024" sorts before "10:00 01.01.2024", but the parsed dates put 1
    // January first, giving 2, 1.
    QTest::newRow("date beats stored text") << QVector<Note> { note(1, "09:00 02.01.2024", "a"),
        note(2, "10:00 01.01.2024", "b") } << QList<qint64> { 2, 1 };
    QTest::newRow("year beats day and month") << QVector<Note> { note(1, "00:00 01.01.2025", "a"),
        note(2, "23:00 31.12.2024", "a") } << QList<qint64> { 2, 1 };
    // All three share one minute, so text decides: 'Z' (U+005A) before '！' (U+FF01) before the
    // emoji (U+1F600), giving 3, 2, 1.
    QTest::newRow("equal time: text by code point")
        << QVector<Note> { note(1, "10:00 01.01.2024", QString::fromUtf8("😀")),
               note(2, "10:00 01.01.2024", QString::fromUtf8("！")), note(3, "10:00 01.01.2024", "Z") }
        << QList<qint64> { 3, 2, 1 };
    // Both dates parse to 09:05 on 1 January 2024, so only the text separates them and "a" comes
    // first.
    QTest::newRow("lenient form is the same minute")
        << QVector<Note> { note(1, "9:5 1.1.2024", "b"), note(2, "09:05 01.01.2024", "a") } << QList<qint64> { 2, 1 };
    // Notes 5, 2 and 1 are equal in date and text, so they stay in input order rather than id
    // order, and only the 08:00 note moves ahead.
    QTest::newRow("identical notes keep database order") << QVector<Note> { note(5, "10:00 01.01.2024", "x"),
        note(2, "10:00 01.01.2024", "x"), note(9, "08:00 01.01.2024", "x"), note(1, "10:00 01.01.2024", "x") }
                                                         << QList<qint64> { 9, 5, 2, 1 };
}

void NoteOrderTest::arrange()
{
    QFETCH(QVector<Note>, notes);
    QFETCH(QList<qint64>, order);
    arrangeNotes(notes);
    QCOMPARE(idsOf(notes), order);
    for (const Note &n : notes)
        QVERIFY(n.when.isValid());
}

void NoteOrderTest::arrange_throwsOnABadDate()
{
    // One unparsable date makes the whole call throw; the bad note is not skipped or placed
    // somewhere.
    QVector<Note> notes { note(1, "10:00 01.01.2024", "a"), note(2, "tomorrow", "b") };
    QVERIFY_EXCEPTION_THROWN(arrangeNotes(notes), StorageError);
}

void NoteOrderTest::arrange_keepsATimeInADaylightSavingGap()
{
    // 02:30 on 31 March 2024 does not exist in Berlin; the stored text does.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    QVector<Note> notes { note(1, "02:30 31.03.2024", "gap"), note(2, "02:00 31.03.2024", "before") };
    arrangeNotes(notes);
    // Restores TZ before any check, because a failing QCOMPARE returns at once and would otherwise
    // leave the zone set for later tests.
    qputenv("TZ", previous);
    QCOMPARE(idsOf(notes), (QList<qint64> { 2, 1 }));
    // The arranged time must still read 02:30, not a time moved out of the gap.
    QCOMPARE(notes.last().when.toString(QStringLiteral("dd.MM.yyyy HH:mm")), QStringLiteral("31.03.2024 02:30"));
}

QTEST_GUILESS_MAIN(NoteOrderTest)
#include "tst_noteorder.moc"
