/*
 * Checks how SyncReportText::status lists the items a successful sync skipped. Each data row fills
 * a report with that many numbered entries and splits the text into lines. The test then finds the
 * heading, checks the total on the second line and checks the bullets after the heading. Twenty
 * items or fewer are each bulleted; past twenty, the first twenty are bulleted and one last line
 * counts the rest.
 */
#include "sync/syncengine.h"
#include "syncwindow/syncreporttext.h"

#include <QTest>

// How the dialog words a sync that left server items untouched: the first
// twenty by name, the rest counted.
class SyncReportTextTest : public QObject {
    Q_OBJECT

private slots:
    void skippedItems_firstTwentyNamedRestCounted_data();
    void skippedItems_firstTwentyNamedRestCounted();
};

void SyncReportTextTest::skippedItems_firstTwentyNamedRestCounted_data()
{
    QTest::addColumn<int>("skipped");
    QTest::addColumn<int>("named");
    QTest::addColumn<QString>("lastLine");

    // With 25 skipped there are twenty bullets, then 25 − 20 = 5 counted on one closing line.
    QTest::newRow("25 items: 20 lines and the other 5 counted") << 25 << 20 << QStringLiteral("…и ещё 5.");
    QTest::newRow("21 items: one counted") << 21 << 20 << QStringLiteral("…и ещё 1.");
    QTest::newRow("20 items: all named") << 20 << 20 << QStringLiteral("• задача 20: нет даты");
    QTest::newRow("1 item") << 1 << 1 << QStringLiteral("• задача 1: нет даты");
}

void SyncReportTextTest::skippedItems_firstTwentyNamedRestCounted()
{
    QFETCH(int, skipped);
    QFETCH(int, named);
    QFETCH(QString, lastLine);

    SyncReport report;
    report.time = QDateTime(QDate(2024, 3, 11), QTime(14, 5));
    report.success = true;
    for (int i = 1; i <= skipped; ++i)
        report.skipped.append(QStringLiteral("задача %1: нет даты").arg(i));

    const QStringList lines = SyncReportText::status(report).split(QLatin1Char('\n'));
    const int heading = lines.indexOf(QStringLiteral("На сервере оставлены без изменений:"));
    // A result above zero proves that the heading is there and that it is not the first line; on
    // failure the whole text is printed with its lines joined by |.
    QVERIFY2(heading > 0, qPrintable(lines.join(QLatin1Char('|'))));
    QVERIFY2(lines.at(1).endsWith(QStringLiteral("Пропущено: %1.").arg(skipped)), qPrintable(lines.at(1)));
    const QStringList list = lines.mid(heading + 1);
    // The extra line exists only when some items are left unnamed: 21 items give 20 + 1 lines,
    // while 20 items give 20.
    QCOMPARE(list.size(), named + (skipped > named ? 1 : 0));
    for (int i = 0; i < named; ++i)
        QCOMPARE(list.at(i), QStringLiteral("• задача %1: нет даты").arg(i + 1));
    QCOMPARE(list.last(), lastLine);
}

QTEST_GUILESS_MAIN(SyncReportTextTest)
#include "tst_syncreporttext.moc"
