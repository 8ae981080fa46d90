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

Week readWeek(DiaryStore &diary, const QString &path)
{
    return ExportFile::readDiary(path, [&] {
        Week week;
        for (const DaySlots &day : diary.timetableRows())
            week.days.append(diary.slotNames(day));
        week.bells = diary.bellTimes();
        week.diaryFile = diary.fileName();
        return week;
    });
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
    recurrence->setEndDateTime(QDateTime(last, bell.end, zone));
    return event;
}

} // namespace

namespace LessonsCalendar {

QDate schoolYearEnd(const QDate &today)
{
    const QDate thisYear(today.year(), 5, 31);
    return today <= thisYear ? thisYear : QDate(today.year() + 1, 5, 31);
}

void write(DiaryStore &diary, const QString &path, const QDate &today)
{
    const Week week = readWeek(diary, path);
    if (week.bells.isEmpty())
        ExportFile::fail(path, QStringLiteral("в дневнике нет времени звонков (его задают в «Звонки…»)"));

    const QTimeZone zone = NoteToEvent::computerZone();
    KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(zone));
    const QString prefix = NoteToEvent::diaryKey(week.diaryFile);
    const QDate monday = WeekPrint::weekStart(today);
    const QDate last = schoolYearEnd(today);
    for (int day = 0; day < week.days.size(); ++day) {
        const QStringList &subjects = week.days.at(day);
        for (int slot = 0; slot < subjects.size() && slot < week.bells.size(); ++slot) {
            if (subjects.at(slot).isEmpty())
                continue;
            KCalendarCore::Event::Ptr event
                = lessonEvent(subjects.at(slot), monday.addDays(day), week.bells.at(slot), last, zone);
            // Day 1 is Monday, lesson 1 the first: what a slot is, whatever it holds.
            event->setUid(QStringLiteral("%1-lesson-%2-%3").arg(prefix).arg(day + 1).arg(slot + 1));
            calendar->addEvent(event);
        }
    }

    KCalendarCore::CalFormat::setApplication(QStringLiteral("Плонавир"), QStringLiteral("-//Plonavir//Diary//RU"));
    KCalendarCore::ICalFormat format;
    ExportFile::save(diary, path, format.toString(calendar).toUtf8());
}

} // namespace LessonsCalendar
