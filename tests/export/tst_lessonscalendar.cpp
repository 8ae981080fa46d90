// The week's lessons as weekly events: read back by khal, calcurse and
// KCalendarCore.
#include "exportkit.h"
#include "fixture.h"

#include "export/exporterror.h"
#include "export/lessonscalendar.h"
#include "storage/bellstore.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>

#include <map>

using ExportKit::Connection;

namespace {

// Wednesday; its week starts on Monday 14 December.
const QDate Today(2026, 12, 16);

// The non-empty lines of a reader's output.
QStringList lines(const QString &output)
{
    QStringList kept;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            kept.append(line.trimmed());
    }
    return kept;
}

// UID of each event by its summary.
std::map<QString, QString> uidsBySummary(const QString &path)
{
    std::map<QString, QString> uids;
    KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
    if (KCalendarCore::ICalFormat().load(calendar, path)) {
        for (const auto &event : calendar->rawEvents())
            uids[event->summary()] = event->uid();
    }
    return uids;
}

} // namespace

class LessonsCalendarTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void khal_eachLessonAtItsBellsOnItsWeekday();
    void khal_lastLessonOnTheSchoolYearsLastDay_data();
    void khal_lastLessonOnTheSchoolYearsLastDay();
    void calcurse_importsEveryLesson();
    void reexport_keepsEachSlotsUid();
    void noBellTimes_refusedWritingNothing();

private:
    QString outputPath(const QString &name) const { return QDir(output.path()).filePath(name); }
    QString writeLessons(const QDate &today = Today);
    QProcessEnvironment readerEnvironment() const;

    std::unique_ptr<DiaryFixture> diary;
    QTemporaryDir output;
    QTemporaryDir home;
    QByteArray savedZone;
};

void LessonsCalendarTest::init()
{
    // A zone with summer time: the events carry their zone, not an offset.
    savedZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    diary->setSlot(1, 1, diary->addSubject(QStringLiteral("Алгебра")));
    diary->setSlot(1, 3, diary->addSubject(QStringLiteral("Химия")));
    diary->setSlot(6, 2, diary->addSubject(QStringLiteral("Физкультура")));
    // Past the last lesson with bell times: no hour, no event.
    diary->setSlot(3, 4, diary->addSubject(QStringLiteral("Музыка")));
    Connection connection(diary->databasePath());
    connection.store().saveBellTimes(
        { { QTime(8, 0), QTime(8, 45) }, { QTime(8, 55), QTime(9, 40) }, { QTime(9, 50), QTime(10, 35) } });
}

void LessonsCalendarTest::cleanup()
{
    diary.reset();
    if (savedZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedZone);
    for (const QString &name : ExportKit::folderEntries(output.path()))
        QFile::remove(outputPath(name));
}

QString LessonsCalendarTest::writeLessons(const QDate &today)
{
    const QString path = outputPath(QStringLiteral("расписание.ics"));
    Connection connection(diary->databasePath());
    DiaryStore store = connection.store();
    LessonsCalendar::write(store, path, today);
    return path;
}

QProcessEnvironment LessonsCalendarTest::readerEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    return environment;
}

