/*
 * Turns the diary's weekly timetable and bell times into weekly recurring iCalendar events.
 * readWeek reads everything the export needs from the diary in one pass. weekLessons pairs each
 * filled slot with the bell of the same index and starts its event on that weekday of today's
 * week. Each event then repeats weekly until the school year's end. lessons and lessonData serve a
 * caller that handles events one at a time; write puts them all in one calendar and saves it
 * through ExportFile.
 */
#include "export/lessonscalendar.h"

#include "export/exportfile.h"
#include "export/notetoevent.h"
#include "export/weekprint.h"
#include "storage/bellstore.h"
#include "storage/diarystore.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>

#include <QDate>
#include <QTimeZone>

namespace {

struct Week {
    QVector<QStringList> days; // Monday first, the subject of each slot
    BellTimes bells;
    QString diaryFile;
};

// Every diary read happens here, so write can wrap this one call in readDiary and turn a storage
// error into a failure naming the output file.
Week readWeek(DiaryStore &diary)
{
    Week week;
    for (const DaySlots &day : diary.timetableRows())
        week.days.append(diary.slotNames(day));
    week.bells = diary.bellTimes();
    week.diaryFile = diary.fileName();
    return week;
}

KCalendarCore::Event::Ptr lessonEvent(
    const QString &subject, const QDate &first, const BellTime &bell, const QDate &last, const QTimeZone &zone)
{
    KCalendarCore::Event::Ptr event(new KCalendarCore::Event);
    event->setDtStart(QDateTime(first, bell.start, zone));
    event->setDtEnd(QDateTime(first, bell.end, zone));
    event->setSummary(subject);
    KCalendarCore::Recurrence *recurrence = event->recurrence();
    recurrence->setWeekly(1);
    // The end is the last day at the bell's end, so a lesson falling on that day is still
    // included.
    recurrence->setEndDateTime(QDateTime(last, bell.end, zone));
    return event;
}

QVector<LessonsCalendar::Lesson> weekLessons(const Week &week, const QDate &today, const QTimeZone &zone)
{
    QVector<LessonsCalendar::Lesson> lessons;
    const QString prefix = NoteToEvent::diaryKey(week.diaryFile);
    const QDate monday = WeekPrint::weekStart(today);
    const QDate last = LessonsCalendar::schoolYearEnd(today);
    for (int day = 0; day < week.days.size(); ++day) {
        const QStringList &subjects = week.days.at(day);
        // A slot with no bell of its own is dropped: with seven subjects and six bells, the
        // seventh is not exported.
        for (int slot = 0; slot < subjects.size() && slot < week.bells.size(); ++slot) {
            if (subjects.at(slot).isEmpty())
                continue;
            const BellTime &bell = week.bells.at(slot);
            LessonsCalendar::Lesson lesson;
            // Day 1 is Monday, lesson 1 the first: what a slot is, whatever it holds.
            lesson.uid = QStringLiteral("%1-lesson-%2-%3").arg(prefix).arg(day + 1).arg(slot + 1);
            // The last day and the zone are part of the key, so a new school year or a change of
            // zone writes every lesson again.
            lesson.key = QStringList { subjects.at(slot), QString::number(day + 1), QString::number(slot + 1),
                bell.start.toString(QStringLiteral("HH:mm")), bell.end.toString(QStringLiteral("HH:mm")),
                last.toString(Qt::ISODate), QString::fromUtf8(zone.id()) }
                             .join(QLatin1Char('\n'));
            // Day index 2 starts on the Wednesday of today's week, even if that day has already
            // passed.
            lesson.event = lessonEvent(subjects.at(slot), monday.addDays(day), bell, last, zone);
            lesson.event->setUid(lesson.uid);
            lessons.append(lesson);
        }
    }
    return lessons;
}

QByteArray calendarData(const KCalendarCore::MemoryCalendar::Ptr &calendar)
{
    // Set before each write, so the product identifier in the output is always this program's.
    KCalendarCore::CalFormat::setApplication(QStringLiteral("Плонавир"), QStringLiteral("-//Plonavir//Diary//RU"));
    KCalendarCore::ICalFormat format;
    return format.toString(calendar).toUtf8();
}

} // namespace

namespace LessonsCalendar {

QDate schoolYearEnd(const QDate &today)
{
    const QDate thisYear(today.year(), 5, 31);
    // On 31 May itself the answer is that same day; from 1 June it moves to 31 May of the next
    // year.
    return today <= thisYear ? thisYear : QDate(today.year() + 1, 5, 31);
}

QVector<Lesson> lessons(DiaryStore &diary, const QDate &today, const QTimeZone &zone)
{
    return weekLessons(readWeek(diary), today, zone);
}

QByteArray lessonData(const Lesson &lesson, const QTimeZone &zone)
{
    KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(zone));
    calendar->addEvent(KCalendarCore::Event::Ptr(lesson.event->clone()));
    return calendarData(calendar);
}

void write(DiaryStore &diary, const QString &path, const QDate &today)
{
    const Week week = ExportFile::readDiary(path, [&] { return readWeek(diary); });
    // Without bell times no slot could become an event, so write fails here where lessons would
    // just return none.
    if (week.bells.isEmpty())
        ExportFile::fail(path, QStringLiteral("в дневнике нет времени звонков (его задают в «Звонки…»)"));

    // The same zone goes to the calendar and to every event, so the zone's definition is written
    // with them.
    const QTimeZone zone = NoteToEvent::computerZone();
    KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(zone));
    for (const Lesson &lesson : weekLessons(week, today, zone))
        calendar->addEvent(lesson.event);
    ExportFile::save(diary, path, calendarData(calendar));
}

} // namespace LessonsCalendar