// khal with a fresh calendar folder and configuration lists the lessons of
// the days in range, each at its bell times on its weekday.
std::optional<QStringList> khalList(const QString &ics, const QStringList &range, QString *error)
{
    const ExportKit::Khal khal(QStringLiteral("Europe/Berlin"),
        QStringLiteral("timeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                       "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"));
    if (!khal.import(ics, error))
        return std::nullopt;
    const QStringList list { QStringLiteral("list"), QStringLiteral("--day-format"), QString(),
        QStringLiteral("--format"), QStringLiteral("{start-date} {start-time}-{end-time} {title}") };
    const auto listed = khal.run(list + range, error);
    if (!listed)
        return std::nullopt;
    return lines(*listed);
}

void LessonsCalendarTest::khal_eachLessonAtItsBellsOnItsWeekday()
{
    if (!ExportKit::Khal::installed())
        QSKIP("khal is not installed here");
    const QString path = writeLessons();
    QString error;
    // Thursday 17 December to Wednesday 30 December: two weeks, two
    // Saturdays, two Sundays with no lessons, two Mondays.
    const auto listed = khalList(path, { QStringLiteral("2026-12-17"), QStringLiteral("2026-12-30") }, &error);
    QVERIFY2(listed, qPrintable(error));
    const QStringList expected {
        QStringLiteral("2026-12-19 08:55-09:40 Физкультура"),
        QStringLiteral("2026-12-21 08:00-08:45 Алгебра"),
        QStringLiteral("2026-12-21 09:50-10:35 Химия"),
        QStringLiteral("2026-12-26 08:55-09:40 Физкультура"),
        QStringLiteral("2026-12-28 08:00-08:45 Алгебра"),
        QStringLiteral("2026-12-28 09:50-10:35 Химия"),
    };
    QCOMPARE(*listed, expected);
}

void LessonsCalendarTest::khal_lastLessonOnTheSchoolYearsLastDay_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("lastMonday");
    // 31 May 2027 and 31 May 2032 are Mondays.
    QTest::newRow("in winter") << Today << QDate(2027, 5, 31);
    QTest::newRow("on 31 May") << QDate(2027, 5, 31) << QDate(2027, 5, 31);
    QTest::newRow("after 31 May") << QDate(2031, 6, 2) << QDate(2032, 5, 31);
}

// The lessons repeat until 31 May of the school year today belongs to:
// that Monday has its Алгебра, the Monday after none; none before today's week.
void LessonsCalendarTest::khal_lastLessonOnTheSchoolYearsLastDay()
{
    QFETCH(QDate, today);
    QFETCH(QDate, lastMonday);
    if (!ExportKit::Khal::installed())
        QSKIP("khal is not installed here");
    const QString path = writeLessons(today);
    QString error;
    const QString from = lastMonday.addDays(-7).toString(Qt::ISODate);
    const QString to = lastMonday.addDays(8).toString(Qt::ISODate);
    const auto listed = khalList(path, { from, to }, &error);
    QVERIFY2(listed, qPrintable(error));
    QStringList mondays;
    for (const QString &line : *listed) {
        if (line.endsWith(QStringLiteral("Алгебра")))
            mondays.append(line.left(10));
    }
    // The first lessons are those of today's week.
    QStringList expected { lastMonday.toString(Qt::ISODate) };
    if (lastMonday.addDays(-7) >= today.addDays(1 - today.dayOfWeek()))
        expected.prepend(from);
    QCOMPARE(mondays, expected);
}

// calcurse takes the file in and shows a Monday's lessons at their times.
void LessonsCalendarTest::calcurse_importsEveryLesson()
{
    if (QStandardPaths::findExecutable(QStringLiteral("calcurse")).isEmpty())
        QSKIP("calcurse is not installed here");
    const QString path = writeLessons();
    const QString folder = QDir(home.path()).filePath(QStringLiteral("calcurse"));
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    QString error;
    QVERIFY2(ExportKit::runReader(QStringLiteral("calcurse"),
                 { QStringLiteral("-D"), folder, QStringLiteral("-q"), QStringLiteral("-i"), path },
                 readerEnvironment(), &error),
        qPrintable(error));
    const auto listed = ExportKit::runReader(QStringLiteral("calcurse"),
        { QStringLiteral("-D"), folder, QStringLiteral("--input-datefmt"), QStringLiteral("4"), QStringLiteral("-Q"),
            QStringLiteral("--from"), QStringLiteral("2026-12-19"), QStringLiteral("--to"),
            QStringLiteral("2026-12-21"), QStringLiteral("--format-recur-apt"),
            QStringLiteral("%(start:%H:%M)-%(end:%H:%M) %m\\n"), QStringLiteral("--format-apt"),
            QStringLiteral("once %m\\n") },
        readerEnvironment(), &error);
    QVERIFY2(listed, qPrintable(error));
    QStringList events;
    for (const QString &line : lines(*listed)) {
        if (!line.endsWith(QLatin1Char(':'))) // calcurse's day headings
            events.append(line);
    }
    QCOMPARE(events,
        QStringList({ QStringLiteral("08:55-09:40 Физкультура"), QStringLiteral("08:00-08:45 Алгебра"),
            QStringLiteral("09:50-10:35 Химия") }));
}

// A slot keeps its UID when its subject changes, so a calendar that takes
// the newer file replaces the lesson instead of adding a second one; no
// two slots share one.
void LessonsCalendarTest::reexport_keepsEachSlotsUid()
{
    const auto before = uidsBySummary(writeLessons());
    QCOMPARE(before.size(), std::size_t(3));
    diary->setSlot(1, 3, diary->addSubject(QStringLiteral("Биология")));
    const auto after = uidsBySummary(writeLessons(Today.addDays(30)));
    QCOMPARE(after.size(), std::size_t(3));
    QCOMPARE(after.at(QStringLiteral("Биология")), before.at(QStringLiteral("Химия")));
    QCOMPARE(after.at(QStringLiteral("Алгебра")), before.at(QStringLiteral("Алгебра")));
    QCOMPARE(after.at(QStringLiteral("Физкультура")), before.at(QStringLiteral("Физкультура")));
    QVERIFY(before.at(QStringLiteral("Алгебра")) != before.at(QStringLiteral("Химия")));
    QVERIFY(before.at(QStringLiteral("Алгебра")) != before.at(QStringLiteral("Физкультура")));
}

void LessonsCalendarTest::noBellTimes_refusedWritingNothing()
{
    QVERIFY(diary->exec(QStringLiteral("DELETE FROM bell_times")));
    QString failure;
    try {
        writeLessons();
    } catch (const ExportError &error) {
        failure = QString::fromStdString(error.what());
    }
    QVERIFY2(failure.contains(outputPath(QStringLiteral("расписание.ics"))), qPrintable(failure));
    QVERIFY2(failure.contains(QStringLiteral("звонков")), qPrintable(failure));
    QCOMPARE(ExportKit::folderEntries(output.path()), QStringList());
}

QTEST_GUILESS_MAIN(LessonsCalendarTest)
#include "tst_lessonscalendar.moc"
